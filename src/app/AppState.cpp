#include "app/AppState.h"

#include "ai/ProviderAvailability.h"
#include "agent/TabKindRegistry.h"
#include "ai/LLMSession.h"
#include "app/AreaServices.h"
#include "app/DesktopServices.h"
#include "files/FilePicking.h"
#include "ai/ProviderSettings.h"
#include "app/AgentNotificationCenter.h"
#include "app/AgentWiring.h"
#include "app/BackgroundProcessState.h"
#include "app/ContentStores.h"
#include "app/DiskState.h"
#include "app/GitState.h"
#include "app/RemoteState.h"
#include "app/DockPresenter.h"
#include "app/EditorState.h"
#include "app/FolderAutomationWiring.h"
#include "app/HistoryState.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/WorkspaceState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/OrvWorkspaceStore.h"
#include "integration/FinderStatusPublisher.h"
#include "config/RecentDirectoriesStore.h"
#include "config/SettingsOpener.h"
#include "git/GitContextBuilder.h"
#include "tools/EditorAIBridge.h"
#include "tools/ToolNotices.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "config/WhatsAppSettings.h"
#include "whatsapp/WhatsAppStore.h"
#include "files/FolderAutomationCenter.h"
#include "integration/ExternalAgentMonitor.h"
#include "mcp/MCPManager.h"
#include "mcp/MCPServerList.h"
#include "platform/AppPaths.h"
#include "platform/Check.h"
#include "platform/OrvLog.h"
#include "platform/PathProbe.h"
#include "platform/PathText.h"
#include "safety/SessionSecretValues.h"
#include "terminal/TerminalBlockArchive.h"
#include "terminal/TerminalSessionManager.h"
#include "utils/SessionLogger.h"

#include <QPointer>
#include <QTimer>

namespace orv {

namespace {

// A state made without the shell's picker: nothing is chosen.
class CancelledPicks final : public FilePicking {
public:
    std::optional<QStringList> run(const OrvFilePickerRequest &, QWidget *) override { return std::nullopt; }
};

// The shells learn and mask the state's session secrets unless told otherwise.
TerminalSession::Services withSessionSecrets(TerminalSession::Services services, SessionSecretValues &secrets)
{
    if (!services.secrets)
        services.secrets = &secrets;
    return services;
}

// The shells check their start folders with the state's probe unless told otherwise.
TerminalSession::Services withProbe(TerminalSession::Services services, PathProbe &probe)
{
    if (!services.probe)
        services.probe = &probe;
    return services;
}

AgentNotificationCenter::ExternalAgentReport externalAgentReport(const ExternalAgent &agent)
{
    using Report = AgentNotificationCenter::ExternalAgentReport;
    using Kind = AgentNotification::ExternalAgentKind;
    Report report;
    report.id = agent.id;
    report.branch = agent.branch;
    switch (agent.kind) {
    case ExternalAgent::Kind::claudeCode: report.kind = Kind::claudeCode; break;
    case ExternalAgent::Kind::codex: report.kind = Kind::codex; break;
    case ExternalAgent::Kind::geminiCLI: report.kind = Kind::geminiCLI; break;
    case ExternalAgent::Kind::openCode: report.kind = Kind::openCode; break;
    }
    switch (agent.status) {
    case ExternalAgent::Status::working: report.status = Report::Status::working; break;
    case ExternalAgent::Status::needsInput: report.status = Report::Status::needsInput; break;
    case ExternalAgent::Status::awaitingApproval: report.status = Report::Status::awaitingApproval; break;
    case ExternalAgent::Status::done: report.status = Report::Status::done; break;
    case ExternalAgent::Status::failed: report.status = Report::Status::failed; break;
    case ExternalAgent::Status::unknown: report.status = Report::Status::unknown; break;
    }
    return report;
}

// Each shell's outside coding agents reach the in-app inbox a turn after the recorder
// reported them, so the inbox never runs inside the recorder's own call.
TerminalSession::Services withExternalAgents(TerminalSession::Services services, AgentNotificationCenter &inbox)
{
    if (services.externalAgents)
        return services;
    QPointer<AgentNotificationCenter> target(&inbox);
    services.externalAgents = [target](const QUuid &) -> std::unique_ptr<ExternalAgentTracking> {
        return std::make_unique<ExternalAgentMonitor>([target](const ExternalAgent &agent) {
            QMetaObject::invokeMethod(
                target.data(),
                [target, report = externalAgentReport(agent)] {
                    if (target)
                        target->postExternalAgentStatus(report);
                },
                Qt::QueuedConnection);
        });
    };
    return services;
}

} // namespace

AppState::AppState(const Services &services, QObject *parent)
    : QObject(parent), m_config(services.config), m_persistence(services.persistence),
      m_workspaces(services.workspaces), m_recents(services.recents),
      m_sharedDefaults(services.sharedDefaults), m_sessionLogger(services.sessionLogger),
      m_dock(services.dock), m_homeDirectory(services.homeDirectory),
      m_providerAvailability(services.providerAvailability), m_updater(services.updater), m_finderPublisher(services.finderPublisher), m_clock(*services.clock),
      m_ownDesktop(services.desktop ? nullptr
                                    : std::make_unique<DesktopServices>(DesktopServices::Parts{
                                          m_config, m_persistence.writer(), m_persistence.baseDirectory()})),
      m_desktop(services.desktop ? services.desktop : m_ownDesktop.get()),
      m_ownFilePicker(services.filePicker ? nullptr : std::make_unique<CancelledPicks>()),
      m_filePicker(services.filePicker ? static_cast<FilePicking *>(services.filePicker) : m_ownFilePicker.get()),
      m_probe(services.probe ? *services.probe : m_desktop->pathProbe()),
      m_probePatience(services.probePatience),
      m_tabKinds(services.tabKinds ? services.tabKinds : std::make_shared<const TabKindRegistry>()),
      m_ownLLM(services.llm ? nullptr : std::make_unique<LLMSession>(LLMSession::Configuration{})),
      m_llm(services.llm ? services.llm : m_ownLLM.get()),
      m_ownSessionSecrets(services.sessionSecrets ? nullptr : std::make_unique<SessionSecretValues>()),
      m_sessionSecrets(services.sessionSecrets ? services.sessionSecrets : m_ownSessionSecrets.get()),
      m_ownAreas(services.areas ? nullptr
                                : std::make_unique<AreaServices>(m_config, *m_llm, m_persistence.baseDirectory(),
                                                                 m_persistence.writer())),
      m_areas(services.areas ? services.areas : m_ownAreas.get()),
      m_ownContents(services.contents ? nullptr
                                      : std::make_unique<ContentStores>(ContentStores::Services{
                                            m_persistence, m_config, m_sharedDefaults, m_homeDirectory, &m_recents,
                                            &m_workspaces, services.sessions.archive})),
      m_contents(services.contents ? services.contents : m_ownContents.get()),
      m_tabList(std::make_unique<TabListState>()),
      m_panels(std::make_unique<PanelState>(m_persistence)),
      m_background(std::make_unique<BackgroundProcessState>()),
      m_workspaceState(std::make_unique<WorkspaceState>(m_workspaces)),
      m_notifications(std::make_unique<AgentNotificationCenter>(m_clock)),
      m_git(std::make_unique<GitState>(*m_tabList, m_config, *m_llm, m_persistence.baseDirectory(),
                                       m_persistence.writer())),
      m_remote(std::make_unique<RemoteState>(m_homeDirectory)),
      m_ownDisk(services.disk ? nullptr : std::make_unique<DiskState>()),
      m_disk(services.disk ? services.disk : m_ownDisk.get()),
      m_history(std::make_unique<HistoryState>(m_persistence.baseDirectory(), m_persistence.writer(),
                                               m_sessionSecrets)),
      m_sessionManager(std::make_unique<TerminalSessionManager>(withSessionSecrets(
          withProbe(withExternalAgents(services.sessions, *m_notifications), m_probe), *m_sessionSecrets)))
{
    if (!services.settingsOpener)
        m_ownSettingsOpener = std::make_unique<SettingsOpener>();
    m_settingsOpener = services.settingsOpener ? services.settingsOpener : m_ownSettingsOpener.get();
    // Once the parts the sessions' services reach exist; nothing replaces them later.
    m_agents = std::make_unique<AgentSessions>(
        *m_tabList, services.agentServices ? services.agentServices(*this) : agentSessionServices(*this), m_clock,
        [this](const QUuid &id) { selectTab(id); });
    m_editors = std::make_unique<EditorState>(*this, services.documentLook);
    if (m_ownDisk)
        m_ownDisk->setFileOperationCenter(&m_contents->fileOperations());
    answerTabContentRequests(services);
    connect(m_disk, &DiskState::snapshotChanged, this, [this] { notifyTabStateChanged(); });
    // The launcher badge counts the busy tabs; it follows the sessions' phases.
    connect(m_agents.get(), &AgentSessions::runningCountChanged, this,
            [this](qint64 count) { m_dock.updateAgentBadge(int(count)); });
    // A store write that failed on disk: the change is gone at the next start.
    connect(&m_persistence.writer(), &StoreWriter::writeFailed, m_panels.get(),
            [panels = m_panels.get()](const Error &error) { panels->showTransientStatus(error.message); });
    // A store's file that could not be read and is kept: said once, until closed,
    // including what the stores met before this state existed.
    for (const Error &notice : m_persistence.writer().keptNotices())
        m_panels->addStoreNotice(notice.message);
    connect(&m_persistence.writer(), &StoreWriter::fileKept, m_panels.get(),
            [panels = m_panels.get()](const Error &notice) { panels->addStoreNotice(notice.message); });
    // The open tabs reach session_tabs.json as they change (a burst of changes is one
    // save, on the next turn of the loop), so a crash or a kill keeps them.
    auto *sessionSave = new QTimer(this);
    sessionSave->setSingleShot(true);
    sessionSave->setInterval(0);
    connect(sessionSave, &QTimer::timeout, this, &AppState::saveSession);
    const auto scheduleSessionSave = [sessionSave] { sessionSave->start(); };
    connect(m_tabList.get(), &TabListState::tabsChanged, sessionSave, scheduleSessionSave);
    connect(m_tabList.get(), &TabListState::activeTabIdChanged, sessionSave, scheduleSessionSave);
    wireAgentRuns();
    runStartUpWiring();
}

AppState::~AppState()
{
    // While the shells live: no run may wait on a confirmation, and every run stops.
    m_agents->stopAll();
}

void AppState::answerTabContentRequests(const Services &services)
{
    if (services.toolNotices) {
        connect(services.toolNotices, &ToolNotices::openFileInEditorRequested, this,
                &AppState::openFileInEditorRequested, Qt::QueuedConnection);
    }
    if (services.editorBridge) {
        services.editorBridge->bufferResolver = [editors = QPointer<EditorState>(m_editors.get())](
                                                    const std::optional<QString> &path) -> std::shared_ptr<EditorBuffer> {
            return editors ? editors->resolveBuffer(path) : nullptr;
        };
    }
    if (services.gitTabModels) {
        services.gitTabModels->find = [git = QPointer<GitState>(m_git.get())](const QUuid &tabId) -> GitViewModel * {
            return git ? git->existingGitViewModel(tabId) : nullptr;
        };
    }
}

void AppState::wireAgentRuns()
{
    // The dry-run sheet follows the sessions' one confirmation.
    connect(m_agents.get(), &AgentSessions::dryRunChanged, m_panels.get(),
            [this] { m_panels->setIsShowingDryRunPreview(m_agents->isShowingDryRunPreview()); });
}

ConfigStore &AppState::configStore() const
{
    return m_config;
}

TerminalSessionManager &AppState::sessionManager() const
{
    return *m_sessionManager;
}

const QList<TerminalTab> &AppState::tabs() const
{
    return m_tabList->tabs();
}

std::optional<QUuid> AppState::activeTabId() const
{
    return m_tabList->activeTabId();
}

std::optional<TerminalTab> AppState::activeTab() const
{
    return m_tabList->activeTab();
}

// Each step completes before the next; the slow services (servers, bridges, probes)
// are queued on the event loop instead, so the window appears while they start.
void AppState::runStartUpWiring()
{
    m_history->load();
    if (!restoreSession())
        openTab(TabMode::explorer, m_homeDirectory, false);

    // The services that start with the application join here as their subsystems
    // arrive: the MCP servers and the system
    // profile before the provider refresh; the WhatsApp bridge, the history analysis,
    // the editor bridges, clipboard history and folder automations after it.
    startMCPServers();
    refreshProviderAvailability();
    bootWhatsAppIfEnabled();
    // Folder automations start when their setting is on (the pause starts off).
    folderAutomations(*this).applySettings();
}

// The bridge starts after the window appears, and only when WhatsApp is switched on.
void AppState::bootWhatsAppIfEnabled()
{
    if (m_config.get(Settings::whatsappEnabled))
        QTimer::singleShot(0, this, [this] { m_desktop->whatsApp().boot(); });
}

// Only when servers are configured: the manager and its children cost nothing otherwise.
// Queued, so the window appears while the servers start.
void AppState::startMCPServers()
{
    const auto servers = MCPServerList::read(m_config);
    if (!servers) {
        qCWarning(OrvLog::ai, "MCP servers not started: %s", qUtf8Printable(servers.error().reason));
        return;
    }
    if (servers->isEmpty())
        return;
    QTimer::singleShot(0, this, [this, list = *servers] { m_desktop->mcp().startServers(list); });
}

QDateTime AppState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString AppState::expandTilde(const QString &path) const
{
    return PathText::expandTilde(path, m_homeDirectory);
}

// ---- The after-change tail ------------------------------------------------------------

AppState::TailBatch::TailBatch(AppState &state) : m_state(state)
{
    ++m_state.m_tailBatchDepth;
}

AppState::TailBatch::~TailBatch()
{
    if (--m_state.m_tailBatchDepth == 0 && m_state.m_tailPending) {
        m_state.m_tailPending = false;
        m_state.notifyTabsChanged();
    }
}

void AppState::notifyTabsChanged()
{
    if (m_tailBatchDepth > 0) {
        m_tailPending = true;
        return;
    }
    ++m_tabListRevision;
    Q_EMIT tabListChanged();
    m_sharedDefaults.updateActiveTabs(m_tabList->tabs(), m_tabList->activeTabId());
    // Desktop widgets here read the tab list from the shared defaults file itself;
    // there is no timeline to reload.
    if (m_finderPublisher)
        m_finderPublisher->setNeedsPublish();
    // A tab that closed took its busy agent with it.
    m_dock.updateAgentBadge(int(m_agents->runningCount()));
}

void AppState::notifyTabStateChanged()
{
    ++m_tabStateVersion;
    Q_EMIT tabStateChanged();
    m_sharedDefaults.updateActiveTabs(m_tabList->tabs(), m_tabList->activeTabId());
    if (m_finderPublisher)
        m_finderPublisher->setNeedsPublish();
    m_dock.updateAgentBadge(int(m_agents->runningCount()));
}

// ---- Providers ------------------------------------------------------------------------

void AppState::refreshProviderAvailability()
{
    QTimer::singleShot(0, this, [this] {
        if (!m_providerAvailability)
            return;
        QPointer<AppState> self(this);
        m_providerAvailability->refresh(m_config, [self] {
            if (self)
                self->repairProvidersAfterRefresh();
        });
    });
}

void AppState::repairProvidersAfterRefresh()
{
    ORV_CHECK(m_providerAvailability, return );
    const ProviderAvailability &availability = *m_providerAvailability;
    const QList<ProviderType> available = availability.availableProviders();
    const std::optional<ProviderType> best = availability.bestAvailableProvider();
    bool changed = false;

    if (availability.hasChecked() && best && !available.contains(m_config.get(Settings::defaultProvider))) {
        m_config.set(Settings::defaultProvider, *best);
        changed = true;
    }

    // The settings writes below run their listeners at once, and a listener may open or
    // close tabs: every tab is looked up by id again after each of them, never held.
    QList<QUuid> ids;
    for (const TerminalTab &tab : m_tabList->tabs())
        ids.append(tab.id);
    for (const QUuid &id : std::as_const(ids)) {
        std::optional<TerminalTab> tab = m_tabList->tab(id);
        if (!tab)
            continue;
        const ProviderType provider = tab->provider;
        const QStringList models = availability.availableModels(provider);
        // A fallback list only stands in for a provider that could not be asked; the
        // user's model may well exist, so neither the tab nor the setting is touched.
        if (!models.isEmpty() && !models.contains(tab->model) && !availability.modelsAreFallback(provider)) {
            const QString model = models.first();
            m_tabList->update(id, [&](TerminalTab &t) { t.model = model; });
            changed = true;
            m_config.set(Settings::model(provider), model);
            tab = m_tabList->tab(id);
            if (!tab)
                continue;
        }
        if (!available.contains(provider) && best) {
            const QStringList bestModels = availability.availableModels(*best);
            // A provider whose offered list is empty gives its built-in model.
            const QString model =
                bestModels.isEmpty() ? Settings::defaultModel(*best) : bestModels.first();
            m_tabList->update(id, [&](TerminalTab &t) {
                t.provider = *best;
                t.model = model;
            });
            changed = true;
        }
    }
    if (changed)
        notifyTabsChanged();
}

// ---- Session --------------------------------------------------------------------------

void AppState::saveSession()
{
    const QList<SavedTab> saved = currentTabsSnapshot();
    if (saved.isEmpty())
        return; // the previous file stays
    const std::optional<QUuid> activeId = m_tabList->activeTabId();
    std::optional<qint64> activeIndex;
    if (activeId) {
        const qsizetype index = m_tabList->indexOf(*activeId);
        if (index >= 0)
            activeIndex = index;
    }
    m_persistence.saveTabs(saved, activeIndex, activeId);
}

namespace {
// A folder counts as gone only when its check answered so; a check that gave no answer
// in time (a hung mount) keeps its tab.
bool isGone(const PathProbe::FactsByPath &facts, const QString &path)
{
    const auto it = facts.constFind(path);
    return it != facts.cend() && !it->exists;
}

QStringList expandedFolders(const QList<SavedTab> &tabs,
                            const std::function<QString(const QString &)> &expand)
{
    QStringList folders;
    for (const SavedTab &saved : tabs)
        folders.append(expand(saved.currentDirectory));
    return folders;
}
} // namespace

bool AppState::restoreSession()
{
    const std::optional<SavedSession> session = m_persistence.loadTabs();
    if (!session || session->tabs.isEmpty())
        return false;

    // Before any window shows: the wait is bounded, and no window can freeze yet.
    const auto expand = [this](const QString &path) { return expandTilde(path); };
    const PathProbe::FactsByPath facts =
        m_probe.checkAndWait(expandedFolders(session->tabs, expand), m_probePatience);
    QList<TerminalTab> restored;
    const ApprovalMode approvalMode = m_config.get(Settings::defaultApprovalMode);
    for (const SavedTab &saved : session->tabs) {
        if (!isGone(facts, expand(saved.currentDirectory)))
            restored.append(reopenedTab(saved, approvalMode));
    }
    if (restored.isEmpty())
        return false;

    m_tabList->setTabs(restored);
    for (const TerminalTab &tab : restored) {
        if (tab.mosaicLayout)
            m_tabList->setFocusedPane(tab.id, tab.mosaicLayout->allPaneIds().first());
    }

    std::optional<QUuid> selected;
    if (session->activeTabId && m_tabList->contains(*session->activeTabId))
        selected = session->activeTabId;
    else if (session->activeTabIndex && *session->activeTabIndex >= 0 &&
             *session->activeTabIndex < restored.size())
        selected = restored.at(*session->activeTabIndex).id;
    else
        selected = restored.first().id;
    m_tabList->select(selected);
    return true;
}

// The mode stored with a tab is not used: a reopened tab takes the current default.
TerminalTab AppState::reopenedTab(const SavedTab &saved, ApprovalMode approvalMode)
{
    TerminalTab tab = saved.toTerminalTab();
    tab.approvalMode = approvalMode;
    return tab;
}

QList<SavedTab> AppState::currentTabsSnapshot() const
{
    QList<SavedTab> saved;
    saved.reserve(m_tabList->tabs().size());
    for (const TerminalTab &tab : m_tabList->tabs()) {
        saved.append(SavedTab{tab.id, tab.title, tab.currentDirectory, toRaw(tab.provider), tab.model,
                              toRaw(tab.approvalMode), toRaw(tab.tabMode), tab.isPinned, tab.mosaicLayout,
                              tab.editorFilePath});
    }
    return saved;
}

// ---- Editor requests ------------------------------------------------------------------

void AppState::openFileInEditorRequested(const QString &path)
{
    // Queued with this object as context: nothing happens once the state is gone.
    QTimer::singleShot(0, this, [this, path] { openTab(TabMode::textEditor, path); });
}

} // namespace orv

#include "moc_AppState.cpp"
