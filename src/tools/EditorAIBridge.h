#pragma once
// How the native editor tool reaches the open editor buffers: the application
// installs a resolver at start-up (the buffers are kept per tab above the tools). Set
// and called on the GUI thread only.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class EditorBuffer;

class EditorAIBridge {
public:
    static EditorAIBridge &shared();

    // Given a path, the buffer of the editor tab showing that file; given none, the
    // active editor's (else the first editor tab's). Empty until installed. Edits go
    // through the buffer's own undo stack, so the user can undo them in the editor.
    std::function<std::shared_ptr<EditorBuffer>(const std::optional<QString> &path)> bufferResolver;
};

} // namespace orv
