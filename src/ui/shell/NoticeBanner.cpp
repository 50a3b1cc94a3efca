/*
 * Shows a single notice in one of two looks, chosen for good by the tone at construction: a strip
 * with icon, wrapped text and close button, or a pill that lets clicks through. It starts hidden,
 * and setNotice() both sets the text and decides the visibility. The close button only emits
 * closeRequested(); the notice stays until the owner clears it.
 */
#include "ui/shell/NoticeBanner.h"

#include "ui/base/SymbolIcons.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace orv {

NoticeBanner::NoticeBanner(Tone tone, QWidget *parent) : QWidget(parent), m_tone(tone)
{
    setObjectName(tone == Tone::error ? QStringLiteral("errorNotice") : QStringLiteral("statusNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, tone == Tone::error ? 6 : 14, 6);
    row->setSpacing(8);
    if (tone == Tone::error) {
        m_icon = new QLabel(this);
        m_icon->setPixmap(symbolPixmap(QStringLiteral("xmark.circle.fill"), 14, OrvTheme::red(), devicePixelRatioF()));
        row->addWidget(m_icon, 0, Qt::AlignTop);
    }
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(tone == Tone::error);
    // The text of a crash or a failure is something to paste into a report.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(scaledFont(font(), 12));
    OrvTheme::setTextColor(m_text, OrvTheme::textPrimary());
    row->addWidget(m_text, 1);
    if (tone == Tone::error) {
        m_close = new QToolButton(this);
        m_close->setAutoRaise(true);
        // Clicking the close button leaves the keyboard focus where it was.
        m_close->setFocusPolicy(Qt::NoFocus);
        m_close->setIcon(symbolIcon(QStringLiteral("xmark"), OrvTheme::textSecondary()));
        m_close->setIconSize(QSize(10, 10));
        m_close->setToolTip(QStringLiteral("Fechar"));
        m_close->setAccessibleName(m_close->toolTip());
        connect(m_close, &QToolButton::clicked, this, &NoticeBanner::closeRequested);
        row->addWidget(m_close, 0, Qt::AlignTop);
    } else {
        // Over the content: clicks go through to what is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // An explicit hide keeps the empty banner from appearing along with its parent.
    hide();
}

void NoticeBanner::setNotice(const std::optional<QString> &text)
{
    // A crash record ends in blank lines that would only make the strip taller.
    const QString shown = text.value_or(QString()).trimmed();
    m_text->setText(shown);
    setVisible(!shown.isEmpty());
    // The pill lies outside any layout, so it must fit itself to the new text and come to the
    // front; the strip is sized by its layout.
    if (isVisible() && m_tone == Tone::status) {
        adjustSize();
        raise();
    }
}

QString NoticeBanner::text() const
{
    // While the window itself is hidden this is empty too, although the label keeps its text.
    return isVisible() ? m_text->text() : QString();
}

void NoticeBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_tone == Tone::error) {
        p.fillRect(rect(), mixColors(OrvTheme::bg(), OrvTheme::red(), 0.12));
        p.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(OrvTheme::red(), 0.35));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels. Half the height as radius
    // makes the ends round: a banner 28 high gives 27 and a radius of 13.5.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.fillPath(shape, OrvTheme::surface());
    p.strokePath(shape, QPen(OrvTheme::border(), 1));
}

} // namespace orv

#include "moc_NoticeBanner.cpp"
