/*
 * Shows one git repository as a stack of three pages (loading, no repository, main) kept in step
 * with the tab's view model. The model's signals run the refresh methods, which read the model
 * again; clicks call the model or change the view's own state: panel mode, terminal switch,
 * sidebar width and two height ratios. On the main page the graph, bottom panel and terminal are
 * placed by hand in layoutWorkArea, so a change of height, ratio or panel needs has to end there.
 * The view model may be null, which leaves the pages built but unconnected.
 */
#include "ui/git/GitTabView.h"

#include "app/TabOperations.h"
#include "git/GitHistoryModel.h"
#include "git/GitRefsModel.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/git/GitBranchSidebar.h"
#include "ui/git/GitCommitDetailView.h"
#include "ui/git/GitCommitGraphView.h"
#include "ui/git/GitDestructiveConfirmSheet.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitResizeHandle.h"
#include "ui/git/GitToastView.h"
#include "ui/git/GitToolbar.h"
#include "ui/git/GitWidgets.h"
#include "ui/terminal/TerminalViewHost.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;
namespace TL = GitTabLayoutLogic;

GitTabView::GitTabView(const Services &services, GitViewModel *viewModel, QUuid tabId,
                       GitMessageModelSource messageModel, QWidget *parent)
    : QWidget(parent), m_services(services), m_viewModel(viewModel), m_tabId(tabId),
      m_messageModel(std::move(messageModel))
{
    setObjectName(QStringLiteral("gitTabView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    // The pages go in the order of TL::Content: loading is 0, notARepo 1, main 2. refreshContent
    // and content() cast between the enum and the stack's index, so a new page or a new enum value
    // has to keep both orders equal.
    m_stack->addWidget(buildLoading());
    m_stack->addWidget(buildNotARepo());
    m_main = buildMain();
    m_stack->addWidget(m_main);
    layout->addWidget(m_stack);

    // Without a model nothing is connected and refreshContent returns early, so the stack stays on
    // its first page, the loading one.
    if (m_viewModel) {
        GitHistoryModel *history = &m_viewModel->history();
        for (auto signal : {&GitViewModel::loadingChanged, &GitViewModel::repositoryChanged})
            connect(m_viewModel, signal, this, &GitTabView::refreshContent);
        connect(history, &GitHistoryModel::historyChanged, this, &GitTabView::refreshContent);
        connect(&m_viewModel->staging(), &GitStagingModel::statusChanged, this, &GitTabView::refreshTabs);
        connect(history, &GitHistoryModel::commitDetailChanged, this, &GitTabView::refreshTabs);
        connect(m_viewModel, &GitViewModel::toastChanged, this, &GitTabView::refreshToast);
        connect(m_viewModel, &GitViewModel::pendingDestructiveChanged, this, &GitTabView::refreshConfirm);
        connect(m_viewModel, &GitViewModel::errorMessageChanged, this, &GitTabView::refreshAlert);
        // Only a commit being selected switches the panel. A cleared selection is ignored here,
        // which lets the detail panel's close callback go to staging and then clear the selection
        // without being sent back.
        connect(history, &GitHistoryModel::selectedCommitChanged, this, [this] {
            if (m_viewModel && m_viewModel->history().selectedCommitId())
                setBottomPanelMode(Mode::commitDetail);
        });
    }
    // Signals report only later changes, so what the model already holds is read once here.
    // refreshContent also brings up an error that is already waiting.
    refreshContent();
    refreshTabs();
    refreshToast();
}

GitTabView::~GitTabView()
{
    // hideEvent may already have called onDisappear for this view, so the model can get the call
    // twice in a row.
    if (m_viewModel)
        m_viewModel->onDisappear();
    // The sheet and the alert are children of this widget, but they are deleted here, while the
    // view's members still exist, and not later by the base class destructor. The pointers read
    // null if a box is already gone, and deleting null does nothing.
    delete m_sheet.data();
    delete m_alert.data();
}

// ---- Building ----------------------------------------------------------------------

QWidget *GitTabView::buildLoading()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addStretch(1);
    auto *progress = new QProgressBar(box);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    column->addWidget(W::text(QStringLiteral("Carregando repositório..."), 14, OrvTheme::textSecondary(), box), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget *GitTabView::buildNotARepo()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(W::symbol(QStringLiteral("arrow.triangle.branch"), 40, withAlpha(OrvTheme::textSecondary(), 0.5), box),
                      0, Qt::AlignHCenter);
    column->addWidget(W::text(QStringLiteral("Diretório não é um repositório Git"), 14, OrvTheme::textSecondary(), box,
                              QFont::Medium),
                      0, Qt::AlignHCenter);
    // The path is only a first value; refreshContent sets it again when the model reports a
    // change.
    m_notARepoPath = W::text(m_viewModel ? m_viewModel->repoPath() : QString(), 11,
                             withAlpha(OrvTheme::textSecondary(), 0.7), box);
    m_notARepoPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_notARepoPath, 0, Qt::AlignHCenter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_initButton = new QPushButton(symbolIcon(QStringLiteral("plus.circle")), QStringLiteral("Inicializar (git init)"), box);
    m_initButton->setDefault(true);
    // refreshContent disables this button and shows the spinner below it while the model is
    // loading, so a second click can't start another init during that time.
    connect(m_initButton, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->initRepo(QStringLiteral("main"));
    });
    buttons->addWidget(m_initButton);
    auto *clone = new QPushButton(symbolIcon(QStringLiteral("globe")), QStringLiteral("Clonar repositório…"), box);
    connect(clone, &QPushButton::clicked, this, [this] { m_services.tabs.openTab(TabMode::remoteRepos); });
    buttons->addWidget(clone);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_initSpinner = new MiniSpinner(box);
    column->addWidget(m_initSpinner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

QWidget *GitTabView::buildMain()
{
    auto *main = new QWidget(this);
    auto *row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new GitBranchSidebar(m_viewModel ? &m_viewModel->refs() : nullptr,
                                     m_viewModel ? &m_viewModel->upkeep() : nullptr, main);
    m_sidebar->setFixedWidth(int(m_sidebarWidth));
    row->addWidget(m_sidebar);
    auto *sidebarHandle = new GitResizeHandle(Qt::Horizontal, GitResizeHandle::Look::vertical, main);
    connect(sidebarHandle, &GitResizeHandle::dragStarted, this, &GitTabView::beginDrag);
    connect(sidebarHandle, &GitResizeHandle::dragged, this, [this](QPoint t) { dragSidebar(t.x()); });
    row->addWidget(sidebarHandle);

    auto *right = new QWidget(main);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new GitToolbar(m_services.tabs, m_viewModel, right);
    column->addWidget(m_toolbar);
    column->addWidget(W::divider(Qt::Horizontal, right));
    m_workArea = new QWidget(right);
    // The graph, both handles, the bottom panel and the terminal are children of this widget
    // without a layout to place them. Its resize events reach eventFilter, which calls
    // layoutWorkArea.
    m_workArea->installEventFilter(this);
    column->addWidget(m_workArea, 1);
    row->addWidget(right, 1);

    m_graph = new GitCommitGraphView(m_viewModel ? &m_viewModel->history() : nullptr,
                                     m_viewModel ? &m_viewModel->refs() : nullptr, m_workArea);
    auto *bottomHandle = new GitResizeHandle(Qt::Vertical, GitResizeHandle::Look::horizontalGrip, m_workArea);
    connect(bottomHandle, &GitResizeHandle::dragStarted, this, &GitTabView::beginDrag);
    connect(bottomHandle, &GitResizeHandle::dragged, this, [this](QPoint t) { dragBottom(t.y()); });
    m_bottomHandle = bottomHandle;
    m_bottomPanel = new QWidget(m_workArea);
    // Its content's needs change as files come and go: the work area is shared anew.
    m_bottomPanel->installEventFilter(this);
    W::fill(m_bottomPanel, OrvTheme::bg());
    auto *panelColumn = new QVBoxLayout(m_bottomPanel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(0);
    panelColumn->addWidget(buildBottomTabs(m_bottomPanel));
    panelColumn->addWidget(W::divider(Qt::Horizontal, m_bottomPanel));
    auto *terminalHandle = new GitResizeHandle(Qt::Vertical, GitResizeHandle::Look::horizontalGrip, m_workArea);
    connect(terminalHandle, &GitResizeHandle::dragStarted, this, &GitTabView::beginDrag);
    connect(terminalHandle, &GitResizeHandle::dragged, this, [this](QPoint t) { dragTerminal(t.y()); });
    m_terminalHandle = terminalHandle;
    m_terminalPanel = buildTerminalPanel(m_workArea);
    // Needs the panel's column to exist already, with the tab bar and the divider in it, because
    // the content is appended to that layout and so lands below them.
    rebuildBottomPanel();
    return main;
}

QWidget *GitTabView::buildBottomTabs(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    W::fill(bar, OrvTheme::surface());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    for (const Mode mode : {Mode::staging, Mode::commitDetail}) {
        auto *tab = new W::Pill(bar);
        tab->setRadius(0);
        tab->setCursor(Qt::PointingHandCursor);
        // The object names are used again in refreshTabs: the tab's own name becomes the selector
        // of its style sheet, and the labels inside are found as \"icon\" and \"title\". A rename
        // here has to be made there too.
        tab->setObjectName(TL::rawValue(mode));
        auto *label = new QHBoxLayout(tab);
        label->setContentsMargins(12, 6, 12, 6);
        label->setSpacing(4);
        auto *icon = W::symbol(TL::symbol(mode), 10, OrvTheme::textSecondary(), tab);
        icon->setObjectName(QStringLiteral("icon"));
        label->addWidget(icon);
        auto *text = W::text(TL::rawValue(mode), 11, OrvTheme::textSecondary(), tab);
        text->setObjectName(QStringLiteral("title"));
        label->addWidget(text);
        if (mode == Mode::staging) {
            // Badge and hash start empty; refreshTabs fills them and hides whichever has no text,
            // so that an empty one takes no room in the tab.
            m_stagingBadge = W::text({}, 9, Qt::white, tab, QFont::Bold);
            m_stagingBadge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; padding: 1px 4px; }")
                                              .arg(OrvTheme::accent().name()));
            label->addWidget(m_stagingBadge);
            m_stagingTab = tab;
        } else {
            m_commitHash = W::text({}, 9, OrvTheme::textSecondary(), tab, QFont::Normal, true);
            label->addWidget(m_commitHash);
            m_commitTab = tab;
        }
        connect(tab, &W::Pill::clicked, this, [this, mode] { setBottomPanelMode(mode); });
        row->addWidget(tab);
    }
    row->addStretch(1);
    QToolButton *refresh = W::textButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), 11,
                                         OrvTheme::textSecondary(), bar);
    refresh->setToolTip(QStringLiteral("Refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->initialLoad();
    });
    row->addWidget(refresh);
    m_terminalToggle = W::textButton(QStringLiteral("terminal.fill"), QStringLiteral("Terminal"), 11,
                                     OrvTheme::textSecondary(), bar);
    m_terminalToggle->setToolTip(QStringLiteral("Terminal"));
    connect(m_terminalToggle, &QToolButton::clicked, this, [this] { setShowTerminal(!m_showTerminal); });
    row->addWidget(m_terminalToggle);
    return bar;
}

QWidget *GitTabView::buildTerminalPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    W::fill(panel, palette().color(QPalette::Window));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(panel);
    W::fill(header, withAlpha(OrvTheme::surface(), 0.8));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(W::symbol(QStringLiteral("terminal.fill"), 10, OrvTheme::accent(), header));
    row->addWidget(W::text(QStringLiteral("Terminal"), 11, OrvTheme::textPrimary(), header, QFont::DemiBold));
    m_terminalFolder = W::text(GitDiffLogic::shortFolder(m_viewModel ? m_viewModel->repoPath() : QString()), 10,
                               OrvTheme::textSecondary(), header, QFont::Normal, true);
    row->addWidget(m_terminalFolder);
    row->addStretch(1);
    QToolButton *close = W::iconButton(QStringLiteral("xmark"), 9, OrvTheme::textSecondary(),
                                       QStringLiteral("Fechar terminal"), 28, header);
    connect(close, &QToolButton::clicked, this, [this] { setShowTerminal(false); });
    row->addWidget(close);
    column->addWidget(header);
    column->addWidget(W::divider(Qt::Horizontal, panel));
    // The shell of the tab's own session, made in the repository folder on first use and
    // kept by the session manager when the panel goes: showing it again shows the same shell.
    if (!m_tabId.isNull() && m_viewModel) {
        // Session and host need both a tab id and a model for the folder. Lacking either, the
        // panel keeps its header and a blank area.
        auto session = m_services.sessions.session(m_tabId, m_viewModel->repoPath());
        m_terminalHost = new TerminalViewHost(session, m_services.terminalViews, panel);
        column->addWidget(m_terminalHost, 1);
    } else {
        column->addStretch(1);
    }
    return panel;
}

// ---- State -------------------------------------------------------------------------

TL::Content GitTabView::content() const
{
    // The stack's index is the only record of which page shows; no separate field has to be kept
    // equal to it.
    return TL::Content(m_stack->currentIndex());
}

void GitTabView::refreshContent()
{
    if (!m_viewModel)
        return;
    const GitViewModel &model = *m_viewModel;
    // While loading with no commits this gives index 0. A reload with commits listed gives 2 if
    // the folder is a repository and 1 if it isn't.
    m_stack->setCurrentIndex(int(TL::content(model.isLoading(), !model.history().commits().isEmpty(), model.isGitRepo())));
    m_notARepoPath->setText(model.repoPath());
    m_initButton->setEnabled(!model.isLoading());
    m_initSpinner->setVisible(model.isLoading());
    if (m_terminalFolder)
        m_terminalFolder->setText(GitDiffLogic::shortFolder(model.repoPath()));
    // Comes after the page is set, because the alert depends on the page that shows: an error held
    // back on another page appears once the main page is up.
    refreshAlert();
}

void GitTabView::refreshTabs()
{
    for (const Mode mode : {Mode::staging, Mode::commitDetail}) {
        // The cast is unchecked and relies on buildBottomTabs making both tabs as W::Pill.
        auto *tab = static_cast<W::Pill *>(tabButton(mode));
        const bool selected = mode == m_mode;
        const QColor color = selected ? OrvTheme::accent() : OrvTheme::textSecondary();
        tab->setColors(selected ? OrvTheme::accentDim() : QColor());
        auto *title = tab->findChild<QLabel *>(QStringLiteral("title"));
        title->setFont(W::font(11, selected ? QFont::DemiBold : QFont::Normal));
        W::setLabelColor(title, color);
        W::setSymbol(tab->findChild<QLabel *>(QStringLiteral("icon")), TL::symbol(mode), 10, color);
        // The id selector, such as \"#Staging\", ties the underline to the tab itself; a bare rule
        // would be inherited by the icon and title labels inside it. An empty sheet removes the
        // underline from the tab no longer selected.
        tab->setStyleSheet(selected ? QStringLiteral("#%1 { border-bottom: 2px solid %2; }").arg(tab->objectName(), OrvTheme::accent().name())
                                    : QString());
    }
    // The two list sizes are added, so 2 staged and 3 unstaged entries give \"5\", and a file that
    // stands in both lists counts twice.
    const QString badge = m_viewModel ? TL::stagingBadge(m_viewModel->staging().stagedFiles().size(),
                                                                m_viewModel->staging().unstagedFiles().size())
                                      : QString();
    m_stagingBadge->setText(badge);
    m_stagingBadge->setVisible(!badge.isEmpty());
    // Taken from the loaded detail, not from the selected id, so the hash shows only when the
    // model holds a detail to go with it.
    const QString hash = m_viewModel && m_viewModel->history().commitDetail() ? m_viewModel->history().commitDetail()->shortHash : QString();
    m_commitHash->setText(hash);
    m_commitHash->setVisible(!hash.isEmpty());
}

QWidget *GitTabView::tabButton(Mode mode) const
{
    return mode == Mode::staging ? m_stagingTab : m_commitTab;
}

QString GitTabView::stagingBadgeText() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false when the
    // tab or its window isn't on screen, and the text would then seem to be missing.
    return m_stagingBadge->isHidden() ? QString() : m_stagingBadge->text();
}

QString GitTabView::commitTabHash() const
{
    return m_commitHash->isHidden() ? QString() : m_commitHash->text();
}

void GitTabView::setBottomPanelMode(Mode mode)
{
    // Choosing the mode already shown leaves its panel and that panel's state alone; picking
    // another commit while the detail is open therefore builds nothing. The test on the content
    // lets a missing panel be built even if the mode is the same.
    if (mode == m_mode && m_bottomContent)
        return;
    // Set before the two calls below, since both read the mode from the field.
    m_mode = mode;
    rebuildBottomPanel();
    refreshTabs();
}

void GitTabView::rebuildBottomPanel()
{
    // The panel not shown is dropped, so its own state starts afresh each time.
    // Later, not now: the panel's own close control may be what asked for the switch.
    if (m_bottomContent) {
        // The old panel lives until control returns to the event loop. Hiding it at once takes it
        // out of the column's layout, so old and new don't share the space and only the new one
        // counts in the size hint.
        m_bottomContent->hide();
        m_bottomContent->deleteLater();
    }
    m_bottomContent = nullptr;
    if (m_mode == Mode::commitDetail) {
        // The close callback switches to staging first and clears the selection after that. The
        // selection handler in the constructor reacts only to a commit being set, so the clearing
        // doesn't reopen this panel.
        m_detail = new GitCommitDetailView(m_viewModel ? &m_viewModel->history() : nullptr, [this] {
            setBottomPanelMode(Mode::staging);
            if (m_viewModel)
                m_viewModel->history().setSelectedCommitId(std::nullopt);
        }, m_bottomPanel);
        m_bottomContent = m_detail;
    } else {
        m_staging = new GitStagingView(m_viewModel, m_messageModel, &m_services.programNotices, m_bottomPanel);
        m_bottomContent = m_staging;
    }
    m_bottomPanel->layout()->addWidget(m_bottomContent);
}

void GitTabView::setShowTerminal(bool show)
{
    if (show == m_showTerminal)
        return;
    m_showTerminal = show;
    // The icon is the toggle's only sign of state: filled while the terminal shows, outlined while
    // it is hidden.
    m_terminalToggle->setIcon(QIcon(symbolPixmap(show ? QStringLiteral("terminal.fill") : QStringLiteral("terminal"), 14,
                                                 OrvTheme::textSecondary(), devicePixelRatioF())));
    if (show && !m_terminalPanel) {
        m_terminalPanel = buildTerminalPanel(m_workArea);
        // A child created under a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_terminalPanel->show();
    } else if (!show && m_terminalPanel) {
        // Only the view goes; the session keeps its shell and scrollback.
        delete m_terminalPanel;
        // layoutWorkArea and terminalGeometry test this pointer, and the next call with true
        // builds a new panel only if it is null.
        m_terminalPanel = nullptr;
        m_terminalHost = nullptr;
    }
    // The work area keeps its size when the terminal comes or goes, so no resize event would
    // trigger the new division of its height.
    layoutWorkArea();
}

void GitTabView::beginDrag()
{
    // One slot serves all three handles, so all three values are saved whichever is dragged. Each
    // drag step is applied to the saved value, not to the last result: from a width of 200,
    // translations of 30 and then 50 give 230 and then 250, not 280.
    m_dragStartSidebar = m_sidebarWidth;
    m_dragStartBottom = m_bottomRatio;
    m_dragStartTerminal = m_terminalRatio;
}

void GitTabView::dragSidebar(double dx)
{
    m_sidebarWidth = TL::sidebarWidth(m_dragStartSidebar, dx);
    m_sidebar->setFixedWidth(int(m_sidebarWidth));
}

void GitTabView::dragBottom(double dy)
{
    const double height = m_workArea->height();
    // The bottom ratio is a share of the height above the terminal, so this must be the same
    // figure that TL::workArea computes. With height 800 and terminal ratio 0.25 it is 600, and
    // dragging up by 60 takes a ratio of 0.4 to 0.5.
    const double a = m_showTerminal ? height * (1 - m_terminalRatio) : height;
    m_bottomRatio = TL::bottomRatio(m_dragStartBottom, dy, a);
    layoutWorkArea();
}

void GitTabView::dragTerminal(double dy)
{
    // Unlike the bottom ratio, this one is a share of the whole height: at 800, dragging down by
    // 80 takes 0.25 to 0.15.
    m_terminalRatio = TL::terminalRatio(m_dragStartTerminal, dy, m_workArea->height());
    layoutWorkArea();
}

void GitTabView::layoutWorkArea()
{
    const int width = m_workArea->width();
    // The bottom panel borrows up to what it asks for (the staging lists' six rows), from
    // the graph and then the terminal, each down to its own minimum.
    const TL::WorkArea area = TL::workArea(m_workArea->height(), m_bottomRatio, m_terminalRatio, m_showTerminal,
                                           m_bottomPanel->sizeHint().height());
    // Each height is cut to whole pixels both when set and when added to y, so neighbours meet
    // without gap or overlap. A graph of 210.7 is drawn 210 high, its handle starts at 210 and the
    // panel at 218. The fractions lost may leave a few pixels free at the bottom.
    int y = 0;
    m_graph->setGeometry(0, y, width, int(area.graph));
    y += int(area.graph);
    m_bottomHandle->setGeometry(0, y, width, int(TL::kHandle));
    y += int(TL::kHandle);
    m_bottomPanel->setGeometry(0, y, width, int(area.bottomPanel));
    y += int(area.bottomPanel);
    m_terminalHandle->setVisible(m_showTerminal);
    if (m_showTerminal && m_terminalPanel) {
        m_terminalHandle->setGeometry(0, y, width, int(TL::kHandle));
        y += int(TL::kHandle);
        m_terminalPanel->setGeometry(0, y, width, int(area.terminal));
    }
    placeToast();
}

GitStagingView *GitTabView::stagingView() const { return m_staging; }
GitCommitDetailView *GitTabView::commitDetailView() const { return m_detail; }
GitToastView *GitTabView::toast() const { return m_toast; }
GitDestructiveConfirmSheet *GitTabView::confirmSheet() const { return m_sheet; }
QMessageBox *GitTabView::errorAlert() const { return m_alert; }

QRect GitTabView::graphGeometry() const { return m_graph->geometry(); }
QRect GitTabView::bottomPanelGeometry() const { return m_bottomPanel->geometry(); }
// In the work area's coordinates, like the two above, and a null rectangle while the terminal
// panel doesn't exist.
QRect GitTabView::terminalGeometry() const { return m_terminalPanel ? m_terminalPanel->geometry() : QRect(); }

bool GitTabView::eventFilter(QObject *watched, QEvent *event)
{
    // The work area's size and the panel's changed needs are the two outside causes for a new
    // division. The panel's own Resize events are left out, because layoutWorkArea itself produces
    // them. The event is passed on to the base class, so the widgets still handle it.
    if ((watched == m_workArea && event->type() == QEvent::Resize)
        || (watched == m_bottomPanel && event->type() == QEvent::LayoutRequest))
        layoutWorkArea();
    return QWidget::eventFilter(watched, event);
}

void GitTabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The toast belongs to no layout, so its position has to be worked out again whenever the
    // view's size changes.
    placeToast();
}

void GitTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_viewModel)
        m_viewModel->onAppear();
}

void GitTabView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_viewModel)
        m_viewModel->onDisappear();
}

// ---- Presentations -----------------------------------------------------------------

void GitTabView::refreshToast()
{
    // The former toast goes first, because each change of message makes a new one instead of
    // updating the text.
    GitToastView::discard(m_toast);
    if (!m_viewModel || !m_viewModel->toastMessage())
        return;
    const bool isError = m_viewModel->toastIsError();
    std::function<void()> dismiss;
    if (isError) {
        // Only an error toast gets a function to dismiss it; for other messages it stays empty.
        // The model is captured and tested when the function runs, since the toast may be answered
        // later.
        dismiss = [model = m_viewModel] {
            if (model)
                model->dismissToast();
        };
    }
    // A child of the main page, so it shows only with that page. It has to be raised above the
    // page's other children, which would otherwise be able to cover it.
    m_toast = new GitToastView(*m_viewModel->toastMessage(), isError, std::move(dismiss), m_main);
    m_toast->adjustSize();
    m_toast->show();
    m_toast->raise();
    placeToast();
}

void GitTabView::placeToast()
{
    if (!m_toast)
        return;
    m_toast->adjustSize();
    // Centred, 16 pixels above the bottom edge. On a page of 800 by 600 a hint of 300 by 40 lands
    // at 250, 544; a hint 1000 wide is cut to 768, which leaves 16 on each side.
    const QSize size = m_toast->sizeHint().boundedTo(QSize(m_main->width() - 32, m_main->height()));
    m_toast->setGeometry((m_main->width() - size.width()) / 2, m_main->height() - 16 - size.height(), size.width(),
                         size.height());
}

void GitTabView::refreshConfirm()
{
    if (!m_viewModel)
        return;
    const std::optional<GitDestructiveAction> &pending = m_viewModel->pendingDestructive();
    // A sheet stays only while the action it shows is still the one pending. If another action has
    // taken its place, the sheet is dropped here and the code below opens a new one, since its
    // text and answers belong to the old action.
    if (m_sheet && (!pending || m_sheet->action() != *pending)) {
        GitDestructiveConfirmSheet *old = m_sheet;
        m_sheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!pending || m_sheet)
        return;
    // Each answer names the action it was given: a confirmation of an action that is no
    // longer the one waiting runs nothing.
    QPointer<GitViewModel> model = m_viewModel;
    m_sheet = new GitDestructiveConfirmSheet(
        *pending,
        [model](const GitDestructiveAction &action) {
            if (model && model->pendingDestructive() && *model->pendingDestructive() == action)
                model->confirmPendingDestructive();
        },
        [model](const GitDestructiveAction &action) {
            if (model && model->pendingDestructive() && *model->pendingDestructive() == action)
                model->cancelPendingDestructive();
        },
        this);
    m_sheet->open();
}

void GitTabView::refreshAlert()
{
    if (!m_viewModel)
        return;
    // The alert belongs to the work area: a folder that is no repository shows its own view.
    const std::optional<QString> &error = m_viewModel->errorMessage();
    // An error that arrives on another page stays in the model, and refreshContent asks again
    // after each change of page.
    const bool wanted = error && content() == TL::Content::main;
    if (!wanted) {
        if (m_alert) {
            QMessageBox *old = m_alert;
            // Forgotten before it is hidden and deleted, so a later error gets a new box. Deletion
            // waits for the event loop, as a box may still be handling an event.
            m_alert = nullptr;
            old->hide();
            old->deleteLater();
        }
        return;
    }
    // An open alert takes over the new text, so several errors in a row don't stack boxes.
    if (m_alert) {
        m_alert->setText(*error);
        return;
    }
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Erro Git"), *error, QMessageBox::Ok, this);
    // Error text may hold characters that look like markup; the default format could render them
    // as rich text instead of showing them as they are.
    m_alert->setTextFormat(Qt::PlainText);
    // The pointer is cleared before the model's error, so a refreshAlert set off by that clearing
    // finds no box to withdraw. The comparison leaves a newer alert alone if this box has already
    // been replaced.
    connect(m_alert, &QMessageBox::finished, this, [this, box = m_alert.data()] {
        if (m_alert == box)
            m_alert = nullptr;
        box->deleteLater();
        if (m_viewModel)
            m_viewModel->clearErrorMessage();
    });
    // Returns at once instead of waiting for the user, so the answer arrives through the finished
    // handler above.
    m_alert->open();
}

} // namespace orv

#include "moc_GitTabView.cpp"
