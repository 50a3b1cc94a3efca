/*
 * Checks the shell integration from its files on disk up to live shells. The first tests install
 * the scripts into a temporary folder and check when that folder is rewritten or left alone; the
 * next compare the exact environment and arguments built for each kind of shell. The rest run real
 * shells in a pseudo-terminal, where the same bytes go into a raw buffer, from which the OSC 133
 * marks are parsed, and through the screen into the block recorder. Those tests share one nonce
 * per test, and a shell must have shown its prompt before a line is typed.
 */
#include "terminal/ShellIntegration.h"

#include "platform/AtomicFile.h"
#include "terminal/PtySession.h"
#include "terminal/TerminalBlockRecorder.h"
#include "terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Besides being checked after an install, this text tells a rewritten script from an edited one:
// the tests overwrite a script with "# edited", which does not start with it.
const QString kHeaderLines = u"# OrvaneTerm — shell integration (arquivo gerado pelo app, não editar).\n"
                             u"# Carrega a configuração do usuário e instala os marcadores de comando.\n"_s;

const QString kBash = u"/bin/bash"_s;
const QString kZsh = u"/usr/bin/zsh"_s;
const QString kFish = u"/usr/bin/fish"_s;

// False for a missing path as well as for a file without execute permission, so both end in a
// skipped test.
bool installed(const QString &shell)
{
    return QFileInfo(shell).isExecutable();
}

// Paths relative to the integration folder. zsh looks for the four dotfiles in ZDOTDIR, and fish
// looks for fish/vendor_conf.d below each entry of XDG_DATA_DIRS, so these names and levels must
// agree with the variables that the environment sets.
const QStringList kScripts{u".zshenv"_s, u".zprofile"_s, u".zshrc"_s, u".zlogin"_s, u"orvane.bash"_s,
                           u"fish/vendor_conf.d/orvane.fish"_s};

// Qt events keep being processed while the condition is polled, so slots can change what it reads.
// A plain sleep would block them. Returns false once ms milliseconds have passed without success.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

// A file that cannot be read gives an empty string, just like an empty file. A check that some
// text is absent therefore needs another check beside it that the file has content.
QString fileText(const QString &path)
{
    return QString::fromUtf8(readWholeFile(path).value_or(QByteArray()));
}

// ---------------------------------------------------------------------------------
// Installation

class Installation : public ::testing::Test {
protected:
    // Deleted with its contents at the end of the test. The integration folder below it is not
    // created here, so the first install has to make it.
    QTemporaryDir tmp;
    QString folder() const { return tmp.filePath(u"shell-integration"_s); }
    QString file(const QString &name) const { return folder() + u'/' + name; }
};

TEST_F(Installation, WritesEveryScriptWithTheHeaderAndTheMarkerLast)
{
    test::LogCapture log;
    ASSERT_EQ(ShellIntegration::installedDirectory(folder()), folder());
    for (const QString &name : kScripts) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(fileText(file(name)).startsWith(kHeaderLines));
    }
    // The marker is written as the bare version with no line end, although one followed by a
    // newline also counts as current, as the next test shows.
    EXPECT_EQ(readWholeFile(file(u".orvane-version"_s)).value_or(QByteArray()), QByteArray(ShellIntegration::kVersion));
    EXPECT_TRUE(log.contains(u"terminal"_s, u"Shell integration instalada em "_s + folder()));
}

TEST_F(Installation, ACurrentMarkerLeavesTheFolderAlone)
{
    ASSERT_TRUE(ShellIntegration::installedDirectory(folder()));
    // The edit makes a rewrite visible: if the second call installed again, this text would be
    // gone.
    ASSERT_TRUE(writeFileAtomically(file(u"orvane.bash"_s), "# edited").has_value());
    ASSERT_TRUE(writeFileAtomically(file(u".orvane-version"_s), QByteArray(ShellIntegration::kVersion) + "\n").has_value());
    // Capturing starts after the first install, whose own message would otherwise be counted. An
    // empty list then shows that the second call did not report an installation.
    test::LogCapture log;
    EXPECT_EQ(ShellIntegration::installedDirectory(folder()), folder());
    EXPECT_EQ(fileText(file(u"orvane.bash"_s)), u"# edited"_s);
    EXPECT_TRUE(log.messages(u"terminal"_s).isEmpty());
}

TEST_F(Installation, AnOldMarkerAMissingOrAnEmptyScriptReinstalls)
{
    // The four kinds of damage are applied in turn to the same folder, so each round also relies
    // on the install of the round before having repaired it.
    const std::function<void(const QString &)> spoil[] = {
        [](const QString &dir) { EXPECT_TRUE(writeFileAtomically(dir + u"/.orvane-version"_s, "4").has_value()); },
        [](const QString &dir) { EXPECT_TRUE(QFile::remove(dir + u"/.zshrc"_s)); },
        [](const QString &dir) { EXPECT_TRUE(QFile::remove(dir + u"/.orvane-version"_s)); },
        // What a crash can leave of a script written without a sync.
        [](const QString &dir) { EXPECT_TRUE(QFile::resize(dir + u"/fish/vendor_conf.d/orvane.fish"_s, 0)); },
    };
    ASSERT_TRUE(ShellIntegration::installedDirectory(folder()));
    for (const auto &how : spoil) {
        // The damage is usually in another file. Editing this script as well shows that one stale
        // or missing piece causes the whole set to be written again, not just that piece.
        ASSERT_TRUE(writeFileAtomically(file(u"orvane.bash"_s), "# edited").has_value());
        how(folder());
        EXPECT_EQ(ShellIntegration::installedDirectory(folder()), folder());
        EXPECT_TRUE(fileText(file(u"orvane.bash"_s)).startsWith(kHeaderLines));
        EXPECT_TRUE(QFileInfo::exists(file(u".zshrc"_s)));
        // Existence is not enough here, since the last kind of damage leaves the file in place
        // with no bytes in it.
        EXPECT_GT(QFileInfo(file(u"fish/vendor_conf.d/orvane.fish"_s)).size(), 0);
    }
}

TEST_F(Installation, AFolderThatCannotBeCreatedMeansNoIntegration)
{
    // A regular file at the folder's path blocks its creation for every user, including root, whom
    // missing permissions would not stop.
    ASSERT_TRUE(writeFileAtomically(folder(), "a file in the way").has_value());
    test::LogCapture log;
    EXPECT_FALSE(ShellIntegration::installedDirectory(folder()));
    // A failed install reaches the callers as an absent environment and an empty argument list, so
    // bash is not given an --rcfile that does not exist.
    EXPECT_FALSE(ShellIntegration::environment(u"/bin/bash"_s, "ab", folder(), {}));
    EXPECT_TRUE(ShellIntegration::arguments(u"/bin/bash"_s, folder()).isEmpty());
    EXPECT_TRUE(log.contains(u"terminal"_s, u"Falha ao instalar shell integration: "_s));
}

// ---------------------------------------------------------------------------------
// Environment and arguments

struct EnvCase {
    // Becomes the end of the test's name, so it can hold only letters, digits and underscores.
    std::string_view name;
    QString shell;
    QStringList extra; // entries after the common part, in order
    QStringList arguments;
};

class ShellEnvironment : public Installation, public ::testing::WithParamInterface<EnvCase> {
protected:
    // Placeholders: @ is the integration folder.
    QStringList resolved(const QStringList &list) const
    {
        // The cases are built when the tests are registered, before the fixture has its temporary
        // folder, so the path is filled in here: "@/orvane.bash" becomes the folder followed by
        // "/orvane.bash". Each entry is copied first because replace() changes the string in
        // place.
        QStringList out;
        for (const QString &entry : list)
            out << QString(entry).replace(u'@', folder());
        return out;
    }
};

TEST_P(ShellEnvironment, IsTheListOfTheShellKind)
{
    QProcessEnvironment app;
    app.insert(u"HOME"_s, u"/home/ana"_s);
    app.insert(u"USER"_s, u"ana"_s);
    app.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    app.insert(u"WAYLAND_DISPLAY"_s, u"wayland-0"_s);
    app.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/run/user/1000/bus"_s);
    app.insert(u"XDG_RUNTIME_DIR"_s, u"/run/user/1000"_s);
    app.insert(u"SSH_AUTH_SOCK"_s, u"/run/user/1000/ssh"_s);
    // It has no place in the expected list, so the exact comparison below fails if the app's whole
    // environment is handed on.
    app.insert(u"SECRET_OF_THE_APP"_s, u"never passed"_s);
    app.insert(u"ZDOTDIR"_s, u""_s); // empty: the home folder stands in
    app.insert(u"XDG_DATA_DIRS"_s, u"/opt/share"_s);

    const auto env = ShellIntegration::environment(GetParam().shell, "c0ffee", folder(), app);
    ASSERT_TRUE(env);
    // Either of two locales is accepted. The value is taken from the result, checked, and then put
    // into the expected list so that the rest can still be compared exactly.
    const QString lang = env->at(2);
    EXPECT_TRUE(lang == u"LANG=en_US.UTF-8" || lang == u"LANG=C.UTF-8") << lang.toStdString();
    // Order and number of entries both count, since whole lists are compared. The entries
    // particular to a shell come after the nonce.
    QStringList expected{u"TERM=xterm-256color"_s,
                         u"COLORTERM=truecolor"_s,
                         lang,
                         u"USER=ana"_s,
                         u"HOME=/home/ana"_s,
                         u"PATH=/usr/bin:/bin"_s,
                         u"WAYLAND_DISPLAY=wayland-0"_s,
                         u"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"_s,
                         u"XDG_RUNTIME_DIR=/run/user/1000"_s,
                         u"SSH_AUTH_SOCK=/run/user/1000/ssh"_s,
                         u"ORVANE_INTEGRATION_DIR=@"_s,
                         u"ORVANE_MARK_NONCE=c0ffee"_s};
    expected += GetParam().extra;
    EXPECT_EQ(*env, resolved(expected));
    EXPECT_EQ(ShellIntegration::arguments(GetParam().shell, folder()), resolved(GetParam().arguments));
}

// zsh gets our folder as ZDOTDIR and the user's in a second variable, here the home folder because
// the app's ZDOTDIR is empty. Bash needs two routes to one script: --rcfile serves interactive
// shells, BASH_ENV those that run scripts. Fish is recognised by its file name in any folder, and
// the integration folder goes before the existing data folders: "@:/opt/share".
INSTANTIATE_TEST_SUITE_P(
    ShellIntegration, ShellEnvironment,
    ::testing::Values(
        EnvCase{"zsh_reads_our_folder_and_remembers_the_users", u"/usr/bin/zsh"_s,
                {u"ZDOTDIR=@"_s, u"ORVANE_USER_ZDOTDIR=/home/ana"_s}, {}},
        EnvCase{"bash_gets_its_rc_file_twice", u"/bin/bash"_s, {u"BASH_ENV=@/orvane.bash"_s},
                {u"--rcfile"_s, u"@/orvane.bash"_s, u"-i"_s}},
        EnvCase{"fish_anywhere_finds_the_vendor_folder_first", u"/opt/homebrew/bin/fish"_s,
                {u"XDG_DATA_DIRS=@:/opt/share"_s}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Installation, OtherShellsGetNeitherEnvironmentNorArguments)
{
    // The kind depends on an exact, case-sensitive match of the file name: a login-style leading
    // dash, a version suffix or capitals all make a shell unsupported.
    for (const QString &shell : {u"/bin/sh"_s, u"/bin/dash"_s, u"-zsh"_s, u"/usr/bin/bash5"_s, u"/bin/ZSH"_s}) {
        SCOPED_TRACE(shell.toStdString());
        EXPECT_EQ(ShellIntegration::shellKind(shell), ShellIntegration::Shell::unsupported);
        EXPECT_FALSE(ShellIntegration::environment(shell, "ab", folder(), {}));
        EXPECT_TRUE(ShellIntegration::arguments(shell, folder()).isEmpty());
    }
}

TEST_F(Installation, AZdotdirOfTheAppAndTheDefaultDataDirsAreUsed)
{
    QProcessEnvironment app;
    app.insert(u"HOME"_s, u"/home/ana"_s);
    app.insert(u"ZDOTDIR"_s, u"/home/ana/.config/zsh"_s);
    // A bare name without a folder is recognised too.
    EXPECT_TRUE(ShellIntegration::environment(u"zsh"_s, "ab", folder(), app)
                    ->contains(u"ORVANE_USER_ZDOTDIR=/home/ana/.config/zsh"_s));
    // The app has no XDG_DATA_DIRS in this test. Setting the variable stops programs from applying
    // the standard defaults, so these have to be written out after our folder.
    EXPECT_TRUE(ShellIntegration::environment(u"fish"_s, "ab", folder(), app)
                    ->contains(u"XDG_DATA_DIRS="_s + folder() + u":/usr/local/share:/usr/share"_s));
}

TEST(ShellIntegrationNonce, EverySessionGetsItsOwnHexNonce)
{
    const QByteArray a = ShellIntegration::newMarkNonce();
    const QByteArray b = ShellIntegration::newMarkNonce();
    // 32 hex digits stand for 16 bytes. The pattern below also requires lower case.
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(QString::fromLatin1(a)).hasMatch());
}

// ---------------------------------------------------------------------------------
// The real shells in a pseudo-terminal

struct Mark {
    // A carries the working directory at a prompt, C the command line about to run, and D its exit
    // status.
    QChar letter;
    QString value; // decoded cmd/cwd, or the status
    bool operator==(const Mark &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when mark lists differ, so a
// failure reads like "C:echo hi" or "D:0".
void PrintTo(const Mark &m, std::ostream *os)
{
    *os << QString(m.letter).toStdString() << ':' << m.value.toStdString();
}

// Each test gets its own home folder, so the startup files of whoever runs the tests have no
// influence on the shell.
class RealShell : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QByteArray nonce = ShellIntegration::newMarkNonce();
    std::unique_ptr<PtySession> pty;
    std::unique_ptr<TerminalBlockRecorder> recorder;
    TerminalScreen screen{QSize(80, 24)};
    QByteArray output;
    // -1 means that no exit has been reported. TearDown and the tests that wait for an exit rely
    // on it.
    int exited = -1;

    QString home() const { return tmp.filePath(u"home"_s); }
    QString folder() const { return tmp.filePath(u"shell-integration"_s); }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home())); }
    void TearDown() override
    {
        // The wait lets the exit be delivered while the members that the slots write to still
        // exist, and before the temporary home is removed. A shell that already exited, or never
        // started, is left alone.
        if (pty && exited < 0) {
            pty->terminate();
            waitFor([this] { return exited >= 0; }, 5000);
        }
    }

    void writeHomeFile(const QString &name, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(home() + u'/' + name).absolutePath());
        EXPECT_TRUE(writeFileAtomically(home() + u'/' + name, content).has_value());
    }

    // Counts the sequence that turns on bracketed paste. The total covers everything in output, so
    // a caller waits for it to grow rather than for a fixed text.
    int readyCount() const { return int(output.count("\x1b[?2004h")); } // the line editor waits for a line

    // Starts the shell and waits for its first prompt. A helper cannot end the test:
    // the caller asserts on the result, and decides before that whether the shell is
    // installed at all (installed()), so that a missing shell is reported as skipped.
    ::testing::AssertionResult launch(const QString &shell,
                                      QProcessEnvironment app = QProcessEnvironment::systemEnvironment())
    {
        // Replaces the real home even when a test passes its own environment, so the shell reads
        // only the files put there by writeHomeFile().
        app.insert(u"HOME"_s, home());
        const auto env = ShellIntegration::environment(shell, nonce, folder(), app);
        if (!env)
            return ::testing::AssertionFailure() << "no integration environment for " << shell.toStdString();
        // The recorder gets the same nonce as the shell's environment, which is what ties the
        // marks to this session. It is new for each launch, while screen and output carry on from
        // an earlier one.
        recorder = std::make_unique<TerminalBlockRecorder>(QUuid::createUuid(), nullptr, nonce);
        PtyLaunch how;
        how.program = shell;
        how.arguments = ShellIntegration::arguments(shell, folder());
        how.environment = *env;
        how.workingDirectory = home();
        auto started = PtySession::start(how);
        if (!started)
            return ::testing::AssertionFailure() << started.error().detail.toStdString();
        pty = std::move(*started);
        // A test may launch a second shell after the first has ended. Without the reset, the old
        // status would make the new shell look finished and TearDown would not stop it.
        exited = -1;
        // Both connections use the session as their context, so they end with it when another
        // launch replaces the pointer.
        QObject::connect(pty.get(), &PtySession::outputReceived, pty.get(), [this](const QByteArray &bytes) {
            output += bytes;
            recorder->ingest(screen.feedTranscribed(bytes));
        });
        QObject::connect(pty.get(), &PtySession::exited, pty.get(), [this](int status) { exited = status; });
        if (!waitFor([this] { return readyCount() >= 1; }, 10000))
            return ::testing::AssertionFailure() << "no prompt: " << output.toStdString();
        return ::testing::AssertionSuccess();
    }

    // Types a line and waits until the shell reads the next one (the end mark and the
    // prompt mark of the command come before the line editor).
    ::testing::AssertionResult type(const QByteArray &line)
    {
        // Read before the write, so that the prompt printed in answer is sure to count as a new
        // one.
        const int before = readyCount();
        // Enter sends a carriage return in a terminal, not a line feed.
        pty->write(QByteArray(line + "\r"));
        if (!waitFor([&] { return readyCount() > before; }, 10000))
            return ::testing::AssertionFailure() << "no prompt after \"" << line.toStdString() << "\": "
                                                 << output.toStdString();
        return ::testing::AssertionSuccess();
    }

    // Parses the raw output, independently of the recorder. With false it returns the marks that
    // do not end with our nonce instead.
    std::vector<Mark> marks(bool withOurNonce = true) const
    {
        std::vector<Mark> out;
        // A mark runs from the OSC 133 introducer to the BEL character. Excluding BEL and ESC from
        // the body keeps one match from running into the next sequence.
        static const QRegularExpression re(u"\x1b\\]133;([^\x07\x1b]*)\x07"_s);
        auto it = re.globalMatch(QString::fromUtf8(output));
        while (it.hasNext()) {
            const QStringList fields = it.next().captured(1).split(u';');
            // Semicolons are safe separators because commands and folders travel as base64, which
            // has none. The body "C;cmd=ZWNobyBoaQ==;nonce=..." splits into three fields and
            // becomes C with "echo hi".
            const bool ours = fields.last() == u"nonce="_s + QString::fromLatin1(nonce);
            if (ours != withOurNonce)
                continue;
            // With only two fields the second is the nonce itself, so the value stays empty.
            Mark m{fields[0].at(0), fields.size() > 2 ? fields[1] : QString()};
            // Both prefixes are four characters long. A status such as "0" has no prefix and is
            // kept as it is.
            if (m.value.startsWith(u"cmd=") || m.value.startsWith(u"cwd="))
                m.value = QString::fromUtf8(QByteArray::fromBase64(m.value.sliced(4).toLatin1()));
            out.push_back(m);
        }
        return out;
    }

    // The common session: a command with non-ASCII and quotes, a failure, the
    // environment of a child written to a file.
    ::testing::AssertionResult runTheUsualLines()
    {
        for (const QByteArray &line : {u"echo \"açaí 'x'\" \\\"y\\\""_s.toUtf8(), QByteArray("false"),
                                       QByteArray("env > env.txt")}) {
            // Stops at the first line that brings no prompt, so later lines are not typed into a
            // shell that is stuck.
            if (auto typed = type(line); !typed)
                return typed;
        }
        return ::testing::AssertionSuccess();
    }

    void expectTheUsualOutcome(bool promptMarkAtStart)
    {
        const QString echo = u"echo \"açaí 'x'\" \\\"y\\\""_s;
        std::vector<Mark> expected;
        if (promptMarkAtStart)
            expected.push_back({u'A', home()});
        // Each line gives C, D and then A for the next prompt. Three lines make nine marks, or ten
        // with the one at the start. The folder stays the home folder, since no line changes it.
        for (const auto &[command, status] : {std::pair{echo, u"0"_s}, {u"false"_s, u"1"_s}, {u"env > env.txt"_s, u"0"_s}}) {
            expected.push_back({u'C', command});
            expected.push_back({u'D', status});
            expected.push_back({u'A', home()});
        }
        EXPECT_EQ(marks(), expected);
        // A mark with another nonce, or with none, would turn up here.
        EXPECT_TRUE(marks(false).empty());

        ASSERT_EQ(recorder->blocks().size(), 3);
        EXPECT_EQ(recorder->blocks()[0].command, echo);
        // The recorded output is what echo printed after the shell removed its quoting, whereas
        // the command keeps the line as typed.
        EXPECT_EQ(recorder->blocks()[0].output, u"açaí 'x' \"y\""_s);
        EXPECT_EQ(recorder->blocks()[1].exitCode, 1);

        const QString childEnv = fileText(home() + u"/env.txt"_s);
        EXPECT_TRUE(childEnv.contains(u"ORVANE_INTEGRATION_DIR="_s)); // the file is the child's environment
        // The name and the value are looked for separately, since the nonce could reach a child
        // under another name. A program that knew it could print marks that pass for the shell's
        // own.
        EXPECT_FALSE(childEnv.contains(u"ORVANE_MARK_NONCE"_s));
        EXPECT_FALSE(childEnv.contains(QString::fromLatin1(nonce)));
    }
};

TEST_F(RealShell, BashMarksEveryCommandAndHidesTheNonce)
{
    if (!installed(kBash))
        GTEST_SKIP() << "bash is not installed";
    ASSERT_TRUE(launch(kBash));
    ASSERT_TRUE(runTheUsualLines());
    expectTheUsualOutcome(true);
}

TEST_F(RealShell, ZshMarksEveryCommandAndHidesTheNonce)
{
    if (!installed(kZsh))
        GTEST_SKIP() << "zsh is not installed";
    ASSERT_TRUE(launch(kZsh));
    ASSERT_TRUE(runTheUsualLines());
    expectTheUsualOutcome(true);
}

TEST_F(RealShell, FishMarksEveryCommandAndHidesTheNonce)
{
    if (!installed(kFish))
        GTEST_SKIP() << "fish is not installed";
    ASSERT_TRUE(launch(kFish));
    ASSERT_TRUE(runTheUsualLines());
    expectTheUsualOutcome(false); // fish prints no mark at its first prompt
}

// Under bash a block used to hold only the first simple command of the line ("echo
// hello" of "echo hello | tr a-z A-Z", "seq 3" of "time seq 3"), so "Executar de
// novo" ran something else.
class WholeLines : public RealShell, public ::testing::WithParamInterface<QString> {};

TEST_P(WholeLines, ABlockHoldsTheWholeLineTheUserEntered)
{
    const QString shell = GetParam();
    if (!installed(shell))
        GTEST_SKIP() << shell.toStdString() << " is not installed";
    // Debian's own ~/.bashrc: repeated lines and lines after a space stay out of the history.
    writeHomeFile(u".bashrc"_s, "HISTCONTROL=ignoreboth\n");
    ASSERT_TRUE(launch(shell));
    // With ignoreboth, the second of the two equal lines and the last line, with its leading
    // space, stay out of the history. Their blocks must be complete all the same, so the newest
    // history entry alone cannot be relied on for the text.
    const QStringList lines{u"echo hello | tr a-z A-Z"_s, u"echo hello | tr a-z A-Z"_s, u"clear; echo after"_s,
                            u"time seq 3"_s, u"true && echo both"_s, u" echo spaced | cat"_s};
    for (const QString &line : lines)
        ASSERT_TRUE(type(line.toUtf8()));
    QStringList commands;
    for (const TerminalBlock &block : recorder->blocks())
        commands << block.command;
    QStringList expected = lines;
    // The leading space is not part of the recorded command.
    expected.last() = expected.last().trimmed();
    EXPECT_EQ(commands, expected);
    ASSERT_EQ(recorder->blocks().size(), lines.size());
    // This is the block of the repeated line. Upper case shows that it holds the output of the
    // whole pipeline.
    EXPECT_EQ(recorder->blocks()[1].output, u"HELLO"_s);
}

// Named after the file, such as "bash", because a path with slashes is no valid test name.
INSTANTIATE_TEST_SUITE_P(RealShells, WholeLines, ::testing::Values(kBash, kZsh, kFish),
                         [](const auto &info) { return QFileInfo(info.param).fileName().toStdString(); });

// Reading the whole line from the history must not keep there what the user keeps out.
TEST_F(RealShell, BashKeepsLinesAfterASpaceOutOfTheHistory)
{
    if (!installed(kBash))
        GTEST_SKIP() << "bash is not installed";
    writeHomeFile(u".bashrc"_s, "HISTCONTROL=ignoreboth\n");
    ASSERT_TRUE(launch(kBash));
    ASSERT_TRUE(type(" echo hidden-line | cat"));
    // A comment runs no command, but bash would still put the line into its history if nothing
    // kept it out.
    ASSERT_TRUE(type(" # hidden-comment"));
    ASSERT_TRUE(type("echo kept-line"));
    // Written to a file because the terminal output also contains the typed lines, where "hidden"
    // would be found in any case.
    ASSERT_TRUE(type("history > history.txt"));
    const QString history = fileText(home() + u"/history.txt"_s);
    EXPECT_TRUE(history.contains(u"echo kept-line"_s)) << history.toStdString();
    EXPECT_FALSE(history.contains(u"hidden"_s)) << history.toStdString();
    // Staying out of the history does not cost the block its text: the whole pipeline is there,
    // without the leading space.
    EXPECT_EQ(recorder->blocks().first().command, u"echo hidden-line | cat"_s);
}

// The user's prompt command used to run under the DEBUG trap and open every block
// in place of the typed line.
TEST_F(RealShell, BashKeepsTheUsersPromptCommandAfterOurs)
{
    if (!installed(kBash))
        GTEST_SKIP() << "bash is not installed";
    // The second form ends in a semicolon. Joining it to another command with one more would give
    // ";;", which is a syntax error in bash.
    for (const QByteArray &promptCommand : {QByteArray("printf '[pc]'"), QByteArray("printf '[pc]';")}) {
        SCOPED_TRACE(promptCommand.toStdString());
        // readyCount() reads this buffer. Prompts left from the first round would make launch()
        // return before the new shell is ready.
        output.clear();
        writeHomeFile(u".bashrc"_s, "PROMPT_COMMAND=\"" + promptCommand + "\"\n");
        ASSERT_TRUE(launch(kBash));
        ASSERT_TRUE(type("true"));
        // An empty line runs nothing and so gives neither C nor D, only a new prompt. That is why
        // two A marks follow each other below.
        ASSERT_TRUE(type(""));
        ASSERT_TRUE(type("echo hi"));
        EXPECT_EQ(marks(), (std::vector<Mark>{{u'A', home()},
                                              {u'C', u"true"_s},
                                              {u'D', u"0"_s},
                                              {u'A', home()},
                                              {u'A', home()},
                                              {u'C', u"echo hi"_s},
                                              {u'D', u"0"_s},
                                              {u'A', home()}}));
        // Four prompts are shown: the first one and one after each of the three lines.
        EXPECT_GE(output.count("[pc]"), 4);
        // The first shell must be gone before the next round rewrites .bashrc and replaces the
        // session.
        pty->terminate();
        ASSERT_TRUE(waitFor([this] { return exited >= 0; }, 5000));
    }
}

// A ~/.bashrc that runs a bash script (as version managers do) used to never reach a
// prompt: the script inherited BASH_ENV, which sourced ~/.bashrc again, without end.
TEST_F(RealShell, BashStartsWhenTheUsersBashrcRunsABashScript)
{
    if (!installed(kBash))
        GTEST_SKIP() << "bash is not installed";
    // The script appends, so each run leaves a line of its own. The exact comparison below shows
    // that it ran once.
    writeHomeFile(u"helper.sh"_s, "#!/bin/bash\necho helper-ran >> \"$HOME/ran.txt\"\n");
    writeHomeFile(u".bashrc"_s, "bash \"$HOME/helper.sh\"\n");
    ASSERT_TRUE(launch(kBash));
    ASSERT_TRUE(type("echo ok"));
    EXPECT_EQ(fileText(home() + u"/ran.txt"_s), u"helper-ran\n"_s);
    ASSERT_EQ(recorder->blocks().size(), 1);
    EXPECT_EQ(recorder->blocks()[0].output, u"ok"_s);
}

TEST_F(RealShell, ZshFollowsTheUsersZdotdirAndWhereItsZshenvMovesIt)
{
    if (!installed(kZsh))
        GTEST_SKIP() << "zsh is not installed";
    const QString first = tmp.filePath(u"zdot"_s);
    const QString second = tmp.filePath(u"zdot2"_s);
    QDir().mkpath(first);
    QDir().mkpath(second);
    // The user's folder moves twice: the app names the first one, and the .zshenv there points to
    // the second. Only the second .zshrc may be read after that, and ORV_RC tells which one was.
    ASSERT_TRUE(writeFileAtomically(first + u"/.zshenv"_s, "ZDOTDIR=" + second.toUtf8() + "\n").has_value());
    ASSERT_TRUE(writeFileAtomically(first + u"/.zshrc"_s, "ORV_RC=first\n").has_value());
    ASSERT_TRUE(writeFileAtomically(second + u"/.zshrc"_s, "ORV_RC=second\n").has_value());
    QProcessEnvironment app = QProcessEnvironment::systemEnvironment();
    app.insert(u"ZDOTDIR"_s, first);
    ASSERT_TRUE(launch(kZsh, app));
    ASSERT_TRUE(type("echo \"rc=$ORV_RC dot=$ZDOTDIR\""));
    ASSERT_EQ(recorder->blocks().size(), 1);
    // ZDOTDIR must also show the user's final folder by now, not the integration folder that the
    // shell was started with.
    EXPECT_EQ(recorder->blocks()[0].output, QString(u"rc=second dot="_s + second));
}

} // namespace
