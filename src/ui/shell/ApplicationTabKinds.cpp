#include "ui/shell/ApplicationTabKinds.h"

#include "agent/TabKindRegistry.h"
#include "app/AppState.h"
#include "app/ContentStores.h"
#include "app/RemoteState.h"
#include "config/WorkspaceStore.h"
#include "ui/agent/TimelineTabKind.h"
#include "ui/disk/DiskTabKind.h"
#include "ui/cockpit/CockpitTabKind.h"
#include "ui/cockpit/CockpitView.h"
#include "ui/cockpit/QuickSetupWizard.h"
#include "ui/editor/EditorTabKind.h"
#include "ui/editor/PreviewImageCache.h"
#include "ui/explorer/ExplorerTabKind.h"
#include "ui/explorer/ThumbnailCache.h"
#include "ui/git/GitTabKind.h"
#include "ui/remote/PRInboxView.h"
#include "ui/remote/RemoteExplorerView.h"
#include "ui/remote/RemoteReposTabKind.h"
#include "ui/shell/ApplicationSettingsPages.h"
#include "ui/shell/SettingsTabKind.h"
#include "ui/shell/WhatsAppTabKind.h"
#include "ui/tabs/MosaicTabKind.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalTabKind.h"

namespace orv {

void registerApplicationTabKinds(TabKindRegistry &kinds, TabViewRegistry &views, TabContentLinks links)
{
    // The explorer's gallery and the editor's image viewer draw their pictures from one
    // cache, which the kinds' views keep.
    const auto thumbnails = std::make_shared<ThumbnailCache>();
    // The preview pages of every editor tab share their decoded pictures.
    const auto previews = std::make_shared<PreviewImageCache>();
    registerTerminalTabKind(kinds, views);
    registerMosaicTabKind(kinds, views);
    registerExplorerTabKind(kinds, views, thumbnails);
    registerTimelineTabKind(kinds, views);
    registerSettingsTabKind(kinds, views, makeApplicationSettingsPages());
    registerGitTabKind(kinds, views, links.gitModels);
    registerTextEditorTabKind(kinds, views, links.editors, thumbnails, previews);
    registerDiskAnalyzerTabKind(kinds, views, links.diskScans);
    // The cockpit's tray button opens the pull-request inbox of its registry.
    registerCockpitTabKind(kinds, views, [](AppState &appState, QWidget *parent) {
        PRInboxView::open(appState.tabOperations(), appState.remote().inbox(), appState.contents().projects(), parent);
    });
    // The explorer's "Setup Rápido" presents the setup wizard over its own model.
    registerRemoteReposTabKind(
        kinds, views, [](RemoteExplorerViewModel &model, FilePicking &files, QWidget *parent) -> QDialog * {
            return new QuickSetupWizard(model, &files, parent);
        });
    registerWhatsAppTabKind(kinds, views, links.whatsApp);
}

ApplicationTabKinds makeApplicationTabKinds(TabContentLinks links)
{
    auto kinds = std::make_shared<TabKindRegistry>();
    auto views = std::make_shared<TabViewRegistry>();
    registerApplicationTabKinds(*kinds, *views, links);
    return {kinds, views};
}

} // namespace orv
