// The `orvane` launcher: the generated script run for real against a fake xdg-open, and
// install and uninstall in temporary folders with a fake pkexec.
#include "integration/CLIInstaller.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// Truncates whatever is at the path, so it can also replace an installed launcher. The parent
// folder must exist already, because QFile does not create folders. A failed ASSERT leaves only
// this helper and the calling test goes on.
void writeScriptFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // The execute bit is needed for the fakes, which are started as programs. This call replaces
    // the whole permission set, so group and others end up with nothing.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Each test gets its own folder with the generated launcher, a bin folder holding the fake
// xdg-open, and a work folder to run in. The fake's record file is how a test sees what the
// launcher tried to open.
class LauncherScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The launcher percent-encodes through python3. A skip raised in SetUp also keeps the test
        // body from running.
        if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
            GTEST_SKIP() << "python3 missing";
        QDir().mkpath(bin());
        script = root.path() + u"/orvane"_s;
        writeScriptFile(script, CLIInstaller::generateScript(u"1.2.3"_s));
        // Records each address it is asked to open, one a line; fails when told to.
        writeScriptFile(bin() + u"/xdg-open"_s, R"(#!/bin/bash
printf '%s\n' "$1" >> "$OPENED"
[ -z "$XDG_OPEN_FAILS" ]
)");
        QDir().mkpath(work());
        QDir().mkpath(work() + u"/sub dir"_s);
    }
    QString bin() const { return root.path() + u"/bin"_s; }
    QString work() const { return root.path() + u"/work"_s; }

    // What one launch left behind: its exit code, its standard output and the addresses handed to
    // xdg-open, in call order.
    struct Run {
        int code = -1;
        QString out;
        QStringList opened;
    };
    // Runs the launcher to its end inside work() and gathers the result; openFails makes the fake
    // xdg-open report failure.
    Run run(const QStringList &arguments, bool openFails = false)
    {
        // The fake appends, so without this a second run in the same test would also report the
        // first one's addresses.
        QFile::remove(root.path() + u"/opened"_s);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The fake's folder goes first so that it hides any real xdg-open, while the rest of PATH
        // still provides python3.
        env.insert(u"PATH"_s, bin() + u':' + env.value(u"PATH"_s));
        env.insert(u"OPENED"_s, root.path() + u"/opened"_s);
        // The fake's last command tests that this variable is empty, so any text in it turns the
        // exit status into 1.
        if (openFails)
            env.insert(u"XDG_OPEN_FAILS"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work());
        // Each argument is passed as one word with no shell splitting, so "sub dir" reaches the
        // script whole.
        process.start(u"/bin/bash"_s, QStringList{script} + arguments);
        process.waitForFinished(60000); // python3 encodes: slow to start on a loaded machine
        Run result{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), {}};
        QFile opened(root.path() + u"/opened"_s);
        // No record file means nothing was opened, and the list stays empty.
        if (opened.open(QIODevice::ReadOnly))
            result.opened = QString::fromUtf8(opened.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return result;
    }
    // With no exclusions even the slash is encoded: "/a b" becomes "%2Fa%20b". The launcher has to
    // produce the same form.
    static QString encoded(const QString &path)
    {
        return QString::fromLatin1(QUrl::toPercentEncoding(path, {}, {}));
    }

    QTemporaryDir root;
    QString script;
};

TEST_F(LauncherScript, PassesShellcheck)
{
    if (QStandardPaths::findExecutable(u"shellcheck"_s).isEmpty())
        GTEST_SKIP() << "shellcheck missing";
    QProcess check;
    check.start(u"shellcheck"_s, {u"-s"_s, u"bash"_s, script});
    check.waitForFinished(30000);
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

TEST_F(LauncherScript, EachFormOpensItsAddress)
{
    const QString here = encoded(work());
    // Each row holds the words given to the launcher and the complete address expected from them.
    const struct {
        const char *name;
        QStringList arguments;
        QString address;
    } cases[] = {
        {"no argument: the current folder", {}, u"orvaneterm://open?path="_s + here},
        {"a dot: the absolute folder", {u"."_s}, u"orvaneterm://open?path="_s + here},
        {"a folder with a space", {u"sub dir"_s}, u"orvaneterm://open?path="_s + encoded(work() + u"/sub dir"_s)},
        {"new tab alone", {u"--new-tab"_s}, u"orvaneterm://open?path="_s + here + u"&newTab=true"_s},
        {"a file stays relative", {u"notes.txt"_s}, u"orvaneterm://open?path=notes.txt"_s},
        {"an unknown option is a path", {u"-x"_s}, u"orvaneterm://open?path=-x"_s},
        {"run joins its words", {u"--run"_s, u"git"_s, u"status"_s}, u"orvaneterm://run?command=git%20status"_s},
        {"run keeps & = + # whole", {u"--run"_s, u"a&b=c+d#e"_s}, u"orvaneterm://run?command=a%26b%3Dc%2Bd%23e"_s},
    };
    for (const auto &c : cases) {
        const Run r = run(c.arguments);
        EXPECT_EQ(r.code, 0) << c.name << r.out.toStdString();
        // Comparing the whole list also proves that xdg-open was called exactly once.
        EXPECT_EQ(r.opened, QStringList{c.address}) << c.name;
    }
}

TEST_F(LauncherScript, QuotesAndSubstitutionsAreDataNeverRun)
{
    const QString marker = root.path() + u"/pwned"_s;
    // Holds both kinds of quote, both forms of command substitution, a backslash and a semicolon.
    // If a shell evaluated either substitution, touch would create the marker file.
    const QString evil = u"x'\"$(touch "_s + marker + u")`touch "_s + marker + u"`\\;"_s;
    const Run r = run({u"--run"_s, evil});
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(r.opened, QStringList{u"orvaneterm://run?command="_s + encoded(evil)});
}

TEST_F(LauncherScript, ErrorsEndNonZeroAndOpenNothingMore)
{
    Run r = run({u"--run"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.trimmed(), u"Error: --run requires a command"_s);
    EXPECT_TRUE(r.opened.isEmpty());

    // The fake records the address before it fails, so this case checks the code and message but
    // not an empty list.
    r = run({u"."_s}, true);
    EXPECT_NE(r.code, 0) << "a failed open is not a success";
    EXPECT_EQ(r.out.trimmed(), u"Error: Could not open OrvaneTerm. Is it running?"_s);

    r = run({u"--version"_s});
    EXPECT_EQ(r.out.trimmed(), u"1.2.3"_s);
    EXPECT_TRUE(r.opened.isEmpty());
}

// Install folder and private folder both lie under the temporary root, so the system's own folders
// are left alone.
class LauncherInstaller : public ::testing::Test {
protected:
    // An empty pkexec stands for a machine without the helper.
    CLIInstaller::Environment environment(const QString &installDirectory, const QString &pkexec = {})
    {
        CLIInstaller::Environment env;
        env.installDirectory = installDirectory;
        env.privateDirectory = root.path() + u"/private"_s;
        env.pkexec = pkexec;
        env.version = u"2.0.0"_s;
        return env;
    }
    QTemporaryDir root;
};

TEST_F(LauncherInstaller, InstallsAVerifiedScriptAndRemovesOnlyItsOwn)
{
    const CLIInstaller installer(environment(root.path() + u"/usr/local/bin"_s));
    ASSERT_TRUE(installer.install());
    EXPECT_TRUE(installer.isInstalled());
    QFile installed(installer.installPath());
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), CLIInstaller::generateScript(u"2.0.0"_s));
    EXPECT_TRUE(installed.permissions() & QFileDevice::ExeOther);
    // Only the owner may write here, because the copy made through pkexec takes its source from
    // this folder.
    EXPECT_EQ(QFile::permissions(root.path() + u"/private"_s) & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions{});
    ASSERT_TRUE(installer.uninstall());
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_TRUE(installer.uninstall()) << "nothing there: nothing to do";

    // Someone else's orvane stays.
    writeScriptFile(installer.installPath(), "#!/bin/sh\necho other\n");
    // The file has the right name and place but foreign content, so uninstall must judge by
    // content before it deletes.
    const auto refused = installer.uninstall();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.contains(u"não foi instalado pelo OrvaneTerm"_s));
    EXPECT_TRUE(QFile::exists(installer.installPath()));
}

TEST_F(LauncherInstaller, ARefusedCopyAsksPkexecToRunInstallWithoutAShell)
{
    // A file where the folder should be: the plain copy cannot succeed, as for a user
    // without write access.
    QFile(root.path() + u"/blocked"_s).open(QIODevice::WriteOnly);
    const QString log = root.path() + u"/pkexec.log"_s;
    const QString pkexec = root.path() + u"/pkexec"_s;
    // Writes each argument on its own line, then exits with 126, the status pkexec gives when the
    // user dismisses the password dialog.
    writeScriptFile(pkexec, QByteArray("#!/bin/bash\nprintf '%s\\n' \"$@\" > '") + log.toUtf8() + "'\nexit 126\n");
    const CLIInstaller installer(environment(root.path() + u"/blocked/bin"_s, pkexec));
    const auto result = installer.install();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.contains(u"cancelada"_s)) << result.error().message.toStdString();
    QFile arguments(log);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // The exact list shows that the script is staged in the private folder first and that install
    // gets separate arguments. Here -D creates missing parent folders and -- ends the options.
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{u"/usr/bin/install"_s, u"-D"_s, u"-m"_s, u"0755"_s, u"--"_s,
                           root.path() + u"/private/orvane"_s, root.path() + u"/blocked/bin/orvane"_s}));

    // With the folder still blocked and no helper to ask, install has to report an error.
    const CLIInstaller withoutHelper(environment(root.path() + u"/blocked/bin"_s));
    EXPECT_FALSE(withoutHelper.install());
}

} // namespace
} // namespace orv::test
