/*
 * Shows a tab as a row of child widgets over a background painted in paintEvent(). Setters and
 * hover events change member flags, chip() turns these into a TabChip, and refresh() pushes that
 * into the children and schedules a repaint. A flag that feeds chip() must therefore be followed
 * by refresh(), or the labels and pixmaps keep the old state. User actions leave as signals; the
 * item does not change its own active state.
 */
#include "ui/tabs/TabItemView.h"

#include "ui/base/PaintBands.h"
#include "ui/base/SymbolIcons.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QToolButton>
#include <QTransform>

namespace orv {

namespace {
constexpr int kRowSpacing = 5;
constexpr int kVerticalPadding = 6;
constexpr qreal kCornerRadius = 6;
const QColor kGitGreen(52, 199, 89);
} // namespace

TabItemView::TabItemView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(kRowSpacing);

    m_pin = new QLabel(this);
    m_pin->setFixedWidth(10);
    m_pin->setAlignment(Qt::AlignCenter);
    m_spinner = new MiniSpinner(this);
    m_icon = new QLabel(this);
    m_icon->setFixedWidth(12);
    m_icon->setAlignment(Qt::AlignCenter);
    m_git = new QLabel(this);
    m_git->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setFixedSize(16, 16);
    m_close->setIconSize(QSize(9, 9));
    m_close->setCursor(Qt::ArrowCursor);
    // Clicking the button must not take the keyboard away from the widget that has it, such as a
    // terminal.
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setToolTip(QStringLiteral("Fechar aba"));
    m_close->setAccessibleName(m_close->toolTip());
    connect(m_close, &QToolButton::clicked, this, &TabItemView::closeRequested);

    for (QWidget *w : {static_cast<QWidget *>(m_pin), m_spinner, static_cast<QWidget *>(m_icon),
                       static_cast<QWidget *>(m_git), static_cast<QWidget *>(m_title),
                       static_cast<QWidget *>(m_close)})
        row->addWidget(w, 0, Qt::AlignVCenter);
    // Comes last because refresh() touches the layout and every child made above.
    refresh();
}

TabItemView::~TabItemView() = default;

// The new tab is stored even when nothing is redrawn, so tab() is current after a change the chip
// does not show, such as another folder. The chip has to be taken before the members change, as it
// is computed from them.
void TabItemView::setTab(const TerminalTab &tab, const TabKind &kind, bool isActive, bool isAgentRunning)
{
    const TabChip before = chip();
    m_tab = tab;
    // Only the address is kept, so a temporary must not be passed here.
    m_kind = &kind;
    m_isActive = isActive;
    m_isAgentRunning = isAgentRunning;
    // The strip hands every item its tab at each change of any tab; only a change of
    // what this item draws is worth new pixmaps.
    if (chip() != before)
        refresh();
}

void TabItemView::setGitRepo(bool isGitRepo)
{
    if (m_isGitRepo == isGitRepo)
        return;
    m_isGitRepo = isGitRepo;
    refresh();
}

// Computed afresh on each call and not cached, so refresh() and paintEvent() work from the same
// members.
TabChip TabItemView::chip() const
{
    // Stands in until the first setTab(): the constructor already calls refresh() while m_kind is
    // still null.
    static const TabKind noKind;
    return TabItemLogic::chip(m_tab, m_kind ? *m_kind : noKind, m_isActive, m_isAgentRunning, m_isHovered,
                              m_isGitRepo);
}

// Brings the children in line with the current chip. A pixmap is rendered only for a mark that is
// shown, so a hidden label may hold an outdated one; that does no harm because the branch that
// shows it sets it again.
void TabItemView::refresh()
{
    const TabChip c = chip();
    const qreal dpr = devicePixelRatioF();
    const QColor secondary = OrvTheme::textSecondary();
    layout()->setContentsMargins(c.horizontalPadding, kVerticalPadding, c.horizontalPadding, kVerticalPadding);

    m_pin->setVisible(c.showsPinMark);
    if (c.showsPinMark) {
        const QPixmap pin = symbolPixmap(QString::fromLatin1(TabItemLogic::kPinSymbol), 8,
                                         c.accentIcon ? OrvTheme::accent() : withAlpha(secondary, 0.5), dpr);
        m_pin->setPixmap(pin.transformed(QTransform().rotate(-45), Qt::SmoothTransformation));
    }
    m_spinner->setVisible(c.showsSpinner);
    // The spinner and the icon take turns in the same place of the row, so exactly one of them is
    // meant to show.
    m_icon->setVisible(!c.showsSpinner);
    if (!c.showsSpinner)
        m_icon->setPixmap(
            symbolPixmap(c.iconSymbol, 10, c.accentIcon ? OrvTheme::accent() : withAlpha(secondary, 0.6), dpr));
    m_git->setVisible(c.showsGitMark);
    if (c.showsGitMark)
        m_git->setPixmap(symbolPixmap(QString::fromLatin1(TabItemLogic::kGitSymbol), 8, kGitGreen, dpr));

    m_title->setText(c.title);
    // The font and palette are set on the title label and not on the item itself, whose
    // changeEvent() would call refresh() again.
    m_title->setFont(scaledFont(font(), 12));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, c.primaryTitle ? OrvTheme::textPrimary() : secondary);
    m_title->setPalette(titlePalette);

    m_close->setVisible(c.showsCloseButton);
    if (c.showsCloseButton)
        m_close->setIcon(symbolIcon(QString::fromLatin1(TabItemLogic::kCloseSymbol), secondary));
    update();
}

void TabItemView::paintEvent(QPaintEvent *)
{
    const TabChip c = chip();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel keeps the anti-aliased outline inside the widget: for a width of
    // 100 the shape runs from 0.5 to 99.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, kCornerRadius, kCornerRadius);
    // In bands: a whole chip's anti-aliased rows are enough spans for the raster engine to
    // hand the fill to its thread pool.
    paintInRowBands(p, r, [&] {
        if (c.fill == TabChip::Fill::selected)
            p.fillPath(shape, withAlpha(palette().color(QPalette::Highlight), 0.15));
        else if (c.fill == TabChip::Fill::hovered)
            p.fillPath(shape, withAlpha(OrvTheme::surfaceHover(), 0.5));
        if (c.outlineOpacity > 0) {
            p.setPen(QPen(withAlpha(OrvTheme::accent(), c.outlineOpacity), 0.5));
            p.drawPath(shape);
        }
    });
}

void TabItemView::enterEvent(QEnterEvent *event)
{
    m_isHovered = true;
    refresh();
    QWidget::enterEvent(event);
}

void TabItemView::leaveEvent(QEvent *event)
{
    m_isHovered = false;
    // Drops a pending press, so a release after the pointer has left does not select the tab.
    m_pressed = false;
    refresh();
    QWidget::leaveEvent(event);
}

void TabItemView::mousePressEvent(QMouseEvent *event)
{
    // A press of another button while the left one is down also clears the flag and cancels the
    // click. Presses on the close button go to that child and do not start a selection.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TabItemView::mouseReleaseEvent(QMouseEvent *event)
{
    // The position check is needed because Qt keeps sending mouse events to the pressed widget
    // while the pointer is outside it, so a release elsewhere arrives here too.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal, so a slot that runs its own event loop does not find a press
    // still pending.
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT selectRequested();
}

void TabItemView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    Q_EMIT contextMenuRequested(event->globalPos());
}

void TabItemView::changeEvent(QEvent *event)
{
    // The pixmaps and the title font are derived from the theme and the item's font at the time of
    // refresh(), so they have to be made again when either changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace orv

#include "moc_TabItemView.cpp"
