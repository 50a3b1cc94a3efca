// Quick Assist's capture of a selection over the accessibility bus (target < 150 ms):
// a GTK text window on a private X server, read through AT-SPI the way the hot key
// does. Needs a session bus (run under dbus-run-session), Xvfb, zenity and xdotool;
// says so and stops without them.
#include "platform/AtSpiReader.h"
#include "quickassist/SelectionCapture.h"
#include "support/VirtualDisplay.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

using namespace orv;

namespace {

// Blocks until the program ends, for at most 10 seconds, and returns what it printed on standard
// output. Failure has no signal of its own: a program that cannot start gives an empty string, and
// the exit code is not looked at.
QString run(const QString &display, const QString &program, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// No window manager here: say which window is active, as one would.
void markActive(const QString &display, quint32 window)
{
    const QByteArray name = display.toLocal8Bit();
    xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for, and the object still has to be released with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // 18 is the length of the atom's name. The 0 before it asks the server to create the atom if
    // nobody has yet, which is to be expected with no window manager running.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    if (atom)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &window);
    std::free(atom);
    // The focus itself is of no interest: waiting for this reply forces a round trip. The server
    // handles a connection's requests in order, so the property is set once the reply is here;
    // without it the change could still sit in the output buffer at the disconnect.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// Members are destroyed in reverse order, after the destructor's body has ended zenity, so the
// text file's directory and then the display go away last. An empty `missing` means the window is
// up and the bus is on; otherwise the object must not be measured against.
struct Peer {
    test::VirtualDisplay display;
    QTemporaryDir dir;
    QProcess zenity;
    QString window;
    QString missing;

    Peer()
    {
        // Each check overwrites `missing`, so with several things absent only the last one found
        // is named.
        for (const char *tool : {"zenity", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                missing = QString::fromLatin1(tool);
        }
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            missing = QStringLiteral("a session bus (dbus-run-session)");
        if (display.name().isEmpty())
            missing = QStringLiteral("Xvfb");
        if (!missing.isEmpty())
            return;
        QFile file(dir.filePath(QStringLiteral("nota.txt")));
        (void)file.open(QIODevice::WriteOnly);
        for (int i = 0; i < 40; ++i)
            file.write("Uma linha de texto do documento aberto, com algumas palavras a mais.\n");
        file.write("ultima linha");
        // Closing flushes the buffered text, so zenity finds the whole file when it starts.
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        // Both settings concern the child only: GTK is told to use its AT-SPI backend, and an
        // inherited NO_AT_BRIDGE, which would turn the bridge off, is dropped.
        env.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("atspi"));
        env.remove(QStringLiteral("NO_AT_BRIDGE"));
        zenity.setProcessEnvironment(env);
        zenity.start(QStringLiteral("zenity"), {QStringLiteral("--text-info"), QStringLiteral("--editable"),
                                                QStringLiteral("--filename=") + file.fileName()});
        (void)zenity.waitForStarted(5000);
        // `--sync` makes xdotool wait until a window matches, bounded by the 10 seconds in run().
        // If several ids come back the first is taken; with none, `window` is empty and toUInt()
        // below gives 0.
        window = run(display.name(), QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(zenity.processId())})
                     .split(u'\n', Qt::SkipEmptyParts)
                     .value(0);
        markActive(display.name(), window.toUInt());
        run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window});
        // The environment above reached only zenity; this changes the benchmark's own process, so
        // code here that reads DISPLAY finds the private server.
        qputenv("DISPLAY", display.name().toLocal8Bit());
        if (!QTest::qWaitFor([] { return AtSpiReader::setEnabled(true); }, 20000))
            missing = QStringLiteral("the accessibility bus");
    }
    ~Peer()
    {
        zenity.kill();
        zenity.waitForFinished(3000);
    }
};

// A registered benchmark receives only its State, so main() hands the window over through this
// pointer. It points at a local of main() and is valid while the benchmarks run.
Peer *peer = nullptr;

void BM_CaptureTheCaretParagraphOverTheBus(benchmark::State &state)
{
    FrontmostAppTracker tracker;
    AtSpiReader accessibility;
    SelectionCapture capture(tracker, accessibility, SelectionCapture::Services{[](const QString &) {}, {}, {}, {}});
    // The toolkit may take a moment to expose its tree: wait for a first full answer.
    QuickAssistCapture first;
    // Each try focuses the window again and counts only if the text came from the caret's
    // paragraph, so an answer of another origin does not start the measurement. The timed loop
    // does not repeat this check.
    const bool ready = QTest::qWaitFor(
        [&] {
            run(peer->display.name(), QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), peer->window});
            first = capture.capture(6000);
            return first.source.has_value() && first.origin == QuickAssistOrigin::cursorParagraph;
        },
        20000);
    if (!ready) {
        state.SkipWithError("the text window's tree never answered");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(capture.capture(6000));
}
BENCHMARK(BM_CaptureTheCaretParagraphOverTheBus)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // Built after the application object, whose event loop the waits in the constructor use, and
    // destroyed before it.
    Peer shared;
    if (!shared.missing.isEmpty()) {
        // An absent tool is a skip, not a failure, hence exit code 0.
        std::fprintf(stderr, "skipped: %s missing\n", qPrintable(shared.missing));
        return 0;
    }
    peer = &shared;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
