#pragma once
// Proposes completions for the shell line typed in a tab's input bar, from five
// sources: earlier lines of that input bar, executables on PATH, folder entries, the
// branch and tag names of the enclosing git repository (read from .git, no git
// process) and the scripts of the folder's package.json. Reads the file system only.
//
// One call runs at a time: completionsNow() serialises its callers, and completions()
// queues the work on the engine's own worker thread; the caller keeps a
// QFutureWatcher and drops a result whose line is no longer the input's.
#include "terminal/CommandCompletion.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class CommandCompletionEngine {
public:
    struct Environment {
        // The search path; nothing when PATH is not set.
        std::function<std::optional<QString>()> searchPath;
        // How inserted names are quoted: the user's interactive shell.
        ShellFlavor flavor = ShellFlavor::posix;
        std::function<std::chrono::steady_clock::time_point()> now;
    };
    // The process environment: PATH, $SHELL's flavour, the steady clock.
    static Environment processEnvironment();

    // The token under completion, in UTF-16 positions of the line.
    struct TokenRange {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const TokenRange &) const = default;
    };

    static constexpr std::chrono::seconds kExecutableCacheLifetime{120};

    explicit CommandCompletionEngine(Environment environment = processEnvironment());
    ~CommandCompletionEngine();
    CommandCompletionEngine(const CommandCompletionEngine &) = delete;
    CommandCompletionEngine &operator=(const CommandCompletionEngine &) = delete;

    // At most `limit` completions for `line` (untrimmed), best first. `directory` is the
    // folder relative paths and package.json refer to; `history` is newest first.
    // Never fails: a source that meets an error adds nothing. Blocks while another
    // call runs.
    QList<CommandCompletion> completionsNow(const QString &line, const QString &directory,
                                            const QStringList &history, int limit);
    // The same on the engine's worker thread.
    QFuture<QList<CommandCompletion>> completions(const QString &line, const QString &directory,
                                                  const QStringList &history, int limit);

    // The range of the token under completion: back from the end of the line to the
    // first blank, tab or line feed not escaped by a backslash. Nothing only for an
    // empty line; a line ending in a blank gives an empty range at its end.
    static std::optional<TokenRange> tokenRange(const QString &line);

    // The input after accepting `completion`: the token range (or, without one, the
    // whole line) replaced by the value, or the whole line for wholeLine. No blank added.
    static QString applied(const QString &line, const CommandCompletion &completion);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
