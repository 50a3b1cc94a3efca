#pragma once
// An AppState over real stores in a temporary folder: its own base folder, home folder,
// widget folder, run-log folder and a disconnected dock, with the application's kinds of
// tab. Shells are real bash shells. Folder checks go to the shared path probe unless a
// test sets `probe` before start().
#include "ai/ProviderAvailability.h"
#include "app/AppState.h"
#include "app/BackgroundProcessState.h"
#include "app/DiskState.h"
#include "app/DockPresenter.h"
#include "app/PanelState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "app/WorkspaceState.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "platform/PathProbe.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "support/ScriptedFilePicker.h"
#include "terminal/TerminalSessionManager.h"
#include "ui/shell/ApplicationTabKinds.h"
#include "utils/SessionLogger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace orv::test {

// Answers as the test sets it; refresh() completes at once.
class FakeAvailability : public ProviderAvailability {
public:
    void refresh(ConfigStore &, std::function<void()> done) override
    {
        ++refreshCount;
        done();
    }
    bool hasChecked() const override { return checked; }
    QList<ProviderType> availableProviders() const override { return providers; }
    std::optional<ProviderType> bestAvailableProvider() const override
    {
        return providers.isEmpty() ? std::nullopt : std::optional(providers.first());
    }
    QStringList availableModels(ProviderType p) const override { return models.value(p); }
    bool modelsAreFallback(ProviderType p) const override { return fallback.contains(p); }

    bool checked = true;
    QList<ProviderType> providers;
    QMap<ProviderType, QStringList> models;
    QList<ProviderType> fallback;
    int refreshCount = 0;
};

class AppStateTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        base = root.filePath(QStringLiteral("base"));
        home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(base);
        QDir().mkpath(home);
        // The shells read the sandbox's start-up files, not the machine's.
        previousHome = qgetenv("HOME");
        qputenv("HOME", home.toLocal8Bit());
        persistence = std::make_unique<OrvPersistence>(base, writer);
        config = std::make_unique<ConfigStore>(*persistence, secrets);
        workspaces = std::make_unique<OrvWorkspaceStore>(base, writer);
        sharedDefaults = std::make_unique<SharedDefaults>(root.filePath(QStringLiteral("group")), writer);
        recents = std::make_unique<RecentDirectoriesStore>(base, *sharedDefaults, writer);
        logger = std::make_unique<SessionLogger>(root.filePath(QStringLiteral("logs")));
        dock = std::make_unique<DockPresenter>([] { return true; },
                                               QDBusConnection(QStringLiteral("orv-no-bus")));
    }

    void TearDown() override { qputenv("HOME", previousHome); }

    std::unique_ptr<AppState> start(ProviderAvailability *availability = nullptr)
    {
        TerminalSession::Services sessions;
        sessions.config = config.get();
        sessions.shellPath = QStringLiteral("/bin/bash");
        sessions.integrationDirectory = root.filePath(QStringLiteral("shell-integration"));
        sessions.probe = probe.get();
        AppState::Services services{*config, *persistence, *workspaces, *recents, *sharedDefaults,
                                    *logger, *dock,        sessions,    home,     availability,
                                    clock};
        services.probe = probe.get();
        services.probePatience = probePatience;
        services.tabKinds = tabKinds.kinds;
        services.disk = &disk;
        services.filePicker = &filePicker;
        services.agentServices = agentServices;
        return std::make_unique<AppState>(services);
    }

    // A folder that exists, under the temporary root.
    QString folder(const QString &name) const
    {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    static SavedTab savedTab(const QString &title, const QString &directory, TabMode mode = TabMode::explorer,
                             bool pinned = false)
    {
        SavedTab tab;
        tab.id = QUuid::createUuid();
        tab.title = title;
        tab.currentDirectory = directory;
        tab.provider = QStringLiteral("ollama");
        tab.model = QStringLiteral("qwen2.5-coder:7b");
        tab.approvalMode = QStringLiteral("autoAll");
        tab.tabMode = toRaw(mode);
        tab.isPinned = pinned;
        return tab;
    }

    // Saved explorer tabs named like their folders; "A*" is pinned.
    QList<SavedTab> savedStrip(const QStringList &titles)
    {
        QList<SavedTab> tabs;
        for (QString title : titles) {
            const bool pinned = title.endsWith(u'*');
            if (pinned)
                title.chop(1);
            tabs.append(savedTab(title, folder(title), TabMode::explorer, pinned));
        }
        return tabs;
    }

    static QStringList titles(const AppState &state)
    {
        QStringList list;
        for (const TerminalTab &tab : state.tabs())
            list.append(tab.isPinned ? tab.title + u'*' : tab.title);
        return list;
    }

    static QString selectedTitle(const AppState &state)
    {
        const auto tab = state.activeTab();
        return tab ? tab->title : QStringLiteral("<none>");
    }

    static QUuid idOf(const AppState &state, const QString &title)
    {
        for (const TerminalTab &tab : state.tabs()) {
            if (tab.title == title)
                return tab.id;
        }
        return {};
    }

    static void processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

    // Waits for an operation that finishes on a later turn of the event loop (once the
    // path probe has answered) to run its tail.
    static bool tailRan(const AppState &state, int fromVersion)
    {
        return QTest::qWaitFor([&] { return state.tabListRevision() != fromVersion; }, 5000);
    }

    QTemporaryDir root;
    QByteArray previousHome;
    QString base;
    QString home;
    InMemorySecretStore secrets;
    // Every store of the fixture writes through it.
    StoreWriter writer;
    std::unique_ptr<OrvPersistence> persistence;
    std::unique_ptr<ConfigStore> config;
    std::unique_ptr<OrvWorkspaceStore> workspaces;
    std::unique_ptr<SharedDefaults> sharedDefaults;
    std::unique_ptr<RecentDirectoriesStore> recents;
    std::unique_ptr<SessionLogger> logger;
    std::unique_ptr<DockPresenter> dock;
    AppState::Clock clock;
    std::unique_ptr<PathProbe> probe;
    std::chrono::milliseconds probePatience = AppState::kProbePatience;
    // The agent sessions' services of the state start() makes; none: the state's own.
    std::function<AgentSessionServices(AppState &)> agentServices;
    // The disk tabs' scan summaries, shared by the state and the kinds as at start-up.
    DiskState disk;
    // What the views' file picker answers; nothing chosen unless a test says.
    ScriptedFilePicker filePicker;
    // As the application registers them at start-up.
    ApplicationTabKinds tabKinds = makeApplicationTabKinds({nullptr, nullptr, &disk});
};

} // namespace orv::test
