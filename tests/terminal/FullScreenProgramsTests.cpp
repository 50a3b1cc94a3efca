// Real full-screen programs (vim, less, tmux, htop) in a real pseudo-terminal, drawn by
// the emulator and driven by the keys the view would send: what a user sees when they
// live in these programs, checked headless.
#include "terminal/PtySession.h"
#include "terminal/TerminalScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

constexpr int kProgramTimeoutMs = 15000;

// The pty's output goes to the screen and the screen's replies (device attributes,
// cursor reports) go back, as a terminal session wires them.
class Terminal {
public:
    // The same grid sizes the pty in start(), so the program lays itself out for the cells the
    // screen really has.
    explicit Terminal(QSize grid = {80, 24}) : screen(grid) {}

    // Returns false only after recording a failure, so a caller asserts the result and stops
    // there. Until it succeeds pty is null, and type(), press() and resize() must not be called.
    bool start(const QString &name, const QStringList &arguments, const QString &folder,
               const QStringList &extraEnvironment = {})
    {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            // ADD_FAILURE records the failure without returning; the ASSERT macros return void and
            // would not compile in a function that returns bool.
            ADD_FAILURE() << name.toStdString() << " is not installed (scripts/bootstrap installs it)";
            return false;
        }
        auto started = PtySession::start(
            {program, arguments, PtySession::defaultEnvironment() + extraEnvironment, screen.gridSize(), folder});
        if (!started) {
            ADD_FAILURE() << started.error().detail.toStdString();
            return false;
        }
        pty = std::move(*started);
        QObject::connect(pty.get(), &PtySession::outputReceived, &screen, [this](const QByteArray &b) { screen.feed(b); });
        QObject::connect(&screen, &TerminalScreen::replyReady, pty.get(), [this](const QByteArray &b) { pty->write(b); });
        QObject::connect(pty.get(), &PtySession::exited, &screen, [this](int s) { exitStatus = s; });
        return true;
    }

    ~Terminal()
    {
        // A test that stops at a failed ASSERT leaves its program running, and it is ended here.
        // The null check covers a start() that failed.
        if (pty && pty->isRunning()) {
            pty->terminate();
            // Best effort: terminate() kills a child that ignores it after a grace period.
            [[maybe_unused]] const bool ended = QTest::qWaitFor([this] { return exitStatus.has_value(); }, kProgramTimeoutMs);
        }
    }

    QString text() const { return screen.visibleLines().join(u'\n'); }
    // Rows are joined with a newline, so text that wraps from one row to the next does not match a
    // needle without one.
    bool shows(const QString &needle) const { return text().contains(needle); }
    // The wait runs the event loop, which is what lets output reach the screen and the exit status
    // arrive. It ends as soon as the condition holds, so the timeout is only an upper limit.
    bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kProgramTimeoutMs); }
    bool waitFor(const QString &needle) { return waitUntil([&] { return shows(needle); }); }
    bool waitForExit() { return waitUntil([this] { return exitStatus.has_value(); }); }

    void type(const QString &text) { pty->write(screen.encodeText(text)); }
    void press(TerminalKey key, KeyModifiers modifiers = {}) { pty->write(screen.encodeKey(key, modifiers)); }
    void resize(int columns, int rows)
    {
        // The screen changes first, so the redraw that the program sends after hearing of the new
        // size lands on a grid that already has it.
        screen.resize(columns, rows);
        pty->resize(columns, rows);
    }

    // Declared before pty and therefore destroyed after it, so the screen outlives the session
    // that feeds it.
    TerminalScreen screen;
    std::unique_ptr<PtySession> pty;
    std::optional<int> exitStatus;
};

// The condition is evaluated again at each poll, and the screen's text is printed if it never
// holds. A comma outside parentheses would split the condition into a further macro argument.
#define EXPECT_SCREEN(terminal, condition)                                                                               \
    EXPECT_TRUE((terminal).waitUntil([&] { return condition; })) << (terminal).text().toStdString()

void writeLines(const QString &path, int count)
{
    // The file is flushed and closed when this object goes out of scope, so the lines are on disk
    // before a program opens them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= count; ++i)
        file.write("line " + QByteArray::number(i) + '\n');
}

TEST(FullScreenPrograms, VimEditsAFileOnTheAlternateScreenAndGivesTheShellItsScreenBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    writeLines(path, 3);
    Terminal t;
    // These options keep vim away from the user's vimrc and viminfo, turn off vi compatibility and
    // create no swap file.
    ASSERT_TRUE(t.start(QStringLiteral("vim"), {u"-u"_s, u"NONE"_s, u"-N"_s, u"-i"_s, u"NONE"_s, u"-n"_s, path},
                        dir.path()));
    // Rows count from 0: the three lines of the file fill rows 0 to 2, and row 3 is the first
    // tilde past its end.
    EXPECT_SCREEN(t, t.screen.isAlternateScreen() && t.screen.lineText(0) == u"line 1" &&
                         t.screen.lineText(3).startsWith(u'~'));

    t.type(QStringLiteral("dd"));
    EXPECT_SCREEN(t, t.screen.lineText(0) == u"line 2");
    t.press(TerminalKey::Down);
    t.type(QStringLiteral("Ainserted"));
    t.press(TerminalKey::Escape);
    EXPECT_SCREEN(t, t.screen.lineText(1) == u"line 3inserted");

    // A larger window: vim redraws its rows of tildes down to the new last row.
    t.resize(100, 30);
    // Of 30 rows, row 29 is vim's command line, so row 28 is the last one for text. It did not
    // exist on the 24-row grid.
    EXPECT_SCREEN(t, t.screen.lineText(28).startsWith(u'~'));

    t.type(QStringLiteral(":wq\r"));
    ASSERT_TRUE(t.waitForExit()) << t.text().toStdString();
    EXPECT_EQ(*t.exitStatus, 0);
    EXPECT_FALSE(t.screen.isAlternateScreen());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("line 2\nline 3inserted\n"));
}

TEST(FullScreenPrograms, LessPagesWithTheArrowAndEndKeysAndQuits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    writeLines(path, 100);
    Terminal t;
    // A history file of "-" keeps less from writing one.
    ASSERT_TRUE(t.start(QStringLiteral("less"), {path}, dir.path(), {u"LESS="_s, u"LESSHISTFILE=-"_s}));
    EXPECT_SCREEN(t, t.screen.lineText(0) == u"line 1");

    t.press(TerminalKey::Down);
    EXPECT_SCREEN(t, t.screen.lineText(0) == u"line 2");
    t.press(TerminalKey::PageDown);
    EXPECT_SCREEN(t, t.screen.lineText(0) == u"line 25");
    t.type(QStringLiteral("G"));
    // The last row holds the prompt, so the end of the file stands one row above it.
    EXPECT_SCREEN(t, t.screen.lineText(t.screen.rows() - 2) == u"line 100");

    t.type(QStringLiteral("q"));
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(*t.exitStatus, 0);
}

TEST(FullScreenPrograms, TmuxDrawsItsStatusLineAndRunsTheProgramInside)
{
    QTemporaryDir dir;
    Terminal t;
    // A private server socket and no configuration, so the user's tmux is untouched.
    ASSERT_TRUE(t.start(QStringLiteral("tmux"),
                        {u"-L"_s, u"orv-test-%1"_s.arg(QCoreApplication::applicationPid()), u"-f"_s, u"/dev/null"_s,
                         u"new-session"_s, u"-s"_s, u"orv"_s, u"printf 'inside tmux\\n'; read answer; exit 0"_s},
                        dir.path(), {u"TMUX_TMPDIR="_s + dir.path()}));
    EXPECT_SCREEN(t, t.screen.lineText(0) == u"inside tmux" &&
                         t.screen.lineText(t.screen.rows() - 1).startsWith(u"[orv] 0:"));

    // The prefix key reaches tmux as Ctrl-B: a second window opens and the status line
    // lists it; leaving it comes back to the first, whose program then ends the session.
    t.pty->write(t.screen.encodeText(u"b", KeyModifier::Control));
    t.type(QStringLiteral("c"));
    EXPECT_SCREEN(t, t.screen.lineText(t.screen.rows() - 1).contains(u" 1:"));
    // The second window runs a shell. Its exit closes that window, and the first one's text shows
    // again.
    t.type(QStringLiteral("exit\r"));
    EXPECT_SCREEN(t, t.screen.lineText(0) == u"inside tmux");
    t.press(TerminalKey::Enter);
    ASSERT_TRUE(t.waitForExit()) << t.text().toStdString();
    EXPECT_EQ(*t.exitStatus, 0);
    // The tmux client prints this after it has left the alternate screen, so it stays visible on
    // the normal one.
    EXPECT_TRUE(t.shows(QStringLiteral("[exited]"))) << t.text().toStdString();
}

TEST(FullScreenPrograms, HtopShowsItsProcessTableAndQuitsOnF10)
{
    QTemporaryDir dir;
    Terminal t;
    ASSERT_TRUE(t.start(QStringLiteral("htop"), {}, dir.path(), {u"HTOPRC=/dev/null"_s}));
    // The last row carries the function key bar, so the key is sent only once htop has drawn its
    // whole layout.
    EXPECT_SCREEN(t, t.shows(QStringLiteral("PID")) && t.shows(QStringLiteral("Command")) &&
                         t.screen.lineText(t.screen.rows() - 1).contains(u"Quit"));

    t.press(TerminalKey::F10);
    ASSERT_TRUE(t.waitForExit()) << t.text().toStdString();
    EXPECT_EQ(*t.exitStatus, 0);
    EXPECT_FALSE(t.screen.isAlternateScreen());
}

} // namespace
