/*
 * Turns a repository's configuration and hooks folder into a list of named programs, then narrows
 * that list to what one git action can run. read() gathers the raw material with two git calls and
 * a folder listing and hands it to detect(), which filters, orders and names it. The names carry
 * the meaning from there on: forAction() sorts each program back into a hook or a Family by its
 * name alone and compares it with the table in runsOf(). A name made in programName() and the
 * tests in familyOf() therefore have to agree. fingerprint() hashes the finished report, so the
 * order detect() gives is part of the result.
 */
#include "git/GitRepoPrograms.h"

#include "git/GitRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace orv {

namespace {

// githooks(5), in its order.
const QStringList &knownHooks()
{
    // The position in this list is the sort rank used by detect(). Moving a name changes the order
    // of the reported programs, and with it the fingerprint of a repository that did not change.
    static const QStringList names{
        QStringLiteral("applypatch-msg"),     QStringLiteral("pre-applypatch"),   QStringLiteral("post-applypatch"),
        QStringLiteral("pre-commit"),         QStringLiteral("pre-merge-commit"), QStringLiteral("prepare-commit-msg"),
        QStringLiteral("commit-msg"),         QStringLiteral("post-commit"),      QStringLiteral("pre-rebase"),
        QStringLiteral("post-checkout"),      QStringLiteral("post-merge"),       QStringLiteral("pre-push"),
        QStringLiteral("pre-receive"),        QStringLiteral("update"),           QStringLiteral("proc-receive"),
        QStringLiteral("post-receive"),       QStringLiteral("post-update"),      QStringLiteral("reference-transaction"),
        QStringLiteral("push-to-checkout"),   QStringLiteral("pre-auto-gc"),      QStringLiteral("post-rewrite"),
        QStringLiteral("sendemail-validate"), QStringLiteral("fsmonitor-watchman"), QStringLiteral("p4-changelist"),
        QStringLiteral("p4-prepare-changelist"), QStringLiteral("p4-post-changelist"), QStringLiteral("p4-pre-submit"),
        QStringLiteral("post-index-change")};
    return names;
}

// Trims and ignores case, so " Yes " counts as a boolean. Empty text is not one; programName() has
// already turned that away before it asks.
bool isBooleanText(const QString &value)
{
    static const QSet<QString> words{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("yes"),
                                     QStringLiteral("no"),   QStringLiteral("on"),    QStringLiteral("off"),
                                     QStringLiteral("1"),    QStringLiteral("0")};
    return words.contains(value.trimmed().toLower());
}

// "<section>.<name>.<variable>" split; none without a subsection.
struct KeyParts {
    // For "filter.lfs.clean" the parts are "filter", "lfs" and "clean".
    QString section;
    QString name;
    QString variable;
};
// Cuts at the first and the last dot, because a subsection may hold dots itself:
// "diff.my.tool.command" gives "diff", "my.tool" and "command". With a single dot, as in
// "core.pager", first and last are the same position and there is no result.
std::optional<KeyParts> split(const QString &key)
{
    const qsizetype first = key.indexOf(u'.');
    const qsizetype last = key.lastIndexOf(u'.');
    if (first < 0 || last <= first)
        return std::nullopt;
    return KeyParts{key.left(first), key.mid(first + 1, last - first - 1), key.mid(last + 1)};
}

// The name under which a key that holds a command is shown (git's own spelling), or
// none for a key that runs nothing.
std::optional<QString> programName(const GitConfigEntry &entry)
{
    // Past this check the value is present and not blank; detect() relies on that when it
    // dereferences the value of an entry that got a name.
    if (!entry.value || entry.value->trimmed().isEmpty())
        return std::nullopt; // an empty helper or command runs nothing
    const QString &value = *entry.value;
    // Looked up by the lower-case spelling in which git lists section and variable names; the
    // mapped text is the spelling shown. familyOf() compares against that shown spelling, so
    // "core.hooksPath" changed here alone would fall through to transport there.
    static const QHash<QString, QString> commands{
        {QStringLiteral("core.pager"), QStringLiteral("core.pager")},
        {QStringLiteral("core.editor"), QStringLiteral("core.editor")},
        {QStringLiteral("sequence.editor"), QStringLiteral("sequence.editor")},
        {QStringLiteral("core.sshcommand"), QStringLiteral("core.sshCommand")},
        {QStringLiteral("core.askpass"), QStringLiteral("core.askPass")},
        {QStringLiteral("core.gitproxy"), QStringLiteral("core.gitProxy")},
        {QStringLiteral("core.hookspath"), QStringLiteral("core.hooksPath")},
        {QStringLiteral("core.alternaterefscommand"), QStringLiteral("core.alternateRefsCommand")},
        {QStringLiteral("diff.external"), QStringLiteral("diff.external")},
        {QStringLiteral("credential.helper"), QStringLiteral("credential.helper")},
        {QStringLiteral("gpg.program"), QStringLiteral("gpg.program")},
    };
    if (const auto it = commands.constFind(entry.key); it != commands.cend())
        return *it;
    // true starts git's own daemon; a path is the repository's program.
    if (entry.key == u"core.fsmonitor")
        return isBooleanText(value) ? std::nullopt : std::optional(QStringLiteral("core.fsmonitor"));
    // pager.<command>: a boolean turns the pager on or off, any other text is a pager.
    if (entry.key.startsWith(QStringLiteral("pager.")) && entry.key.count(u'.') == 1)
        return isBooleanText(value) ? std::nullopt : std::optional(entry.key);
    // What is left can only be a command inside a subsection, such as a named filter or remote.
    // These are reported under the full key, which keeps two filters apart.
    const auto parts = split(entry.key);
    if (!parts)
        return std::nullopt;
    // True when the key is in the given section and its last part is one of the variables. The
    // subsection's name plays no role.
    const auto is = [&parts](const char *section, std::initializer_list<const char *> variables) {
        if (parts->section != QLatin1String(section))
            return false;
        for (const char *variable : variables) {
            if (parts->variable == QLatin1String(variable))
                return true;
        }
        return false;
    };
    // An ext:: address makes git run the rest of it as a command, so it counts as a program. An
    // ordinary https or ssh address does not, and the remote is then left out unless another of
    // its keys names one.
    const bool extUrl = is("remote", {"url", "pushurl"}) && value.startsWith(QStringLiteral("ext::"));
    if (is("diff", {"textconv", "command"}) || is("filter", {"clean", "smudge", "process"}) || is("merge", {"driver"})
        || is("credential", {"helper"}) || is("remote", {"uploadpack", "receivepack"}) || is("gpg", {"program"})
        || extUrl)
        return entry.key;
    return std::nullopt;
}

// What a kind of key is, for the git actions that run it.
enum class Family { filter, fsmonitor, transport, mergeDriver, editor, gpg, display, hooksPath };

// Works on the names programName() returns, never on hooks. The last line takes whatever no test
// matched, so a new key added to programName() without a test here is shown for push, fetch and
// pull only, among the known actions.
Family familyOf(const QString &name)
{
    if (name.startsWith(QStringLiteral("filter.")))
        return Family::filter;
    if (name == u"core.fsmonitor")
        return Family::fsmonitor;
    if (name.startsWith(QStringLiteral("merge.")))
        return Family::mergeDriver;
    if (name == u"core.editor" || name == u"sequence.editor")
        return Family::editor;
    if (name.startsWith(QStringLiteral("gpg.")))
        return Family::gpg;
    if (name == u"core.hooksPath")
        return Family::hooksPath;
    if (name.startsWith(QStringLiteral("diff.")) || name == u"core.pager" || name.startsWith(QStringLiteral("pager.")))
        return Family::display;
    return Family::transport; // credential helpers, ssh, askpass, proxies, remotes
}

// What one action can set off: hooks by their bare file name, without the "hook " prefix, and
// configuration keys by family.
struct ActionRuns {
    QStringList hooks;
    QSet<Family> families;
};

// Expects the type in lower case, which forAction() sees to. No row lists display or hooksPath, so
// pagers, diff programs and the hooks path key itself appear only for an unknown type; the hooks
// inside that folder are still matched one by one.
std::optional<ActionRuns> runsOf(const QString &type)
{
    using F = Family;
    // Shared by commit and amend; amend adds post-rewrite, which git also runs after a rebase.
    const QStringList commitHooks{QStringLiteral("pre-commit"), QStringLiteral("prepare-commit-msg"),
                                  QStringLiteral("commit-msg"), QStringLiteral("post-commit"),
                                  QStringLiteral("reference-transaction"), QStringLiteral("post-index-change")};
    // Shared by merge and pull, which differ only in the transport family that pull needs to reach
    // the remote.
    const QStringList mergeHooks{QStringLiteral("pre-merge-commit"), QStringLiteral("prepare-commit-msg"),
                                 QStringLiteral("commit-msg"), QStringLiteral("post-merge"),
                                 QStringLiteral("reference-transaction"), QStringLiteral("post-index-change")};
    // Filters run when content passes between the work tree and the index, and fsmonitor when git
    // looks for changed files, so the two go together for most actions.
    const QSet<F> tree{F::filter, F::fsmonitor};
    if (type == u"stage" || type == u"stageall" || type == u"add")
        return ActionRuns{{QStringLiteral("post-index-change")}, tree};
    if (type == u"unstage")
        return ActionRuns{{QStringLiteral("post-index-change")}, {F::fsmonitor}};
    if (type == u"commit")
        return ActionRuns{commitHooks, tree + QSet<F>{F::gpg}};
    if (type == u"amend")
        return ActionRuns{commitHooks + QStringList{QStringLiteral("post-rewrite")}, tree + QSet<F>{F::gpg}};
    if (type == u"checkout" || type == u"createbranch" || type == u"branch")
        return ActionRuns{{QStringLiteral("post-checkout"), QStringLiteral("reference-transaction"),
                           QStringLiteral("post-index-change")},
                          tree};
    if (type == u"deletebranch" || type == u"stashdrop")
        return ActionRuns{{QStringLiteral("reference-transaction")}, {}};
    if (type == u"merge")
        return ActionRuns{mergeHooks, tree + QSet<F>{F::mergeDriver, F::gpg}};
    if (type == u"rebase")
        return ActionRuns{{QStringLiteral("pre-rebase"), QStringLiteral("post-checkout"),
                           QStringLiteral("prepare-commit-msg"), QStringLiteral("commit-msg"),
                           QStringLiteral("reference-transaction"), QStringLiteral("post-rewrite"),
                           QStringLiteral("post-index-change")},
                          tree + QSet<F>{F::mergeDriver, F::editor, F::gpg}};
    if (type == u"pull")
        return ActionRuns{mergeHooks, tree + QSet<F>{F::mergeDriver, F::gpg, F::transport}};
    if (type == u"push")
        return ActionRuns{{QStringLiteral("pre-push"), QStringLiteral("reference-transaction")}, {F::transport}};
    if (type == u"fetch")
        return ActionRuns{{QStringLiteral("reference-transaction")}, {F::transport}};
    if (type == u"stash" || type == u"stashsave")
        return ActionRuns{{QStringLiteral("reference-transaction"), QStringLiteral("post-index-change")}, tree};
    if (type == u"stashpop")
        return ActionRuns{{QStringLiteral("post-checkout"), QStringLiteral("reference-transaction"),
                           QStringLiteral("post-index-change")},
                          tree + QSet<F>{F::mergeDriver}};
    if (type == u"tag")
        return ActionRuns{{QStringLiteral("reference-transaction")}, {F::gpg}};
    if (type == u"revert" || type == u"cherrypick")
        return ActionRuns{{QStringLiteral("prepare-commit-msg"), QStringLiteral("commit-msg"),
                           QStringLiteral("post-commit"), QStringLiteral("reference-transaction"),
                           QStringLiteral("post-index-change")},
                          tree + QSet<F>{F::mergeDriver, F::gpg}};
    if (type == u"reset" || type == u"resetsoft" || type == u"resetmixed")
        return ActionRuns{{QStringLiteral("reference-transaction"), QStringLiteral("post-index-change")}, tree};
    // No row is different from an empty row: forAction() answers this one with the whole list,
    // while "deletebranch" has a row with no families and so yields no configuration key at all.
    return std::nullopt;
}

// "~/hooks" becomes the home folder followed by "/hooks", since mid(1) keeps the slash. Other
// forms, "~name/hooks" among them, come back unchanged.
QString expandedHome(const QString &path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

// The repository's path goes in first, so equal programs in two repositories give different
// values. A newline before each name and a zero byte before each command mark where the parts
// begin. The order of the programs counts too.
QString GitRepoProgramsReport::fingerprint() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(repository.toUtf8());
    for (const GitRepoProgram &program : programs) {
        hash.addData(QByteArrayView("\n"));
        hash.addData(program.name.toUtf8());
        // The explicit length is needed: taken as a plain C string, this literal would be empty
        // and no separator would be added.
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(program.command.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

namespace GitRepoPrograms {

QList<GitRepoProgram> detect(const QList<GitConfigEntry> &repositoryEntries, const QList<HookFile> &hooks)
{
    QList<GitRepoProgram> programs;
    QList<HookFile> ordered;
    // Git ignores a hook without the executable bit, and the .sample files are the templates it
    // puts in a new repository.
    for (const HookFile &hook : hooks) {
        if (hook.executable && !hook.name.endsWith(QStringLiteral(".sample")))
            ordered.append(hook);
    }
    // Known hooks sort by rank, unknown ones after them by name. For example pre-commit (3) comes
    // before post-commit (7), and a file git does not know (-1) comes after both.
    std::sort(ordered.begin(), ordered.end(), [](const HookFile &a, const HookFile &b) {
        const qsizetype ia = knownHooks().indexOf(a.name);
        const qsizetype ib = knownHooks().indexOf(b.name);
        if ((ia < 0) != (ib < 0))
            return ia >= 0; // the hooks git knows first
        return ia >= 0 ? ia < ib : a.name < b.name;
    });
    for (const HookFile &hook : std::as_const(ordered))
        programs.append({QStringLiteral("hook ") + hook.name, hook.path});
    for (const GitConfigEntry &entry : repositoryEntries) {
        if (const auto name = programName(entry)) {
            const GitRepoProgram program{*name, *entry.value};
            if (!programs.contains(program))
                programs.append(program);
        }
    }
    return programs;
}

QList<GitRepoProgram> forAction(const QString &actionType, const QList<GitRepoProgram> &programs)
{
    // Lowered here so that "stashPop" and "stashpop" find the same row.
    const std::optional<ActionRuns> runs = runsOf(actionType.toLower());
    if (!runs)
        return programs;
    QList<GitRepoProgram> chosen;
    for (const GitRepoProgram &program : programs) {
        // "hook " is five characters long, so "hook pre-commit" is looked up as "pre-commit".
        const bool taken = program.isHook() ? runs->hooks.contains(program.name.mid(5))
                                            : runs->families.contains(familyOf(program.name));
        if (taken)
            chosen.append(program);
    }
    return chosen;
}

// Fails as a whole if either git call fails, so a caller does not mistake a partial list for a
// complete one. A hooks folder that does not exist is no failure; it just adds no hooks.
GitResult<GitRepoProgramsReport> read(const QString &folder)
{
    GitRunOptions options;
    // Applies to each git process separately, not to the whole read.
    options.timeout = std::chrono::seconds(30);
    const auto entries = GitRunner::configuration(folder, options);
    if (!entries)
        return std::unexpected(entries.error());
    const auto where = GitRunner::run(folder, {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel"),
                                               QStringLiteral("--git-common-dir")},
                                      options);
    if (!where)
        return std::unexpected(where.error());
    const QStringList lines = where->split(u'\n');
    if (lines.size() < 2)
        return std::unexpected(GitError::commandFailed(QStringLiteral("pasta do repositório não encontrada")));
    GitRepoProgramsReport report;
    report.repository = lines.at(0);
    // Git may answer with a path relative to the folder it ran in, such as ".git", so it is
    // resolved against that folder and not against the top. An absolute answer passes unchanged.
    // The common folder is used because linked work trees share its hooks.
    const QString commonDir = QDir(folder).absoluteFilePath(lines.at(1));

    // The hooks folder git would use: the repository's own hooksPath (relative to the
    // top of the work tree), else its hooks folder unless the user's configuration
    // points every repository elsewhere.
    const QList<GitConfigEntry> own = GitReadOnlyConfig::repositoryEntries(*entries);
    // The last matching entry wins, as in git, which reads the worktree scope after the local one.
    std::optional<QString> hooksPath;
    // Set by a hooks path outside the repository's own files. The command scope is passed over
    // because it holds values given with -c for a single run, not a setting of the user.
    bool userHooksPath = false;
    for (const GitConfigEntry &entry : *entries) {
        if (entry.key != u"core.hookspath" || !entry.value)
            continue;
        if (entry.scope == u"local" || entry.scope == u"worktree")
            hooksPath = expandedHome(*entry.value);
        else if (entry.scope != u"command")
            userHooksPath = true;
    }
    // Stays empty when only the user's configuration names a hooks path: git would then run the
    // user's hooks and not the repository's, so none are listed.
    QString hooksFolder;
    if (hooksPath)
        hooksFolder = QDir(report.repository).absoluteFilePath(*hooksPath);
    else if (!userHooksPath)
        hooksFolder = commonDir + QStringLiteral("/hooks");
    QList<HookFile> hooks;
    if (!hooksFolder.isEmpty()) {
        const QFileInfoList files = QDir(hooksFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &file : files)
            hooks.append({file.fileName(), file.absoluteFilePath(), file.isExecutable()});
    }
    // Takes only the repository's own entries, whereas the search for the hooks path above needed
    // every scope.
    report.programs = detect(own, hooks);
    return report;
}

} // namespace GitRepoPrograms

} // namespace orv
