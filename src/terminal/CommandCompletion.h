#pragma once
// One completion proposed for the shell line typed in a tab's input bar, and the
// shell-word quoting every inserted name goes through.
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct CommandCompletion {
    // The source that produced it; a path also says whether it names a folder.
    enum class Kind { path, history, executable, gitRef, packageScript };
    // What part of the input the value replaces: the token under completion
    // (CommandCompletionEngine::tokenRange) or the whole line.
    enum class Replacement { token, wholeLine };

    QUuid id;
    QString value;
    Kind kind = Kind::history;
    bool isDirectory = false; // only for Kind::path
    Replacement replacement = Replacement::token;
    qint64 score = 0;
    std::optional<QString> detail; // package scripts: the script's command

    // Equal when the value and the kind (with the folder flag of a path) are.
    bool operator==(const CommandCompletion &other) const
    {
        return value == other.value && kind == other.kind &&
               (kind != Kind::path || isDirectory == other.isDirectory);
    }
};

// How a word is written for the user's interactive shell. bash and zsh share the POSIX
// forms plus $'…'; fish has no $'…' but reads \xHH outside quotes.
enum class ShellFlavor { posix, fish };

namespace ShellWords {

// The flavour of a shell program ("/usr/bin/fish" is fish, anything else POSIX).
ShellFlavor flavorOf(const QString &shellPath);
// The flavour of the user's shell (SystemFacts::userShell).
ShellFlavor userShellFlavor();

// `word` as one literal shell word. A plain word stays as it is; characters the shell
// would interpret get a backslash, which all three shells read the same way. A word
// holding control characters (a line feed, ESC, ...) is written with \xHH escapes of
// its UTF-8 bytes ($'…' for POSIX, bare escapes for fish), so no control character
// ever reaches the line editor as a keystroke. Every blank of the result is escaped,
// so the completion engine reads it back as one token.
QString quoted(const QString &word, ShellFlavor flavor);

// The literal text of a shell word typed by the user or made by quoted(): backslash
// escapes, '…', "…" and (POSIX) $'…' are resolved; expansions are left as written.
QString unquoted(const QString &word, ShellFlavor flavor);

} // namespace ShellWords

} // namespace orv
