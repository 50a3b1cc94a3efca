#pragma once
// The text editor's kind of tab: its prompt, input rules and badge, and its view (the
// editor, the image viewer or the cannot-open screen), its opener (a file picked first)
// and its menu entry.
#include <memory>

namespace orv {

struct EditorAIBridge;
class TabKindRegistry;
class TabViewRegistry;
class PreviewImageCache;
class ThumbnailCache;

// `editors`: where the tab's prompt block finds the open buffer; it outlives the kind.
// `thumbnails`: the image viewer's carousel pictures, and `previews`: the preview pages'
// decoded pictures, both kept by the kind's view.
void registerTextEditorTabKind(TabKindRegistry &kinds, TabViewRegistry &views, const EditorAIBridge *editors,
                               std::shared_ptr<ThumbnailCache> thumbnails, std::shared_ptr<PreviewImageCache> previews);

} // namespace orv
