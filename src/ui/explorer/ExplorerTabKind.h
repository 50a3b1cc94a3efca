#pragma once
// The explorer tab: the files of a folder in the explorer pane.
#include <memory>

namespace orv {

class TabKindRegistry;
class TabViewRegistry;
class ThumbnailCache;

// `thumbnails`: the gallery's pictures, kept by the kind's view.
void registerExplorerTabKind(TabKindRegistry &kinds, TabViewRegistry &views, std::shared_ptr<ThumbnailCache> thumbnails);

} // namespace orv
