#pragma once
// The text editor's kind of tab: its prompt, input rules and badge, and its view (the
// editor, the image viewer or the cannot-open screen), its opener (a file picked first)
// and its menu entry.
namespace orv {

struct EditorAIBridge;
class TabKindRegistry;
class TabViewRegistry;

// `editors`: where the tab's prompt block finds the open buffer; it outlives the kind.
void registerTextEditorTabKind(TabKindRegistry &kinds, TabViewRegistry &views, const EditorAIBridge *editors);

} // namespace orv
