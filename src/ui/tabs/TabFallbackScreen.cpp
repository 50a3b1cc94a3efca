/*
 * Builds a centred message screen whose column starts as icon, title and button row. Callers then
 * extend it: addDetail() inserts lines above the button row and addButton() appends to that row,
 * both in call order. The returned widgets are children of the screen, which deletes them; callers
 * use the pointers to connect or adjust them.
 */
#include "ui/tabs/TabFallbackScreen.h"

#include "ui/base/SymbolIcons.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv {

namespace {
constexpr int kColumnSpacing = 12;
constexpr int kLargeTitleSymbol = 34;
} // namespace

TabFallbackScreen::TabFallbackScreen(const QString &symbol, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    // This stretch and the equal one after the column share the spare height, which keeps the
    // column in the vertical middle.
    outer->addStretch(1);
    m_column = new QVBoxLayout;
    m_column->setSpacing(kColumnSpacing);
    outer->addLayout(m_column);
    outer->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    // The pixmap is rendered once, with the colour and pixel ratio of this moment; a later theme
    // change does not redraw it.
    icon->setPixmap(symbolPixmap(symbol, kLargeTitleSymbol, OrvTheme::textSecondary(), devicePixelRatioF()));
    m_column->addWidget(icon, 0, Qt::AlignHCenter);

    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    OrvTheme::setTextColor(m_title, OrvTheme::textSecondary());
    m_column->addWidget(m_title, 0, Qt::AlignHCenter);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    m_column->addLayout(m_buttons);
    m_column->setAlignment(m_buttons, Qt::AlignHCenter);
}

// Inserts relative to the end of the column, whose last item is the button row. With icon, title
// and buttons the count is 3, so the first detail lands at index 2 and the next at index 3, below
// the first.
QLabel *TabFallbackScreen::addDetail(const QString &text, qreal points, const QColor &color, int maxWidth,
                                     bool monospaced)
{
    QLabel *label = nullptr;
    if (monospaced) {
        // A path: two lines at most, cut in the middle.
        auto *elided = new ElidedLabel(text, Qt::ElideMiddle, 2, this);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        elided->setFont(scaledFont(font, points));
        label = elided;
    } else {
        label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(scaledFont(font(), points));
        // A text that fits stays on one line; a longer one wraps at the full width, so
        // its height follows from that width.
        if (QFontMetrics(label->font()).horizontalAdvance(text) > maxWidth) {
            // With a maxWidth of 300, a text 420 wide wraps in a label fixed at 300, while one 180
            // wide keeps its natural width. The font has to be set before this measurement, or the
            // width would be that of another font.
            label->setWordWrap(true);
            label->setFixedWidth(maxWidth);
        }
    }
    label->setAlignment(Qt::AlignCenter);
    // Bounds the elided label, which has no width limit until here; for a wrapped label it repeats
    // the fixed width.
    label->setMaximumWidth(maxWidth);
    OrvTheme::setTextColor(label, color);
    // Details go between the title and the buttons.
    m_column->insertWidget(m_column->count() - 1, label, 0, Qt::AlignHCenter);
    return label;
}

QPushButton *TabFallbackScreen::addButton(const QString &text, bool prominent)
{
    auto *button = new QPushButton(text, this);
    button->setDefault(prominent);
    // Inside a dialog a push button is auto-default from the start and could take over the Enter
    // key on focus; only the prominent one is meant to be the default.
    button->setAutoDefault(false);
    m_buttons->addWidget(button);
    return button;
}

QString TabFallbackScreen::title() const
{
    return m_title->text();
}

} // namespace orv

#include "moc_TabFallbackScreen.cpp"
