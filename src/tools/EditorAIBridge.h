#pragma once
// How the native editor tool reaches the open editor buffers: the application
// installs a resolver at start-up (the editor library's buffers sit below the tools,
// the tab state above them). Set and called on the GUI thread only.
#include <QString>

#include <functional>
#include <optional>

namespace orv {

// One open editor buffer, as far as a find-and-replace needs it. Replacements go
// through the buffer's own undoable edit, so the user can undo them in the editor.
class EditorPatchTarget {
public:
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    virtual ~EditorPatchTarget() = default;
    // The range the first match had, or nothing without a match.
    virtual std::optional<Range> replaceFirst(const QString &find, const QString &replace, bool regex,
                                              bool caseSensitive) = 0;
    // How many matches were replaced.
    virtual int replaceAll(const QString &find, const QString &replace, bool regex, bool caseSensitive) = 0;
};

class EditorAIBridge {
public:
    static EditorAIBridge &shared();

    // Given a path, the buffer of the editor tab showing that file; given none, the
    // active editor's (else the first editor tab's). Empty until installed.
    std::function<EditorPatchTarget *(const std::optional<QString> &path)> bufferResolver;
};

} // namespace orv
