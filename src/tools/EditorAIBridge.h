#pragma once
// How the native editor tool and the editor tab's prompt block reach the open editor
// buffers (kept per tab above the tools): the composition root builds one, hands it to
// them and installs the resolver over the application's editors. Set and called on the
// GUI thread only.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class EditorBuffer;

struct EditorAIBridge {
    // Given a path, the buffer of the editor tab showing that file; given none, the
    // active editor's (else the first editor tab's). Empty until installed. Edits go
    // through the buffer's own undo stack, so the user can undo them in the editor.
    std::function<std::shared_ptr<EditorBuffer>(const std::optional<QString> &path)> bufferResolver;
};

} // namespace orv
