#pragma once
// The text editor's kind of tab: its prompt, input rules and badge, and its view (the
// editor, the image viewer or the cannot-open screen), its opener (a file picked first)
// and its menu entry.
namespace orv {

class TabKindRegistry;
class TabViewRegistry;

void registerTextEditorTabKind(TabKindRegistry &kinds, TabViewRegistry &views);

} // namespace orv
