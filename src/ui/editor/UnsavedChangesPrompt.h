#pragma once
// Before an editor tab with unsaved edits closes (the tab alone, several tabs or the
// application): save, discard, or keep it open. GUI thread.
class QWidget;

namespace orv {

class EditorState;
struct TerminalTab;

// True when the tab may close: nothing unsaved, saved now, or the edits discarded.
// A failed save keeps the tab open and says why.
bool confirmEditorTabClose(EditorState &editors, const TerminalTab &tab, QWidget *dialogParent);

} // namespace orv
