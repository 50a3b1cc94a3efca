// The environment of the application's own child programs, and the login shell's PATH
// asked of a real bash over a home of the test's own.
#include "platform/ChildEnvironment.h"
#include "platform/LoginShellPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Sixteen variables: the first nine are those a child program keeps by default, the other seven
// are dropped unless asked for. A variable added here that minimal keeps also changes the count of
// nine tested below.
QProcessEnvironment applicationEnvironment()
{
    QProcessEnvironment app;
    const std::pair<const char *, const char *> values[] = {
        {"PATH", "/opt/tools/bin:/usr/bin:/bin"},
        {"HOME", "/home/ana"},
        {"USER", "ana"},
        {"SHELL", "/bin/bash"},
        {"LANG", "pt_BR.UTF-8"},
        {"LC_TIME", "pt_BR.UTF-8"},
        {"XDG_DATA_HOME", "/home/ana/.local/share"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"TMPDIR", "/tmp/ana"},
        {"DISPLAY", ":0"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"SSH_AUTH_SOCK", "/run/user/1000/ssh"},
        {"OPENAI_API_KEY", "sk-planted"},
        {"GH_TOKEN", "ghp_planted"},
        {"AWS_SECRET_ACCESS_KEY", "planted"},
        {"PIP_INDEX_URL", "https://mirror.example/simple"},
    };
    for (const auto &[name, value] : values)
        app.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return app;
}

void writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
    // Closed before it is run, because Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(ChildEnvironment, KeepsWhatAProgramNeedsAndNoKeyOrToken)
{
    const QProcessEnvironment app = applicationEnvironment();
    const QProcessEnvironment env = ChildEnvironment::minimal(app);
    for (const char *kept : {"PATH", "HOME", "USER", "SHELL", "LANG", "LC_TIME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        EXPECT_EQ(env.value(QString::fromLatin1(kept)), app.value(QString::fromLatin1(kept))) << kept;
    // The count catches a variable that slips through without being named in either list.
    EXPECT_EQ(env.keys().size(), 9);
    for (const char *dropped : {"OPENAI_API_KEY", "GH_TOKEN", "AWS_SECRET_ACCESS_KEY", "SSH_AUTH_SOCK", "DISPLAY",
                                "DBUS_SESSION_BUS_ADDRESS", "PIP_INDEX_URL"})
        EXPECT_FALSE(env.contains(QString::fromLatin1(dropped))) << dropped;

    // Extras come by name, or by a prefix ending in '*'; a secret still stays behind.
    const QProcessEnvironment desktop =
        ChildEnvironment::minimal(app, ChildEnvironment::desktopNames() + QStringList{u"PIP_*"_s});
    EXPECT_EQ(desktop.value(u"DISPLAY"_s), u":0"_s);
    EXPECT_EQ(desktop.value(u"DBUS_SESSION_BUS_ADDRESS"_s), u"unix:path=/run/user/1000/bus"_s);
    EXPECT_EQ(desktop.value(u"PIP_INDEX_URL"_s), u"https://mirror.example/simple"_s);
    EXPECT_FALSE(desktop.contains(u"GH_TOKEN"_s));

    // An application started without HOME or PATH still hands on usable ones.
    const QProcessEnvironment bare = ChildEnvironment::minimal(QProcessEnvironment());
    EXPECT_FALSE(bare.value(u"HOME"_s).isEmpty());
    // The PATH has a fixed fallback, while HOME is only checked for not being empty, since its
    // value depends on the machine.
    EXPECT_EQ(bare.value(u"PATH"_s), u"/usr/local/bin:/usr/bin:/bin"_s);
}

TEST(LoginShellPath, TheMarkedPathIsReadWhateverTheProfilePrints)
{
    // The path stands between an opening mark with "<" and a closing ">" with the mark. In the
    // stray case the first mark opens but is not closed before the second, so the answer must be
    // "/a" and not everything from "x" onwards. An empty path counts as none, so callers never get
    // an empty PATH from it.
    const struct {
        const char *name;
        QByteArray output;
        std::optional<QString> path;
    } cases[] = {
        {"alone", "ORV-LOGIN-PATH</a:/b>ORV-LOGIN-PATH", u"/a:/b"_s},
        {"after_a_greeting", "Bem-vindo!\nORV-LOGIN-PATH</a>ORV-LOGIN-PATH", u"/a"_s},
        {"before_a_goodbye_and_a_stray_mark", "ORV-LOGIN-PATH<x\nORV-LOGIN-PATH</a>ORV-LOGIN-PATH\nbye", u"/a"_s},
        {"unclosed", "ORV-LOGIN-PATH</a", std::nullopt},
        {"empty", "ORV-LOGIN-PATH<>ORV-LOGIN-PATH", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoginShellPath::fromOutput(c.output), c.path) << c.name;
}

// A folder that only the login profile adds is on the PATH the probes use; the profile
// runs with the minimal environment, so a planted token never reaches it.
TEST(LoginShellPath, TheLoginProfilesFoldersAreFoundAndNoTokenReachesTheShell)
{
    if (!QFileInfo(u"/bin/bash"_s).isExecutable())
        GTEST_SKIP() << "no bash";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile profile(home.filePath(u".bash_profile"_s));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // A login bash reads this file from HOME. It prints a greeting in front of the marked path,
    // adds a folder to PATH, and dumps the environment it was given into "seen".
    profile.write("echo 'Bem-vindo'\nexport PATH=\"$HOME/.nvm/bin:$PATH\"\nenv > \"$HOME/seen\"\n");
    profile.close();

    // Starts from the environment with the planted tokens, so it is up to resolve to keep them
    // from the shell.
    QProcessEnvironment app = applicationEnvironment();
    app.insert(u"HOME"_s, home.path());
    app.insert(u"SHELL"_s, u"/bin/bash"_s);
    app.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    const QString path = LoginShellPath::resolve(app);
    // Looks for the one folder instead of comparing the whole PATH, because the machine's own
    // /etc/profile runs first and may change the rest.
    EXPECT_TRUE(path.split(u':').contains(home.filePath(u".nvm/bin"_s))) << path.toStdString();

    QFile seen(home.filePath(u"seen"_s));
    // The file exists only if the profile ran, so the checks below cannot pass just because
    // nothing happened.
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    const QByteArray environment = seen.readAll();
    // Names and values are both searched for, so a token handed on under another name would be
    // found too.
    for (const char *planted : {"sk-planted", "ghp_planted", "OPENAI_API_KEY", "GH_TOKEN"})
        EXPECT_FALSE(environment.contains(planted)) << planted;
}

TEST(LoginShellPath, AShellThatFailsOrHangsLeavesTheApplicationsPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeScript(dir.filePath(u"failing"_s), "#!/bin/sh\nexit 3\n");
    // The child it leaves behind must die with it.
    writeScript(dir.filePath(u"hanging"_s), "#!/bin/sh\nsleep 30 &\necho $! > \"$0.child\"\nwait\n");
    // The first shell ends at once with an error and prints nothing. The second waits on a
    // thirty-second sleep, so only the limit of 300 ms ends it. Both must give back the
    // application's PATH unchanged.
    for (const char *shell : {"failing", "hanging"}) {
        SCOPED_TRACE(shell);
        QProcessEnvironment app = applicationEnvironment();
        app.insert(u"SHELL"_s, dir.filePath(QString::fromLatin1(shell)));
        EXPECT_EQ(LoginShellPath::resolve(app, 300ms), u"/opt/tools/bin:/usr/bin:/bin"_s);
    }
    QFile child(dir.filePath(u"hanging.child"_s));
    ASSERT_TRUE(child.open(QIODevice::ReadOnly));
    // The script wrote its child's process id next to itself, and the line break from echo is
    // trimmed off before the conversion.
    const pid_t pid = pid_t(child.readAll().trimmed().toLongLong());
    // A failed conversion gives 0, and kill with 0 would address the test's own process group
    // instead of the child.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. A killed child still exists
    // until it is reaped, hence the polling. The limit of five seconds is far below the sleep of
    // thirty, so the child cannot have ended by itself.
    EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 5000)) << "the shell's own child was killed with it";
}
