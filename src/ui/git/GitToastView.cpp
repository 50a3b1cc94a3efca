/*
 * Builds and paints a one-message card and copies its text on request. The constructor settles
 * what depends on success or error: the icon, the number of lines shown and which buttons exist.
 * The label may hold a shortened text while m_message keeps the whole one, so copying reads
 * m_message. The copy button and a left click on an error card both end in copyMessage, which sets
 * m_didCopy and lets updateCopyLabel restyle the button until a timer resets it.
 */
#include "ui/git/GitToastView.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitWidgets.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace orv {

namespace W = GitWidgets;

namespace {

// The first `lines` lines of `text` as laid out at `width`, for the cut-off.
QString firstLines(const QString &text, const QFont &font, int width, int lines)
{
    // Measured with the same wrap flags as the loop below; breaking anywhere makes a long path
    // without spaces count as several lines instead of one.
    const QFontMetrics metrics(font);
    const QRect all = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    if (all.height() <= metrics.lineSpacing() * lines)
        return text;
    // Cut back until it fits; cheap enough for a toast.
    QString cut = text;
    // Each turn drops a twentieth of what is left, at least one character: 400 characters lose 20,
    // 30 lose 1, so the loop ends. The ellipsis is measured along with the text because it can
    // itself spill onto another line.
    while (!cut.isEmpty() && metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                                  cut + QChar(0x2026)).height() > metrics.lineSpacing() * lines)
        cut.chop(qMax<qsizetype>(1, cut.size() / 20));
    return cut + QChar(0x2026);
}

} // namespace

GitToastView::GitToastView(QString message, bool isError, std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent), m_message(std::move(message)), m_isError(isError), m_onDismiss(std::move(onDismiss))
{
    setObjectName(QStringLiteral("gitToast"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    QLabel *state = W::symbol(m_isError ? QStringLiteral("xmark.circle.fill") : QStringLiteral("checkmark.circle.fill"),
                              14, m_isError ? OrvTheme::red() : OrvTheme::green(), this);
    state->setContentsMargins(0, 1, 0, 0);
    row->addWidget(state, 0, Qt::AlignTop);
    m_text = W::text({}, 12, OrvTheme::textPrimary(), this, QFont::Medium);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setMaximumWidth(520);
    // Set after the font because firstLines measures with it, and at 520 to match the maximum
    // width above. An error may fill eight lines, a success two.
    m_text->setText(firstLines(m_message, m_text->font(), 520, m_isError ? 8 : 2));
    row->addWidget(m_text, 1, Qt::AlignTop);
    if (m_isError) {
        m_copy = new QToolButton(this);
        m_copy->setAutoRaise(true);
        m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_copy->setToolTip(QStringLiteral("Copiar erro completo para a área de transferência"));
        m_copy->setFont(W::font(10, QFont::DemiBold));
        m_copy->setCursor(Qt::PointingHandCursor);
        connect(m_copy, &QToolButton::clicked, this, &GitToastView::copyMessage);
        row->addWidget(m_copy, 0, Qt::AlignTop);
        updateCopyLabel();
        if (m_onDismiss) {
            m_close = W::iconButton(QStringLiteral("xmark"), 10, OrvTheme::textSecondary(), QStringLiteral("Fechar"), 22,
                                    this);
            // The button exists only when there is a callback, so m_onDismiss is not empty here.
            connect(m_close, &QToolButton::clicked, this, [this] { m_onDismiss(); });
            row->addWidget(m_close, 0, Qt::AlignTop);
        }
    }
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(withAlpha(Qt::black, 0.3));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

void GitToastView::discard(QPointer<GitToastView> &toast)
{
    // The pointer is copied first because the next line empties the caller's own variable; a
    // second call then finds null and returns.
    GitToastView *old = toast.data();
    toast = nullptr;
    if (!old)
        return;
    old->hide();
    old->deleteLater();
}

void GitToastView::updateCopyLabel()
{
    // A success card has no copy button, yet copyMessage can still be called on it.
    if (!m_copy)
        return;
    const QColor color = m_didCopy ? OrvTheme::green() : OrvTheme::accent();
    m_copy->setText(m_didCopy ? QStringLiteral("Copiado") : QStringLiteral("Copiar"));
    m_copy->setIcon(QIcon(symbolPixmap(m_didCopy ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), 12, color,
                                       devicePixelRatioF())));
    m_copy->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 0.5px solid %3;"
                                         " border-radius: 5px; padding: 4px 8px; }")
                              .arg(color.name(QColor::HexArgb), withAlpha(color, 0.12).name(QColor::HexArgb),
                                   withAlpha(color, 0.4).name(QColor::HexArgb)));
}

void GitToastView::copyMessage()
{
    QApplication::clipboard()->setText(m_message);
    m_didCopy = true;
    updateCopyLabel();
    // Every copy starts its own wait: the first one's end clears the mark.
    QTimer::singleShot(kCopyFeedbackMs, this, [this] {
        // The card is the timer's context object, so this does not run once the card is deleted.
        m_didCopy = false;
        updateCopyLabel();
    });
}

void GitToastView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1-pixel outline, which is centred on the path, inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, OrvTheme::surface());
    painter.strokePath(path, QPen(withAlpha(m_isError ? OrvTheme::red() : OrvTheme::green(), 0.3), 1));
}

void GitToastView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_isError)
        copyMessage();
    QWidget::mouseReleaseEvent(event);
}

} // namespace orv

#include "moc_GitToastView.cpp"
