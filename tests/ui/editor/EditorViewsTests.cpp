#include "editor/BigFileEngine.h"
#include "editor/EditorBuffer.h"
#include "editor/EditorBufferFactory.h"
#include "editor/EditorSyntaxHighlighter.h"
#include "editor/SmallFileEngine.h"
#include "ui/editor/BigFileEditorView.h"
#include "ui/editor/EditorFindReplaceBar.h"
#include "ui/editor/EditorLineNumberGutter.h"
#include "ui/editor/EditorStatusBar.h"
#include "ui/editor/SmallFileEditorView.h"
#include "ui/editor/TextEditorTabController.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "support/EventDrain.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// A file made in the test, opened the way a tab opens it.
class EditorViewFixture : public ::testing::Test {
protected:
    std::shared_ptr<EditorBuffer> open(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        auto buffer = EditorBufferFactory::makeBuffer(path, SmallFileEditorView::documentLook());
        EXPECT_TRUE(buffer.has_value());
        return buffer ? *buffer : nullptr;
    }
    SmallFileEngine &small(const std::shared_ptr<EditorBuffer> &buffer)
    {
        return static_cast<SmallFileEngine &>(*buffer);
    }
    QTemporaryDir m_dir;
};

using EditorViews = EditorViewFixture;

TEST_F(EditorViews, FindWrapsCountsAndReplacesThroughTheBuffer)
{
    auto buffer = open(u"a.txt"_s, "ab AB ab\nxx");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    controller.setFindQuery(u"ab"_s);
    controller.findNext();
    QTextCursor cursor = view.textView()->textCursor();
    EXPECT_EQ(cursor.selectionStart(), 0);
    EXPECT_EQ(controller.findMatchCount(), 3) << "case-insensitive by default";
    controller.findNext();
    controller.findNext();
    controller.findNext(); // wraps to the first
    EXPECT_EQ(view.textView()->textCursor().selectionStart(), 0);
    controller.findPrevious(); // wraps to the last
    EXPECT_EQ(view.textView()->textCursor().selectionStart(), 6);

    controller.setFindCaseSensitive(true);
    controller.setReplaceText(u"cd"_s);
    controller.replaceAll();
    EXPECT_EQ(controller.findMatchCount(), 2) << "the replacements, not what is left";
    EXPECT_EQ(buffer->fullText(), u"cd AB cd\nxx"_s);
    EXPECT_TRUE(controller.isDirty());

    controller.setFindRegex(true);
    controller.setFindQuery(u"("_s);
    controller.findNext();
    EXPECT_EQ(controller.findMatchCount(), 0) << "a broken pattern finds nothing and says so quietly";
    EXPECT_FALSE(controller.lastError().has_value());
    controller.setFindQuery(QString());
    controller.findNext();
    EXPECT_FALSE(controller.findMatchCount().has_value());
}

TEST_F(EditorViews, StatusBarFollowsEditsCaretAndLineEnding)
{
    auto buffer = open(u"b.py"_s, "ab\ncd");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    EditorStatusBar bar(controller);
    const auto text = [&](const char *name) { return bar.findChild<QLabel *>(QString::fromLatin1(name))->text(); };
    auto *save = bar.findChild<QPushButton *>(u"editorSave"_s);
    EXPECT_EQ(text("editorSaveState"), u"Salvo"_s);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(text("editorLanguage"), u"Python"_s);

    view.textView()->moveCursor(QTextCursor::End);
    EXPECT_EQ(text("editorCaret"), u"Linha 2, Col 3"_s);
    QTest::keyClick(view.textView(), Qt::Key_Return);
    QTest::keyClick(view.textView(), Qt::Key_Z);
    EXPECT_EQ(text("editorSaveState"), u"Modificado"_s);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(text("editorCaret"), u"Linha 3, Col 2"_s);
    EXPECT_EQ(text("editorLineCount"), u"3 linhas"_s);

    controller.save();
    EXPECT_EQ(text("editorSaveState"), u"Salvo"_s);
    // Choosing the ending already in use still counts as a change.
    controller.chooseLineEnding(buffer->lineEnding());
    EXPECT_EQ(text("editorSaveState"), u"Modificado"_s);
    EXPECT_EQ(EditorStatusBar::indexingText(0.999), u"Indexando 99%"_s);
}

// Saving a Latin-1 file as UTF-8 used to leave "Latin-1" in the bar until a restart.
TEST_F(EditorViews, StatusBarShowsTheEncodingASaveChoseAndOneLineInTheSingular)
{
    auto buffer = open(u"l.txt"_s, "caf\xe9");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    EditorStatusBar bar(controller);
    const auto text = [&](const char *name) { return bar.findChild<QLabel *>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(text("editorEncoding"), u"Latin-1"_s);
    EXPECT_EQ(text("editorLineCount"), u"1 linha"_s);
    view.textView()->moveCursor(QTextCursor::End);
    view.textView()->insertPlainText(u" \u20ac"_s);
    controller.save();
    EXPECT_EQ(text("editorSaveState"), u"Salvo"_s);
    EXPECT_EQ(text("editorEncoding"), u"UTF-8"_s);
}

// A large file shows its head while the rest loads off the GUI thread; a key typed or a
// find made there works on the whole file.
TEST_F(EditorViews, TheHeadOfALoadingFileLeadsToTheWholeFile)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < SmallFileEngine::kBackgroundLoadBytes; ++i)
        bytes += "row " + QByteArray::number(i) + "\n";
    bytes += "needle at the end\n";
    for (bool typing : {true, false}) {
        SCOPED_TRACE(typing ? "typing" : "finding");
        auto buffer = open(u"big.txt"_s, bytes);
        TextEditorTabController controller(buffer);
        SmallFileEditorView view(controller, small(buffer));
        ASSERT_TRUE(small(buffer).isLoading());
        OrvEditorTextView *text = view.textView();
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(text->document()->toPlainText(), small(buffer).loadingHead());
        EXPECT_EQ(controller.lineCount(), bytes.count('\n') + 1);
        if (typing) {
            QTextCursor caret = text->textCursor();
            caret.setPosition(4);
            text->setTextCursor(caret);
            QTest::keyClick(text, Qt::Key_X);
            EXPECT_TRUE(buffer->fullText()->startsWith(u"row x0\nrow 1\n"_s));
            EXPECT_TRUE(controller.isDirty());
        } else {
            controller.setFindQuery(u"needle"_s);
            controller.findNext();
            EXPECT_EQ(text->textCursor().selectedText(), u"needle"_s);
            EXPECT_EQ(text->textCursor().selectionStart(), bytes.size() - 18);
        }
        EXPECT_FALSE(small(buffer).isLoading());
        EXPECT_FALSE(text->isReadOnly());
        EXPECT_EQ(text->document(), small(buffer).document());
    }
}

TEST_F(EditorViews, KeyHooksOfTheTextView)
{
    struct HookCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        int hook;
    };
    const HookCase cases[] = {
        {Qt::Key_S, Qt::ControlModifier, 1},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_F, Qt::ControlModifier, 2},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, 3},
        {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 3},
        {Qt::Key_S, Qt::NoModifier, 0},
    };
    for (const HookCase &c : cases)
        EXPECT_EQ(OrvEditorTextView::hookFor(c.key, c.modifiers), c.hook) << c.key << " " << int(c.modifiers);

    auto buffer = open(u"c.txt"_s, "x");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    QTest::keyClick(view.textView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(controller.isShowingFindBar());
    QTest::keyClick(view.textView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(controller.isShowingFindBar());
    QTest::keyClick(view.textView(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(controller.isShowingReplaceBar());
    EXPECT_EQ(buffer->fullText(), u"x"_s) << "the keys typed nothing";
}

TEST_F(EditorViews, ColouringLeavesAFreshFileClean)
{
    auto buffer = open(u"d.swift"_s, "let x = \"Hello\" // return\n");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !small(buffer).document()->firstBlock().layout()->formats().isEmpty(); }, 3000));
    EXPECT_FALSE(buffer->isDirty());
    EXPECT_FALSE(controller.isDirty());
}

// Colours are painted again only where they differ from the new spans: a block comment
// opened on the first line recolours the untouched lines below it as well.
TEST_F(EditorViews, AnEditRecoloursEveryLineWhoseColoursChanged)
{
    auto buffer = open(u"c.swift"_s, "let a = 1\nvar b = 2\n*/ var c = 3\n");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    QTextDocument *document = small(buffer).document();
    const auto green = [&](int blockNumber) {
        for (const QTextLayout::FormatRange &range : document->findBlockByNumber(blockNumber).layout()->formats()) {
            const QColor c = range.format.foreground().color();
            if (c == EditorSyntaxHighlighter::colorFor(EditorColorRole::comment, false) ||
                c == EditorSyntaxHighlighter::colorFor(EditorColorRole::comment, true))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->findBlockByNumber(1).layout()->formats().isEmpty(); }, 3000));
    EXPECT_FALSE(green(1));
    QTextCursor(document).insertText(u"/*"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return green(0) && green(1) && green(2); }, 3000));
    // Closing the comment on the first line gives the lines below their old colours back.
    QTextCursor end(document->firstBlock());
    end.movePosition(QTextCursor::EndOfBlock);
    end.insertText(u"*/"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return green(0) && !green(1) && !green(2); }, 3000));
}

// The tab builds a new view over the same document when the buffer is reloaded and drops
// the old one on the next turn of the loop: the old view's leaving must not take the
// colours the new one painted.
TEST_F(EditorViews, ColoursSurviveTheViewThatCameBefore)
{
    auto buffer = open(u"g.py"_s, "# note\ndef f(x):\n    return 'a' + 42\n");
    TextEditorTabController controller(buffer);
    const auto coloured = [&] { return !small(buffer).document()->firstBlock().layout()->formats().isEmpty(); };
    auto *first = new SmallFileEditorView(controller, small(buffer));
    ASSERT_TRUE(QTest::qWaitFor(coloured, 3000));
    test::ManualTimerSource timers;
    SmallFileEditorView second(controller, small(buffer), nullptr, &timers);
    ASSERT_TRUE(test::drainGlobalPool()); // the new view has painted its colours
    first->deleteLater();
    test::drainPostedEvents(); // the old one is gone, and the new one colours again after its delay
    timers.advance(2 * std::chrono::milliseconds(SmallFileEditorView::kColouringDelayMs));
    ASSERT_TRUE(test::drainGlobalPool());
    EXPECT_TRUE(coloured());
    ASSERT_TRUE(QTest::qWaitFor(coloured, 3000));
    EXPECT_FALSE(buffer->isDirty());
}

// A view laid out while hidden (a tab built in the background) and shown later: the
// gutter follows the text view's height, not the one it had before showing.
TEST_F(EditorViews, GutterRunsTheWholeHeightOfAViewShownAfterItsLayout)
{
    QByteArray text;
    for (int i = 1; i <= 200; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    auto buffer = open(u"h.txt"_s, text);
    TextEditorTabController controller(buffer);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *view = new SmallFileEditorView(controller, small(buffer), &window);
    column->addWidget(view);
    window.resize(400, 100);
    window.resize(400, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->gutter()->lastDrawnNumbers().isEmpty(); }, 2000));
    EXPECT_EQ(view->gutter()->height(), view->textView()->viewport()->height());
    view->gutter()->repaint();
    EXPECT_GE(view->gutter()->lastDrawnNumbers().size(), 20) << "numbers down to the foot of the text";
}

TEST_F(EditorViews, FindBarCountsAndShowsItsCounter)
{
    EXPECT_EQ(EditorFindReplaceBar::countText(0), u"0 ocorrências"_s);
    EXPECT_EQ(EditorFindReplaceBar::countText(1), u"1 ocorrência"_s);
    EXPECT_EQ(EditorFindReplaceBar::countText(7), u"7 ocorrências"_s);

    auto buffer = open(u"e.txt"_s, "aaaaa");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    EditorFindReplaceBar bar(controller, nullptr);
    auto *counter = bar.findChild<QLabel *>(u"editorFindCount"_s);
    EXPECT_TRUE(counter->isHidden());
    QTest::keyClicks(bar.findField(), u"aa"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.findMatchCount() == std::optional<int>(2); }, 2000));
    EXPECT_EQ(counter->text(), u"2 ocorrências"_s);
    bar.findField()->selectAll();
    QTest::keyClick(bar.findField(), Qt::Key_Backspace);
    EXPECT_FALSE(controller.findMatchCount().has_value());
    EXPECT_TRUE(counter->isHidden());
}

// The wrapped first line used to show "1" on each of its rows.
TEST_F(EditorViews, GutterNumbersAWrappedLineOnce)
{
    auto buffer = open(u"f.txt"_s, QByteArray(400, 'w') + "\nsecond\n");
    TextEditorTabController controller(buffer);
    SmallFileEditorView view(controller, small(buffer));
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.gutter()->lastDrawnNumbers().isEmpty(); }, 2000));
    view.gutter()->repaint();
    const QList<int> numbers = view.gutter()->lastDrawnNumbers();
    ASSERT_GE(numbers.size(), 2);
    EXPECT_EQ(numbers.mid(0, 2), (QList<int>{1, 2}));
    EXPECT_EQ(numbers.count(1), 1);
    EXPECT_EQ(EditorLineNumberGutter::numberPointSize(13), 12);
    EXPECT_EQ(EditorLineNumberGutter::numberPointSize(10), 10);
}

TEST_F(EditorViews, BigFileRowsShowCutLinesWithoutCarriageReturns)
{
    const QString path = m_dir.filePath(u"big.log"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first\r\n" + QByteArray(20000, 'x') + "\nlast");
    file.close();
    auto engine = BigFileEngine::open(path, file.size());
    ASSERT_TRUE(engine.has_value());
    (*engine)->waitForIndex();
    QCoreApplication::processEvents();
    TextEditorTabController controller(*engine);
    BigFileEditorView view(controller, *engine);
    view.reload();
    EXPECT_EQ(view.rowCount(), 3);
    EXPECT_EQ(view.cellText(1), u"first"_s);
    const QString cut = view.cellText(2);
    EXPECT_EQ(cut.size(), 8193);
    EXPECT_TRUE(cut.endsWith(u"…"_s));

    view.selectLine(3);
    EXPECT_EQ(controller.caretLine(), 3);
    view.replaceLine(3, u"one\ntwo"_s);
    EXPECT_EQ(view.rowCount(), 4) << "a line feed in the new text splits the line";
}

// The first screen is painted from the head of the file while the index is still being
// built (it is installed on the GUI thread, which the test holds), with the progress in
// the status bar and edits refused; the index then brings the real line count.
TEST_F(EditorViews, TheHeadOfABigFileIsShownBeforeItsIndex)
{
    QByteArray content;
    for (int i = 1; content.size() < 40'000; ++i)
        content += "row " + QByteArray::number(i) + " of the log\n";
    const QString path = m_dir.filePath(u"head.log"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The window is on screen before the file opens, so that painting needs no turn of
    // the event loop.
    QWidget tab;
    auto *column = new QVBoxLayout(&tab);
    tab.resize(900, 500);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    auto opened = BigFileEngine::open(path, content.size(), {64, 4});
    ASSERT_TRUE(opened);
    const std::shared_ptr<BigFileEngine> engine = *opened;
    TextEditorTabController controller(engine);
    auto *view = new BigFileEditorView(controller, engine, &tab);
    auto *status = new EditorStatusBar(controller, &tab);
    column->addWidget(view);
    column->addWidget(status);
    column->activate();
    view->show();
    status->show();
    view->viewport()->repaint();
    ASSERT_TRUE(engine->isIndexing());
    EXPECT_TRUE(view->lastPainted().text);
    EXPECT_EQ(view->lastPainted().firstLine, 1);
    EXPECT_EQ(view->cellText(2), u"row 2 of the log"_s);
    EXPECT_EQ(view->rowCount(), content.size() / 80) << "an estimate while indexing";
    EXPECT_TRUE(status->findChild<QLabel *>(u"editorIndexing"_s)->isVisibleTo(&tab));
    view->replaceLine(1, u"changed"_s);
    EXPECT_EQ(controller.lastError(), BigFileEngine::editsWaitForIndexText());
    EXPECT_EQ(engine->line(1), u"row 1 of the log"_s);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isIndexing(); }, 5000));
    EXPECT_EQ(view->rowCount(), content.count('\n'));
    EXPECT_FALSE(status->findChild<QLabel *>(u"editorIndexing"_s)->isVisibleTo(&tab));
}

// Find in a big file runs on a worker: the view goes to the match and marks it, presses
// made while it runs go on from its match, the count covers the whole file, and a
// cancelled find leaves everything as it was.
TEST_F(EditorViews, BigFileFindMovesTheViewToTheMatchAndCounts)
{
    QByteArray content;
    for (int i = 1; i <= 3000; ++i)
        content += "line " + QByteArray::number(i) + (i == 1200 || i == 2500 ? " ZQXNEEDLE here\n" : " text\n");
    const QString path = m_dir.filePath(u"find.log"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    auto opened = BigFileEngine::open(path, content.size(), {256, 4});
    ASSERT_TRUE(opened);
    const std::shared_ptr<BigFileEngine> engine = *opened;
    engine->waitForIndex();
    TextEditorTabController controller(engine);
    BigFileEditorView view(controller, engine);
    EditorFindReplaceBar bar(controller, nullptr);
    view.resize(800, 400);
    view.show();
    bar.show();
    controller.setFindQuery(u"zqxneedle"_s);

    controller.findNext();
    auto *progress = bar.findChild<QLabel *>(u"editorFindProgress"_s);
    EXPECT_TRUE(controller.findProgress().has_value());
    EXPECT_TRUE(progress->isVisibleTo(&bar));
    controller.findNext(); // pressed again before the first answer
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.caretLine() == 2500 && !controller.findProgress(); }, 5000));
    EXPECT_EQ(controller.bigMatch(), (EditorRange{content.indexOf("ZQXNEEDLE", content.indexOf("line 2500 ")), 9}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.findMatchCount() == std::optional<int>(2); }, 5000));
    EXPECT_FALSE(progress->isVisibleTo(&bar));
    view.viewport()->repaint();
    EXPECT_EQ(view.lastPainted().matchLine, 2500);
    EXPECT_EQ(controller.caretColumn(), 11);

    controller.findNext(); // wraps to the first
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.caretLine() == 1200; }, 5000));
    controller.findPrevious(); // wraps to the last
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.caretLine() == 2500; }, 5000));

    // A cancelled step back is dropped whenever its answer comes: the next step goes on
    // from line 2500.
    controller.findPrevious();
    controller.cancelFind();
    EXPECT_FALSE(controller.findProgress());
    EXPECT_FALSE(progress->isVisibleTo(&bar));
    controller.findNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.caretLine() == 1200 && !controller.findProgress(); }, 5000));
    EXPECT_EQ(controller.bigMatch(), (EditorRange{content.indexOf("ZQXNEEDLE"), 9}));

    controller.setFindQuery(u"absent"_s);
    controller.findNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.findMatchCount() == std::optional<int>(0); }, 5000));
    EXPECT_EQ(controller.caretLine(), 1200);
}

} // namespace
