#pragma once
// The context an editor tab adds to a request made in it: the open file's block (its
// buffer with unsaved edits, through the editor bridge), fenced as outside content.
#include <QString>

namespace orv {

struct EditorAIBridge;
struct TabContextRequest;

namespace EditorTabContext {
inline constexpr int kActiveEditorBytes = 8192;
// Empty for a tab showing a picture. Without `editors` (or its resolver) the block
// says no buffer is open.
QString block(const TabContextRequest &request, const EditorAIBridge *editors);
} // namespace EditorTabContext

} // namespace orv
