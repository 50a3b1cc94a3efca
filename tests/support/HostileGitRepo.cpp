/*
 * Builds a temporary git repository in which git's hooks, filters, helpers and other configured
 * programs are small scripts that leave a marker file when they run, so that a test can see which
 * of them a git call started. The constructor runs build(), which makes the history first, then
 * the pending changes, and writes the scripts and their configuration last. A failed step stops
 * the build and puts its reason in m_error. Afterwards a test runs its git call and reads
 * markers(), with clearMarkers() and touchAgain() to prepare another round.
 */
#include "support/HostileGitRepo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace orv::test {

namespace {

// git with every program of the repository off: used while building and for the
// fixture's own checks, never by the code under test.
const QStringList kQuiet{QStringLiteral("-c"), QStringLiteral("core.hooksPath=/dev/null"),
                         QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false"),
                         QStringLiteral("-c"), QStringLiteral("log.showSignature=false"),
                         QStringLiteral("--no-pager")};

// Starts from the caller's environment, so HOME and the user's own git configuration still apply;
// the values set here win over it.
QProcessEnvironment quietEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // git fails instead of waiting at a terminal for a name or password, which would hold the test
    // until the timeout.
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    env.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Ana"));
    env.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("ana@example.com"));
    env.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Ana"));
    env.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("ana@example.com"));
    return env;
}

// Replaces an existing file and counts a short write as a failure. It makes no folders, so the
// parent has to exist.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray shellQuoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and opens it again: a'b becomes 'a'\''b'.
    out.replace('\'', "'\\''");
    return '\'' + out + '\'';
}

} // namespace

// Each name becomes a script in build(), whose marker is called hook- plus this name.
QStringList HostileGitRepo::hookNames()
{
    return {QStringLiteral("applypatch-msg"),   QStringLiteral("pre-applypatch"),     QStringLiteral("post-applypatch"),
            QStringLiteral("pre-commit"),       QStringLiteral("pre-merge-commit"),   QStringLiteral("prepare-commit-msg"),
            QStringLiteral("commit-msg"),       QStringLiteral("post-commit"),        QStringLiteral("pre-rebase"),
            QStringLiteral("post-checkout"),    QStringLiteral("post-merge"),         QStringLiteral("pre-push"),
            QStringLiteral("pre-receive"),      QStringLiteral("update"),             QStringLiteral("proc-receive"),
            QStringLiteral("post-receive"),     QStringLiteral("post-update"),        QStringLiteral("reference-transaction"),
            QStringLiteral("push-to-checkout"), QStringLiteral("pre-auto-gc"),        QStringLiteral("post-rewrite"),
            QStringLiteral("sendemail-validate"), QStringLiteral("fsmonitor-watchman"), QStringLiteral("p4-changelist"),
            QStringLiteral("p4-prepare-changelist"), QStringLiteral("p4-post-changelist"), QStringLiteral("p4-pre-submit"),
            QStringLiteral("post-index-change")};
}

HostileGitRepo::HostileGitRepo(const QString &parent)
    : m_dir(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/orv-hostile-XXXXXX")
                             : parent + QStringLiteral("/orv-hostile-XXXXXX"))
{
    // Set before build(), which makes its three folders below this path.
    m_root = m_dir.path();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_valid = build();
}

QStringList HostileGitRepo::markers() const
{
    // Sorted by name, so a test can compare the list with a fixed one. A script that ran twice
    // still shows once.
    QStringList names = QDir(markerFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return names;
}

void HostileGitRepo::clearMarkers() const
{
    for (const QString &name : markers())
        QFile::remove(markerFolder() + u'/' + name);
}

void HostileGitRepo::touchAgain() const
{
    // A minute back and forth: never the timestamp the index recorded.
    static int turn = 0;
    // The first call sets one hour ago, the second two hours, the third one hour again. The
    // content stays the same but the time no longer matches the index, so git has to read the
    // files again, through their clean filters, to find out that they are unchanged. The counter
    // is shared by all repositories of the process.
    const QDateTime when = QDateTime::currentDateTime().addSecs(++turn % 2 ? -3600 : -7200);
    for (const QString &name : {touchedFile(), processFile()}) {
        QFile file(this->file(name));
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

QString HostileGitRepo::quietGit(const QStringList &arguments) const
{
    QProcess process;
    process.setWorkingDirectory(path());
    process.setProcessEnvironment(quietEnvironment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/git"), kQuiet + arguments);
    // A failure and a timeout give an empty string, just as a command without output does, so a
    // caller cannot tell them apart.
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool HostileGitRepo::setupGit(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(path());
    process.setProcessEnvironment(quietEnvironment());
    process.start(QStringLiteral("/usr/bin/git"), kQuiet + arguments);
    if (!input.isEmpty())
        process.write(input);
    // Without the end of input, hash-object --stdin would go on reading until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = arguments.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    // Overwritten by the next successful call, so a caller that needs the value later has to copy
    // it first, as build() does with the tree and the parent.
    m_lastOutput = process.readAllStandardOutput().trimmed();
    return true;
}

bool HostileGitRepo::writeProgram(const QString &name, const QByteArray &body)
{
    const QString program = programFolder() + u'/' + name;
    // The marker is made before the body runs, so it is there even for a program that ends with
    // exit 1. The redirection of the empty command : creates the file without starting another
    // program.
    const QByteArray script = "#!/bin/sh\n: > " + shellQuoted(markerFolder() + u'/' + name) + "\n" + body + "\n";
    if (!writeBytes(program, script)
        || !QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = QStringLiteral("cannot write ") + program;
        return false;
    }
    return true;
}

bool HostileGitRepo::build()
{
    QDir root(m_root);
    if (!root.mkpath(QStringLiteral("repo")) || !root.mkpath(QStringLiteral("markers"))
        || !root.mkpath(QStringLiteral("programs"))) {
        m_error = QStringLiteral("cannot make folders");
        return false;
    }
    if (!setupGit({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}))
        return false;
    // The signing setting is needed before the first commit: a user's global commit.gpgsign = true
    // would otherwise ask for a key here.
    for (const auto &[key, value] : {std::pair{"user.name", "Ana"}, std::pair{"user.email", "ana@example.com"},
                                     std::pair{"commit.gpgsign", "false"}}) {
        if (!setupGit({QStringLiteral("config"), QString::fromLatin1(key), QString::fromLatin1(value)}))
            return false;
    }

    // The history: one plain commit, then a signed one on top.
    const bool files = writeBytes(file(QStringLiteral(".gitattributes")),
                                  "*.txt diff=hostile filter=hostile\n*.proc filter=hostileproc\n")
                       && writeBytes(file(modifiedFile()), "one\n") && writeBytes(file(stagedFile()), "one\n")
                       && writeBytes(file(touchedFile()), "same\n") && writeBytes(file(processFile()), "p\n");
    if (!files) {
        m_error = QStringLiteral("cannot write the work tree");
        return false;
    }
    // .gitattributes already names the filters, but they have no command yet, so git adds the
    // files unfiltered. The last call leaves the tree's id in m_lastOutput.
    if (!setupGit({QStringLiteral("add"), QStringLiteral("-A")})
        || !setupGit({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")})
        || !setupGit({QStringLiteral("rev-parse"), QStringLiteral("HEAD^{tree}")}))
        return false;
    const QByteArray tree = m_lastOutput;
    if (!setupGit({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}))
        return false;
    const QByteArray parent = m_lastOutput;
    // Written by hand, so no key is needed; the signature does not have to verify, it has to be
    // present for git to call gpg.program. The lines after gpgsig begin with a space because that
    // is how a commit header is continued.
    const QByteArray signedCommit = "tree " + tree + "\nparent " + parent
                                    + "\nauthor Ana <ana@example.com> 1700000000 +0000"
                                      "\ncommitter Ana <ana@example.com> 1700000000 +0000"
                                      "\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n iQEzBAABCAAdFiEE\n"
                                      " -----END PGP SIGNATURE-----\n\nsigned\n";
    if (!setupGit({QStringLiteral("hash-object"), QStringLiteral("-t"), QStringLiteral("commit"), QStringLiteral("-w"),
                   QStringLiteral("--stdin")},
                  signedCommit))
        return false;
    // Moves the branch to the new commit without touching the index or the files. Both commits
    // have the same tree, so nothing shows as changed yet.
    if (!setupGit({QStringLiteral("update-ref"), QStringLiteral("refs/heads/main"), QString::fromLatin1(m_lastOutput)}))
        return false;

    // The changes a read has to look at.
    if (!writeBytes(file(modifiedFile()), "one\ntwo\n") || !writeBytes(file(stagedFile()), "one\nstaged\n")
        || !setupGit({QStringLiteral("add"), QStringLiteral("--"), stagedFile()})) {
        // Appends, so that the message of a failed git add is kept.
        m_error += QStringLiteral(" (changes)");
        return false;
    }
    touchAgain();

    // The programs.
    const QList<std::pair<QString, QByteArray>> programs{
        {QStringLiteral("fsmonitor"), "exit 1"},
        {QStringLiteral("pager"), "exec cat"},
        {QStringLiteral("editor"), "exit 0"},
        {QStringLiteral("ssh"), "exit 1"},
        {QStringLiteral("askpass"), "echo nada"},
        {QStringLiteral("credential"), "exit 0"},
        {QStringLiteral("external-diff"), "exit 0"},
        {QStringLiteral("diff-driver"), "exit 0"},
        {QStringLiteral("textconv"), "exec cat \"$1\""},
        {QStringLiteral("clean"), "exec cat"},
        {QStringLiteral("smudge"), "exec cat"},
        {QStringLiteral("process"), "exec cat"},
        {QStringLiteral("gpg"), "exit 1"},
        {QStringLiteral("pack-objects"), "exit 1"},
        {QStringLiteral("upload-pack"), "exit 1"},
        {QStringLiteral("remote-ext"), "exit 1"},
    };
    for (const auto &[name, body] : programs) {
        if (!writeProgram(name, body))
            return false;
    }
    // Relies on git init having made this folder from its templates; otherwise the first hook
    // cannot be written and the build fails.
    const QString hooks = path() + QStringLiteral("/.git/hooks");
    for (const QString &hook : hookNames()) {
        const QString script = hooks + u'/' + hook;
        const QByteArray body = "#!/bin/sh\n: > " + shellQuoted(markerFolder() + QStringLiteral("/hook-") + hook)
                                + "\nexit 0\n";
        // git skips a hook that is not executable, so without the permission it would leave no
        // marker.
        if (!writeBytes(script, body)
            || !QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            m_error = QStringLiteral("cannot write ") + script;
            return false;
        }
    }

    const auto program = [this](const char *name) -> QString { return programFolder() + u'/' + QString::fromLatin1(name); };
    // The hostile keys apply to *.txt and the hostileproc key to *.proc, through .gitattributes.
    // The ext:: address runs a program as its transport, which git refuses by default, hence
    // protocol.ext.allow.
    const QList<std::pair<QString, QString>> config{
        {QStringLiteral("core.fsmonitor"), program("fsmonitor")},
        {QStringLiteral("core.pager"), program("pager")},
        {QStringLiteral("core.editor"), program("editor")},
        {QStringLiteral("core.sshCommand"), program("ssh")},
        {QStringLiteral("core.askPass"), program("askpass")},
        {QStringLiteral("core.hooksPath"), hooks},
        {QStringLiteral("credential.helper"), program("credential")},
        {QStringLiteral("diff.external"), program("external-diff")},
        {QStringLiteral("diff.hostile.textconv"), program("textconv")},
        {QStringLiteral("diff.hostile.command"), program("diff-driver")},
        {QStringLiteral("filter.hostile.clean"), program("clean")},
        {QStringLiteral("filter.hostile.smudge"), program("smudge")},
        {QStringLiteral("filter.hostile.required"), QStringLiteral("true")},
        {QStringLiteral("filter.hostileproc.process"), program("process")},
        {QStringLiteral("uploadpack.packObjectsHook"), program("pack-objects")},
        {QStringLiteral("log.showSignature"), QStringLiteral("true")},
        {QStringLiteral("gpg.program"), program("gpg")},
        {QStringLiteral("remote.origin.url"), QStringLiteral("ext::") + program("remote-ext")},
        {QStringLiteral("remote.origin.uploadpack"), program("upload-pack")},
        {QStringLiteral("protocol.ext.allow"), QStringLiteral("always")},
    };
    for (const auto &[key, value] : config) {
        if (!setupGit({QStringLiteral("config"), key, value}))
            return false;
    }
    // Has to come last, so that a marker left during the build is not taken for one of the test's
    // own git call.
    clearMarkers();
    return true;
}

} // namespace orv::test
