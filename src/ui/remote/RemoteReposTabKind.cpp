/*
 * Makes the remote explorer available as a tab. One record describes the kind to the kind
 * registry; a second tells the view registry how to build the content, open the tab and fill its
 * button in the strip. The shared mode value ties the two records together. Building happens
 * later, inside a callback, with the services passed in at that moment.
 */
#include "ui/remote/RemoteReposTabKind.h"

#include "agent/TabKindRegistry.h"
#include "app/AppState.h"
#include "app/RemoteState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "ui/remote/RemoteExplorerView.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalContainerLogic.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

RemoteExplorerServices remoteExplorerServices(AppState &state)
{
    // Starts from the set the remote state supplies and fills in the two hooks that need the
    // desktop.
    RemoteExplorerServices services = state.remote().explorerServices();
    services.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    services.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return services;
}

} // namespace

void registerRemoteReposTabKind(TabKindRegistry &kinds, TabViewRegistry &views,
                                RemoteExplorerView::QuickSetupFactory quickSetup)
{
    TabKind kind;
    kind.mode = TabMode::remoteRepos;
    kind.title = u"Repositórios"_s;
    kind.icon = u"globe"_s;
    kind.glyph = u"\U0001F310"_s;
    kind.urlType = u"remoteRepos"_s;
    kind.single = true;
    kind.takesRequests = false;
    kind.worksInFolder = false;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::remoteRepos;
    // The factory is moved into the closure once but handed on without a move, because this
    // callback can run again and must still hold it.
    view.makeContent = [quickSetup = std::move(quickSetup)](const TabViewServices &services, const TerminalTab &tab,
                                                            QWidget *parent) {
        AppState &state = services.appState;
        QString defaultDirectory = state.configStore().get(Settings::defaultDirectory);
        // An unset default directory falls back to the home folder, so the clone path is not
        // worked out from an empty one.
        if (defaultDirectory.isEmpty())
            defaultDirectory = QDir::homePath();
        const QString clonePath =
            TerminalContainerLogic::defaultClonePath(state.tabs(), defaultDirectory, state.tabKinds());
        // The id is copied because the close callback runs after this call, when the reference to
        // the tab may no longer hold.
        const QUuid id = tab.id;
        auto *content = new RemoteExplorerView(remoteExplorerServices(state), clonePath,
                                               [&state, id] { state.closeTab(id, false); }, state.filePicker(),
                                               quickSetup, parent);
        return TabContent{content, {}, {}};
    };
    view.open = [](const TabOpenRequest &request) { request.appState.openTab(TabMode::remoteRepos); };
    view.stripButton = TabMenuItem{u"Explorar Repositórios Remotos"_s, u"globe"_s, 0};
    views.add(std::move(view));
}

} // namespace orv
