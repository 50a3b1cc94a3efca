// A 40 MiB file in the editor's views: opening (buffer, controller, text view with its
// gutter, status bar) until the first frame is painted, then until the document built in
// the background is in the view (with the longest the GUI thread was held meanwhile),
// then keystrokes typed into the text view, each until its frame is painted. Then the colours of a 2 MiB Swift text:
// the rules (off the GUI thread in the view) and the painting of the spans on the GUI
// thread. A plain program; run it offscreen or on a display:
// orv_bench_editor_views [folder].
#include "editor/EditorBuffer.h"
#include "editor/EditorBufferFactory.h"
#include "editor/EditorSyntaxHighlighter.h"
#include "editor/SmallFileEngine.h"
#include "ui/editor/EditorColouring.h"
#include "ui/editor/EditorStatusBar.h"
#include "ui/editor/SmallFileEditorView.h"
#include "ui/editor/TextEditorTabController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    const QString path = writeBenchFile(folder);
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }

    QElapsedTimer open;
    open.start();
    auto buffer = EditorBufferFactory::makeBuffer(path);
    if (!buffer || (*buffer)->engine() != EditorBuffer::Engine::small) {
        std::fprintf(stderr, "the file did not open in the small engine\n");
        return 1;
    }
    const double bufferMs = msSince(open);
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
    window.repaint();
    const double openMs = msSince(open);
    std::printf("open 40 MiB to the first frame with text: %.1f ms (buffer %.1f ms) [target < 1000 ms]\n", openMs,
                bufferMs);
    auto &engine = static_cast<SmallFileEngine &>(**buffer);
    double longestStall = 0;
    while (engine.isLoading()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longestStall = std::max(longestStall, msSince(turn));
        QThread::msleep(1);
    }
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
        view->textView()->viewport()->repaint();
        keys.push_back(msSince(key));
    }
    std::sort(keys.begin(), keys.end());
    std::printf("keystroke to painted frame: median %.2f ms, p95 %.2f ms, max %.2f ms [target < 16 ms]\n",
                keys[keys.size() / 2], keys[keys.size() * 95 / 100], keys.back());

    QString swift;
    while (swift.size() < 2 * 1024 * 1024 - 200)
        swift += QStringLiteral("// A comment with return in it\nfunc greet(name: String) -> Int { let x = \"Hello\" + 42; return x }\n");
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(swift);
    QPlainTextEdit edit;
    edit.setDocument(&document);
    edit.resize(1200, 800);
    edit.show();
    QCoreApplication::processEvents();
    auto *colouring = new EditorColouring(&document);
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
        QCoreApplication::processEvents();
        colourOnce(rulesMs, paintMs);
        rules.push_back(rulesMs);
        painting.push_back(paintMs);
    }
    std::sort(rules.begin(), rules.end());
    std::sort(painting.begin(), painting.end());
    std::printf("colouring 2 MiB after an edit: rules %.1f ms (worker), painting %.1f ms (GUI thread), median of 5\n",
                rules[2], painting[2]);
    return 0;
}
