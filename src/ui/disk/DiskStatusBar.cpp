/*
 * Builds a fixed-height row of widgets once and afterwards rewrites their text, visibility and
 * enabled state in one slot, refresh(), which reads the tab and its scanner afresh. Five signals
 * lead to that slot, so the widgets hold nothing but what they show. User actions go the other
 * way: the check box and the rescan button call the tab, and the outcome comes back through the
 * signals. The popover of skipped folders is built anew at each opening, and m_popover is the one
 * record of whether it is open.
 */
#include "ui/disk/DiskStatusBar.h"

#include "disk/DiskScanService.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/LayoutTools.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/disk/DiskAnalyzerLogic.h"
#include "ui/disk/DiskAnalyzerView.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// A default QFont is the application's font, so only size and weight are changed here; the
// monospaced form starts from the system's fixed font, whose equal digit widths keep running
// numbers from jittering.
QFont sized(qreal points, bool monospaced = false, QFont::Weight weight = QFont::Normal)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

// The tab is held by reference and read at every refresh, so it must stay alive for as long as the
// bar can receive signals or clicks.
DiskStatusBar::DiskStatusBar(DiskAnalyzerView &tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setFixedHeight(24);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);

    m_spinner = new MiniSpinner(this);
    m_check = new QLabel(this);
    m_check->setPixmap(symbolPixmap(u"checkmark.circle.fill"_s, 10, OrvTheme::green(), devicePixelRatioF()));
    m_status = new QLabel(this);
    // QLabel otherwise guesses the format from the content; plain text shows characters such as <
    // as they are.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(sized(10, true));
    OrvTheme::setTextColor(m_status, OrvTheme::textSecondary());
    auto *status = new QHBoxLayout;
    status->setSpacing(4);
    status->addWidget(m_spinner);
    status->addWidget(m_check);
    status->addWidget(m_status);
    row->addLayout(status);

    m_skipped = new QToolButton(this);
    m_skipped->setAutoRaise(true);
    m_skipped->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_skipped->setIcon(symbolIcon(u"eye.slash"_s, OrvTheme::orange()));
    m_skipped->setIconSize(QSize(9, 9));
    m_skipped->setFont(sized(10, true));
    m_skipped->setToolTip(u"Pastas que não foram escaneadas"_s);
    OrvTheme::setTextColor(m_skipped, OrvTheme::orange());
    connect(m_skipped, &QToolButton::clicked, this, &DiskStatusBar::togglePopover);
    row->addWidget(m_skipped);
    // The stretch takes the spare width, which keeps the status at the left and the controls at
    // the right even while the skipped button is hidden.
    row->addStretch(1);

    m_toggle = new QCheckBox(u"Ignorar node_modules / .git / build"_s, this);
    m_toggle->setFont(sized(10));
    m_toggle->setChecked(tab.skipDevDirs());
    // A click of the user only: the tab sets the box back in step without rescanning.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool checked) { m_tab.setSkipDeveloperFolders(checked); });
    row->addWidget(m_toggle);

    // Eliding at the left keeps the last folders of a long path readable, and the maximum width
    // stops the path from crowding out the rest of the row.
    m_focused = new ElidedLabel(QString(), Qt::ElideLeft, 1, this);
    m_focused->setFont(sized(10));
    OrvTheme::setTextColor(m_focused, withAlpha(OrvTheme::textSecondary(), 0.6));
    m_focused->setMaximumWidth(420);
    row->addWidget(m_focused);

    m_rescan = new QToolButton(this);
    m_rescan->setAutoRaise(true);
    m_rescan->setIcon(symbolIcon(u"arrow.clockwise"_s, OrvTheme::textSecondary()));
    m_rescan->setIconSize(QSize(10, 10));
    m_rescan->setToolTip(u"Reescanear"_s);
    m_rescan->setAccessibleName(m_rescan->toolTip());
    connect(m_rescan, &QToolButton::clicked, &tab, &DiskAnalyzerView::rescan);
    row->addWidget(m_rescan);

    connect(&tab.scanner(), &DiskScanService::stateChanged, this, &DiskStatusBar::refresh);
    connect(&tab.scanner(), &DiskScanService::skippedPathsChanged, this, &DiskStatusBar::refresh);
    connect(&tab, &DiskAnalyzerView::rootNodeChanged, this, &DiskStatusBar::refresh);
    connect(&tab, &DiskAnalyzerView::focusChanged, this, &DiskStatusBar::refresh);
    connect(&tab, &DiskAnalyzerView::refreshTickChanged, this, &DiskStatusBar::refresh);
    // Comes last because it touches every widget made above; it gives the bar its first content
    // before any signal arrives.
    refresh();
}

// A running scan wins over an existing tree, so during a rescan the progress replaces the old
// totals. Idle with a tree shows the check mark and the summary; idle without one hides spinner,
// check mark and text.
void DiskStatusBar::refresh()
{
    const DiskScanState &state = m_tab.scanner().state();
    const DiskNodePtr &root = m_tab.rootNode();
    const bool scanning = state.isScanning();
    m_spinner->setVisible(scanning);
    m_check->setVisible(!scanning && root);
    if (scanning)
        m_status->setText(DiskAnalyzerLogic::progressText(state.progress));
    else if (root)
        m_status->setText(DiskAnalyzerLogic::summaryText(*root));
    else
        m_status->clear();
    m_status->setVisible(scanning || root);

    const qsizetype skipped = m_tab.scanner().skippedPaths().size();
    m_skipped->setVisible(skipped > 0);
    m_skipped->setText(DiskAnalyzerLogic::skippedButtonText(skipped));
    // A new scan empties the list: the popover goes with the button.
    if (skipped == 0 && m_popover)
        std::exchange(m_popover, nullptr)->close();

    // setChecked() emits toggled() but not clicked(), so this line cannot call back into
    // setSkipDeveloperFolders().
    m_toggle->setChecked(m_tab.skipDevDirs());

    // The path appears only for a folder below the root. Nodes are compared by id, and with no
    // tree or with the root itself displayed the label is hidden and emptied.
    const DiskNodePtr shown = m_tab.displayedNode();
    const bool below = shown && root && shown->id() != root->id();
    m_focused->setVisible(below);
    m_focused->setFullText(below ? shown->path() : QString());

    m_rescan->setEnabled(!scanning);
}

void DiskStatusBar::togglePopover()
{
    if (m_popover) {
        // m_popover is emptied before close() runs, so whatever closing sets off already finds no
        // open popover. WA_DeleteOnClose then disposes of the widget.
        std::exchange(m_popover, nullptr)->close();
        return;
    }
    m_popover = makePopover();
    // The popover needs its final height before it is placed. With the button's top at global y
    // 900 and a height of 300, the corner passed on is y 600, so the lower edge meets the button.
    m_popover->adjustSize();
    const QPoint above = m_skipped->mapToGlobal(QPoint(0, 0));
    placePopup(m_popover, QPoint(above.x(), above.y() - m_popover->height()), m_skipped);
    m_popover->show();
}

void DiskStatusBar::hideEvent(QHideEvent *event)
{
    // A popup is a window of its own: it would stay over whatever tab shows next.
    if (m_popover)
        std::exchange(m_popover, nullptr)->close();
    QWidget::hideEvent(event);
}

// Shows the paths as they are at this moment; an open popover does not follow later changes,
// except that refresh() closes it once the list is empty.
QWidget *DiskStatusBar::makePopover()
{
    // Qt::Popup closes the widget on a press outside it, without passing through togglePopover();
    // the destroyed handler is then what resets m_popover.
    auto *popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedWidth(380);
    // Closed by a click elsewhere.
    connect(popover, &QObject::destroyed, this, [this, popover] {
        // Deletion after close() is deferred, so an old popover can die when a new one is already
        // open. The comparison keeps that late signal from clearing the new pointer.
        if (m_popover == popover)
            m_popover = nullptr;
    });
    auto *column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    const QStringList &paths = m_tab.scanner().skippedPaths();
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(u"Pastas ignoradas"_s, popover);
    title->setFont(sized(12, false, QFont::DemiBold));
    auto *count = new QLabel(QString::number(paths.size()), popover);
    count->setFont(sized(11, true));
    OrvTheme::setTextColor(count, OrvTheme::textSecondary());
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(count);
    column->addLayout(header);
    column->addWidget(dividerLine(Qt::Horizontal, popover));

    auto *scroll = new QScrollArea(popover);
    scroll->setMaximumHeight(240);
    // The list follows the viewport's width, which gives the elided lines a width to shorten to
    // instead of a sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    list->setObjectName(u"skippedList"_s);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (qsizetype i = 0; i < paths.size() && i < DiskAnalyzerLogic::kPopoverPaths; ++i) {
        auto *line = new ElidedLabel(paths.at(i), Qt::ElideMiddle, 1, list);
        line->setFont(sized(10, true));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The row may be shortened in the middle, so the tooltip carries the whole path.
        line->setToolTip(paths.at(i));
        rows->addWidget(line);
    }
    if (const QString more = DiskAnalyzerLogic::overflowText(paths.size()); !more.isEmpty()) {
        auto *overflow = new QLabel(more, list);
        overflow->setObjectName(u"skippedOverflow"_s);
        overflow->setFont(sized(10));
        OrvTheme::setTextColor(overflow, OrvTheme::textSecondary());
        rows->addWidget(overflow);
    }
    rows->addStretch(1);
    // The list already has its filled layout here, as QScrollArea expects, and the scroll area
    // takes ownership of it.
    scroll->setWidget(list);
    column->addWidget(scroll);

    auto *note = new QLabel(u"Aceleram drasticamente o scan. Desmarque o checkbox para incluí-las."_s, popover);
    note->setWordWrap(true);
    note->setFont(sized(10));
    OrvTheme::setTextColor(note, OrvTheme::textSecondary());
    column->addWidget(note);
    return popover;
}

// isVisibleTo(this) tells whether the label would show if the bar did, so the answer holds even
// when the bar itself is not on screen.
QString DiskStatusBar::statusText() const { return m_status->isVisibleTo(this) ? m_status->text() : QString(); }
bool DiskStatusBar::showsSpinner() const { return m_spinner->isVisibleTo(this); }
QString DiskStatusBar::focusedPathText() const
{
    return m_focused->isVisibleTo(this) ? m_focused->fullText() : QString();
}

} // namespace orv

#include "moc_DiskStatusBar.cpp"
