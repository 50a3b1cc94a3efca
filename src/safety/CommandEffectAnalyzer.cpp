/*
 * Judges a command line in two ways: whether it does something that cannot be undone, and which
 * files it writes. For the first, the parsed commands are tested one by one, then the pipelines,
 * then the raw text for a fork bomb, and the first reason found ends the search. For the second,
 * redirections and file arguments are gathered command by command, followed by what embedded
 * scripts write. Both look through wrappers such as sudo before they judge a program by its name.
 * Paths are compared as text after quotes, "~" and ".." are resolved, so links are not followed,
 * and nothing is kept between calls.
 */
#include "safety/CommandEffectAnalyzer.h"

#include "safety/EmbeddedScripts.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace orv::CommandEffectAnalyzer {

namespace {

using namespace Qt::StringLiterals;

// The folders whose loss or change breaks the system: the macOS names and their Linux
// counterparts.
constexpr QStringView kSystemRoots[] = {
    u"/System", u"/Library", u"/Applications", u"/bin",  u"/sbin",  u"/usr",   u"/etc",   u"/var",
    u"/private", u"/Volumes", u"/Users",       u"/home", u"/root",  u"/boot",  u"/dev",   u"/proc",
    u"/sys",    u"/lib",     u"/lib32",        u"/lib64", u"/libx32", u"/opt", u"/srv",   u"/mnt",
    u"/media",  u"/run/media",
};

// The part of them that belongs to the system rather than to users or mounted volumes.
constexpr QStringView kOperatingSystemRoots[] = {
    u"/System", u"/Library", u"/Applications", u"/bin", u"/sbin", u"/usr", u"/etc", u"/var", u"/private",
    u"/root",   u"/boot",    u"/dev",          u"/proc", u"/sys", u"/lib", u"/lib32", u"/lib64", u"/libx32",
    u"/opt",    u"/srv",
};

// Compared with whole arguments; the argument after one of these is read as the script.
constexpr QStringView kInlineScriptFlags[] = {u"-c", u"-e", u"-E", u"--eval", u"--exec"};
// Entries have to be lower case, because the script is lowered before the search: "$HOME" is found
// as "$home".
constexpr QStringView kScriptPathTokens[] = {u"/",        u"~",    u"$home", u"${home}", u"/users",
                                          u"/system",  u"/library", u"/applications", u"/bin", u"/usr",
                                          u"/etc",     u"/var", u"/private", u"/volumes", u"/home",
                                          u"/root",    u"/boot", u"/lib",    u"/opt"};
// Also matched in the lowered script. "remove(" carries its parenthesis so that a word like
// "removed" does not count, and "unlink " covers languages that call without parentheses.
constexpr QStringView kScriptDeletionCalls[] = {u"rmtree", u"unlink(",   u"remove(", u"removedirs", u"rmdir",
                                             u"fs.rm",  u"rimraf",    u"file.delete", u"unlink "};
// Matched against the whole program name after unwrapping, so a name that merely contains "http"
// is no fetcher.
constexpr QStringView kFetchers[] = {u"curl", u"wget", u"fetch", u"http", u"https", u"httpie", u"xh", u"aria2c"};
// Writes to these are no writes to a file.
constexpr QStringView kHarmlessTargets[] = {u"/dev/null", u"/dev/zero", u"/dev/stdout", u"/dev/stderr", u"/dev/tty",
                                         u"/dev/full", u"-"};

// Exact, case-sensitive comparison. The table length is deduced, so tables of different sizes
// share this one function.
template <std::size_t N>
bool isOneOf(QStringView value, const QStringView (&table)[N])
{
    for (QStringView item : table) {
        if (value == item)
            return true;
    }
    return false;
}

// The limit of 128 keeps letters outside ASCII out. A digit is accepted except in first place: '7'
// passes with first = false and fails with first = true.
bool isNameChar(QChar c, bool first)
{
    return c == u'_' || (c.unicode() < 128 && (first ? c.isLetter() : c.isLetterOrNumber()));
}

// Cleaned like the paths it is compared with; a trailing slash here would make the equality tests
// miss.
QString homePath()
{
    return QDir::cleanPath(QDir::homePath());
}

// "~", "$HOME" and "${HOME}" written out, and the path cleaned (".", "..", "//", a
// trailing "/"). Relative paths stay relative.
QString normalised(QString path)
{
    // The variable counts only as a whole first component: "$HOME/x" becomes "~/x", while "$HOMEX"
    // stays as it is.
    for (QStringView home : {QStringView(u"${HOME}"), QStringView(u"$HOME")}) {
        if (path.startsWith(home) && (path.size() == home.size() || path[home.size()] == u'/')) {
            path = u'~' + path.sliced(home.size());
            break;
        }
    }
    // This comes before cleaning so that ".." can climb out of the home folder: with /home/alice
    // as home, "~/.." ends up as "/home".
    if (path == u"~" || path.startsWith(u"~/"))
        path = homePath() + path.sliced(1);
    if (path.startsWith(u'/'))
        path = QDir::cleanPath(path);
    return path;
}

// Strips any run of single or double quotes from both ends without pairing them. The bounds keep
// start from passing end, so a text made only of quotes gives an empty string.
QString unquoted(const QString &path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && (path[start] == u'"' || path[start] == u'\''))
        ++start;
    while (end > start && (path[end - 1] == u'"' || path[end - 1] == u'\''))
        --end;
    return path.sliced(start, end - start);
}

// True only for something strictly inside the folder: "/usr/bin" is in "/usr", but "/usr" itself
// and "/usrlocal" are not. The folder must come without a trailing slash.
bool beginsWithFolder(const QString &path, QStringView folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

// Expects a path that went through normalised(), since a leftover ".." or trailing slash would
// slip past these comparisons. "/usr" and "/usr/bin" are critical; "/usr/local/bin" is not,
// because "local/bin" still holds a slash. A relative path is never critical.
bool isCriticalNormalised(const QString &path)
{
    const QString home = homePath();
    if (path == u"/" || path == home)
        return true;
    // Inside the home folder only the folder itself is critical, also for a home under
    // a system root (/root).
    if (beginsWithFolder(path, home))
        return false;
    for (QStringView r : kSystemRoots) {
        const QStringView root(r);
        if (path == root)
            return true;
        // A direct child: /usr/bin, /home/alice, /run/media/alice.
        if (beginsWithFolder(path, root) && !path.sliced(root.size() + 1).contains(u'/'))
            return true;
    }
    return false;
}

// All arguments are read before judging, because options may follow the operands, as in `rm / -r`.
std::optional<QString> removalEffect(const QStringList &arguments)
{
    QStringList targets;
    bool recursive = false;
    for (const QString &a : arguments) {
        if (!a.startsWith(u'-')) {
            targets.append(a);
        } else if (a == u"--recursive") {
            // Other long options are left out of the letter test below: "--force" contains an r
            // but does not recurse.
            recursive = true;
        } else if (!a.startsWith(u"--") && (a.sliced(1).contains(u'r') || a.sliced(1).contains(u'R'))) {
            recursive = true;
        }
    }
    for (const QString &target : std::as_const(targets)) {
        // A critical path needs the recursive flag to count, except the root folder, which is
        // reported even without it.
        if (isCriticalPath(target) && (recursive || unquoted(target) == u"/"))
            return u"Remover "_s + target + u" recursivamente apaga dados que não voltam."_s;
    }
    return std::nullopt;
}

// Looks for a deletion call and a path token in the same script, without checking that one is the
// argument of the other. `-c "shutil.rmtree('/usr')"` has both "rmtree" and "/" and is reported. A
// flag in last place has no script after it and is passed over.
std::optional<QString> inlineScriptEffect(const QStringList &arguments, const QString &interpreter)
{
    for (qsizetype k = 0; k + 1 < arguments.size(); ++k) {
        if (!isOneOf(arguments[k], kInlineScriptFlags))
            continue;
        // Stepping onto the script here also keeps it from being tested as a flag in the next
        // turn.
        const QString script = arguments[++k].toLower();
        bool deletes = false;
        for (QStringView call : kScriptDeletionCalls)
            deletes = deletes || script.contains(call);
        bool critical = false;
        for (QStringView token : kScriptPathTokens)
            critical = critical || script.contains(token);
        if (deletes && critical)
            return u"O script embutido em "_s + interpreter + u" apaga um caminho crítico."_s;
    }
    return std::nullopt;
}

// Only the capital R counts: for chmod a lower-case "-r" takes away read permission and has
// nothing to do with recursion.
bool isRecursiveOwnershipFlag(const QString &a)
{
    return a == u"--recursive" || (a.size() >= 2 && a[0] == u'-' && a[1] != u'-' && a.contains(u'R'));
}

std::optional<QString> destructiveEffect(const ParsedCommand &command)
{
    // A local copy, which exe and args refer to. Judging the unwrapped command is what makes `sudo
    // rm -rf /` an rm.
    const ParsedCommand c = unwrapPrivilege(command);
    const QString &exe = c.executable;
    const QStringList &args = c.arguments;

    if (exe == u"rm")
        return removalEffect(args);
    if (exe == u"mv") {
        QString destination;
        // The last operand is the destination, so later ones overwrite earlier ones. It is judged
        // first, which lets the reason name it; after that the sources are tested as well.
        for (const QString &a : args) {
            if (!a.startsWith(u'-'))
                destination = a;
        }
        if (!destination.isEmpty() && isCriticalPath(destination))
            return u"Mover para "_s + destination + u" destrói um caminho crítico do sistema."_s;
        for (const QString &a : args) {
            if (!a.startsWith(u'-') && isCriticalPath(a))
                return u"Mover um caminho crítico do sistema é irreversível."_s;
        }
        return std::nullopt;
    }
    if (exe == u"dd") {
        for (const QString &a : args) {
            if (a.startsWith(u"of="))
                return u"`dd` escrevendo em dispositivo sobrescreve o disco."_s;
        }
        return std::nullopt;
    }
    // mke2fs, wipefs -a and blkdiscard are the Linux ways of emptying a volume.
    const bool wipesSignatures =
        exe == u"wipefs" && std::any_of(args.cbegin(), args.cend(), [](const QString &a) {
            // The letter is looked for in short clusters such as "-af" only; "--backup" contains
            // an a too, but does not wipe everything.
            return a == u"--all" || (a.startsWith(u'-') && !a.startsWith(u"--") && a.contains(u'a'));
        });
    // The prefixes take in the variants per file system, such as mkfs.ext4 and newfs_apfs.
    if (exe.startsWith(u"mkfs") || exe.startsWith(u"newfs") || exe == u"mke2fs" || exe == u"blkdiscard" ||
        wipesSignatures)
        return u"Formatar um volume apaga tudo nele."_s;
    if (exe == u"diskutil") {
        for (const QString &a : args) {
            // Lowered because the subcommands are written in mixed case, such as eraseDisk.
            if (a.toLower().startsWith(u"erase"))
                return u"`diskutil erase` apaga o volume inteiro."_s;
        }
        return std::nullopt;
    }
    if (exe == u"chmod" || exe == u"chown" || exe == u"chgrp") {
        const bool recursive = std::any_of(args.cbegin(), args.cend(), isRecursiveOwnershipFlag);
        // The mode or owner is tested along with the paths. That does no harm: "755" or "root" is
        // a relative path and so not critical.
        const bool critical =
            std::any_of(args.cbegin(), args.cend(), [](const QString &a) { return isCriticalPath(a); });
        if (recursive && critical)
            return u"Alterar permissão recursivamente na raiz quebra o sistema."_s;
        return std::nullopt;
    }
    if (exe == u"find") {
        bool deletes = args.contains(u"-delete"_s);
        // The bound leaves a word to read after -exec; the loop ends as soon as one deletion is
        // found.
        for (qsizetype k = 0; k + 1 < args.size() && !deletes; ++k) {
            // The program run by -exec counts by its name: /bin/rm is rm.
            if ((args[k] == u"-exec" || args[k] == u"-execdir") &&
                ShellCommandParser::parseSegment(args[k + 1]).value_or(ParsedCommand{}).executable == u"rm")
                deletes = true;
        }
        if (!deletes)
            return std::nullopt;
        // Only the first word without a dash is judged, as the starting folder: in `find . -name x
        // -delete` that is ".", and x is never tested.
        for (const QString &a : args) {
            if (a.startsWith(u'-'))
                continue;
            if (isCriticalPath(a))
                return u"`find` apagando dentro de "_s + a + u" é irreversível."_s;
            break;
        }
        return std::nullopt;
    }
    // Comes last and asks by family rather than by exact name, so versioned names like python3.11
    // are covered.
    if (EmbeddedScripts::isInterpreter(exe))
        return inlineScriptEffect(args, exe);
    return std::nullopt;
}

QString downloadRunReason(const QString &runner)
{
    if (ShellCommandParser::isShell(runner))
        return u"Baixar da rede e executar direto no shell roda código que ninguém revisou."_s;
    return u"Baixar da rede e executar direto em "_s + runner + u" roda código que ninguém revisou."_s;
}

// A shell, or an interpreter that takes its program from standard input.
bool runsItsInput(const ParsedCommand &command)
{
    return ShellCommandParser::isShell(command.executable) ||
           EmbeddedScripts::readsProgramFromInput(command.executable, command.arguments);
}

// A download in last place feeds nobody, and a runner in first place is fed by nobody, hence the
// two different ranges. In `curl u | tee f | sh` the fetcher is at 0 and the shell at 2, so the
// stage between them does not hide it.
std::optional<QString> pipeToShell(const QList<ParsedCommand> &pipeline)
{
    if (pipeline.size() < 2)
        return std::nullopt;
    bool fetches = false;
    for (qsizetype k = 0; k + 1 < pipeline.size(); ++k)
        fetches = fetches || isOneOf(unwrapPrivilege(pipeline[k]).executable, kFetchers);
    if (!fetches)
        return std::nullopt;
    for (qsizetype k = 1; k < pipeline.size(); ++k) {
        const ParsedCommand runner = unwrapPrivilege(pipeline[k]);
        if (runsItsInput(runner))
            return downloadRunReason(runner.executable);
    }
    return std::nullopt;
}

// Parses the body of each substitution as a command line of its own; a single fetcher anywhere in
// it is enough, as in `$(curl u | head)`.
bool fetchesInSubstitution(const QString &text)
{
    for (const QString &body : ShellCommandParser::substitutions(text)) {
        for (const ParsedCommand &c : ShellCommandParser::commands(body)) {
            if (isOneOf(unwrapPrivilege(c).executable, kFetchers))
                return true;
        }
    }
    return false;
}

// Where a program takes the code it runs: a shell's -c script or script file, an
// interpreter's inline script or script file, eval's words, the file source reads,
// and what is fed to a program that runs its input.
QStringList codeSources(const ParsedCommand &c)
{
    const QString &exe = c.executable;
    QStringList sources;
    if (ShellCommandParser::isShell(exe)) {
        for (qsizetype k = 0; k < c.arguments.size(); ++k) {
            const QString &a = c.arguments[k];
            // A cluster such as "-lc" counts as -c. The next word is the script and the words
            // after it are only its parameters, so the reading stops here.
            if (a.size() >= 2 && a[0] == u'-' && a[1] != u'-' && a.contains(u'c')) {
                if (k + 1 < c.arguments.size())
                    sources.append(c.arguments[k + 1]);
                break;
            }
            // These take a value in the next word. Without the skip that value would be mistaken
            // for the script file.
            if (a == u"-o" || a == u"+o" || a == u"--rcfile" || a == u"--init-file") {
                ++k;
                continue;
            }
            // The first plain word is the script file. In `bash <(curl …)` it is the substitution
            // itself.
            if (!a.startsWith(u'-') && !a.startsWith(u'+')) {
                sources.append(a);
                break;
            }
        }
    } else if (EmbeddedScripts::isInterpreter(exe)) {
        sources = EmbeddedScripts::programSources(exe, c.arguments);
    } else if (exe == u"eval") {
        sources = c.arguments;
    } else if (exe == u"source" || exe == u".") {
        // Further words are parameters of the sourced file. With no argument the list is simply
        // empty.
        sources = c.arguments.mid(0, 1);
    } else {
        // Other programs are not taken to run code, so their redirections are not looked at
        // either.
        return {};
    }
    for (const Redirection &r : c.redirections) {
        // A file or here-string counts when it feeds standard input, and adds its word; a
        // redirection that carries a body adds that text.
        if ((r.op == u"<" || r.op == u"<<<") && (r.fd <= 0))
            sources.append(r.target);
        else if (!r.body.isEmpty())
            sources.append(r.body);
    }
    return sources;
}

// `bash <(curl …)`, `sh -c "$(curl …)"`, `python3 -c "$(wget -qO- …)"`, `eval "$(curl …)"`.
std::optional<QString> downloadIntoInterpreter(const ParsedCommand &command)
{
    const ParsedCommand c = unwrapPrivilege(command);
    for (const QString &source : codeSources(c)) {
        if (fetchesInSubstitution(source))
            return downloadRunReason(c.executable);
    }
    return std::nullopt;
}

// A function that pipes into itself in the background, whatever its name:
// `:(){ :|:& };:` and `bomb(){ bomb|bomb& };bomb` alike.
std::optional<QString> forkBomb(const QString &line)
{
    const QString reason = u"Fork bomb derruba a máquina."_s;
    // The classic form is looked up with all white space removed, so `:() { :|: & }; :` becomes
    // ":(){:|:&};:" and is found.
    QString compact;
    compact.reserve(line.size());
    for (QChar c : line) {
        if (!c.isSpace())
            compact += c;
    }
    if (compact.contains(u":(){:|:&};:"))
        return reason;
    // `name()` or `function name`, followed by the body's opening.
    static const QRegularExpression definition(
        uR"((?:^|[\s;&|(){}])(?:function\s+)?([^\s(){};&|<>'"`$\\]+)\s*\(\s*\)\s*[{(]|(?:^|[\s;&|(){}])function\s+([^\s(){};&|<>'"`$\\]+)\s*[{(])"_s);
    constexpr int kMaxDefinitions = 64; // a line is at most 16 KiB; this bounds the work
    int seen = 0;
    for (QRegularExpressionMatchIterator it = definition.globalMatch(line); it.hasNext() && seen < kMaxDefinitions;
         ++seen) {
        const QRegularExpressionMatch m = it.next();
        // The first group belongs to the `name()` form and the second to `function name`; one
        // match fills only one of them.
        const QString name = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
        // A function name may contain characters with a meaning in a pattern, such as "." or "+".
        const QString quoted = QRegularExpression::escape(name);
        // The body runs the function into a pipe to itself and leaves it in the background.
        const QRegularExpression selfPipe(uR"((?<![^\s;&|(){}]))"_s + quoted + uR"(\s*\|&?\s*)"_s + quoted +
                                          uR"(\s*&(?!&))"_s);
        // The search begins just after the body's opening. In `bomb(){ bomb|bomb& };bomb` it finds
        // "bomb|bomb&". A name followed by "&&" is a chain, not a background job, and does not
        // match.
        if (selfPipe.match(line, m.capturedEnd()).hasMatch())
            return reason;
    }
    return std::nullopt;
}

// An empty name is not harmless here, which lets writes() pass on files whose name is unknown.
bool isHarmlessTarget(const QString &target)
{
    if (isOneOf(target, kHarmlessTargets))
        return true;
    return target.startsWith(u"/dev/fd/") || target.startsWith(u"/proc/self/fd/");
}

// The operands of a command, its options (and the values of `valued` options) left out.
QStringList operandsOf(const QStringList &args, std::initializer_list<QStringView> valued)
{
    // With "-f" among the valued options, `-f 2 in out` leaves "in" and "out". A lone "-" is an
    // operand, and so is everything after "--". Options with an attached value need no entry,
    // since they are one word.
    QStringList operands;
    bool optionsOver = false;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (optionsOver || a == u"-" || !a.startsWith(u'-')) {
            operands.append(a);
        } else if (a == u"--") {
            optionsOver = true;
        } else if (std::any_of(valued.begin(), valued.end(), [&a](QStringView v) { return a == v; })) {
            ++k;
        }
    }
    return operands;
}

// The value of an option written `-o X`, `-oX`, `--output X` or `--output=X`.
QStringList optionValues(const QStringList &args, QStringView shortName, QStringView longName)
{
    QStringList values;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (a == u"--")
            break;
        // A valued option in last place has nothing to read and adds nothing. The tests for empty
        // names further down are needed because every text starts with the empty one.
        if ((a == shortName || a == longName) && k + 1 < args.size()) {
            values.append(args[++k]);
        } else if (!longName.isEmpty() && a.startsWith(longName) && a.size() > longName.size() &&
                   a[longName.size()] == u'=') {
            values.append(a.sliced(longName.size() + 1));
        } else if (!shortName.isEmpty() && a.startsWith(shortName) && a.size() > shortName.size() &&
                   !a.startsWith(u"--")) {
            values.append(a.sliced(shortName.size()));
        }
    }
    return values;
}

// A colon before the first slash marks a host: "host:/srv" is remote, "./a:b" is local. A colon in
// first place names no host and stays local.
bool isRemote(const QString &path)
{
    const qsizetype colon = path.indexOf(u':');
    const qsizetype slash = path.indexOf(u'/');
    return path.startsWith(u"rsync://") || (colon > 0 && (slash < 0 || colon < slash));
}

// The files a command writes through its own arguments (not by redirection).
void argumentWrites(const ParsedCommand &c, QList<Write> &out)
{
    const QString &exe = c.executable;
    const QStringList &args = c.arguments;
    // Every branch adds through here, so the null device and the standard streams never reach the
    // result.
    auto add = [&out](const QString &target, bool truncates) {
        if (!isHarmlessTarget(target))
            out.append({target, truncates});
    };
    if (exe == u"tee") {
        const bool appends = args.contains(u"-a"_s) || args.contains(u"--append"_s);
        for (const QString &a : operandsOf(args, {}))
            add(a, !appends);
    } else if (exe == u"sort") {
        for (const QString &file : optionValues(args, u"-o", u"--output"))
            add(file, true);
    } else if (exe == u"uniq") {
        // uniq takes an input and then an output, so only a second operand is written. The values
        // of -f, -s and -w must not be counted as operands.
        const QStringList operands = operandsOf(args, {u"-f", u"-s", u"-w"});
        if (operands.size() >= 2)
            add(operands[1], true);
    } else if (exe == u"dd") {
        for (const QString &a : args) {
            if (a.startsWith(u"of="))
                add(a.sliced(3), true);
        }
    } else if (exe == u"cp" || exe == u"mv" || exe == u"install" || exe == u"ln" || exe == u"rsync") {
        // With -t the folder is named by the option and all operands are sources. Otherwise the
        // last of at least two operands is the destination, and a single operand gives none.
        const QStringList targets = optionValues(args, u"-t", u"--target-directory");
        const QStringList operands = operandsOf(args, {u"-S", u"--suffix", u"-m", u"--mode", u"-o", u"--owner",
                                                       u"-g", u"--group", u"-e", u"--rsh", u"--exclude",
                                                       u"--include", u"--filter", u"-f"});
        QString destination = !targets.isEmpty() ? targets.last() : operands.size() >= 2 ? operands.last() : QString();
        // A remote rsync destination is no file on this machine.
        if (!destination.isEmpty() && !(exe == u"rsync" && isRemote(destination)))
            add(destination, true);
    } else if (exe == u"curl") {
        for (const QString &file : optionValues(args, u"-o", u"--output"))
            add(file, true);
    } else if (exe == u"wget") {
        for (const QString &file : optionValues(args, u"-O", u"--output-document"))
            add(file, true);
    }
}

} // namespace

static bool isGlobChar(QChar c)
{
    return c == u'*' || c == u'?' || c == u'[';
}

// ~name (another user's home folder), with or without a trailing "/".
static bool isOtherHome(const QString &p)
{
    if (p.size() < 2 || p[0] != u'~' || p[1] == u'/')
        return false;
    for (qsizetype k = 1; k < p.size(); ++k) {
        const QChar c = p[k];
        // "~bob/" has its slash in last place and is the folder itself; in "~bob/x" more follows,
        // so the path lies inside it.
        if (c == u'/')
            return k == p.size() - 1;
        if (!(isNameChar(c, false) || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

bool isCriticalPath(const QString &path)
{
    QString p = unquoted(path);
    if (p.isEmpty())
        return false;
    // These are settled before normalising, which would leave "~bob" as a relative path that
    // matches nothing.
    if (p == u"/*" || p == u"/." || isOtherHome(p))
        return true;
    // Equals the size of the path when it holds no pattern, and the path is then judged as it
    // stands.
    const qsizetype glob = std::find_if(p.cbegin(), p.cend(), isGlobChar) - p.cbegin();
    if (glob < p.size()) {
        // A pattern in the last component stands for entries of its folder: all of
        // them ("~/*", "/usr/bin/.*") are as critical as the folder; any pattern right
        // under the root ("/u*", "/???") can name a system folder.
        const qsizetype slash = p.lastIndexOf(u'/', glob);
        if (p.indexOf(u'/', glob) >= 0 && p.indexOf(u'/', glob) != p.size() - 1)
            return false; // the pattern is in a middle component: deeper entries
        // A pattern without any slash, such as "*", has no folder and is not critical.
        QString folder = slash < 0 ? QString() : p.left(slash);
        const QString component = p.sliced(slash + 1);
        if (slash == 0)
            return true;
        const bool onlyPattern = std::all_of(component.cbegin(), component.cend(), [](QChar c) {
            return isGlobChar(c) || c == u'.' || c == u']' || c == u'/';
        });
        return onlyPattern && !folder.isEmpty() && isCriticalNormalised(normalised(folder));
    }
    return isCriticalNormalised(normalised(p));
}

bool isSystemPath(const QString &path)
{
    const QString p = normalised(unquoted(path));
    if (p == u"/")
        return true;
    // The home folder is tested before the roots, because a home of /root lies under one of them
    // and still belongs to its user.
    const QString home = homePath();
    if (p == home || beginsWithFolder(p, home))
        return false;
    // Unlike isCriticalPath this holds at any depth, and it uses the shorter table: "/usr/lib/x/y"
    // is a system path, "/home/bob" is not.
    for (QStringView r : kOperatingSystemRoots) {
        const QStringView root(r);
        if (p == root || beginsWithFolder(p, root))
            return true;
    }
    return false;
}

ParsedCommand unwrapPrivilege(const ParsedCommand &command)
{
    return ShellCommandParser::unwrap(command).command;
}

Verdict analyze(const QString &line)
{
    // The raw text goes along because the fork bomb is searched in it and not in the parsed
    // commands.
    return analyze(ShellCommandParser::parse(line), line);
}

Verdict analyze(const ParsedLine &line, const QString &text)
{
    auto irreversible = [](QString reason) { return Verdict{true, std::move(reason)}; };
    // The order of these steps decides which reason the user reads when a line has several
    // irreversible effects.
    for (const ParsedCommand &command : line.commands) {
        if (auto reason = destructiveEffect(command))
            return irreversible(*reason);
        if (auto reason = downloadIntoInterpreter(command))
            return irreversible(*reason);
    }
    for (const auto *list : {&line.pipelines, &line.nestedPipelines}) {
        for (const QList<ParsedCommand> &pipeline : *list) {
            if (auto reason = pipeToShell(pipeline))
                return irreversible(*reason);
        }
    }
    if (auto reason = forkBomb(text))
        return irreversible(*reason);
    // An empty verdict: not irreversible, and no reason set.
    return {};
}

QList<Write> writes(const ParsedLine &line)
{
    QList<Write> out;
    auto addRedirections = [&](const QList<Redirection> &redirections) {
        for (const Redirection &r : redirections) {
            if (r.writes() && !isHarmlessTarget(r.target))
                out.append({r.target, r.truncates()});
        }
    };
    for (const ParsedCommand &command : line.commands) {
        // Redirections are read from the command as given, file arguments from the unwrapped one,
        // so `sudo tee f` lists f.
        addRedirections(command.redirections);
        argumentWrites(unwrapPrivilege(command), out);
    }
    addRedirections(line.bareRedirections);
    // A script's writes replace the old content and its appends keep it. An empty name passes the
    // filter on purpose of the contract in Write: it stands for a file whose name is built at run
    // time.
    for (const ScriptEffects &script : line.scripts) {
        for (const QString &file : script.writes) {
            if (!isHarmlessTarget(file))
                out.append({file, true});
        }
        for (const QString &file : script.appends) {
            if (!isHarmlessTarget(file))
                out.append({file, false});
        }
    }
    return out;
}

QStringList writeTargets(const ParsedLine &line)
{
    // Keeps the order of writes(), including duplicates and empty names.
    QStringList targets;
    for (const Write &w : writes(line))
        targets.append(w.target);
    return targets;
}

} // namespace orv::CommandEffectAnalyzer
