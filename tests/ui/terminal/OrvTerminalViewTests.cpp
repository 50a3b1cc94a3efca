// The terminal widget on the offscreen platform: what it sends and what it shows.
#include "config/StoreWriter.h"
#include "terminal/TerminalBlockArchive.h"
#include "terminal/TerminalScreen.h"
#include "terminal/TerminalSession.h"
#include "ui/terminal/OrvTerminalView.h"
#include "ui/terminal/TerminalColors.h"
#include "ui/terminal/TerminalViewHost.h"
#include "ui/terminal/TerminalViewRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace std::chrono_literals;

namespace {

struct ViewFixture {
    explicit ViewFixture(TimerSource *timers = nullptr) : view(nullptr, timers)
    {
        view.setScreen(&screen);
        view.resize(640, 400);
        view.show();
        view.setFocus();
        QObject::connect(&view, &OrvTerminalView::inputProduced, [this](const QByteArray &b) { sent += b; });
    }
    QPoint centreOf(int row, int column) const
    {
        return {column * view.cellSize().width() + view.cellSize().width() / 2,
                row * view.cellSize().height() + view.cellSize().height() / 2};
    }
    QPoint leftEdgeOf(int row, int column) const
    {
        return {column * view.cellSize().width() + 1, row * view.cellSize().height() + view.cellSize().height() / 2};
    }
    TerminalScreen screen{QSize(80, 24)};
    OrvTerminalView view;
    QByteArray sent;
};

TEST(OrvTerminalView, KeysReachTheProgramAsTheBytesATerminalSends)
{
    ViewFixture f;
    QTest::keyClicks(&f.view, QStringLiteral("ls"));
    QTest::keyClick(&f.view, Qt::Key_Return);
    QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&f.view, Qt::Key_Up);
    QTest::keyClick(&f.view, Qt::Key_B, Qt::AltModifier);
    QTest::keyClick(&f.view, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(&f.view, Qt::Key_Backspace);
    QTest::keyClick(&f.view, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier); // the application's
    EXPECT_EQ(f.sent, QByteArray("ls\r\x03\x1b[A\x1b" "b\x1b[Z\x7f"));

    f.sent.clear();
    f.screen.feed("\x1b[?1h"); // application cursor keys, as vim and less ask
    QTest::keyClick(&f.view, Qt::Key_Up);
    EXPECT_EQ(f.sent, QByteArray("\x1bOA"));
}

TEST(OrvTerminalView, CtrlLettersAreTakenBeforeTheApplicationsShortcuts)
{
    ViewFixture f;
    QKeyEvent ctrlT(QEvent::ShortcutOverride, Qt::Key_T, Qt::ControlModifier, QStringLiteral("\x14"));
    QApplication::sendEvent(&f.view, &ctrlT);
    EXPECT_TRUE(ctrlT.isAccepted());
    QKeyEvent ctrlShiftT(QEvent::ShortcutOverride, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, QString());
    ctrlShiftT.ignore();
    QApplication::sendEvent(&f.view, &ctrlShiftT);
    EXPECT_FALSE(ctrlShiftT.isAccepted());
}

TEST(OrvTerminalView, InputMethodTextIsSentAsTyped)
{
    ViewFixture f;
    QInputMethodEvent composing(QStringLiteral("~"), {});
    QApplication::sendEvent(&f.view, &composing);
    EXPECT_TRUE(f.sent.isEmpty());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ã"));
    QApplication::sendEvent(&f.view, &commit);
    EXPECT_EQ(f.sent, QString::fromUtf8("ã").toUtf8());
}

TEST(OrvTerminalView, SelectingAndCopyingTakesTheMarkedText)
{
    ViewFixture f;
    f.screen.feed("hello world\r\n/usr/local/bin is here");
    QTest::mousePress(&f.view, Qt::LeftButton, {}, f.leftEdgeOf(0, 0));
    QTest::mouseMove(&f.view, f.leftEdgeOf(0, 5));
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, f.leftEdgeOf(0, 5));
    EXPECT_EQ(f.view.selectedText(), QStringLiteral("hello"));
    QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_TRUE(f.sent.isEmpty());

    QTest::mouseDClick(&f.view, Qt::LeftButton, {}, f.centreOf(1, 6));
    EXPECT_EQ(f.view.selectedText(), QStringLiteral("/usr/local/bin"));

    // Typing puts the selection away.
    QTest::keyClick(&f.view, Qt::Key_X);
    EXPECT_FALSE(f.view.hasSelection());
}

TEST(OrvTerminalView, PasteIsBracketedOnlyWhenTheProgramAskedForIt)
{
    ViewFixture f;
    QApplication::clipboard()->setText(QStringLiteral("echo a\necho b"));
    QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.sent, QByteArray("echo a\recho b"));
    f.sent.clear();
    f.screen.feed("\x1b[?2004h");
    QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.sent, QByteArray("\x1b[200~echo a\recho b\x1b[201~"));
}

TEST(OrvTerminalView, TheMouseGoesToAProgramThatTracksItOtherwiseItSelects)
{
    ViewFixture f;
    f.screen.feed("\x1b[?1000h\x1b[?1006h");
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.centreOf(2, 3));
    EXPECT_EQ(f.sent, QByteArray("\x1b[<0;4;3M\x1b[<0;4;3m"));
    EXPECT_FALSE(f.view.hasSelection());
    f.sent.clear();
    // Shift keeps the mouse for selecting.
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::ShiftModifier, f.leftEdgeOf(0, 0));
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::ShiftModifier, f.leftEdgeOf(0, 0));
    EXPECT_TRUE(f.sent.isEmpty());
}

TEST(OrvTerminalView, TheWheelScrollsTheHistoryAndKeysBringItBack)
{
    ViewFixture f;
    for (int i = 0; i < 100; ++i)
        f.screen.feed(QByteArray("line " + QByteArray::number(i) + "\r\n"));
    QWheelEvent up(QPointF(50, 50), f.view.mapToGlobal(QPointF(50, 50)), {}, {0, 120}, Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&f.view, &up);
    EXPECT_EQ(f.view.scrollOffset(), 3);
    EXPECT_TRUE(f.sent.isEmpty());
    // Output while scrolled back keeps the same lines in view.
    f.screen.feed("more\r\n");
    EXPECT_EQ(f.view.scrollOffset(), 4);
    QTest::keyClick(&f.view, Qt::Key_A);
    EXPECT_EQ(f.view.scrollOffset(), 0);

    f.sent.clear();
    f.screen.feed("\x1b[?1049h"); // a full-screen program without mouse tracking gets arrows
    QApplication::sendEvent(&f.view, &up);
    EXPECT_EQ(f.sent, QByteArray("\x1b[A\x1b[A\x1b[A"));
}

TEST(OrvTerminalView, ABurstOfResizesReachesTheProgramAsFewResizesEndingAtTheFinalGrid)
{
    test::ManualTimerSource timers;
    ViewFixture f(&timers);
    timers.advance(100ms);
    QSignalSpy grids(&f.view, &OrvTerminalView::gridResized);
    for (int i = 0; i < 20; ++i)
        f.view.resize(400 + i * 13, 300 + i * 7);
    QCoreApplication::processEvents();
    timers.advance(40ms);
    ASSERT_FALSE(grids.isEmpty());
    ASSERT_EQ(grids.constLast().at(0).toInt(), f.view.fittingGrid().width());
    timers.advance(100ms);
    QCoreApplication::processEvents();
    EXPECT_LT(grids.count(), 10);
    EXPECT_EQ(grids.constLast().at(0).toInt(), f.view.fittingGrid().width());
    EXPECT_EQ(grids.constLast().at(1).toInt(), f.view.fittingGrid().height());
}

TEST(OrvTerminalView, PaintsTheColoursAndTheCursorWhereTheScreenHasThem)
{
    ViewFixture f;
    f.screen.feed("\x1b[41m  \x1b[m \x1b[48;2;0;128;255m \x1b[m");
    const TerminalColors colors(f.view.palette());
    QImage image;
    const auto pixelIn = [&](int column) {
        const QPoint p = f.centreOf(0, column);
        return image.pixelColor(p * image.devicePixelRatio());
    };
    // The view paints the screen as of its last frame, at most a frame interval behind.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        image = f.view.grab().toImage();
        return pixelIn(4) == colors.foreground();
    }, 5000));
    EXPECT_EQ(pixelIn(0), colors.paletteColor(1));
    EXPECT_EQ(pixelIn(2), colors.background());
    EXPECT_EQ(pixelIn(3), QColor(0, 128, 255));
    EXPECT_EQ(pixelIn(4), colors.foreground()); // the focused block cursor
}

// A style is worked out once for a stretch of like cells; neighbours of the same
// colours with other attributes (inverse here) still paint their own.
TEST(OrvTerminalView, NeighboursOfOneColourPaintTheirOwnAttributes)
{
    ViewFixture f;
    f.screen.feed("\x1b[?25l\x1b[31;44m  \x1b[7m  \x1b[27;2m  \x1b[7m \x1b[m|");
    const TerminalColors colors(f.view.palette());
    QImage image;
    const auto pixelIn = [&](int column) { return image.pixelColor(f.centreOf(0, column) * image.devicePixelRatio()); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        image = f.view.grab().toImage();
        return pixelIn(6) == colors.paletteColor(1);
    }, 5000));
    const QColor blue = colors.paletteColor(4);
    const QColor red = colors.paletteColor(1);
    const QColor expected[] = {blue, blue, red, red, blue, blue, red};
    for (int column = 0; column < int(std::size(expected)); ++column)
        EXPECT_EQ(pixelIn(column), expected[column]) << "column " << column;
}

// A character with a combining mark is shaped once and drawn from what was kept: in
// its cell, where the precomposed character would be, on the first paint and the next.
TEST(OrvTerminalView, ACharacterWithAMarkIsDrawnInItsCellOnEveryPaint)
{
    ViewFixture f;
    f.screen.feed("\x1b[?25l\xc3\xa9 e\xcc\x81 x");
    const QSize cell = f.view.cellSize();
    const auto cellImage = [&](const QImage &image, int column) {
        return image.copy(QRect(QPoint(column * cell.width(), 0) * image.devicePixelRatio(), cell * image.devicePixelRatio()));
    };
    QImage first;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        first = f.view.grab().toImage();
        return cellImage(first, 4) != cellImage(first, 5); // the x shows
    }, 5000));
    const QImage blank = cellImage(first, 1);
    EXPECT_NE(cellImage(first, 2), blank); // the cluster has ink
    EXPECT_EQ(cellImage(first, 3), blank); // and none of it spills into the next cell
    EXPECT_EQ(cellImage(first, 2), cellImage(first, 0)); // as the precomposed one
    f.view.update();
    const QImage second = f.view.grab().toImage();
    EXPECT_EQ(cellImage(second, 2), cellImage(first, 2));
}

// The window's first frame at start used to show an empty terminal: the prompt parsed
// just before it waited for the next frame, which the costly first one spaced far out.
TEST(OrvTerminalView, APaintOfTheWholeViewShowsOutputNotYetInAFrame)
{
    ViewFixture f;
    const TerminalColors colors(f.view.palette());
    f.screen.feed("a");                // a frame at once: the view was quiet
    f.screen.feed("\r\x1b[41m  \x1b[m"); // within the frame interval: waits for the next
    const QImage image = f.view.grab().toImage();
    EXPECT_EQ(image.pixelColor(f.centreOf(0, 0) * image.devicePixelRatio()), colors.paletteColor(1));
}

// Reverse screen used to have no visible effect: the cells carried it and the
// view flipped them back.
TEST(OrvTerminalView, ReverseScreenSwapsTheDefaultColoursOnce)
{
    ViewFixture f;
    f.screen.feed("\x1b[?25l\x1b[?5h \x1b[7m ");
    const TerminalColors colors(f.view.palette());
    QImage image;
    const auto pixelIn = [&](int column) { return image.pixelColor(f.centreOf(0, column) * image.devicePixelRatio()); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        image = f.view.grab().toImage();
        return pixelIn(10) == colors.foreground();
    }, 5000));
    EXPECT_EQ(pixelIn(0), colors.foreground());
    EXPECT_EQ(pixelIn(1), colors.background()); // inverse inside reverse screen: normal again
    EXPECT_EQ(pixelIn(10), colors.foreground());
}

// Double-size lines used to be drawn single size, so a frame drawn beside them
// (vttest menu 4) did not meet them.
TEST(OrvTerminalView, DoubleSizeLinesAreDrawnAtTheirSize)
{
    ViewFixture f;
    const QSize grid = f.view.fittingGrid();
    f.screen.resize(grid.width(), grid.height());
    const int half = grid.width() / 2;
    // Row 0 double width: a red and a green cell, and a full block in the last
    // column of its half; rows 1 and 2 the two halves of a double-height blue cell.
    f.screen.feed(QByteArray("\x1b[?25l\x1b#6\x1b[41m \x1b[42m \x1b[m\x1b[1;" + QByteArray::number(half)
                             + "H\xe2\x96\x88\r\n\x1b#3\x1b[44m \x1b[m\r\n\x1b#4\x1b[44m \x1b[m"));
    const TerminalColors colors(f.view.palette());
    QImage image;
    const auto pixelAt = [&](int row, int column) {
        return image.pixelColor(f.centreOf(row, column) * image.devicePixelRatio());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        image = f.view.grab().toImage();
        return pixelAt(2, 0) == colors.paletteColor(4);
    }, 5000));
    EXPECT_EQ(pixelAt(0, 1), colors.paletteColor(1)); // the red cell, twice as wide
    EXPECT_EQ(pixelAt(0, 2), colors.paletteColor(2));
    EXPECT_EQ(pixelAt(0, 3), colors.paletteColor(2));
    EXPECT_EQ(pixelAt(0, 4), colors.background());
    EXPECT_EQ(pixelAt(0, 2 * half - 1), colors.foreground()); // the block, at the right edge
    EXPECT_EQ(pixelAt(0, 2 * half - 3), colors.background());
    for (const int row : {1, 2}) {
        EXPECT_EQ(pixelAt(row, 1), colors.paletteColor(4)) << "row " << row;
        EXPECT_EQ(pixelAt(row, 2), colors.background()) << "row " << row;
    }
}

TEST(OrvTerminalView, BlinkingTextBlinksWhileTheWindowIsActiveAndHoldsStillOtherwise)
{
    test::ManualTimerSource timers;
    ViewFixture f(&timers);
    QApplication::setActiveWindow(&f.view);
    f.screen.feed("\x1b[?25l\x1b[5;31m\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88"); // full blocks
    const TerminalColors colors(f.view.palette());
    const auto shown = [&] {
        const QImage image = f.view.grab().toImage();
        return image.pixelColor(f.centreOf(0, 1) * image.devicePixelRatio()) == colors.paletteColor(1);
    };
    const auto later = [&](std::chrono::milliseconds by) {
        timers.advance(by);
        QCoreApplication::processEvents();
    };
    later(100ms);
    ASSERT_TRUE(shown());
    later(500ms);
    EXPECT_FALSE(shown());
    later(500ms);
    EXPECT_TRUE(shown());
    later(500ms);
    EXPECT_FALSE(shown());

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown());
    later(1200ms); // longer than two blink periods
    EXPECT_TRUE(shown());
}

TEST(TerminalViewHost, StartsTheShellAtTheViewsSizeAndKeepsTheViewForTheSession)
{
    QTemporaryDir dir;
    const QByteArray previousHome = qgetenv("HOME");
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
    StoreWriter writer;
    TerminalBlockArchive archive(dir.filePath(QStringLiteral("blocks")), writer);
    auto session = std::make_shared<TerminalSession>(
        QUuid::createUuid(), std::nullopt, std::nullopt,
        TerminalSession::Services{&archive, nullptr, QStringLiteral("/bin/bash"), dir.filePath(QStringLiteral("si"))});
    TerminalViewRegistry views;
    QPointer<OrvTerminalView> view;
    {
        TerminalViewHost host(session, views);
        view = host.terminalView();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(session->hasStarted()); // not before it is on screen
        host.resize(500, 300);
        host.show();
        // At once, inside the show: the shell starts while the window paints.
        ASSERT_TRUE(session->hasStarted());
        EXPECT_EQ(session->screen()->gridSize(), view->fittingGrid());
        QTest::keyClicks(view, QStringLiteral("echo typed-in-the-view\r"));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return session->getTerminalText(20).contains(QStringLiteral("\ntyped-in-the-view")); }, 10000))
            << session->getTerminalText(20).toStdString();
    }
    EXPECT_FALSE(view.isNull()) << "the registry keeps it while no host shows it";
    {
        TerminalViewHost again(session, views);
        EXPECT_EQ(again.terminalView(), view);
    }
    session->terminate();
    session.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "a view ends with its session";
    EXPECT_EQ(views.viewCount(), 0);
    qputenv("HOME", previousHome);
}

} // namespace
