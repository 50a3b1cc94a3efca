#include "app/AppState.h"

#include "ai/ProviderAvailability.h"
#include "ai/ProviderSettings.h"
#include "app/DockPresenter.h"
#include "app/PathText.h"
#include "app/TabAgentState.h"
#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/Check.h"
#include "terminal/TerminalSessionManager.h"
#include "utils/SessionLogger.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace orv {

namespace {
const QString kHistoryPanelOpenFlag = QStringLiteral("historyPanelOpen");
const QString kFileBrowserOpenFlag = QStringLiteral("fileBrowserOpen");
constexpr int kTransientStatusMs = 4000;
} // namespace

AppState::Services AppState::sharedServices()
{
    return Services{ConfigStore::shared(),       OrvPersistence::shared(),
                    OrvWorkspaceStore::shared(), RecentDirectoriesStore::shared(),
                    SharedDefaults::shared(),    SessionLogger::shared(),
                    DockPresenter::shared(),     TerminalSession::Services::shared(),
                    AppPaths::homeDirectory()};
}

AppState::AppState(const Services &services, QObject *parent)
    : QObject(parent), m_config(services.config), m_persistence(services.persistence),
      m_workspaces(services.workspaces), m_recents(services.recents),
      m_sharedDefaults(services.sharedDefaults), m_sessionLogger(services.sessionLogger),
      m_dock(services.dock), m_homeDirectory(services.homeDirectory),
      m_providerAvailability(services.providerAvailability), m_clock(services.clock),
      m_transientStatusTimer(std::make_unique<QTimer>()),
      m_sessionManager(std::make_unique<TerminalSessionManager>(services.sessions))
{
    m_transientStatusTimer->setSingleShot(true);
    connect(m_transientStatusTimer.get(), &QTimer::timeout, this, [this] {
        m_transientStatus.reset();
        Q_EMIT transientStatusChanged();
    });
    // A store write that failed on disk: the change is gone at the next start.
    connect(&m_persistence.writer(), &StoreWriter::writeFailed, this,
            [this](const Error &error) { showTransientStatus(error.message); });
    runStartUpWiring();
}

AppState::~AppState() = default;

ConfigStore &AppState::configStore() const
{
    return m_config;
}

TerminalSessionManager &AppState::sessionManager() const
{
    return *m_sessionManager;
}

// Each step completes before the next; the slow services (servers, bridges, probes)
// are queued on the event loop instead, so the window appears while they start.
void AppState::runStartUpWiring()
{
    // Read directly: the values found at start are not written back.
    m_isShowingHistory = m_persistence.getFlag(kHistoryPanelOpenFlag);
    m_isShowingFileBrowser = m_persistence.getFlag(kFileBrowserOpenFlag);

    if (!restoreSession())
        addExplorerTab(m_homeDirectory, false);

    // The services that start with the application join here as their subsystems
    // arrive: the history load before the restore; the MCP servers and the system
    // profile before the provider refresh; the WhatsApp bridge, the history analysis,
    // the editor bridges, clipboard history and folder automations after it.
    refreshProviderAvailability();
}

QDateTime AppState::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString AppState::expandTilde(const QString &path) const
{
    return PathText::expandTilde(path, m_homeDirectory);
}

// ---- Published members ----------------------------------------------------------------

void AppState::setFlag(bool &member, bool value, void (AppState::*changed)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void AppState::setIsShowingHistory(bool value)
{
    m_persistence.setFlag(kHistoryPanelOpenFlag, value);
    setFlag(m_isShowingHistory, value, &AppState::isShowingHistoryChanged);
}

void AppState::setIsShowingFileBrowser(bool value)
{
    m_persistence.setFlag(kFileBrowserOpenFlag, value);
    setFlag(m_isShowingFileBrowser, value, &AppState::isShowingFileBrowserChanged);
}

void AppState::setIsShowingGlobalSearch(bool value)
{
    setFlag(m_isShowingGlobalSearch, value, &AppState::isShowingGlobalSearchChanged);
}

void AppState::setIsShowingCommandPalette(bool value)
{
    setFlag(m_isShowingCommandPalette, value, &AppState::isShowingCommandPaletteChanged);
}

void AppState::setIsShowingWorkspacePanel(bool value)
{
    setFlag(m_isShowingWorkspacePanel, value, &AppState::isShowingWorkspacePanelChanged);
}

void AppState::setIsShowingWorkspaceContinuity(bool value)
{
    setFlag(m_isShowingWorkspaceContinuity, value, &AppState::isShowingWorkspaceContinuityChanged);
}

void AppState::setIsShowingShelf(bool value)
{
    setFlag(m_isShowingShelf, value, &AppState::isShowingShelfChanged);
}

void AppState::setIsShowingClipboardPanel(bool value)
{
    setFlag(m_isShowingClipboardPanel, value, &AppState::isShowingClipboardPanelChanged);
}

void AppState::setIsShowingToolbox(bool value)
{
    setFlag(m_isShowingToolbox, value, &AppState::isShowingToolboxChanged);
}

void AppState::setIsShowingCompare(bool value)
{
    setFlag(m_isShowingCompare, value, &AppState::isShowingCompareChanged);
}

void AppState::setIsShowingProjectOps(bool value)
{
    setFlag(m_isShowingProjectOps, value, &AppState::isShowingProjectOpsChanged);
}

void AppState::setIsShowingContextPack(bool value)
{
    setFlag(m_isShowingContextPack, value, &AppState::isShowingContextPackChanged);
}

void AppState::setIsShowingAutomations(bool value)
{
    setFlag(m_isShowingAutomations, value, &AppState::isShowingAutomationsChanged);
}

void AppState::setIsShowingDryRunPreview(bool value)
{
    setFlag(m_isShowingDryRunPreview, value, &AppState::isShowingDryRunPreviewChanged);
}

void AppState::setIsShowingDirectoryPicker(bool value)
{
    setFlag(m_isShowingDirectoryPicker, value, &AppState::isShowingDirectoryPickerChanged);
}

void AppState::setPendingRevealPath(const std::optional<QString> &path)
{
    if (m_pendingRevealPath == path)
        return;
    m_pendingRevealPath = path;
    Q_EMIT pendingRevealPathChanged();
}

void AppState::setPlanPreviewFocusRequest(int value)
{
    if (m_planPreviewFocusRequest == value)
        return;
    m_planPreviewFocusRequest = value;
    Q_EMIT planPreviewFocusRequestChanged();
}

void AppState::setActiveTabIdValue(const std::optional<QUuid> &id)
{
    if (m_activeTabId == id)
        return;
    m_activeTabId = id;
    Q_EMIT activeTabIdChanged();
}

void AppState::setActiveWorkspaceIdValue(const std::optional<QUuid> &id)
{
    if (m_activeWorkspaceId == id)
        return;
    m_activeWorkspaceId = id;
    Q_EMIT activeWorkspaceIdChanged();
}

void AppState::showTransientStatus(const QString &text)
{
    m_transientStatus = text;
    Q_EMIT transientStatusChanged();
    m_transientStatusTimer->start(kTransientStatusMs); // restarts a pending clear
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
        m_state.notifyTabStateChanged();
    }
}

void AppState::notifyTabStateChanged()
{
    if (m_tailBatchDepth > 0) {
        m_tailPending = true;
        return;
    }
    ++m_tabStateVersion;
    Q_EMIT tabStateVersionChanged();
    m_sharedDefaults.updateActiveTabs(m_tabs, m_activeTabId);
    // Desktop widgets here read the tab list from the shared defaults file itself;
    // there is no timeline to reload.
    m_dock.updateAgentBadge(int(runningAgentCount()));
}

qint64 AppState::runningAgentCount() const
{
    qint64 count = 0;
    for (const TerminalTab &tab : m_tabs) {
        const auto state = m_tabAgentStates.value(tab.id);
        if (state && state->isAgentRunning)
            ++count;
    }
    return count;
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

    bool tabsEdited = false;
    const qsizetype count = m_tabs.size();
    for (qsizetype i = 0; i < count && i < m_tabs.size(); ++i) {
        TerminalTab &tab = m_tabs[i];
        const ProviderType provider = tab.provider;
        const QStringList models = availability.availableModels(provider);
        // A fallback list only stands in for a provider that could not be asked; the
        // user's model may well exist, so neither the tab nor the setting is touched.
        if (!models.isEmpty() && !models.contains(tab.model) && !availability.modelsAreFallback(provider)) {
            tab.model = models.first();
            m_config.set(Settings::model(provider), models.first());
            changed = tabsEdited = true;
        }
        if (!available.contains(provider) && best) {
            const QStringList bestModels = availability.availableModels(*best);
            tab.provider = *best;
            // A provider whose offered list is empty gives its built-in model.
            tab.model = bestModels.isEmpty() ? Settings::defaultModel(*best) : bestModels.first();
            changed = tabsEdited = true;
        }
    }
    if (tabsEdited)
        Q_EMIT tabsChanged();
    if (changed)
        notifyTabStateChanged();
}

// ---- Session --------------------------------------------------------------------------

void AppState::saveSession()
{
    const QList<SavedTab> saved = currentTabsSnapshot();
    if (saved.isEmpty())
        return; // the previous file stays
    std::optional<qint64> activeIndex;
    if (m_activeTabId) {
        const qsizetype index = indexOfTab(*m_activeTabId);
        if (index >= 0)
            activeIndex = index;
    }
    m_persistence.saveTabs(saved, activeIndex, m_activeTabId);
}

bool AppState::restoreSession()
{
    const std::optional<SavedSession> session = m_persistence.loadTabs();
    if (!session || session->tabs.isEmpty())
        return false;

    QList<TerminalTab> restored;
    const ApprovalMode approvalMode = m_config.get(Settings::defaultApprovalMode);
    for (const SavedTab &saved : session->tabs) {
        if (existsOnDisk(saved.currentDirectory))
            restored.append(reopenedTab(saved, approvalMode));
    }
    if (restored.isEmpty())
        return false;

    m_tabs = restored;
    for (const TerminalTab &tab : restored) {
        if (tab.mosaicLayout)
            m_focusedMosaicPaneIds.insert(tab.id, tab.mosaicLayout->allPaneIds().first());
    }

    std::optional<QUuid> selected;
    if (session->activeTabId && indexOfTab(*session->activeTabId) >= 0)
        selected = session->activeTabId;
    else if (session->activeTabIndex && *session->activeTabIndex >= 0 &&
             *session->activeTabIndex < restored.size())
        selected = restored.at(*session->activeTabIndex).id;
    else
        selected = restored.first().id;

    Q_EMIT tabsChanged();
    Q_EMIT focusedMosaicPaneIdsChanged();
    setActiveTabIdValue(selected);
    return true;
}

bool AppState::existsOnDisk(const QString &path) const
{
    // Stored folders keep a leading "~" as the user gave it; the file system does not
    // know it.
    return QFileInfo::exists(expandTilde(path));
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
    saved.reserve(m_tabs.size());
    for (const TerminalTab &tab : m_tabs) {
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
    QTimer::singleShot(0, this, [this, path] { openFileInEditor(path); });
}

} // namespace orv
