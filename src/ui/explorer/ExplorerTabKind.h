#pragma once
// The explorer tab: the files of a folder in the explorer pane.
#include "ui/explorer/ExplorerServices.h"

#include <memory>

namespace orv {

class AppState;
class TabKindRegistry;
class TabViewRegistry;
class ThumbnailCache;

// `thumbnails`: the gallery's pictures, kept by the kind's view.
// What an explorer pane reaches, from the application's parts.
ExplorerServices explorerServices(AppState &state);

void registerExplorerTabKind(TabKindRegistry &kinds, TabViewRegistry &views, std::shared_ptr<ThumbnailCache> thumbnails);

} // namespace orv
