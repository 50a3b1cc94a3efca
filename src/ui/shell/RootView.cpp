/*
 * Composes the main window once and then keeps its changing parts in step with the application
 * state. Panels, sheets and overlays follow flags in PanelState: a flag's signal reaches a handler
 * here, which creates the widget when the flag is up and removes it when it is down, while close
 * buttons just lower the flag. Tab and agent signals lead to refresh and onAgentChanged, which
 * read the current facts and let RootViewLogic decide what is shown. Some handlers do nothing
 * while the view is hidden, so showEvent runs several of them again; it also installs the
 * application-wide key monitor that hideEvent removes.
 */
#include "ui/shell/RootView.h"
#include "app/ContentStores.h"
#include "integration/ReleaseNotesCatalog.h"
#include "ui/shell/WhatsNewOverlay.h"
#include "ui/explorer/QuickLookPanel.h"
#include "files/FilePicking.h"

#include "app/AgentNotificationCenter.h"
#include "app/AppState.h"
#include "app/DesktopServices.h"
#include "app/AreaServices.h"
#include "app/FolderAutomationWiring.h"
#include "app/NotificationManager.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "config/ShelfStore.h"
#include "files/FileOperationCenter.h"
#include "ui/shelf/ShelfPanel.h"
#include "ui/explorer/FolderAutomationsView.h"
#include "app/WorkspaceState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/MosaicPresetStore.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/StandardDefaults.h"
#include "terminal/TerminalSettings.h"
#include "ui/base/KeyMapping.h"
#include "app/GitState.h"
#include "git/AgentReviewModel.h"
#include "ui/browser/BrowserPaneHost.h"
#include "ui/explorer/FileBrowserSidebarView.h"
#include "ui/history/HistoryPanelView.h"
#include "ui/history/HistoryReplay.h"
#include "ai/ConversationTitleStore.h"
#include "ui/explorer/FileCompareLogic.h"
#include "ui/explorer/FileCompareView.h"
#include "ui/git/AgentReviewView.h"
#include "ui/base/OrvTheme.h"
#include "ui/picker/DirectoryPickerView.h"
#include "ui/search/GlobalSearchView.h"
#include "ui/search/RecordedCommandGate.h"
#include "ui/shell/ApplicationTabKinds.h"
#include "ui/shell/NoticeBanner.h"
#include "ui/media/FileAnalysisBannerView.h"
#include "ui/media/MediaBannerStack.h"
#include "ui/media/TranscriptionBannerView.h"
#include "app/MeetingNotePreparation.h"
#include "config/ShelfStore.h"
#include "config/SkillStore.h"
#include "media/FileAnalysisJobController.h"
#include "media/TranscriptionJobController.h"
#include "ui/shell/ProjectOpsPanel.h"
#include "platform/PathProbe.h"
#include "ui/shell/NoProviderNoticeBar.h"
#include "config/SettingsOpener.h"
#include "ui/shell/RootViewSplitArea.h"
#include "ui/shell/ShellInputBar.h"
#include "ui/shell/Toolbar.h"
#include "ui/palette/CommandPaletteView.h"
#include "ui/shell/WelcomeOverlay.h"
#include "ui/tabs/TerminalContainerView.h"
#include "ui/tabs/TerminalTabsView.h"
#include "ui/terminal/OrvTerminalView.h"
#include "ui/terminal/TerminalViewRegistry.h"
#include "ui/agent/AgentRunningBadge.h"
#include "ui/agent/ContextPackView.h"
#include "ui/agent/DryRunPreviewView.h"
#include "ui/agent/InlineResultsView.h"
#include "ui/agent/InputBarView.h"
#include "ui/agent/NotificationCenterButton.h"
#include "ui/agent/PlanPreviewView.h"
#include "ui/agent/AgentRunSink.h"
#include "ui/agent/ToolboxView.h"
#include "ui/agent/AgentQuestionSheets.h"
#include "ai/ProviderAvailability.h"
#include "terminal/CommandCompletionEngine.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"
#include "ui/palette/ClipboardPanelView.h"
#include "tools/ClipboardHistoryStore.h"
#include "tools/ProjectDiagnosticsService.h"
#include "tools/SnippetStore.h"
#include "ui/workspaces/WorkspaceContinuityCard.h"
#include "ui/workspaces/WorkspaceContinuityLogic.h"
#include "ui/workspaces/WorkspacePanelView.h"
#include "utils/CrashLog.h"

#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace orv {

namespace {

// Children laid over one another, each filling the whole holder.
class LayeredHolder final : public QWidget {
public:
    explicit LayeredHolder(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    // Direct children alone are resized; a recursive search would stretch the widgets inside them
    // as well. A child shown without a resize of the holder is not sized here, which is why
    // updateWelcomeOverlay sets the overlay's geometry itself.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// A one-pixel separator in the theme's border colour.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), OrvTheme::border());
    }
};

// Tests the focused widget itself and not its ancestors. With no focused widget in the
// application, focusWidget returns null and the answer is false.
bool terminalHasFocus()
{
    QWidget *focus = QApplication::focusWidget();
    return focus && qobject_cast<OrvTerminalView *>(focus);
}

} // namespace

// Sees every key press of the application before its receiver does (an application
// event filter): a shortcut of the main window is run and the key swallowed; any other
// key goes on untouched. For a shortcut it also claims the ShortcutOverride that comes
// first, so that no menu shortcut on the same keys fires instead.
class RootView::KeyMonitor final : public QObject {
public:
    explicit KeyMonitor(RootView &view) : m_view(view) {}

    // Returning true stops the event, false lets it go on. Qt offers an unhandled key to the
    // window, to the focused widget and then to its parents, and an application filter sees each
    // of those deliveries, so whatever is done for a key that is let through must bear repeating.
    // A shortcut is stopped at the first delivery and therefore runs once for each press.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (RootView::matchKey(*key) == RootShortcut::none)
                return false;
            // An accepted override tells Qt to send the key as an ordinary KeyPress instead of
            // looking for a matching QShortcut or menu action. That KeyPress comes back through
            // this filter and is where the shortcut is performed.
            key->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return m_view.handleKeyPress(*static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    RootView &m_view;
};

// Passes an empty Services, which the other constructor completes with the defaults drawn from the
// application state.
RootView::RootView(AppState &state, QWidget *parent) : RootView(state, Services{}, parent) {}

// Whatever the caller left empty in services is filled from the state before buildLayout runs,
// since the layout dereferences those pointers without checking them. The initialiser of
// m_screenshots reads m_services, so m_services has to be declared before it in the class.
RootView::RootView(AppState &state, Services services, QWidget *parent)
    : QWidget(parent), m_state(state), m_services(std::move(services)),
      m_screenshots(m_services.screenshotPicker ? ScreenshotService(m_services.screenshotPicker) : ScreenshotService(state.filePicker())),
      m_terminalViews(std::make_unique<TerminalViewRegistry>())
{
    // The inner parent parameter hides the constructor's own, so the dialog opens over the widget
    // that the caller of the picker passes.
    if (!m_services.directoryPicker)
        m_services.directoryPicker = [this](QWidget *parent, const QString &start) {
            return DirectoryPickerView::ask(m_state.configStore(), m_state.filePicker(), start, parent);
        };
    if (!m_services.sendCompletionNotice) {
        // The notification manager is captured by reference, not through this view, and so has to
        // outlive the function stored here.
        m_services.sendCompletionNotice = [&notifications = state.desktop().notifications()](const CompletionNotice &notice) {
            notifications.sendAgentComplete(notice.summary, notice.userInput, notice.output, notice.tabTitle,
                                            notice.isError);
        };
    }
    if (!m_services.crashLog)
        m_services.crashLog = &CrashLog::shared();
    if (!m_services.presets)
        m_services.presets = &m_state.contents().mosaicPresets();
    if (!m_services.recents)
        m_services.recents = &m_state.contents().recents();
    if (!m_services.defaults)
        m_services.defaults = &state.areas().standardDefaults();
    if (!m_services.probe)
        m_services.probe = &state.pathProbe();
    // m_services holds a plain pointer in both cases. A sink made here is owned by m_ownSink and
    // ends with the view; one that was passed in stays the property of the caller.
    if (!m_services.agentSink) {
        m_ownSink = std::make_unique<AgentRunSink>(state.agents());
        m_services.agentSink = m_ownSink.get();
    }
    if (!m_services.tabViews)
        m_services.tabViews = makeApplicationTabKinds().views;
    setObjectName(QStringLiteral("rootView"));
    setMinimumSize(kMinimumSize);
    // A view of this window's state asks the agent (an explorer pane, about its images).
    connect(&state, &AppState::agentRequested, this,
            [this](const QString &request, const QList<FileAttachment> &attachments) {
                m_services.agentSink->submitOrEnqueue(request, attachments);
            });
    // The order matters: connectState uses the widgets made by buildLayout as receivers, and
    // refresh brings them in line with the state already reached, which no signal will announce.
    buildLayout();
    connectState();
    refresh();
}

RootView::~RootView()
{
    // A view destroyed while still shown does not get its own hideEvent, because the override is
    // gone by the time the QWidget destructor hides it. Without this call key presses could still
    // be sent to a view being destroyed.
    removeKeyMonitor();
}

// Runs once, from the constructor. Parts added to a layout are sized by it; the status notice and
// the media cards are children of the view outside the layouts, so that they float over the
// content without taking room from it.
void RootView::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_toolbar = new Toolbar(
        Toolbar::Services{m_state.tabOperations(), m_state.panels(), m_state.workspaces(), m_state.settingsOpener()},
        this);
    connect(m_toolbar, &Toolbar::screenshotRequested, this, &RootView::captureAppScreenshot);
    root->addWidget(m_toolbar);
    // The running badge (made with the first run) and the bell lead the toolbar's
    // trailing side.
    QAction *firstTrailing = m_toolbar->actions().value(1);
    m_bell = new NotificationCenterButton(m_state.notifications(),
                                          [this](const AgentNotification &entry) { openNotification(entry); });
    // insertWidget places the bell before the given action, and the running badge is later placed
    // before the bell. With fewer than two actions in the toolbar value(1) is null, and the bell
    // is then appended at the end.
    m_bellAction = m_toolbar->insertWidget(firstTrailing, m_bell);

    // The main row: the explorer sidebar (while the flag asks for it), the centre
    // column; the shelf and the history panel join it once they exist.
    auto *mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);
    root->addLayout(mainRow, 1);
    m_mainRow = mainRow;

    auto *centre = new QVBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    // The centre column is given the stretch, so it absorbs changes in the window's width and
    // makes room when a side panel joins the row.
    mainRow->addLayout(centre, 1);

    auto *strip = new TerminalTabsView(
        TerminalTabsView::Services{m_state.tabOperations(), m_state.tabList(), m_state.agents(), m_state.tabKinds(),
                                   m_state.configStore(), m_state.filePicker(), m_state.areas().recording(),
                                   *m_services.presets, *m_services.recents, *m_services.probe,
                                   TabViewActions(*m_services.tabViews, m_state)},
        this);
    // The recorder's "Transcrever Agora" queues its one file with the configured engine.
    strip->setTranscriptionStarter(
        [&jobs = m_state.areas().transcriptions()](const QStringList &paths) { jobs.start(paths); });
    centre->addWidget(strip);
    centre->addWidget(new Divider(this));

    // Above the content, so that neither the welcome overlay nor a full-screen program
    // hides it.
    m_errorNotice = new NoticeBanner(NoticeBanner::Tone::error, this);
    // Closing clears the message where it is stored. Hiding the strip alone would not last, since
    // the next updateNotices would read the same message and show it again.
    connect(m_errorNotice, &NoticeBanner::closeRequested, this, [this] { m_state.agents().setErrorMessage(std::nullopt); });
    centre->addWidget(m_errorNotice);
    // A store's file kept unread: what is not being saved, until the user closes it.
    m_storeNotice = new NoticeBanner(NoticeBanner::Tone::error, this);
    m_storeNotice->setObjectName(QStringLiteral("storeNotice"));
    connect(m_storeNotice, &NoticeBanner::closeRequested, this, [this] { m_state.panels().clearStoreNotice(); });
    centre->addWidget(m_storeNotice);
    // No provider usable: a strip that leads to the providers pane. Closing it hides it
    // for this window's life.
    if (ProviderAvailability *availability = m_state.providerAvailability()) {
        // The close callback is handed to the bar's constructor, before the pointer to the bar
        // exists, so it reaches the bar through a shared handle filled in afterwards. The shared
        // flag lets the callback and the availability handler below agree: once it is set, a
        // change of providers does not bring the strip back.
        auto dismissed = std::make_shared<bool>(false);
        auto handle = std::make_shared<QPointer<NoProviderNoticeBar>>();
        auto *bar = new NoProviderNoticeBar(
            *availability, m_state.configStore(), [this] { m_state.settingsOpener().open(SettingsPane::providers); },
            [dismissed, handle] {
                *dismissed = true;
                if (*handle)
                    (*handle)->hide();
            },
            this);
        *handle = bar;
        bar->setVisible(NoProviderNoticeBar::shouldShow(*availability, false));
        // The bar is the context object, so the connection ends with it and the captured pointer
        // is not used afterwards.
        connect(availability, &ProviderAvailability::changed, bar, [bar, availability, dismissed] {
            bar->setVisible(NoProviderNoticeBar::shouldShow(*availability, *dismissed));
        });
        centre->addWidget(bar);
    }

    // The tab container and the welcome overlay are both children of this holder, and the later
    // child lies on top of the earlier. The holder has no parent yet; it is handed to the split
    // area further down.
    auto *tabContent = new LayeredHolder;
    tabContent->setObjectName(QStringLiteral("tabContent"));
    m_tabContainer = new TerminalContainerView(
        TerminalContainerView::Services{
            m_state.tabOperations(), m_state.tabList(), m_state.tabKinds(), m_state.configStore(), m_state.panels(),
            *m_services.tabViews,
            tabContentMaker(TabViewServices{m_state, *m_services.defaults, *m_terminalViews, *m_services.tabViews})},
        tabContent);
    connect(&m_state, &AppState::tabListChanged, m_tabContainer, &TerminalContainerView::refresh);
    // A click on a tab, the active one too, gives the keyboard to its terminal.
    connect(strip, &TerminalTabsView::tabClicked, m_tabContainer, &TerminalContainerView::focusActiveTerminalSoon);
    // The active tab's web page, in place of its terminal while the tab has an address.
    new BrowserPaneHost(m_state.tabList(), m_state.agents(), tabContent, m_services.browserPanes);
    m_welcome = new WelcomeOverlay(tabContent);
    m_welcome->hide();
    // The widget takes ownership of the effect. updateWelcomeOverlay casts it back to
    // QGraphicsOpacityEffect without a check, so it must not be replaced by an effect of another
    // type.
    m_welcome->setGraphicsEffect(new QGraphicsOpacityEffect(m_welcome));
    connect(m_welcome, &WelcomeOverlay::promptChosen, this, [this](const QString &prompt) {
        // The greeting is dismissed before the request is sent, so it no longer covers the content
        // when the run begins to change it.
        setShowWelcome(false);
        Q_EMIT agentRequested(prompt);
        m_services.agentSink->submitOrEnqueue(prompt, {});
    });
    connect(m_welcome, &WelcomeOverlay::dismissChosen, this, [this, tabContent] {
        setShowWelcome(false);
        // "Ir para o terminal": the keyboard goes to the shell underneath.
        for (auto *terminal : tabContent->findChildren<OrvTerminalView *>()) {
            // The terminals of background tabs can sit under the same holder. Visibility picks out
            // one that is on screen, and the first such terminal takes the keyboard.
            if (terminal->isVisible()) {
                terminal->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    });

    // The results column: the plan preview while one waits, above the run's results.
    m_resultsColumn = new QWidget;
    // This column is also made without a parent and joins the window through the split area. Its
    // two parts are hidden and shown separately, so either can stand alone.
    m_resultsColumn->setObjectName(QStringLiteral("resultsColumn"));
    auto *results = new QVBoxLayout(m_resultsColumn);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(0);
    m_planPreview = new PlanPreviewView(m_state.tabOperations(), m_state.agents(), *m_services.agentSink, m_resultsColumn);
    m_planPreview->hide();
    results->addWidget(m_planPreview);
    m_results = new InlineResultsView(
        InlineResultsView::Services{m_state.tabOperations(), m_state.tabList(), m_state.agents(), m_state.git(),
                                    m_state.pathProbe(), *m_services.agentSink, m_state.contents().executionLog(),
                                    m_state.contents().rollback()},
        m_resultsColumn);
    results->addWidget(m_results, 1);
    // An empty results column leaves its room to the plan preview above it.
    m_results->setVisible(m_results->hasContent());
    connect(m_results, &InlineResultsView::contentChanged, this,
            [this] { m_results->setVisible(m_results->hasContent()); });

    m_splitArea = new RootViewSplitArea(tabContent, m_resultsColumn, this);
    centre->addWidget(m_splitArea, 1);

    m_inputBar = makeShellInputBar(m_state, *m_services.agentSink, *m_services.defaults, m_services.mcp, this);
    // The error and the status line move between the input bar and the window's own notices, so
    // both have to be worked out again when the bar appears or goes away.
    connect(m_inputBar, &InputBarView::presenceChanged, this, &RootView::updateNotices);
    centre->addWidget(m_inputBar);
    // The sudo sheet and the missing-tool card of the active tab's run.
    m_questionSheets = new AgentQuestionSheets(m_state.agents(), m_state.desktop().sudo(), *this);

    // Laid over the bottom of the window: a status line must not resize the terminal.
    m_statusNotice = new NoticeBanner(NoticeBanner::Tone::status, this);
    // The file analysis queue's card floats over the bottom centre of the content.
    m_fileAnalysisBanner = new FileAnalysisBannerView(
        m_state.areas().fileAnalyses(),
        FileAnalysisBannerView::Actions{[this](const QString &path) { m_state.openTab(TabMode::textEditor, path); }, {},
                                        [this] { m_state.settingsOpener().open(SettingsPane::fileAnalysis); }},
        this);
    // The transcription queue's card sits below it in the same stack, both above the
    // input bar.
    m_transcriptionBanner = new TranscriptionBannerView(
        m_state.areas().transcriptions(),
        {{}, {}, [this] { m_state.settingsOpener().open(SettingsPane::transcription); }}, this);
    new MediaBannerStack(this, m_splitArea, {m_transcriptionBanner, m_fileAnalysisBanner});
}

// Makes the connections without replaying the present state, apart from the release notes. What
// was already true is picked up by refresh at the end of the constructor and by showEvent.
void RootView::connectState()
{
    PanelState &panels = m_state.panels();
    WorkspaceState &workspaces = m_state.workspaces();
    connect(&m_state, &AppState::tabListChanged, this, &RootView::refresh);
    // The notices and the completion card follow the selected tab's agent.
    AgentSessions &agents = m_state.agents();
    // A switch of session affects both the plan preview and the rest of the agent's display, so
    // the signal has two receivers. Changes of the plan alone redraw just the preview, and changes
    // of phase, status or question go to onAgentChanged.
    connect(&agents, &AgentSessions::activeSessionChanged, this, &RootView::refreshPlanPreview);
    connect(&agents, &AgentSessions::activePlanShown, this, &RootView::refreshPlanPreview);
    connect(&agents, &AgentSessions::activeExecutionPlanChanged, this, &RootView::refreshPlanPreview);
    connect(&agents, &AgentSessions::activeSessionChanged, this, &RootView::onAgentChanged);
    connect(&agents, &AgentSessions::activePhaseChanged, this, &RootView::onAgentChanged);
    connect(&agents, &AgentSessions::activeStatusChanged, this, &RootView::onAgentChanged);
    connect(&agents, &AgentSessions::activeQuestionChanged, this, &RootView::onAgentChanged);
    // One action on the tabs can raise several of these signals and run refresh more than once.
    // That is harmless because refresh derives its result from the current state and keeps no
    // count of calls.
    connect(&m_state.tabList(), &TabListState::activeTabIdChanged, this, &RootView::refresh);
    connect(&m_state.tabList(), &TabListState::tabsChanged, this, &RootView::refresh);
    connect(&m_state, &AppState::dismissWelcomeOverlayRequested, this, [this] { setShowWelcome(false); });
    connect(&m_state, &AppState::showWhatsNewRequested, this, &RootView::showWhatsNew);
    // The view is still hidden during construction. The overlay is a child widget, so showing it
    // now makes it appear together with the window.
    if (ReleaseNotesCatalog::shouldPresentOnLaunch(m_state.configStore()))
        showWhatsNew();
    connect(&panels, &PanelState::transientStatusChanged, this, &RootView::showTransientStatus);
    connect(&panels, &PanelState::storeNoticeChanged, this, &RootView::updateNotices);
    connect(&panels, &PanelState::planPreviewFocusRequestChanged, m_splitArea, &RootViewSplitArea::focusPlanPreview);
    connect(&panels, &PanelState::planPreviewFocusRequestChanged, m_planPreview, &PlanPreviewView::flash);
    // A request without a path is dropped, so it does not open a tab that has no folder.
    connect(&m_state, &AppState::workspaceOpenTerminalRequested, this, [this](const QString &path) {
        if (!path.isEmpty())
            m_state.openTab(TabMode::terminal, path, true);
    });
    connect(&m_state, &AppState::workspaceOpenExplorerRequested, this, [this](const QString &path) {
        if (!path.isEmpty())
            m_state.openTab(TabMode::explorer, path, true);
    });
    connect(&panels, &PanelState::isShowingFileBrowserChanged, this, &RootView::updateFileBrowser);
    connect(&panels, &PanelState::isShowingHistoryChanged, this, &RootView::updateHistoryPanel);
    connect(&panels, &PanelState::isShowingShelfChanged, this, &RootView::updateShelfPanel);
    connect(&panels, &PanelState::isShowingAutomationsChanged, this, &RootView::updateAutomationsSheet);
    connect(&panels, &PanelState::isShowingCompareChanged, this, &RootView::onCompareFlagChanged);
    connect(&panels, &PanelState::isShowingDirectoryPickerChanged, this, &RootView::onDirectoryPickerFlagChanged);
    connect(&panels, &PanelState::isShowingWorkspacePanelChanged, this, &RootView::onWorkspacePanelFlagChanged);
    connect(&panels, &PanelState::isShowingToolboxChanged, this, &RootView::onToolboxFlagChanged);
    connect(&panels, &PanelState::isShowingDryRunPreviewChanged, this, &RootView::onDryRunFlagChanged);
    connect(&panels, &PanelState::isShowingContextPackChanged, this, &RootView::onContextPackFlagChanged);
    connect(&panels, &PanelState::isShowingCommandPaletteChanged, this, &RootView::onCommandPaletteFlagChanged);
    connect(&panels, &PanelState::isShowingClipboardPanelChanged, this, &RootView::onClipboardPanelFlagChanged);
    connect(&panels, &PanelState::isShowingProjectOpsChanged, this, &RootView::onProjectOpsFlagChanged);
    connect(&m_state.git(), &GitState::agentReviewModelChanged, this, &RootView::presentAgentReview);
    connect(&panels, &PanelState::isShowingGlobalSearchChanged, this, &RootView::onGlobalSearchFlagChanged);
    // Whether a card is shown, and for which workspace, depends on the flag, the active workspace
    // and the store's contents, so a change in any of the three evaluates it again.
    connect(&panels, &PanelState::isShowingWorkspaceContinuityChanged, this, &RootView::updateContinuityCard);
    connect(&workspaces, &WorkspaceState::activeWorkspaceIdChanged, this, &RootView::updateContinuityCard);
    connect(&workspaces.store(), &OrvWorkspaceStore::workspacesChanged, this, &RootView::updateContinuityCard);
}

void RootView::showWhatsNew()
{
    // One overlay at a time: a second request while it is open leaves the present one as it is.
    if (m_whatsNew)
        return;
    m_whatsNew = new WhatsNewOverlay(
        [this] {
            // The notes are marked as seen when the overlay is closed, not when it is shown.
            // Leaving the application with the overlay still open therefore records nothing.
            ReleaseNotesCatalog::markCurrentSeen(m_state.configStore());
            if (m_whatsNew) {
                m_whatsNew->hide();
                m_whatsNew->deleteLater();
                // The callback can run inside one of the overlay's own events, so the widget is
                // hidden now and deleted later. Clearing the pointer at once lets a new request
                // build a fresh overlay without waiting for that deletion.
                m_whatsNew = nullptr;
            }
        },
        this);
    m_whatsNew->show();
    m_whatsNew->raise();
}

// Brings the window up to date at each show made by the program. The base class runs first, and
// isVisible is already true here, which the sheet handlers called below depend on.
void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // the window came back from being minimised; the view never left
    reportLastSession();
    installKeyMonitor();
    // The window's first focusable control would otherwise take the keyboard from the shell.
    m_tabContainer->focusActiveTerminalSoon();
    // A flag can be up before the view is first shown. No signal comes for it any more, and the
    // sheet handlers refuse to open anything while the view is hidden, so they are run by hand;
    // those with nothing to do return at once.
    updateFileBrowser();
    updateHistoryPanel();
    updateShelfPanel();
    onCompareFlagChanged();
    onDirectoryPickerFlagChanged();
    onWorkspacePanelFlagChanged();
    onToolboxFlagChanged();
    onProjectOpsFlagChanged();
    updateContinuityCard();
    m_questionSheets->sync();
}

// These three float outside the layouts, so nothing else moves them when the window changes size.
// Each function returns early when its widget is absent or hidden.
void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContinuityCard();
    placeStatusNotice();
    placeCommandPalette();
}

void RootView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as in minimising, and showEvent ignores the
    // matching return. Removing the monitor for it would leave the restored window without its
    // shortcuts.
    if (!event->spontaneous())
        removeKeyMonitor();
}

void RootView::reportLastSession()
{
    // The text is stored as the agents' error message so that it uses the same display as other
    // errors. When there is nothing to report, the message already there is left alone.
    if (const auto text = RootViewLogic::lastSessionErrorText(m_services.crashLog->loadAndClear()))
        m_state.agents().setErrorMessage(*text);
}

// ---- Keyboard ------------------------------------------------------------------------

void RootView::installKeyMonitor()
{
    // A view can be shown again without having been hidden by the program in between, and then
    // keeps the monitor it has.
    if (m_keyMonitor)
        return;
    m_keyMonitor = std::make_unique<KeyMonitor>(*this);
    // Installed on the application and not on this widget, so that keys are seen whichever child
    // has the focus, including one that would consume them itself, such as a terminal.
    qApp->installEventFilter(m_keyMonitor.get());
}

void RootView::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    // The filter is taken out before the object is destroyed, and the pointer is emptied so that a
    // later show installs a new one.
    qApp->removeEventFilter(m_keyMonitor.get());
    m_keyMonitor.reset();
}

bool RootView::isKeyMonitorInstalled() const
{
    return m_keyMonitor != nullptr;
}

// Used for the override and for the key press that follows, so both reach the same verdict. If
// they differed, a key could be claimed from the menus and then not be acted on. The focus is
// looked up at each call because the mapping depends on whether a terminal has the keyboard.
RootShortcut RootView::matchKey(const QKeyEvent &event)
{
    const KeyFocus focus = terminalHasFocus() ? KeyFocus::terminal : KeyFocus::other;
    return RootViewKeyRules::match(KeyMapping::chordOf(event.key(), event.modifiers(), focus));
}

// The return value is the filter's: true swallows the key. Keys that produce no text, such as
// Shift alone or an arrow, leave the greeting in place, and a key that does dismiss it still goes
// on to its receiver.
bool RootView::handleKeyPress(const QKeyEvent &event)
{
    const RootShortcut shortcut = matchKey(event);
    if (shortcut == RootShortcut::none) {
        // Typing while the greeting covers the terminal goes to the shell, and the
        // greeting steps aside instead of hiding what is typed.
        if (m_welcomeShown && !event.text().isEmpty())
            setShowWelcome(false);
        return false;
    }
    perform(shortcut);
    return true;
}

void RootView::perform(RootShortcut shortcut)
{
    ConfigStore &config = m_state.configStore();
    switch (shortcut) {
    case RootShortcut::none:
        return;
    case RootShortcut::selectNextTab:
        m_state.selectNextTab();
        return;
    case RootShortcut::selectPreviousTab:
        m_state.selectPreviousTab();
        return;
    case RootShortcut::toggleGlobalSearch:
        // Just the flag is flipped here. Its signal calls onGlobalSearchFlagChanged, which builds
        // or removes the panel, so the shortcut and the panel's own close button take the same
        // path; the palette below works likewise.
        m_state.panels().setIsShowingGlobalSearch(!m_state.panels().isShowingGlobalSearch());
        return;
    case RootShortcut::toggleCommandPalette:
        m_state.panels().setIsShowingCommandPalette(!m_state.panels().isShowingCommandPalette());
        return;
    case RootShortcut::focusInputBar:
        m_state.requestFocusInputBar();
        return;
    case RootShortcut::openTimeline:
        m_state.openTab(TabMode::timeline);
        return;
    case RootShortcut::openCockpit:
        m_state.openTab(TabMode::cockpit);
        return;
    case RootShortcut::openGitTab:
        // The Git tab needs a folder, which comes from the active tab. Without one nothing opens,
        // although the key is still swallowed by the caller.
        if (const auto tab = m_state.activeTab())
            m_state.openTab(TabMode::git, tab->currentDirectory, false);
        return;
    case RootShortcut::increaseFontSize:
        // The step is applied to the stored setting and not to one terminal view: a size of 13
        // becomes 14, and the decrease below takes it back to 13.
        config.set(Settings::terminalFontSize, config.get(Settings::terminalFontSize) + 1);
        return;
    case RootShortcut::decreaseFontSize:
        config.set(Settings::terminalFontSize, config.get(Settings::terminalFontSize) - 1);
        return;
    case RootShortcut::resetFontSize:
        config.set(Settings::terminalFontSize, OrvTerminalView::kDefaultFontSize);
        return;
    }
}

// ---- Tab state -----------------------------------------------------------------------

void RootView::refresh()
{
    refreshPlanPreview();
    refreshAgentChrome();
}

// The order of the two conditions matters: the preview refreshes its content only when the facts
// allow it to be shown, and the result of that refresh then decides whether there is anything to
// show.
void RootView::refreshPlanPreview()
{
    const RootViewFacts facts = RootViewFacts::read(m_state.tabOperations(), m_state.tabKinds(), m_state.agents());
    m_planPreview->setVisible(RootViewLogic::showsPlanPreview(facts) && m_planPreview->refresh());
}

void RootView::refreshAgentChrome()
{
    updateNotices();
    const RootViewFacts facts = RootViewFacts::read(m_state.tabOperations(), m_state.tabKinds(), m_state.agents());
    m_splitArea->setResultsShown(RootViewLogic::showsResultsColumn(facts));
    const auto agent = m_state.agents().activeSession();
    // The badge stands for the active tab's agent alone. With no active tab or no session the
    // state counts as not running, so agent is not dereferenced when it is null.
    const bool running = m_state.activeTabId() && agent && agent->isAgentRunning();
    if (running && !m_runningBadge) {
        m_runningBadge = new AgentRunningBadge([this] { m_services.agentSink->cancel(); });
        // The badge is made at the first run and then kept. It goes before the bell, and the
        // returned action is stored because it is what shows and hides the badge from then on.
        m_runningBadgeAction = m_toolbar->insertWidget(m_bellAction, m_runningBadge);
    }
    // Set at each refresh and not just at creation, so that switching between two running tabs
    // shows the start time of the selected one.
    if (running)
        m_runningBadge->setStartTime(agent->state().startTime);
    // A widget inside a QToolBar is shown and hidden through its action, since the toolbar's
    // layout manages the widget's own visibility. Before the first run there is no action to
    // touch.
    if (m_runningBadgeAction)
        m_runningBadgeAction->setVisible(running);
    updateWelcomeOverlay(facts, 200);
}

void RootView::updateNotices()
{
    // The input bar shows the error and the status line while it is on screen; the
    // window's own strip and pill stand in while it is not (a settings tab, say).
    const bool barShown = m_inputBar && m_inputBar->isShownForActiveTab();
    // The two notices follow slightly different rules. On a settings tab the bar is not shown and
    // both notices are the window's. With the bar on screen but no active tab, the status line
    // stays with the bar while the error goes to the window's strip.
    const bool barShowsError = barShown && m_state.activeTabId().has_value();
    m_errorNotice->setNotice(barShowsError ? std::nullopt : m_state.agents().errorMessage());
    m_statusNotice->setNotice(barShown ? std::nullopt : m_state.panels().transientStatus());
    m_storeNotice->setNotice(m_state.panels().storeNotice());
    // A new text changes the size of the floating notice, and nothing but an explicit placement
    // adapts its position.
    placeStatusNotice();
}

void RootView::openNotification(const AgentNotification &entry)
{
    AgentNotificationCenter &center = m_state.notifications();
    switch (entry.source.type) {
    case AgentNotification::Source::Type::nativeAgent: {
        // Taken as a copy, because it is still needed after the notification has been removed
        // below.
        const QUuid tabId = entry.source.id;
        m_state.selectTab(tabId);
        if (entry.kind == AgentNotification::Kind::approvalPending) {
            const auto agent = m_state.agents().find(tabId);
            // The number itself has no meaning; raising it by one, say from 4 to 5, makes the
            // value differ so that its change signal fires. That signal focuses the preview in the
            // split area and flashes it, even when the previous request was for the same plan.
            if (agent && agent->isShowingPlanPreview())
                m_state.panels().setPlanPreviewFocusRequest(m_state.panels().planPreviewFocusRequest() + 1);
        } else if (entry.kind == AgentNotification::Kind::reviewReady) {
            // The entry is not read after this line, since removing it may end the object that the
            // reference names.
            center.remove(entry.id);
            showAgentReview(tabId);
        }
        return;
    }
    case AgentNotification::Source::Type::externalAgent:
        m_state.openTab(TabMode::timeline);
        return;
    case AgentNotification::Source::Type::automation:
        // The containing folder is revealed: a source path of /home/u/in/a.pdf leads to
        // /home/u/in. This uses the entry's path, so it comes before the removal.
        m_state.revealInExplorer(QFileInfo(entry.source.path).absolutePath());
        center.remove(entry.id);
        return;
    }
}

QDialog *RootView::agentReviewSheet() const
{
    return m_reviewSheet;
}

void RootView::showAgentReview(const QUuid &tabId)
{
    // No sheet is opened directly. A changed review model in GitState brings presentAgentReview
    // into play, which is also how a review opened from elsewhere reaches the window.
    m_state.git().openAgentReview(tabId);
}

void RootView::presentAgentReview()
{
    // The sheet follows the state's review: a new model replaces the shown one, none closes it.
    AgentReviewModel *model = m_state.git().agentReviewModel();
    // The member is emptied before the old sheet is let go. Should the old sheet still finish, its
    // handler finds that it is no longer the current one and leaves the new review alone.
    if (QDialog *old = std::exchange(m_reviewSheet, nullptr).data())
        old->deleteLater();
    if (!model)
        return;
    auto *sheet = new QDialog(this);
    m_reviewSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Revisar mudanças do agente"));
    sheet->resize(900, 620);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AgentReviewView(model, sheet), 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(14, 8, 14, 10);
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Fechar"), sheet);
    connect(close, &QPushButton::clicked, sheet, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Closing the sheet ends the review; the view goes before the model it shows.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A sheet that has been replaced must not end the review that replaced it, so the handler
        // acts just for the sheet still on record.
        if (m_reviewSheet != sheet)
            return;
        // Cleared before the review is closed, because closing it can signal a change of model and
        // bring presentAgentReview back in here, which then finds no sheet to delete.
        m_reviewSheet = nullptr;
        // The contents are deleted at once. WA_DeleteOnClose deletes the dialog only on a later
        // turn of the event loop, and the view would by then be holding a model that
        // closeAgentReview may already have ended.
        delete sheet->layout();
        qDeleteAll(sheet->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        m_state.git().closeAgentReview();
    });
    sheet->open();
}

void RootView::setShowWelcome(bool value)
{
    // Once hidden for good, the overlay stays away for the life of the view.
    if (value || !m_showWelcome)
        return;
    // m_showWelcome is the permission to greet, and this is the place where it is withdrawn.
    // Whether the overlay is on screen is kept apart in m_welcomeShown, since the facts of the
    // active tab can hide and show it while the permission still stands.
    m_showWelcome = false;
    updateWelcomeOverlay(RootViewFacts::read(m_state.tabOperations(), m_state.tabKinds(), m_state.agents()), 300);
}

void RootView::updateWelcomeOverlay(const RootViewFacts &facts, int fadeMilliseconds)
{
    const bool show = RootViewLogic::showsWelcome(m_showWelcome, facts);
    // refresh calls this for many unrelated changes. Returning when the target is unchanged lets a
    // fade in progress run on instead of starting again each time.
    if (show == m_welcomeShown)
        return;
    m_welcomeShown = show;
    // The opacity effect renders the overlay off screen on every paint: it is on only
    // while the overlay fades.
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_welcome->graphicsEffect());
    if (show && !isVisible() && !m_welcomeFade) {
        // The window's first frame shows the greeting as it stands; only a change after
        // that fades (a fade at start would repaint the cards and the terminal beneath
        // them a dozen times while the shell's prompt waits for the same thread).
        effect->setEnabled(false);
        // The overlay is sized by hand because its holder sizes children on a resize only, and
        // none need have come since it was created.
        m_welcome->setGeometry(m_welcome->parentWidget()->rect());
        m_welcome->show();
        m_welcome->raise();
        return;
    }
    // The new fade starts from what is on screen. A fade caught at 0.4 continues from 0.4, an
    // overlay standing still with its effect off counts as 1.0, and a hidden one as 0.0, so a
    // change of direction halfway does not jump.
    const double from = m_welcome->isVisible() ? (effect->isEnabled() ? effect->opacity() : 1.0) : 0.0;
    effect->setOpacity(from);
    effect->setEnabled(true);
    // An animation stopped before its end does not emit finished, so the handler of an interrupted
    // fade-out cannot hide an overlay that is coming back.
    if (m_welcomeFade)
        m_welcomeFade->stop(); // deletes itself
    auto *fade = new QPropertyAnimation(effect, "opacity", m_welcome);
    m_welcomeFade = fade;
    fade->setDuration(fadeMilliseconds);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(from);
    fade->setEndValue(show ? 1.0 : 0.0);
    if (show) {
        m_welcome->setGeometry(m_welcome->parentWidget()->rect());
        m_welcome->show();
        m_welcome->raise();
    }
    // Once fully shown, the overlay is painted directly again. A fade-out has to reach its end
    // before the overlay is hidden, or nothing of the fade would be seen.
    connect(fade, &QPropertyAnimation::finished, m_welcome, [this, effect, show] {
        if (show)
            effect->setEnabled(false);
        else
            m_welcome->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Redraws the agent's display at each signal and then, for a run that is over, retires the
// greeting and reports the completion. The early returns filter out a missing tab, a missing
// session, a run still going on and a session without a status text.
void RootView::onAgentChanged()
{
    refreshAgentChrome();
    const std::optional<QUuid> activeId = m_state.activeTabId();
    if (!activeId)
        return;
    const std::shared_ptr<AgentSession> agent = m_state.agents().find(*activeId);
    if (!agent || agent->isAgentRunning() || !agent->state().agentStatus)
        return;
    // The run has ended with a status text.
    setShowWelcome(false);
    // The gate keeps a record by tab. Passing it the ids of the tabs that exist drops the records
    // of closed ones, so they do not pile up over the life of the window.
    QList<QUuid> ids;
    for (const TerminalTab &tab : m_state.tabs())
        ids.append(tab.id);
    m_completionGate.retainOnly(ids);
    // Several signals can arrive for the same finished run, so the notice is sent only when the
    // gate admits this state for this tab.
    if (m_completionGate.admit(*activeId, agent->state()))
        m_services.sendCompletionNotice(CompletionNotice::of(m_state.activeTab(), &agent->state()));
}

// ---- Screenshot and the start-folder prompt --------------------------------------------

void RootView::captureAppScreenshot()
{
    // The whole top-level window is captured, not just this view. capture returns a text when it
    // fails, which goes to the status line; a success shows nothing here.
    if (const auto failure = m_screenshots.capture(window()))
        m_state.panels().showTransientStatus(*failure);
}

void RootView::showTransientStatus()
{
    updateNotices();
}

void RootView::placeStatusNotice()
{
    if (!m_statusNotice->isVisible())
        return;
    // The notice keeps 40 pixels free at either side but is allowed at least 200. In a 900 by 700
    // window a hint of 300 by 32 is placed at x 300 and y 644, which leaves 24 pixels below it.
    const int maxWidth = std::max(200, width() - 80);
    const QSize hint = m_statusNotice->sizeHint();
    const int w = std::min(hint.width(), maxWidth);
    m_statusNotice->setGeometry((width() - w) / 2, height() - hint.height() - 24, w, hint.height());
    m_statusNotice->raise();
}

// The prompt runs a nested event loop in which the flag can change again. m_directoryPickerOpen is
// set before the timer is queued and stays set until the prompt returns, so a second prompt is
// neither queued nor opened on top of the first.
void RootView::onDirectoryPickerFlagChanged()
{
    if (!m_state.panels().isShowingDirectoryPicker() || m_directoryPickerOpen || !isVisible())
        return;
    m_directoryPickerOpen = true;
    // Out of the signal that raised the flag: the prompt is modal and runs its own loop.
    QTimer::singleShot(0, this, [this] {
        // The flag may have been lowered between queueing the timer and now. The guard is released
        // in that case too, or no later request could open the prompt.
        if (!m_state.panels().isShowingDirectoryPicker()) {
            m_directoryPickerOpen = false;
            return;
        }
        const std::optional<QString> chosen =
            m_services.directoryPicker(this, m_state.configStore().get(Settings::defaultDirectory));
        m_directoryPickerOpen = false;
        if (chosen)
            m_state.openTab(TabMode::terminal, *chosen, true);
        // Lowered after a choice and after a cancelled prompt alike. If it stayed up, the next
        // request would not be a change and would raise no signal.
        m_state.panels().setIsShowingDirectoryPicker(false);
    });
}

// ---- Workspaces ------------------------------------------------------------------------

void RootView::updateFileBrowser()
{
    const bool show = m_state.panels().isShowingFileBrowser();
    if (show && !m_fileBrowser) {
        ContentStores &contents = m_state.contents();
        m_fileBrowser = new FileBrowserSidebarView({.tabs = m_state.tabOperations(),
                                                    .tabList = m_state.tabList(),
                                                    .panels = m_state.panels(),
                                                    .persistence = m_state.persistence(),
                                                    .favorites = contents.favorites(),
                                                    .recents = contents.recents(),
                                                    .locations = contents.sidebarLocations(),
                                                    .fileOperations = contents.fileOperations()},
                                                   this);
        m_fileBrowserDivider = dividerLine(Qt::Vertical, this);
        // The sidebar and its divider take the first two places of the row, which pushes the
        // centre column to the right. Panels of the trailing side are appended instead.
        m_mainRow->insertWidget(0, m_fileBrowser);
        m_mainRow->insertWidget(1, m_fileBrowserDivider);
    } else if (!show && m_fileBrowser) {
        // Later: the request may come from the sidebar's own close button.
        m_fileBrowser->hide();
        m_fileBrowser->deleteLater();
        m_fileBrowserDivider->hide();
        m_fileBrowserDivider->deleteLater();
        // Both pointers are emptied at once although the widgets live on until the event loop
        // deletes them, so raising the flag again in the meantime builds a new sidebar instead of
        // reusing a dying one.
        m_fileBrowser = nullptr;
        m_fileBrowserDivider = nullptr;
    }
}

void RootView::updateHistoryPanel()
{
    const bool show = m_state.panels().isShowingHistory();
    if (show && !m_historyPanel) {
        m_historyDivider = dividerLine(Qt::Vertical, this);
        m_historyPanel = new HistoryPanelView(
            {m_state.history(), m_state.tabList(), m_state.areas().conversationTitles(),
             m_state.contents().clipboard()},
            [this](const HistoryEntry &entry) { replayHistoryEntry(entry); },
            [this] { m_state.panels().setIsShowingHistory(false); }, this);
        // The divider is appended before the panel so that it stands between the panel and
        // whatever lies to its left. The shelf is appended in the same way, so of the two the one
        // opened later is the outer one.
        m_mainRow->addWidget(m_historyDivider);
        m_mainRow->addWidget(m_historyPanel);
    } else if (!show && m_historyPanel) {
        // Later: the request may come from the panel's own close button.
        m_historyPanel->hide();
        m_historyPanel->deleteLater();
        m_historyDivider->hide();
        m_historyDivider->deleteLater();
        m_historyPanel = nullptr;
        m_historyDivider = nullptr;
    }
}

// The shelf stands at the trailing side; a new panel (and its operations) each time.
void RootView::updateShelfPanel()
{
    const bool show = m_state.panels().isShowingShelf();
    if (show && !m_shelfPanel) {
        // The shelf and its divider are created and discarded as a pair, and the test on
        // m_shelfPanel stands for both pointers.
        m_shelfDivider = dividerLine(Qt::Vertical, this);
        m_shelfPanel = new ShelfPanel({m_state.tabOperations(), m_state.panels(), m_state.workspaces(),
                                       m_state.filePicker(), m_state.contents().shelf(),
                                       m_state.contents().fileOperations()},
                                      {}, this);
        m_mainRow->addWidget(m_shelfDivider);
        m_mainRow->addWidget(m_shelfPanel);
    } else if (!show && m_shelfPanel) {
        // Later: the request may come from the panel's own close button.
        m_shelfPanel->hide();
        m_shelfPanel->deleteLater();
        m_shelfDivider->hide();
        m_shelfDivider->deleteLater();
        m_shelfPanel = nullptr;
        m_shelfDivider = nullptr;
    }
}

// The automations panel as a sheet; closing it in any way clears the flag.
void RootView::updateAutomationsSheet()
{
    const bool show = m_state.panels().isShowingAutomations();
    if (show && !m_automationsSheet) {
        auto *sheet = new QDialog(this);
        sheet->setObjectName(QStringLiteral("automationsSheet"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new FolderAutomationsView(
            {folderAutomations(m_state), m_state.filePicker(), m_state.tabOperations(), m_state.panels()},
            [this] { m_state.panels().setIsShowingAutomations(false); }, sheet));
        // This covers the ways out that bypass the panel's own callback, such as Escape or the
        // window's close button. Without it the flag would stay up and the next request would
        // bring no change signal.
        connect(sheet, &QDialog::finished, this, [this] { m_state.panels().setIsShowingAutomations(false); });
        m_automationsSheet = sheet;
        sheet->open();
    } else if (!show && m_automationsSheet) {
        QDialog *sheet = m_automationsSheet;
        // The member is emptied before close, because close can emit finished and lead back into
        // this function, which then finds no sheet to close a second time.
        m_automationsSheet = nullptr;
        sheet->close();
    }
}

// An agent entry goes through the tab's queue like any request; a shell line goes
// through the recorded-command gate, asking over this window.
void RootView::replayHistoryEntry(const HistoryEntry &entry)
{
    // The replay acts on the tab's content, so the greeting is taken away first, as with any other
    // request made in the window.
    setShowWelcome(false);
    HistoryReplay::replay(entry, m_state.agents(),
                          RecordedCommandGate(m_state.tabOperations(), m_state.panels(),
                                              RecordedCommandGate::dialog(this)));
}

void RootView::onCompareFlagChanged()
{
    // A lowered flag means the sheet has to go, whoever lowered it. It is hidden now and deleted
    // later, because the call can come from inside the sheet's own finished signal.
    if (!m_state.panels().isShowingCompare()) {
        if (m_compareSheet) {
            m_compareSheet->hide();
            m_compareSheet->deleteLater();
        }
        return;
    }
    if (m_compareSheet || !isVisible())
        return;
    const std::optional<FileCompareRequest> request = FileCompareLogic::storedRequest();
    if (!request) {
        // With nothing stored to compare, the flag is taken back so that the next request counts
        // as a change again. This calls the handler once more, which then has no sheet to remove.
        m_state.panels().setIsShowingCompare(false);
        return;
    }
    auto *sheet = new FileCompareView(*request, this);
    m_compareSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_state.panels().setIsShowingCompare(false); });
    sheet->open();
}

void RootView::onWorkspacePanelFlagChanged()
{
    if (!m_state.panels().isShowingWorkspacePanel()) {
        if (m_workspaceSheet) {
            m_workspaceSheet->hide();
            m_workspaceSheet->deleteLater();
        }
        return;
    }
    // A flag raised while the view is hidden is not lost: showEvent calls this function again once
    // the sheet has a visible window to belong to.
    if (m_workspaceSheet || !isVisible())
        return;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("workspaceSheet"));
    sheet->setWindowTitle(QStringLiteral("Workspaces"));
    // Window modality blocks this window while the sheet is open and leaves other windows of the
    // application usable.
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WorkspacePanelView(
        WorkspaceDetailView::Services{m_state.tabOperations(), m_state.workspaces(), m_state.workspaces().store(),
                                      m_state.pathProbe()},
        [this] { m_state.panels().setIsShowingWorkspacePanel(false); }, sheet));
    // Closing the window itself is the same as "Fechar".
    connect(sheet, &QDialog::finished, this, [this] { m_state.panels().setIsShowingWorkspacePanel(false); });
    m_workspaceSheet = sheet;
    sheet->open();
}

// ---- Toolbox ---------------------------------------------------------------------------

void RootView::onCommandPaletteFlagChanged()
{
    if (!m_state.panels().isShowingCommandPalette()) {
        if (m_palette) {
            // Later: the palette may be running the row that closed it.
            m_palette->hide();
            m_palette->deleteLater();
            // Hiding the palette would leave the keyboard without a useful target, so it is given
            // back to the active terminal.
            m_tabContainer->focusActiveTerminalSoon();
        }
        return;
    }
    if (m_palette)
        return;
    CommandPaletteSources sources = CommandPaletteSources::standard(
        m_state.contents(), m_state.history(), m_state.agents(), m_state.areas().codebaseIndex());
    // The palette's callbacks capture the state and not this view, so what they need does not
    // depend on members of the window.
    sources.openCompare = [state = &m_state] {
        FileCompareLogic::openCompare(state->panels(), state->filePicker(), std::nullopt);
    };
    sources.prepareMeetingNote = [state = &m_state] {
        (void)MeetingNotePreparation::prepare(*state, state->contents().shelf(), state->contents().skills());
    };
    sources.confirmRecordedCommand = RecordedCommandGate::dialog(this);
    PanelState *panels = &m_state.panels();
    // Each opening starts afresh: an empty query, the first row, no symbols.
    const CommandPaletteServices services{
        {m_state.tabOperations(), m_state.panels(), m_state.agents(), m_state.configStore()},
        m_state.tabList(),
        m_state.workspaces().store(),
        m_state.sessionManager()};
    m_palette = new CommandPaletteView(services, std::move(sources),
                                       [panels] { panels->setIsShowingCommandPalette(false); }, this);
    // Placed before it is shown, so that it does not appear at the corner for a moment and then
    // move.
    placeCommandPalette();
    m_palette->show();
    m_palette->raise();
    // The palette is a child widget and not a window of its own, so showing it does not move the
    // keyboard. The search field has to be given the focus explicitly.
    m_palette->searchField()->setFocus(Qt::OtherFocusReason);
}

void RootView::placeCommandPalette()
{
    if (!m_palette)
        return;
    const QSize size = m_palette->size();
    // Centred across and 80 pixels from the top while there is room. A palette of 600 by 360 in a
    // window of 1000 by 400 goes to x 200 and y 40; one larger than the window starts at 0, which
    // keeps its search field in view.
    m_palette->move(std::max(0, (width() - size.width()) / 2), std::max(0, std::min(80, height() - size.height())));
}

void RootView::onToolboxFlagChanged()
{
    if (!m_state.panels().isShowingToolbox()) {
        if (m_toolboxSheet) {
            m_toolboxSheet->hide();
            m_toolboxSheet->deleteLater();
        }
        return;
    }
    // Raising the flag again keeps the open sheet and what was typed in it, and a hidden view
    // waits for showEvent to ask again.
    if (m_toolboxSheet || !isVisible())
        return;
    // A new panel for each opening: it starts on the JSON section with empty texts.
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("toolboxSheet"));
    sheet->setWindowTitle(QStringLiteral("Ferramentas"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToolboxView({m_state.tabList(), m_state.configStore(), m_state.contents(), m_state.filePicker()},
                                      [this] { m_state.panels().setIsShowingToolbox(false); }, sheet));
    // The panel's own button and the dialog's finished signal both end in lowering the flag, and
    // the branch at the top of this function then removes the sheet. Having one exit keeps the
    // flag and the screen from disagreeing.
    connect(sheet, &QDialog::finished, this, [this] { m_state.panels().setIsShowingToolbox(false); });
    m_toolboxSheet = sheet;
    sheet->open();
}

void RootView::onContextPackFlagChanged()
{
    if (!m_state.panels().isShowingContextPack()) {
        if (m_contextPackSheet) {
            m_contextPackSheet->hide();
            m_contextPackSheet->deleteLater();
        }
        return;
    }
    if (m_contextPackSheet || !isVisible())
        return;
    // A new sheet for each opening: its options start afresh.
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("contextPackSheet"));
    sheet->setWindowTitle(QStringLiteral("Contexto para outro agente"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new ContextPackView(
        ContextPackView::Services{m_state.tabList(), m_state.panels(), m_state.workspaces(), m_state.configStore(),
                                  m_state.contents(), m_state.filePicker(), [this] { m_state.panels().setIsShowingContextPack(false); }, {}, {}, {}, {},
                                  &m_state.contents().shelf()},
        sheet);
    layout->addWidget(view);
    // Called after the view has its services and before the sheet opens, so whatever it selects is
    // in place when the sheet appears.
    view->seedSelection();
    connect(sheet, &QDialog::finished, this, [this] { m_state.panels().setIsShowingContextPack(false); });
    m_contextPackSheet = sheet;
    sheet->open();
}

void RootView::onClipboardPanelFlagChanged()
{
    if (!m_state.panels().isShowingClipboardPanel()) {
        if (m_clipboardSheet) {
            m_clipboardSheet->hide();
            m_clipboardSheet->deleteLater();
        }
        return;
    }
    if (m_clipboardSheet || !isVisible())
        return;
    // A new panel for each opening: history section, empty search, nothing chosen.
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("clipboardSheet"));
    sheet->setWindowTitle(QStringLiteral("Histórico de clipboard e trechos"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel is given a function and not an id, so it asks for the active workspace when it
    // needs it and sees a change made while the sheet is open.
    WorkspaceState *workspaces = &m_state.workspaces();
    layout->addWidget(new ClipboardPanelView(
        ClipboardPanelLogic::Services{m_state.contents().clipboard(), m_state.contents().snippets(), m_state.configStore(),
                                      [workspaces] { return workspaces->activeWorkspaceId(); }},
        [this] { m_state.panels().setIsShowingClipboardPanel(false); }, sheet));
    connect(sheet, &QDialog::finished, this, [this] { m_state.panels().setIsShowingClipboardPanel(false); });
    m_clipboardSheet = sheet;
    sheet->open();
}

// ---- Project panel -------------------------------------------------------------------

void RootView::onProjectOpsFlagChanged()
{
    if (!m_state.panels().isShowingProjectOps()) {
        if (m_projectOpsSheet) {
            m_projectOpsSheet->hide();
            m_projectOpsSheet->deleteLater();
            // The pointer would become null by itself only when the deferred deletion runs.
            // Clearing it now lets a flag raised before then open a new sheet.
            m_projectOpsSheet.clear();
        }
        return;
    }
    if (m_projectOpsSheet || !isVisible())
        return;
    // The service is created at the first opening and belongs to the view, not to the sheet. Its
    // last result thus survives the closing of a sheet, and the next panel can show it at once if
    // the folder is still the same.
    if (!m_projectDiagnostics)
        m_projectDiagnostics = new ProjectDiagnosticsService({}, this);
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("projectOpsSheet"));
    sheet->setWindowTitle(QStringLiteral("Painel do projeto"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    const ProjectOpsPanel::Services panelServices{m_state.tabOperations(), m_state.tabList(),
                                                  m_state.configStore(),   m_state.contents().routines(),
                                                  m_state.agents(),        m_state.contents().clipboard()};
    // The panel borrows the service by reference. When the whole window goes with the sheet open,
    // both are children of this view and the service may be deleted first, the case that the
    // panel's QPointer guards against.
    layout->addWidget(new ProjectOpsPanel(panelServices, *m_projectDiagnostics,
                                          [this] { m_state.panels().setIsShowingProjectOps(false); }, sheet));
    connect(sheet, &QDialog::finished, this, [this] { m_state.panels().setIsShowingProjectOps(false); });
    m_projectOpsSheet = sheet;
    sheet->open();
}

// ---- Global search -------------------------------------------------------------------------

void RootView::onGlobalSearchFlagChanged()
{
    if (!m_state.panels().isShowingGlobalSearch()) {
        if (m_globalSearch) {
            m_globalSearch->hide();
            m_globalSearch->deleteLater();
            m_globalSearch.clear();
            // The search overlay held the keyboard, so closing it returns the focus to the
            // terminal, where the user can go on typing.
            m_tabContainer->focusActiveTerminalSoon();
        }
        return;
    }
    // The overlay belongs to a visible window. While one is open, a repeated request keeps it
    // together with its query and its results.
    if (m_globalSearch || !isVisible())
        return;
    // A new panel for each opening: empty field, empty lists.
    auto *overlay = new GlobalSearchView({m_state.tabOperations(), m_state.panels(), m_state.workspaces(),
                                          m_state.contents()},
                                         [this] { m_state.panels().setIsShowingGlobalSearch(false); }, this);
    m_globalSearch = overlay;
    overlay->show();
    overlay->raise();
}

// ---- Dry-run confirmation -----------------------------------------------------------------

void RootView::onDryRunFlagChanged()
{
    if (!m_state.panels().isShowingDryRunPreview()) {
        if (m_dryRunSheet) {
            m_dryRunSheet->hide();
            m_dryRunSheet->deleteLater();
            // A question that follows at once gets a sheet of its own, not the dying one.
            m_dryRunSheet.clear();
        }
        return;
    }
    // The flag alone is not enough to ask a question: the plan comes from the sink, and without a
    // pending one no sheet is opened.
    const std::optional<ExecutionPlan> plan = m_services.agentSink->pendingDryRunPlan();
    if (m_dryRunSheet || !isVisible() || !plan)
        return;
    // The callbacks capture the sink and not this view. They pass the answer on; the sheet itself
    // is removed by the branch above once the flag falls.
    AgentRequestSink *sink = m_services.agentSink;
    m_dryRunSheet = DryRunPreviewView::openSheet(
        this, *plan, [sink] { sink->approveDryRun(); }, [sink] { sink->cancelDryRun(); });
}

void RootView::updateContinuityCard()
{
    // A hidden view counts as having no card to show, so a card left from before is removed by the
    // branch that follows.
    const std::optional<QUuid> id = isVisible() ? WorkspaceContinuityLogic::cardWorkspaceId(m_state.panels(), m_state.workspaces()) : std::nullopt;
    // If the card shows workspace A and the active one becomes B, this drops the card of A and the
    // same call goes on to make one for B. A card of the right workspace is kept and just placed
    // again.
    if (m_continuityCard && (!id || m_continuityCard->workspaceId() != *id)) {
        // A card belongs to one workspace: another resume gets a card of its own.
        m_continuityCard->hide();
        m_continuityCard->deleteLater();
        m_continuityCard = nullptr;
    }
    if (!id)
        return;
    if (!m_continuityCard) {
        m_continuityCard = new WorkspaceContinuityCard(
            {m_state.pathProbe(),
             [this](const OrvWorkspaceResource &resource) { m_state.openWorkspaceResource(resource); }},
            m_state.workspaces().store(), *id,
            [this] { m_state.panels().setIsShowingWorkspaceContinuity(false); }, this);
        // This first placement uses the height known at creation, so the card has a position when
        // it is shown. The deferred one at the end corrects it once the contents have settled.
        placeContinuityCard();
        m_continuityCard->show();
        m_continuityCard->raise();
    }
    // The card redraws itself on the same store change; its height is known after that.
    QTimer::singleShot(0, this, &RootView::placeContinuityCard);
}

void RootView::placeContinuityCard()
{
    if (!m_continuityCard)
        return;
    // The width and the distance from the top are fixed and the height comes from the contents, so
    // the card has to be placed again when its texts change as well as when the window is resized.
    const int height = m_continuityCard->sizeHint().height();
    m_continuityCard->setGeometry((width() - WorkspaceContinuityCard::kWidth) / 2, WorkspaceContinuityCard::kTopInset,
                                  WorkspaceContinuityCard::kWidth, height);
}

} // namespace orv

#include "moc_RootView.cpp"
