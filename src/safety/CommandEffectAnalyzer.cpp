#include "safety/CommandEffectAnalyzer.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <array>

namespace orv::CommandEffectAnalyzer {

namespace {

using namespace Qt::StringLiterals;

// The folders whose loss or change breaks the system: the macOS names and their Linux
// counterparts.
constexpr std::array kSystemRoots = {
    u"/System", u"/Library", u"/Applications", u"/bin",  u"/sbin",  u"/usr",   u"/etc",   u"/var",
    u"/private", u"/Volumes", u"/Users",       u"/home", u"/root",  u"/boot",  u"/dev",   u"/proc",
    u"/sys",    u"/lib",     u"/lib32",        u"/lib64", u"/libx32", u"/opt", u"/srv",   u"/mnt",
    u"/media",  u"/run/media",
};

// The part of them that belongs to the system rather than to users or mounted volumes.
constexpr std::array kOperatingSystemRoots = {
    u"/System", u"/Library", u"/Applications", u"/bin", u"/sbin", u"/usr", u"/etc", u"/var", u"/private",
    u"/root",   u"/boot",    u"/dev",          u"/proc", u"/sys", u"/lib", u"/lib32", u"/lib64", u"/libx32",
    u"/opt",    u"/srv",
};

constexpr std::array kInlineScriptFlags = {u"-c", u"-e", u"-E", u"--eval", u"--exec"};
constexpr std::array kScriptPathTokens = {u"/",        u"~",    u"$home", u"${home}", u"/users",
                                          u"/system",  u"/library", u"/applications", u"/bin", u"/usr",
                                          u"/etc",     u"/var", u"/private", u"/volumes", u"/home",
                                          u"/root",    u"/boot", u"/lib",    u"/opt"};
constexpr std::array kScriptDeletionCalls = {u"rmtree", u"unlink(",   u"remove(", u"removedirs", u"rmdir",
                                             u"fs.rm",  u"rimraf",    u"file.delete", u"unlink "};
constexpr std::array kFetchers = {u"curl", u"wget", u"fetch", u"http", u"https", u"httpie", u"xh", u"aria2c"};
constexpr std::array kInterpreters = {u"python", u"python3", u"python2", u"perl", u"ruby", u"node", u"nodejs",
                                      u"php"};
// Writes to these are no writes to a file.
constexpr std::array kHarmlessTargets = {u"/dev/null", u"/dev/zero", u"/dev/stdout", u"/dev/stderr", u"/dev/tty",
                                         u"/dev/full", u"-"};

template <std::size_t N>
bool isOneOf(QStringView value, const std::array<const char16_t *, N> &table)
{
    for (const char16_t *item : table) {
        if (value == QStringView(item))
            return true;
    }
    return false;
}

bool isInterpreter(const QString &exe)
{
    if (isOneOf(exe, kInterpreters))
        return true;
    // python3.11, perl5.36 and the like
    for (QStringView base : {QStringView(u"python"), QStringView(u"perl"), QStringView(u"ruby"), QStringView(u"php")}) {
        if (exe.startsWith(base) && exe.size() > base.size() &&
            (exe[base.size()].isDigit() || exe[base.size()] == u'.'))
            return true;
    }
    return false;
}

bool isNameChar(QChar c, bool first)
{
    return c == u'_' || (c.unicode() < 128 && (first ? c.isLetter() : c.isLetterOrNumber()));
}

QString homePath()
{
    return QDir::cleanPath(QDir::homePath());
}

// "~", "$HOME" and "${HOME}" written out, and the path cleaned (".", "..", "//", a
// trailing "/"). Relative paths stay relative.
QString normalised(QString path)
{
    for (QStringView home : {QStringView(u"${HOME}"), QStringView(u"$HOME")}) {
        if (path.startsWith(home) && (path.size() == home.size() || path[home.size()] == u'/')) {
            path = u'~' + path.sliced(home.size());
            break;
        }
    }
    if (path == u"~" || path.startsWith(u"~/"))
        path = homePath() + path.sliced(1);
    if (path.startsWith(u'/'))
        path = QDir::cleanPath(path);
    return path;
}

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

bool beginsWithFolder(const QString &path, QStringView folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

bool isCriticalNormalised(const QString &path)
{
    const QString home = homePath();
    if (path == u"/" || path == home)
        return true;
    // Inside the home folder only the folder itself is critical, also for a home under
    // a system root (/root).
    if (beginsWithFolder(path, home))
        return false;
    for (const char16_t *r : kSystemRoots) {
        const QStringView root(r);
        if (path == root)
            return true;
        // A direct child: /usr/bin, /home/alice, /run/media/alice.
        if (beginsWithFolder(path, root) && !path.sliced(root.size() + 1).contains(u'/'))
            return true;
    }
    return false;
}

std::optional<QString> removalEffect(const QStringList &arguments)
{
    QStringList targets;
    bool recursive = false;
    for (const QString &a : arguments) {
        if (!a.startsWith(u'-')) {
            targets.append(a);
        } else if (a == u"--recursive") {
            recursive = true;
        } else if (!a.startsWith(u"--") && (a.sliced(1).contains(u'r') || a.sliced(1).contains(u'R'))) {
            recursive = true;
        }
    }
    for (const QString &target : std::as_const(targets)) {
        if (isCriticalPath(target) && (recursive || unquoted(target) == u"/"))
            return u"Remover "_s + target + u" recursivamente apaga dados que não voltam."_s;
    }
    return std::nullopt;
}

std::optional<QString> inlineScriptEffect(const QStringList &arguments, const QString &interpreter)
{
    for (qsizetype k = 0; k + 1 < arguments.size(); ++k) {
        if (!isOneOf(arguments[k], kInlineScriptFlags))
            continue;
        const QString script = arguments[++k].toLower();
        bool deletes = false;
        for (const char16_t *call : kScriptDeletionCalls)
            deletes = deletes || script.contains(QStringView(call));
        bool critical = false;
        for (const char16_t *token : kScriptPathTokens)
            critical = critical || script.contains(QStringView(token));
        if (deletes && critical)
            return u"O script embutido em "_s + interpreter + u" apaga um caminho crítico."_s;
    }
    return std::nullopt;
}

bool isRecursiveOwnershipFlag(const QString &a)
{
    return a == u"--recursive" || (a.size() >= 2 && a[0] == u'-' && a[1] != u'-' && a.contains(u'R'));
}

std::optional<QString> destructiveEffect(const ParsedCommand &command)
{
    const ParsedCommand c = unwrapPrivilege(command);
    const QString &exe = c.executable;
    const QStringList &args = c.arguments;

    if (exe == u"rm")
        return removalEffect(args);
    if (exe == u"mv") {
        QString destination;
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
            return a == u"--all" || (a.startsWith(u'-') && !a.startsWith(u"--") && a.contains(u'a'));
        });
    if (exe.startsWith(u"mkfs") || exe.startsWith(u"newfs") || exe == u"mke2fs" || exe == u"blkdiscard" ||
        wipesSignatures)
        return u"Formatar um volume apaga tudo nele."_s;
    if (exe == u"diskutil") {
        for (const QString &a : args) {
            if (a.toLower().startsWith(u"erase"))
                return u"`diskutil erase` apaga o volume inteiro."_s;
        }
        return std::nullopt;
    }
    if (exe == u"chmod" || exe == u"chown" || exe == u"chgrp") {
        const bool recursive = std::any_of(args.cbegin(), args.cend(), isRecursiveOwnershipFlag);
        const bool critical =
            std::any_of(args.cbegin(), args.cend(), [](const QString &a) { return isCriticalPath(a); });
        if (recursive && critical)
            return u"Alterar permissão recursivamente na raiz quebra o sistema."_s;
        return std::nullopt;
    }
    if (exe == u"find") {
        bool deletes = args.contains(u"-delete"_s);
        for (qsizetype k = 0; k + 1 < args.size() && !deletes; ++k) {
            // The program run by -exec counts by its name: /bin/rm is rm.
            if ((args[k] == u"-exec" || args[k] == u"-execdir") &&
                ShellCommandParser::parseSegment(args[k + 1]).value_or(ParsedCommand{}).executable == u"rm")
                deletes = true;
        }
        if (!deletes)
            return std::nullopt;
        for (const QString &a : args) {
            if (a.startsWith(u'-'))
                continue;
            if (isCriticalPath(a))
                return u"`find` apagando dentro de "_s + a + u" é irreversível."_s;
            break;
        }
        return std::nullopt;
    }
    if (isInterpreter(exe))
        return inlineScriptEffect(args, exe);
    return std::nullopt;
}

std::optional<QString> pipeToShell(const QList<ParsedCommand> &pipeline)
{
    if (pipeline.size() < 2)
        return std::nullopt;
    bool fetches = false;
    for (qsizetype k = 0; k + 1 < pipeline.size(); ++k)
        fetches = fetches || isOneOf(unwrapPrivilege(pipeline[k]).executable, kFetchers);
    bool runs = false;
    for (qsizetype k = 1; k < pipeline.size(); ++k)
        runs = runs || ShellCommandParser::isShell(unwrapPrivilege(pipeline[k]).executable);
    if (fetches && runs)
        return u"Baixar da rede e executar direto no shell roda código que ninguém revisou."_s;
    return std::nullopt;
}

std::optional<QString> forkBomb(const QString &line)
{
    QString compact;
    compact.reserve(line.size());
    for (QChar c : line) {
        if (!c.isSpace())
            compact += c;
    }
    if (compact.contains(u":(){:|:&};:"))
        return u"Fork bomb derruba a máquina."_s;
    return std::nullopt;
}

bool isHarmlessTarget(const QString &target)
{
    if (isOneOf(target, kHarmlessTargets))
        return true;
    return target.startsWith(u"/dev/fd/") || target.startsWith(u"/proc/self/fd/");
}

// The files sed -i rewrites: every operand after the script (or every operand when the
// script comes from -e or -f).
QStringList sedInPlaceFiles(const QStringList &args)
{
    bool inPlace = false;
    bool scriptFromOption = false;
    QStringList operands;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (a.startsWith(u"--in-place")) {
            inPlace = true;
        } else if (a == u"-e" || a == u"-f" || a == u"--expression" || a == u"--file") {
            scriptFromOption = true;
            ++k;
        } else if (a.startsWith(u"--expression=") || a.startsWith(u"--file=")) {
            scriptFromOption = true;
        } else if (a.size() >= 2 && a[0] == u'-' && a[1] != u'-') {
            // -i, -i.bak, -Ei, -ni: the letters before "i" are flags without values.
            for (qsizetype l = 1; l < a.size(); ++l) {
                const QChar letter = a[l];
                if (letter == u'i') {
                    inPlace = true;
                    break;
                }
                if (letter == u'e' || letter == u'f') {
                    scriptFromOption = true;
                    if (l + 1 == a.size())
                        ++k;
                    break;
                }
                if (!QStringView(u"nrEsuzl").contains(letter))
                    break;
            }
        } else {
            operands.append(a);
        }
    }
    if (!inPlace)
        return {};
    if (!scriptFromOption && !operands.isEmpty())
        operands.removeFirst();
    return operands;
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
    if (p == u"/*" || p == u"/." || isOtherHome(p))
        return true;
    const qsizetype glob = std::find_if(p.cbegin(), p.cend(), isGlobChar) - p.cbegin();
    if (glob < p.size()) {
        // A pattern in the last component stands for entries of its folder: all of
        // them ("~/*", "/usr/bin/.*") are as critical as the folder; any pattern right
        // under the root ("/u*", "/???") can name a system folder.
        const qsizetype slash = p.lastIndexOf(u'/', glob);
        if (p.indexOf(u'/', glob) >= 0 && p.indexOf(u'/', glob) != p.size() - 1)
            return false; // the pattern is in a middle component: deeper entries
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
    const QString home = homePath();
    if (p == home || beginsWithFolder(p, home))
        return false;
    for (const char16_t *r : kOperatingSystemRoots) {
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
    return analyze(ShellCommandParser::parse(line), line);
}

Verdict analyze(const ParsedLine &line, const QString &text)
{
    auto irreversible = [](QString reason) { return Verdict{true, std::move(reason)}; };
    for (const ParsedCommand &command : line.commands) {
        if (auto reason = destructiveEffect(command))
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
        addRedirections(command.redirections);
        const ParsedCommand c = unwrapPrivilege(command);
        if (c.executable == u"tee") {
            const bool appends = c.arguments.contains(u"-a"_s) || c.arguments.contains(u"--append"_s);
            for (const QString &a : c.arguments) {
                if (!a.startsWith(u'-') && !isHarmlessTarget(a))
                    out.append({a, !appends});
            }
        } else if (c.executable == u"sed") {
            for (const QString &file : sedInPlaceFiles(c.arguments))
                out.append({file, true});
        }
    }
    addRedirections(line.bareRedirections);
    return out;
}

QStringList writeTargets(const ParsedLine &line)
{
    QStringList targets;
    for (const Write &w : writes(line))
        targets.append(w.target);
    return targets;
}

} // namespace orv::CommandEffectAnalyzer
