/*
 * Sorts a line into shell or agent through a chain of checks in which the first match wins.
 * intent() settles a fixed route without looking at the line and leaves the rest to classify(),
 * which goes from explicit markers to the tab's line route and last to the first word, the word
 * count and shell operators. The order carries the meaning, so moving a check changes results. The
 * command table is the only shared state, built on first use and then only read.
 */
#include "agent/InputClassifier.h"

#include <QSet>
#include <QStringList>

namespace orv {

using namespace Qt::StringLiterals;

QString label(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"Auto"_s;
    case InputRoute::terminal: return u"Terminal"_s;
    case InputRoute::agent: return u"Agente"_s;
    }
    // Reached only by a value outside the enumerators, which gets an empty label.
    return {};
}

QString symbolName(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"wand.and.stars"_s;
    case InputRoute::terminal: return u"terminal"_s;
    case InputRoute::agent: return u"sparkles"_s;
    }
    return {};
}

QString helpText(InputRoute route)
{
    switch (route) {
    case InputRoute::automatic: return u"O app decide entre terminal e agente. `!` força o terminal."_s;
    case InputRoute::terminal: return u"Tudo vai direto para o shell."_s;
    case InputRoute::agent: return u"Tudo vai para o agente, mesmo parecendo comando."_s;
    }
    return {};
}

namespace InputClassifier {

namespace {

const QSet<QString> &shellCommands()
{
    // Initialized once, on the first call and thread-safely, so callers can share the returned
    // reference.
    static const QSet<QString> words = [] {
        const char *const list[] = {
            "ls",       "cd",        "pwd",       "cat",          "head",           "tail",    "echo",
            "mkdir",    "touch",     "rm",        "mv",           "cp",             "chmod",   "chown",
            "grep",     "find",      "awk",       "sed",          "sort",           "uniq",    "wc",
            "diff",     "tar",       "zip",       "unzip",        "curl",           "wget",    "ssh",
            "scp",      "git",       "docker",    "brew",         "npm",            "node",    "python",
            "python3",  "pip",       "ruby",      "swift",        "xcodebuild",     "make",    "cargo",
            "go",       "java",      "javac",     "which",        "where",          "man",     "top",
            "htop",     "ps",        "kill",      "killall",      "df",             "du",      "free",
            "uname",    "whoami",    "hostname",  "ifconfig",     "ping",           "traceroute", "netstat",
            "lsof",     "open",      "pbcopy",    "pbpaste",      "say",            "defaults", "launchctl",
            "softwareupdate", "system_profiler", "sw_vers", "diskutil", "hdiutil", "pmset", "caffeinate",
            "screen",   "tmux",      "vim",       "nano",         "less",           "more",    "file",
            "stat",     "md5",       "shasum",    "base64",       "env",            "export",  "source",
            "alias",    "history",   "clear",     "exit",
        };
        QSet<QString> set;
        for (const char *word : list)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

bool startsWithAny(const QString &text, std::initializer_list<QStringView> prefixes)
{
    for (QStringView prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

// Counts runs of non-space characters, so "ls  -la" with two spaces is still 2; a tab separates
// words here too.
qsizetype countWords(const QString &text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

} // namespace

bool isShellCommand(const QString &word)
{
    return shellCommands().contains(word);
}

InputIntent classify(const QString &line, LineRoute lineRoute)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return InputIntent::shell;
    // Stands before the agent rules, so these markers win even in a tab whose lines go to the
    // agent.
    if (startsWithAny(trimmed, {u"!", u">", u"$"}))
        return InputIntent::shell;
    const QString lower = trimmed.toLower();
    // The words match in any case but need text after the space: "Ask why" matches, while a bare
    // "ask" has no space left after trimming and falls through.
    if (startsWithAny(trimmed, {u"?", u"@"}) || startsWithAny(lower, {u"ai ", u"ask "}))
        return InputIntent::agent;
    if (lineRoute == LineRoute::agent)
        return InputIntent::agent;
    // Paths count as shell only past the line route check; in an agent tab "/tmp/x" has already
    // gone to the agent.
    if (startsWithAny(trimmed, {u"/", u"./", u"~/", u".."}))
        return InputIntent::shell;

    // The first word runs to the first space only: a tab after a command does not end it.
    const QString firstWord = trimmed.split(u' ', Qt::SkipEmptyParts).value(0);
    const qsizetype wordCount = countWords(trimmed);
    const bool hasOperator = trimmed.contains(u'|') || trimmed.contains(u"&&") || trimmed.contains(u"$(");
    // Five words or more read as prose unless an operator appears: "find big files" is shell,
    // "find the biggest file here" goes to the agent, and "cat a b c d | wc" is shell again.
    if (isShellCommand(firstWord) && (wordCount < 5 || hasOperator))
        return InputIntent::shell;
    // Catches a leading assignment such as "FOO=1 make", whose first word is not in the command
    // table.
    if (firstWord.contains(u'='))
        return InputIntent::shell;
    return InputIntent::agent;
}

InputIntent intent(const QString &line, std::optional<InputRoute> route, LineRoute lineRoute)
{
    switch (route.value_or(InputRoute::automatic)) {
    case InputRoute::terminal: return InputIntent::shell;
    case InputRoute::agent: return InputIntent::agent;
    case InputRoute::automatic: break;
    }
    return classify(line, lineRoute);
}

} // namespace InputClassifier

} // namespace orv
