// Keystroke to screen: how long a typed key takes to show in the terminal view.
// A key event goes into the view as the window system would deliver it; its
// bytes go through a real pseudo-terminal to bash (which echoes it), back through
// the pty thread into the screen, and out as a painted frame. The time runs from
// sending the key to the end of the first paint whose frame shows the character.
// Keys are typed one at a time with a quiet spell between them, as a person types.
// Run it on a real display (Xvfb) for the window system's share:
//
//   DISPLAY=:64 build/dev/bench/orv_bench_terminal_latency [keys]     default 300
#include "terminal/TerminalIoThread.h"
#include "terminal/TerminalScreen.h"
#include "ui/terminal/OrvTerminalView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

using namespace orv;
using Clock = std::chrono::steady_clock;

// Runs each paint of the view itself, so the time is taken when the paint is done.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(OrvTerminalView *view) : m_view(view) { view->installEventFilter(this); }
    std::function<void()> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        static_cast<QObject *>(m_view)->event(event);
        m_inside = false;
        if (painted)
            painted();
        return true;
    }

private:
    OrvTerminalView *m_view;
    bool m_inside = false;
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(10, atoi(argv[1])) : 300;

    TerminalScreen screen(QSize(80, 24));
    TerminalIoThread io(&screen);
    OrvTerminalView view;
    view.setScreen(&screen);
    QObject::connect(&view, &OrvTerminalView::inputProduced, &io, &TerminalIoThread::write);
    QObject::connect(&view, &OrvTerminalView::gridResized, &io, &TerminalIoThread::resize);
    QObject::connect(&view, &OrvTerminalView::gridResized, &screen, &TerminalScreen::resize);
    QObject::connect(&screen, &TerminalScreen::replyReady, &io, &TerminalIoThread::write);
    view.resize(view.sizeHint());
    view.show();
    view.activateWindow();
    view.setFocus();

    QStringList environment = {QStringLiteral("TERM=xterm-256color"), QStringLiteral("PS1=$ "),
                               QStringLiteral("HOME=") + QDir::tempPath(), QStringLiteral("PATH=/usr/bin:/bin")};
    const auto started = io.start({QStringLiteral("/bin/bash"),
                                   {QStringLiteral("--noprofile"), QStringLiteral("--norc"), QStringLiteral("-i")},
                                   environment, QSize(80, 24), QDir::tempPath()});
    if (!started) {
        std::fprintf(stderr, "bash did not start: %s\n", qPrintable(started.error().detail));
        return 1;
    }
    // The prompt, then a quiet moment.
    if (!waitFor([&] { return screen.lineText(screen.cursor().row).startsWith(u'$'); }, 5000)) {
        std::fprintf(stderr, "no prompt from bash\n");
        return 1;
    }

    std::vector<double> millis;
    Clock::time_point sent;
    bool seen = false;
    char expected = 0;
    int expectedColumn = 0;
    int row = 0;
    PaintWatch watch(&view);
    watch.painted = [&] {
        if (seen || !expected)
            return;
        const TerminalFrame &frame = view.frame();
        if (size_t(row) >= frame.rows.size() || size_t(expectedColumn) >= frame.rows[size_t(row)].size())
            return;
        if (frame.rows[size_t(row)][size_t(expectedColumn)].chars[0] == char32_t(expected)) {
            seen = true;
            millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
    };
    for (int i = 0; i < keys; ++i) {
        if (i % 40 == 0) {
            // Clear the line (ctrl-u), so the typed text never wraps.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier, QStringLiteral("\x15"));
            QApplication::sendEvent(&view, &press);
            waitFor([&] { return screen.cursor().column == 2; }, 2000);
            waitFor([] { return false; }, 60);
        }
        expected = char('a' + i % 26);
        row = screen.cursor().row;
        expectedColumn = screen.cursor().column;
        seen = false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar::fromLatin1(expected)));
        sent = Clock::now();
        QApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar::fromLatin1(expected)));
        QApplication::sendEvent(&view, &release);
        if (!waitFor([&] { return seen; }, 2000)) {
            std::fprintf(stderr, "key %d never showed\n", i);
            return 1;
        }
        // A person's pace: the next key comes after the terminal has gone quiet.
        waitFor([] { return false; }, 30);
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[std::min(millis.size() - 1, size_t(q * double(millis.size())))]; };
    std::printf("keystroke to painted frame, %zu keys, platform %s: median %.2f ms, p10 %.2f, p90 %.2f, max %.2f\n",
                millis.size(), qPrintable(QGuiApplication::platformName()), at(0.5), at(0.1), at(0.9),
                millis.back());
    return 0;
}
