#pragma once
// A conservative reader of shell command lines: it finds every command a line would
// start (chained, piped, in nested `sh -c` scripts, command substitutions, here-documents
// fed to a command, behind wrappers such as sudo, env or timeout, and the commands that
// awk, sed and interpreters' inline scripts run) so that the safety
// checks judge all of them, not only the first word. It never expands variables, globs
// or aliases and never runs anything. Pure functions; any thread.
//
// Where it cannot tell, it errs towards seeing more commands: the bodies of here-
// documents and of single-quoted substitutions are read as scripts too.
#include "safety/EmbeddedScripts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace orv {

// One redirection of a command, as written: `2>>log` is {">>", 2, "log"}.
struct Redirection {
    QString op;      // ">", ">>", ">|", "&>", "&>>", "<", "<<", "<<-", "<<<", "<>", ">&", "<&"
    int fd = -1;     // the descriptor written before the operator, -1 when none
    QString target;  // the word after the operator, quotes removed; a here-document's delimiter
    QString body;    // a here-document's text (its lines up to the delimiter line)

    // Opens its target for writing: ">", ">>", ">|", "&>", "&>>", "<>", and ">&" with a
    // file rather than a descriptor.
    bool writes() const;
    // Empties its target first (">", ">|", "&>", "<>", ">&" to a file).
    bool truncates() const;
    bool operator==(const Redirection &) const = default;
};

// One command as it would be started.
struct ParsedCommand {
    QString executable;        // last path component of the command word ("/bin/rm" gives "rm")
    QStringList arguments;     // the other words, quotes and escapes removed, redirections left out
    QString raw;               // the trimmed segment text the command was read from
    QList<Redirection> redirections;
    bool operator==(const ParsedCommand &) const = default;
};

// A command read through its wrappers: `sudo -u root nice -n 5 rm x` is rm with the
// argument x, run with privileges.
struct UnwrappedCommand {
    ParsedCommand command;
    bool privileged = false;   // passed through sudo, doas, pkexec or run0
    QStringList wrappers;      // the wrappers passed through, outermost first
};

// The whole reading of one line: what the effect analyzer and the classifier share so
// that one classification parses the line once.
struct ParsedLine {
    QList<ParsedCommand> commands;            // as commands() gives them
    QList<QList<ParsedCommand>> pipelines;    // as pipelines() gives them
    QList<QList<ParsedCommand>> nestedPipelines; // the pipelines of nested scripts
    QList<Redirection> bareRedirections;      // of segments without a command word (`> f`)
    QList<ScriptEffects> scripts;             // what the embedded scripts (awk, sed, python -c, ...) do
    bool tooDeep = false;                     // nesting went past the reading depth; the rest was not read
};

namespace ShellCommandParser {

enum class TokenKind { segment, pipe, separator };

struct Token {
    TokenKind kind = TokenKind::segment;
    QString text;                 // a segment's trimmed text; the operator for the others
    QStringList hereDocuments;    // bodies of the here-documents a segment opens
    bool operator==(const Token &) const = default;
};

// How deep nested scripts and substitutions are read.
inline constexpr int kMaxDepth = 12;

// Every command of the line, depth first: each segment's own command, then the
// commands nested in it (shell -c scripts, su -c, eval, find -exec, substitutions,
// here-documents, text echoed into a shell). Segments without a command word give nothing.
[[nodiscard]] QList<ParsedCommand> commands(QStringView line);
// The line cut into pipelines at separators, members in order; nothing nested.
[[nodiscard]] QList<QList<ParsedCommand>> pipelines(QStringView line);
[[nodiscard]] ParsedLine parse(QStringView line);

// The shells whose -c argument is a script.
[[nodiscard]] bool isShell(QStringView executable);
// Reads a command through the wrappers that start another command (sudo, doas, env,
// nohup, time, timeout, nice, xargs, exec, command, stdbuf, ...), skipping their options
// and option values. The raw text and redirections stay.
[[nodiscard]] UnwrappedCommand unwrap(const ParsedCommand &command);
// What echo, print or printf prints once it decodes its backslash escapes (printf's
// format, `echo -e`, and the plain echo of zsh and dash): `printf '\x72m'` prints rm.
// None for any other command, for words without a backslash, and for `echo -E`.
[[nodiscard]] std::optional<QString> decodedOutput(const ParsedCommand &command);

// The steps, exposed for tests and the fuzzer.
[[nodiscard]] QList<Token> split(QStringView line);
[[nodiscard]] QStringList tokenizeWords(QStringView segment);
[[nodiscard]] std::optional<ParsedCommand> parseSegment(QStringView segment);
[[nodiscard]] QStringList substitutions(QStringView text);

} // namespace ShellCommandParser

} // namespace orv
