// A 40 MiB file in the editor's views: opening (buffer, controller, text view with its
// gutter, status bar) until the first frame is painted, then until the document built in
// the background is in the view (with the longest the GUI thread was held meanwhile),
// then keystrokes typed into the text view, each until its frame is painted. Then the colours of a 2 MiB Swift text:
// the rules (off the GUI thread in the view) and the painting of the spans on the GUI
// thread. A plain program; run it offscreen or on a display:
// orv_bench_editor_views [folder].
//
// The big-file view (bench/editor-peers runs these beside a pager):
// orv_bench_editor_views --make-big FILE [BYTES] writes a log of lines of 20–200 bytes
// from a fixed seed, with one line holding ZQXNEEDLE at nine tenths of the file;
// orv_bench_editor_views --big FILE opens it as a tab does (buffer, controller, find
// bar, big-file view, status bar) and times the request to the first painted frame with
// text, to the index in place, and Ctrl+F, the needle, Return and the next-match button
// to the painted frame that shows the match, then the same needle as a regular
// expression, with the anonymous memory added.
#include "editor/EditorBuffer.h"
#include "editor/EditorBufferFactory.h"
#include "editor/EditorSyntaxHighlighter.h"
#include "editor/SmallFileEngine.h"
#include "editor/BigFileEngine.h"
#include "ui/editor/BigFileEditorView.h"
#include "ui/editor/EditorColouring.h"
#include "ui/editor/EditorFindReplaceBar.h"
#include "ui/editor/EditorStatusBar.h"
#include "ui/editor/SmallFileEditorView.h"
#include "ui/editor/TextEditorTabController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;

namespace {

constexpr qint64 kBenchFileBytes = 40LL * 1024 * 1024;

// Returns the path, or an empty string when the file cannot be opened, which main takes as
// failure. The chunk ends a few bytes over 1 MiB, so 40 writes reach the target and the file is
// slightly larger than kBenchFileBytes.
QString writeBenchFile(const QString &folder)
{
    const QString path = folder + QStringLiteral("/forty.swift");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray chunk;
    for (int i = 0; chunk.size() < 1 << 20; ++i)
        chunk += "let value" + QByteArray::number(i) + " = compute(\"text\", " + QByteArray::number(i * 7) +
                 ") // a comment\n";
    for (qint64 written = 0; written < kBenchFileBytes; written += chunk.size())
        file.write(chunk);
    return path;
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// ---- The big-file view ------------------------------------------------------------------

constexpr char kNeedle[] = "ZQXNEEDLE";

// splitmix64: the same file on every machine.
struct BenchRandom {
    quint64 state;
    // The state moves on by a fixed odd step and only a mixed copy of it is returned, so the
    // sequence depends on the seed alone. Changing a constant, or the number of draws per line,
    // changes the whole generated file.
    quint64 next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, and n must be above zero because it is the divisor. For example below(181)
    // gives 0 to 180, so 20 + below(181) covers 20 to 200.
    int below(int n) { return int(next() % quint64(n)); }
};

// Builds the log in a buffer of up to 4 MiB and writes it out in pieces. The result is the exit
// code of the program, as main returns it directly.
int makeBigFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    static const char *const levels[] = {"INFO ", "DEBUG", "WARN ", "ERROR"};
    static const char *const words[] = {"request", "served", "from", "cache", "user", "session", "token", "refresh",
                                        "upstream", "timeout", "retry", "queue", "worker", "batch", "commit", "index",
                                        "shard", "replica", "latency", "bytes", "ok", "miss", "hit", "store"};
    BenchRandom random{20261217};
    QByteArray out;
    out.reserve(1 << 22);
    qint64 written = 0, line = 0;
    // Dividing before multiplying keeps the product within range for any size. For 1 GiB this
    // gives 107374182 * 9 = 966367638.
    const qint64 needleAt = bytes / 10 * 9;
    bool needlePlaced = false;
    while (written + out.size() < bytes) {
        // 20–200 bytes before the line feed.
        const int length = 20 + random.below(181);
        // The hour is 10 to 23 and the minutes and seconds are 10 to 59, so each field has two
        // digits without any padding.
        QByteArray text = "2026-12-17T" + QByteArray::number(10 + random.below(14)) + ':' +
                          QByteArray::number(10 + random.below(50)) + ':' + QByteArray::number(10 + random.below(50)) +
                          ' ' + levels[random.below(4)] + ' ' + QByteArray::number(++line);
        if (!needlePlaced && written + out.size() >= needleAt) {
            text += " " + QByteArray(kNeedle);
            needlePlaced = true;
        }
        while (text.size() < length) {
            text += ' ';
            text += words[random.below(int(std::size(words)))];
        }
        text.truncate(length);
        out += text;
        out += '\n';
        // A line with its feed takes at most 201 bytes, so flushing once fewer than 256 remain
        // keeps the buffer from passing 4 MiB.
        if (out.size() >= (1 << 22) - 256) {
            file.write(out);
            written += out.size();
            out.clear();
        }
    }
    // The last line may run past the requested size and is cut here. If the final flush already
    // went past it, the difference is negative and max turns it into an empty remainder.
    out.truncate(std::max<qint64>(0, bytes - written));
    // A cut can take the final line feed away. Overwriting the last byte, rather than appending
    // one, ends the file with a complete line without changing its size.
    if (!out.isEmpty() && !out.endsWith('\n'))
        out.back() = '\n';
    file.write(out);
    std::printf("%s: %lld bytes, %lld lines\n", qPrintable(path), written + qint64(out.size()), line);
    return 0;
}

// Anonymous resident memory of this process, kB.
qint64 rssAnonKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "RssAnon:   12345 kB" loses its 8-character label and the surrounding blanks,
    // then the part before the next space gives 12345. When the field is not found the result is
    // -1.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Runs the stages of a tab in order on this thread and pumps the event loop by hand between them.
// Opening times count from the request, search times from the find. It returns 1 when the engine
// or the find bar does not come up, while missed targets and timed-out finds are only printed.
int benchBigView(const QString &path)
{
    // The window and its fonts exist before the request, as in a running application
    // (whose terminal already drew in the fixed font).
    QWidget window;
    window.resize(1400, 900);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *warm = new QLabel(QStringLiteral("2026-12-17T21:00:00 INFO 1 request served"), &window);
    warm->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(warm);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    QCoreApplication::processEvents();
    // The baseline for the memory figures, read once the window and its font are in use, so that
    // their cost is not charged to the editor.
    const qint64 anonBefore = rssAnonKb();

    QElapsedTimer request;
    request.start();
    auto buffer = EditorBufferFactory::makeBuffer(path);
    if (!buffer || (*buffer)->engine() != EditorBuffer::Engine::big) {
        std::fprintf(stderr, "the file did not open in the big engine\n");
        return 1;
    }
    // The cast is unchecked and relies on the engine() test just above.
    auto engine = std::static_pointer_cast<BigFileEngine>(*buffer);
    const double bufferMs = msSince(request);
    // Negative means the index is not complete yet. Only the handler below sets it, and the later
    // wait for the index has no time limit, so the connection is made before the event loop runs
    // again.
    double indexedMs = -1;
    QObject::connect(engine.get(), &EditorBuffer::eventPublished, &window, [&](const EditorBufferEvent &event) {
        if (event.kind == EditorBufferEvent::Kind::indexingComplete)
            indexedMs = msSince(request);
    });
    auto *controller = new TextEditorTabController(engine, &window);
    auto *content = new QWidget(&window);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *bar = new EditorFindReplaceBar(*controller, content, content);
    bar->hide();
    auto *view = new BigFileEditorView(*controller, engine, content);
    auto *status = new EditorStatusBar(*controller, content);
    stack->addWidget(bar);
    stack->addWidget(view, 1);
    stack->addWidget(status);
    // The label was there only to warm up the font. Deleting it also takes it out of the layout,
    // so the content gets the whole window.
    delete warm;
    column->addWidget(content);
    // Ctrl+F anywhere in the tab, as the tab's content binds it.
    auto *findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), content);
    // With this context the shortcut fires only while the focus is in content or one of its
    // children, which is why the view gets the focus before Ctrl+F is sent.
    findKey->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(findKey, &QShortcut::activated, controller, &TextEditorTabController::toggleFindBar);
    QObject::connect(controller, &TextEditorTabController::findBarChanged, bar, [&] {
        // The bar is touched only when the state really differs, so a repeated signal does not
        // pull the focus back to the find field.
        const bool showing = controller->isShowingFindBar();
        if (showing != bar->isVisible()) {
            bar->setVisible(showing);
            if (showing)
                bar->focusFindField();
        }
    });
    // Taken before any event is processed, so it covers building the widgets but no layout or
    // painting that waits for the event loop.
    const double builtMs = msSince(request);
    // A frame painted with the file's first line in it.
    const auto textOnScreen = [&] { return view->lastPainted().frames > 0 && view->lastPainted().text; };
    while (!textOnScreen())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double firstFrameMs = msSince(request);
    auto *indexingLabel = status->findChild<QLabel *>(QStringLiteral("editorIndexing"));
    // Sampled at the first frame and true only while the engine is still indexing, so a file
    // indexed before that frame reports "no".
    const bool progressShown = indexingLabel && indexingLabel->isVisibleTo(&window) && engine->isIndexing();
    const QString progressText = indexingLabel ? indexingLabel->text() : QString();
    const qint64 anonFirst = rssAnonKb();
    while (indexedMs < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // One more pass lets work queued behind the completion event run before memory is read.
    QCoreApplication::processEvents();
    const qint64 anonIndexed = rssAnonKb();
    std::printf("big view: request to the first painted frame with text: %.1f ms (buffer %.1f ms, views built %.1f ms) [target <= 250 ms]\n",
                firstFrameMs, bufferMs, builtMs);
    std::printf("big view: indexing progress in the status bar at that frame: %s (\"%s\")\n",
                progressShown ? "yes" : "no", qPrintable(progressText));
    std::printf("big view: request to the index in place: %.1f ms, %lld lines\n", indexedMs, engine->lineCount());

    // Ctrl+F, the needle, Return, then the next-match button.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::processEvents();
    if (!bar->isVisible()) {
        std::fprintf(stderr, "Ctrl+F did not show the find bar\n");
        return 1;
    }
    // The needle is typed before the find clock starts, so the times below begin at Return and
    // leave the typing out.
    QTest::keyClicks(bar->findField(), QString::fromLatin1(kNeedle));
    int matchesLanded = 0;
    // Holds the frame count at the moment the second match lands. When the file has a single
    // needle, the second match is the first one again and already on screen, so only a later frame
    // proves the button's result was painted: with 41 stored here, frame 42 or later counts.
    int framesAtSecond = -1;
    QObject::connect(controller, &TextEditorTabController::bigMatchChanged, &window, [&] {
        if (++matchesLanded == 2)
            framesAtSecond = view->lastPainted().frames;
    });
    QElapsedTimer find;
    find.start();
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    auto *next = bar->findChild<QToolButton *>(QStringLiteral("editorFindNext"));
    QTest::mouseClick(next, Qt::LeftButton);
    // Asks for more than a known match: the last painted frame must carry its line, and the view's
    // text for that line must contain the needle.
    const auto matchOnScreen = [&] {
        const qint64 line = view->lastPainted().matchLine;
        return line > 1 && view->cellText(line).contains(QLatin1String(kNeedle));
    };
    // Returns milliseconds since the find clock started, or -1 on timeout. Successive waits share
    // that clock and its 60 seconds, so their results are cumulative: 120 ms and then 150 ms means
    // the second came 30 ms after the first. Restarting the clock renews the allowance.
    const auto waitFor = [&](auto &&done) {
        while (!done() && find.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        return done() ? msSince(find) : -1.0;
    };
    // The match of Return on screen, then that of the button (the same one again when the
    // file holds one), then the counter.
    const double firstMatchMs = waitFor(matchOnScreen);
    const double nextMatchMs = waitFor([&] {
        return framesAtSecond >= 0 && view->lastPainted().frames > framesAtSecond && matchOnScreen();
    });
    const double countMs = waitFor([&] { return controller->findMatchCount().has_value(); });
    const qint64 anonFound = rssAnonKb();
    const int count = controller->findMatchCount().value_or(-1);
    if (firstMatchMs < 0)
        std::printf("big view: find: no match on screen after %.0f ms (view at line %lld) [target < 1000 ms]\n",
                    msSince(find), view->firstVisibleLine());
    else
        std::printf("big view: find, Return to the painted match: %.1f ms; with the next-match button: %.1f ms; line %lld "
                    "[target < 1000 ms]\n",
                    firstMatchMs, nextMatchMs, view->lastPainted().matchLine);
    if (controller->findMatchCount())
        std::printf("big view: match counter: %d after %.1f ms\n", *controller->findMatchCount(), countMs);
    else
        std::printf("big view: match counter: none\n");
    // The same needle as a regular expression: the decoded search and count.
    controller->setFindRegex(true);
    // The dot stands for the N of the needle, so the pattern finds the same text but cannot be
    // searched for as a plain string.
    controller->setFindQuery(QStringLiteral("ZQX.EEDLE"));
    const int landedBefore = matchesLanded;
    find.restart();
    controller->findNext();
    // This stops when the match is reported, not when it is painted, so it is not directly
    // comparable with the plain find above.
    const double regexFindMs = waitFor([&] { return matchesLanded > landedBefore; });
    // Requiring the progress to be gone as well keeps a count that appears while the search is
    // still running from ending the wait early.
    const double regexCountMs = waitFor([&] { return controller->findMatchCount().has_value() && !controller->findProgress(); });
    const qint64 anonRegex = rssAnonKb();
    std::printf("big view: regex find: %.1f ms to the match, %.1f ms to the counter (%d); anonymous memory added %.1f MB\n",
                regexFindMs, regexCountMs, controller->findMatchCount().value_or(-1), double(anonRegex - anonBefore) / 1000);
    // Counts 8 bytes for each line. A 1 GiB file from --make-big averages about 111 bytes a line,
    // so some 9.7 million lines give a list of about 77 MB.
    const double listMb = double(engine->lineCount()) * 8 / 1e6;
    // The highest of the four readings, not the last one, so memory given back before the end
    // still counts.
    const double addedMb = double(std::max({anonFirst, anonIndexed, anonFound, anonRegex}) - anonBefore) / 1000;
    std::printf("big view: anonymous memory added: %.1f MB at the first frame, %.1f MB indexed, %.1f MB after the find; "
                "the newline list %.1f MB [target <= list + 32 MB]\n",
                double(anonFirst - anonBefore) / 1000, double(anonIndexed - anonBefore) / 1000,
                double(anonFound - anonBefore) / 1000, listMb);
    // The same results as key=value pairs on one line, easy for a script to pick out. A time of
    // -1.0 or a count of -1 means that the stage did not finish.
    std::printf("summary first_frame_ms=%.1f index_ms=%.1f find_ms=%.1f next_ms=%.1f count_ms=%.1f count=%d "
                "regex_find_ms=%.1f regex_count_ms=%.1f anon_mb=%.1f list_mb=%.1f match_line=%lld\n",
                firstFrameMs, indexedMs, firstMatchMs, nextMatchMs, countMs, count, regexFindMs, regexCountMs, addedMb,
                listMb, view->lastPainted().matchLine);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // QApplication has already taken its own options, such as -platform, out of the arguments, so
    // these positions count only what is meant for this program.
    if (args.size() >= 3 && args.at(1) == QLatin1String("--make-big"))
        return makeBigFile(args.at(2), args.size() >= 4 ? args.at(3).toLongLong() : (qint64(1) << 30));
    if (args.size() >= 3 && args.at(1) == QLatin1String("--big"))
        return benchBigView(args.at(2));
    // The temporary folder and the file in it go away when main returns. In a folder given on the
    // command line, forty.swift stays behind.
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const QString path = writeBenchFile(folder);
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }

    QElapsedTimer open;
    open.start();
    auto buffer = EditorBufferFactory::makeBuffer(path, SmallFileEditorView::documentLook());
    if (!buffer || (*buffer)->engine() != EditorBuffer::Engine::small) {
        std::fprintf(stderr, "the file did not open in the small engine\n");
        return 1;
    }
    const double bufferMs = msSince(open);
    // Declared after buffer and so destroyed before it: the controller, view and status bar, all
    // children of the window, go while the engine is still held.
    QWidget window;
    window.resize(1200, 800);
    auto *column = new QVBoxLayout(&window);
    auto *controller = new TextEditorTabController(*buffer, &window);
    auto *view = new SmallFileEditorView(*controller, static_cast<SmallFileEngine &>(**buffer), &window);
    column->addWidget(view);
    column->addWidget(new EditorStatusBar(*controller, &window));
    window.show();
    view->textView()->setFocus();
    QCoreApplication::processEvents();
    // repaint() paints at once instead of queueing an update, so the time taken next includes a
    // finished frame.
    window.repaint();
    const double openMs = msSince(open);
    std::printf("open 40 MiB to the first frame with text: %.1f ms (buffer %.1f ms) [target < 1000 ms]\n", openMs,
                bufferMs);
    auto &engine = static_cast<SmallFileEngine &>(**buffer);
    double longestStall = 0;
    // Each turn is timed by itself. The 5 ms limit does not interrupt a handler already running,
    // so one that blocks for 40 ms shows up as a turn of at least 40 ms. The sleep is outside the
    // timing and leaves the processor to the background work.
    while (engine.isLoading()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longestStall = std::max(longestStall, msSince(turn));
        QThread::msleep(1);
    }
    // Events still pending when loading ends, and the repaint with the full document, count as one
    // last possible stall.
    QElapsedTimer swap;
    swap.start();
    QCoreApplication::processEvents();
    window.repaint();
    longestStall = std::max(longestStall, msSince(swap));
    std::printf("open 40 MiB until the whole document is in the view: %.1f ms; GUI thread held at most %.1f ms\n",
                msSince(open), longestStall);

    std::vector<double> keys;
    QWidget *target = view->textView();
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(target, char('a' + i % 26));
        QCoreApplication::processEvents();
        // The text is drawn in the viewport, so that is the widget to repaint. Painting it here
        // puts the frame inside the keystroke's time.
        view->textView()->viewport()->repaint();
        keys.push_back(msSince(key));
    }
    std::sort(keys.begin(), keys.end());
    // With 60 sorted samples the median is index 30 and p95 is index 60 * 95 / 100 = 57, so only
    // two samples lie above it.
    std::printf("keystroke to painted frame: median %.2f ms, p95 %.2f ms, max %.2f ms [target < 16 ms]\n",
                keys[keys.size() / 2], keys[keys.size() * 95 / 100], keys.back());

    QString swift;
    while (swift.size() < 2 * 1024 * 1024 - 200)
        swift += QStringLiteral("// A comment with return in it\nfunc greet(name: String) -> Int { let x = \"Hello\" + 42; return x }\n");
    QTextDocument document;
    // QPlainTextEdit works only with a document that has this layout, so it must be set before
    // setDocument.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(swift);
    QPlainTextEdit edit;
    edit.setDocument(&document);
    edit.resize(1200, 800);
    edit.show();
    QCoreApplication::processEvents();
    auto *colouring = new EditorColouring(&document);
    // Times the two halves separately: the rules, including the copy of the text out of the
    // document, then handing over the spans with an immediate repaint. Nothing edits the document
    // in between, so the revision passed on belongs to the text that was coloured.
    const auto colourOnce = [&](double &rulesMs, double &paintMs) {
        QElapsedTimer t;
        t.start();
        auto spans = EditorSyntaxHighlighter::spans(document.toPlainText(), EditorLanguage::swift);
        rulesMs = msSince(t);
        t.restart();
        colouring->setSpans(std::move(spans), document.revision(), false);
        edit.viewport()->repaint();
        paintMs = msSince(t);
    };
    double rulesMs = 0, paintMs = 0;
    colourOnce(rulesMs, paintMs);
    std::printf("colouring 2 MiB, first: rules %.1f ms (worker), painting %.1f ms (GUI thread) [target < 100 ms]\n",
                rulesMs, paintMs);
    std::vector<double> rules, painting;
    for (int round = 0; round < 5; ++round) {
        // A word typed into a line in the middle, then the colours of the pause after it.
        QTextCursor cursor(document.findBlockByNumber(document.blockCount() / 2 + round));
        cursor.insertText(QStringLiteral("let "));
        // The events caused by the insertion are handled before colourOnce starts its clock, so
        // the cost of the edit itself stays out of both figures.
        QCoreApplication::processEvents();
        colourOnce(rulesMs, paintMs);
        rules.push_back(rulesMs);
        painting.push_back(paintMs);
    }
    // Each list is sorted by itself, so the two medians at index 2 may come from different rounds.
    std::sort(rules.begin(), rules.end());
    std::sort(painting.begin(), painting.end());
    std::printf("colouring 2 MiB after an edit: rules %.1f ms (worker), painting %.1f ms (GUI thread), median of 5\n",
                rules[2], painting[2]);
    return 0;
}
