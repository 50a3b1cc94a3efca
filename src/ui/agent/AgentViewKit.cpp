/*
 * Makes the small widgets the agent views are put together from, and turns colour names into
 * colours. pill() shows how the pieces combine: it lays a symbolLabel() and a plainLabel() in a
 * row on a filledCard(), then sets the text's size and colour. The functions keep no state between
 * calls. A widget made here belongs to the parent passed in; without one, the caller must place it
 * in a layout or delete it.
 */
#include "ui/agent/AgentViewKit.h"

#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/base/SymbolIcons.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace orv::AgentViewKit {

// Names match exactly, case included, so "Green" ends at the fallback. "secondary" has no branch
// of its own and gets there the same way. Green, orange, red and accent are asked of the theme at
// each call, while the others are fixed values that ignore it.
QColor namedColor(const QString &name)
{
    if (name == u"green"_s)
        return OrvTheme::green();
    if (name == u"orange"_s)
        return OrvTheme::orange();
    if (name == u"red"_s)
        return OrvTheme::red();
    if (name == u"blue"_s)
        return QColor(0x0a, 0x84, 0xff);
    if (name == u"yellow"_s)
        return QColor(0xd4, 0xa0, 0x00);
    if (name == u"purple"_s)
        return QColor(0xaf, 0x52, 0xde);
    if (name == u"cyan"_s)
        return QColor(0x32, 0xad, 0xe6);
    if (name == u"indigo"_s)
        return QColor(0x58, 0x56, 0xd6);
    if (name == u"mint"_s)
        return QColor(0x00, 0xc7, 0xbe);
    if (name == u"accent"_s)
        return OrvTheme::accent();
    return OrvTheme::textSecondary();
}

// The monospaced form starts from the system's fixed font, so the font the widget had before plays
// no part in it.
void setFontSize(QWidget *widget, qreal points, QFont::Weight weight, bool monospaced)
{
    QFont base = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : widget->font();
    widget->setFont(scaledFont(base, points, weight));
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render text that looks like HTML as rich
    // text; this shows it literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *symbolLabel(const QString &symbol, const QColor &tint, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(symbolIcon(symbol, tint).pixmap(size, size));
    // Two pixels more than the symbol: a size of 10 gives a 12 by 12 label, with the centred
    // pixmap one pixel in from each edge.
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton *symbolButton(const QString &symbol, const QString &toolTip, QWidget *parent, const QColor &tint)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    // A default-constructed QColor is invalid, which is how the caller leaves the tint out.
    button->setIcon(symbolIcon(symbol, tint.isValid() ? tint : OrvTheme::textSecondary()));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(28, 28);
    button->setToolTip(toolTip);
    // The button has no text, so the tool tip also serves as the name that screen readers
    // announce.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton *textButton(const QString &symbol, const QString &text, const QColor &tint, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Without a symbol the style is text only, so no room is kept for an icon.
    button->setToolButtonStyle(symbol.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    if (!symbol.isEmpty())
        button->setIcon(symbolIcon(symbol, tint));
    button->setIconSize(QSize(12, 12));
    button->setText(text);
    // palette() gives a read-only reference, so a copy is changed and set back. Only the text role
    // differs from the inherited palette.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, tint);
    button->setPalette(palette);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

namespace {

// Paints its own background; Qt draws child widgets after their parent, so labels laid out inside
// appear on top of the fill.
class FilledCard final : public QWidget {
public:
    FilledCard(const QColor &fill, qreal radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painter's default pen would draw an outline around the shape.
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

} // namespace

QWidget *filledCard(const QColor &fill, qreal radius, QWidget *parent)
{
    return new FilledCard(fill, radius, parent);
}

QWidget *pill(const QString &symbol, const QString &text, const QColor &color, qreal fillAlpha, QWidget *parent)
{
    QWidget *pill = filledCard(withAlpha(color, fillAlpha), 5, parent);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(3);
    // With an empty symbol the text is the row's only item, so no spacing precedes it.
    if (!symbol.isEmpty())
        row->addWidget(symbolLabel(symbol, color, 10, pill));
    auto *label = plainLabel(text, pill);
    label->setObjectName(u"pillText"_s);
    setFontSize(label, 10, QFont::DemiBold);
    OrvTheme::setTextColor(label, color);
    row->addWidget(label);
    return pill;
}

void copyPlainText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    // setMimeData() hands the object over to the clipboard, so it must not be deleted here.
    auto *data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data);
}

} // namespace orv::AgentViewKit
