/*
 * Shows the completions of a command line as a row of chips and applies the chosen one to the
 * line. A new list rebuilds the chips in the same order, so one index serves the completion, its
 * chip and its accessible row. A click, acceptFirst and an accessible activation all end in pick,
 * which changes the line, empties the bar and then tells the listeners. pick works on the line
 * last stored, so setLine has to be given the current text before a choice is made.
 */
#include "ui/terminal/CommandCompletionBar.h"

#include "ui/base/SymbolIcons.h"
#include "terminal/CommandCompletionEngine.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace orv {

namespace {

using Kind = CommandCompletion::Kind;

// Measured, painted and spoken from this one text, so the badge's size and the accessible text
// follow it.
const QString kBadge = QStringLiteral("Tab");

// A chip: [icon] value [Tab] on a rounded background.
class ChipButton final : public QAbstractButton {
public:
    ChipButton(const CompletionChip &chip, QWidget *parent) : QAbstractButton(parent), m_chip(chip)
    {
        // The painting below uses the chip's own value; the button's text is what gives it a name
        // for screen readers.
        setText(chip.value);
        setToolTip(chip.toolTip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus); // the text field keeps the keyboard
        const QFont base = font();
        m_iconFont = scaledFont(base, 9);
        m_valueFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size, so the size is taken from the scaled font
        // to stay in proportion with the icon and the badge.
        m_valueFont.setPointSizeF(scaledFont(base, 11).pointSizeF());
        m_badgeFont = scaledFont(base, 9, QFont::DemiBold);
    }

    const CompletionChip &chip() const { return m_chip; }

    // Adds up the same gaps paintEvent steps through, so the two must change together. An icon of
    // 12 and a value of 40 give 8 + 12 + 4 + 40 + 8 = 72; a badge 28 wide makes it 72 + 4 + 28 =
    // 104.
    QSize sizeHint() const override
    {
        int width = 8 + iconSize() + 4 + QFontMetrics(m_valueFont).horizontalAdvance(m_chip.value) + 8;
        if (m_chip.isPrimary)
            width += 4 + badgeSize().width();
        // The badge's height counts for chips without a badge too, so all chips in the row are
        // equally tall.
        const int content = std::max({iconSize(), QFontMetrics(m_valueFont).height(), badgeSize().height()});
        return {width, content + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = OrvTheme::textSecondary();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(shape, m_chip.isPrimary ? OrvTheme::accentDim() : withAlpha(secondary, 0.08));

        int x = 8;
        const int centre = height() / 2;
        const int icon = iconSize();
        // The screen's pixel ratio is passed along so that the symbol can be drawn sharp on a
        // scaled display.
        p.drawPixmap(QPoint(x, centre - icon / 2), symbolPixmap(m_chip.symbol, icon, secondary, devicePixelRatioF()));
        x += icon + 4;

        p.setFont(m_valueFont);
        p.setPen(OrvTheme::textPrimary());
        const QFontMetrics valueMetrics(m_valueFont);
        const int valueWidth = valueMetrics.horizontalAdvance(m_chip.value);
        p.drawText(QRect(x, 0, valueWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   m_chip.value);
        x += valueWidth;

        if (m_chip.isPrimary) {
            x += 4;
            const QSize badge = badgeSize();
            const QRectF badgeRect(x, centre - badge.height() / 2.0, badge.width(), badge.height());
            QPainterPath badgeShape;
            badgeShape.addRoundedRect(badgeRect, 3, 3);
            p.fillPath(badgeShape, withAlpha(OrvTheme::border(), 0.5));
            p.setFont(m_badgeFont);
            p.setPen(secondary);
            p.drawText(badgeRect, Qt::AlignCenter, kBadge);
        }
    }

private:
    // The icon is a square as high as its font's line, so it grows with the scaled text.
    int iconSize() const { return QFontMetrics(m_iconFont).height(); }
    QSize badgeSize() const
    {
        const QFontMetrics metrics(m_badgeFont);
        return {metrics.horizontalAdvance(kBadge) + 8, metrics.height() + 2};
    }

    CompletionChip m_chip;
    QFont m_iconFont;
    QFont m_valueFont;
    QFont m_badgeFont;
};

// Scrolls sideways with an ordinary (vertical) wheel too.
class SidewaysScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // The axis with the larger movement decides, and a tie goes to the vertical one. With x at
        // -30 and y at 120 the step is 120, and the row moves 60 pixels to the left.
        const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(bar->value() - step / 2);
        // Accepted even when the row is already at its end, so the wheel does not go on to scroll
        // a parent widget.
        event->accept();
    }
};

} // namespace

// A completion without a detail gets the name of its kind as tool tip. Only the first is primary,
// which is the one acceptFirst takes.
QList<CompletionChip> CommandCompletionBarLogic::chips(const QList<CommandCompletion> &completions)
{
    QList<CompletionChip> out;
    for (qsizetype i = 0; i < completions.size(); ++i) {
        const CommandCompletion &c = completions[i];
        out.append({c.value, symbolFor(c), c.detail.value_or(kindText(c)), i == 0});
    }
    return out;
}

QString CommandCompletionBarLogic::symbolFor(const CommandCompletion &completion)
{
    switch (completion.kind) {
    case Kind::path:
        return completion.isDirectory ? QStringLiteral("folder") : QStringLiteral("doc");
    case Kind::history:
        return QStringLiteral("clock.arrow.circlepath");
    case Kind::executable:
        return QStringLiteral("terminal");
    case Kind::gitRef:
        return QStringLiteral("arrow.triangle.branch");
    case Kind::packageScript:
        return QStringLiteral("shippingbox");
    }
    // Reached only by a value none of the cases names; the chip then has no symbol name.
    return {};
}

QString CommandCompletionBarLogic::kindText(const CommandCompletion &completion)
{
    switch (completion.kind) {
    case Kind::path:
        return completion.isDirectory ? QStringLiteral("pasta") : QStringLiteral("arquivo");
    case Kind::history:
        return QStringLiteral("histórico");
    case Kind::executable:
        return QStringLiteral("comando");
    case Kind::gitRef:
        return QStringLiteral("branch");
    case Kind::packageScript:
        return QStringLiteral("script");
    }
    return {};
}

CommandCompletionBar::CommandCompletionBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    PaintedListAccessible::install();
    setAccessibleName(QStringLiteral("Sugestões de completar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_strip = new SidewaysScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget(m_strip);
    row->setObjectName(QStringLiteral("chipRow"));
    row->setAutoFillBackground(false);
    m_row = new QHBoxLayout(row);
    m_row->setContentsMargins(12, 4, 12, 4);
    m_row->setSpacing(6);
    // The stretch takes the spare width, so the chips stay at the left. rebuild removes it with
    // the chips and adds a new one.
    m_row->addStretch(1);
    m_strip->setWidget(row);
    layout->addWidget(m_strip);
    rebuild();
}

CommandCompletionBar::~CommandCompletionBar() = default;

// Only stores the text; the chips stay until setCompletions brings the list that belongs to it.
void CommandCompletionBar::setLine(const QString &line)
{
    m_line = line;
}

void CommandCompletionBar::setCompletions(const QList<CommandCompletion> &completions)
{
    m_completions = completions;
    rebuild();
}

void CommandCompletionBar::pick(qsizetype index)
{
    if (index < 0 || index >= m_completions.size())
        return;
    // A copy, because the list is cleared before the signals that carry the completion are sent.
    const CommandCompletion completion = m_completions[index];
    m_line = CommandCompletionEngine::applied(m_line, completion);
    // The bar is emptied before the listeners hear of the choice. A listener may answer with new
    // completions, and clearing afterwards would throw those away.
    m_completions.clear();
    rebuild();
    Q_EMIT completionPicked(completion);
    Q_EMIT completionApplied(m_line);
}

// Returns false when there is nothing to take, so the caller can tell that the line did not
// change.
bool CommandCompletionBar::acceptFirst()
{
    if (m_completions.isEmpty())
        return false;
    pick(0);
    return true;
}

// Empties the bar without touching the line or sending a signal. False means it was already empty,
// so the caller can let the key do something else.
bool CommandCompletionBar::dismiss()
{
    if (m_completions.isEmpty())
        return false;
    m_completions.clear();
    rebuild();
    return true;
}

// The chip's value, then what its icon and tool tip tell; the first one says Tab takes it.
QString CommandCompletionBar::accessibleRowText(int row) const
{
    const QList<CompletionChip> chipList = chips();
    if (row < 0 || row >= chipList.size())
        return {};
    const CompletionChip &chip = chipList[row];
    QString said = chip.value;
    if (!chip.toolTip.isEmpty())
        said += QStringLiteral(", ") + chip.toolTip;
    if (chip.isPrimary)
        said += QStringLiteral(", ") + kBadge;
    return said;
}

// The rectangle is in the coordinates of rowsWidget. The range check keeps out the stretch that
// follows the last chip; a row that does not exist gives an empty rectangle.
QRect CommandCompletionBar::accessibleRowRect(int row) const
{
    // The chips are the row layout's first items, in order.
    QLayoutItem *item = row >= 0 && row < accessibleRowCount() ? m_row->itemAt(row) : nullptr;
    return item && item->widget() ? item->widget()->geometry() : QRect();
}

// The point is in the same coordinates as the rectangles. The gaps between chips and the margins
// belong to no row and give -1.
int CommandCompletionBar::accessibleRowAt(const QPoint &point) const
{
    for (int row = 0; row < accessibleRowCount(); ++row) {
        if (accessibleRowRect(row).contains(point))
            return row;
    }
    return -1;
}

bool CommandCompletionBar::accessibleActivateRow(int row)
{
    if (row < 0 || row >= accessibleRowCount())
        return false;
    pick(row);
    return true;
}

// The widget inside the scroll area, not the bar itself: the chips are its children, and it moves
// as the strip scrolls.
QWidget *CommandCompletionBar::rowsWidget() const
{
    return m_strip->widget();
}

void CommandCompletionBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The chips read their colours while painting, so a repaint is enough and the row need not be
    // rebuilt.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        update();
}

void CommandCompletionBar::rebuild()
{
    // Each item taken from the layout is ours to delete. The stretch is among them and has no
    // widget.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Takes the old chip out of the row at once, since its deletion waits for the event
            // loop and the new chips are added before that.
            widget->setParent(nullptr);
            widget->deleteLater(); // a chip may be delivering the click that got here
        }
        delete item;
    }
    const QList<CompletionChip> chipList = chips();
    for (qsizetype i = 0; i < chipList.size(); ++i) {
        auto *chip = new ChipButton(chipList[i], m_strip->widget());
        chip->setObjectName(QStringLiteral("completionChip"));
        // The index stays valid because the chips are made anew whenever the list changes, and
        // pick checks it against the list again.
        connect(chip, &QAbstractButton::clicked, this, [this, i] { pick(i); });
        m_row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    m_row->addStretch(1);
    // A new list starts at its first chip, the primary one, even if the former row had been
    // scrolled.
    m_strip->horizontalScrollBar()->setValue(0);
    // Reported only when the new chips are in the layout, because the row texts and rectangles are
    // read from the present state.
    PaintedListAccessible::rowsChanged(this);
    // A bar without a parent would become a window of its own; its owner decides.
    if (parentWidget())
        setVisible(!m_completions.isEmpty());
}

} // namespace orv

#include "moc_CommandCompletionBar.cpp"
