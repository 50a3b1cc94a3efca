// The drop-down terminal: where it slides, its splitter, and the panel over a real
// application state (offscreen, without sliding).
#include "app/AgentSessions.h"
#include "app/AppStateFixture.h"
#include "config/IntegrationSettings.h"
#include "support/AgentSessionTestAccess.h"
#include "ui/agent/InputBarView.h"
#include "ui/shell/DropDownContentView.h"
#include "ui/shell/DropDownLogic.h"
#include "ui/shell/DropDownWindow.h"
#include "ui/tabs/TerminalContainerView.h"
#include "ui/tabs/TerminalTabsView.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// The expected numbers come from a panel that takes 85% of the area's width, centred, and 45% of
// its height: 1440 × 0.85 = 1224, (1440 − 1224) / 2 = 108 and 875 × 0.45 = 393.75. The start frame
// is the same rectangle lifted by its own height, so its bottom edge sits exactly on the area's
// top at y = 25.
TEST(DropDownLogic, ThePanelSlidesFromAboveTheTopEdgeToIt)
{
    const DropDownLogic::ShowFrames frames = DropDownLogic::showFrames(QRectF(0, 25, 1440, 875));
    EXPECT_EQ(frames.end, QRectF(108, 25, 1224, 393.75));
    EXPECT_EQ(frames.start, QRectF(108, 25 - 393.75, 1224, 393.75));
    // Moved and resized by the user, it goes up keeping its size and column.
    EXPECT_EQ(DropDownLogic::hiddenFrame(QRectF(40, 200, 800, 300), QRectF(0, 25, 1440, 875)),
              QRectF(40, -275, 800, 300));
}

// A drag adds its travel, as a share of the height, to the ratio it began with: 0.55 + 100 / 400 =
// 0.8. Travel far beyond the area in either direction stops at 0.85 or 0.2.
TEST(DropDownLogic, TheSplitterKeepsBothPanesInTheirBounds)
{
    EXPECT_DOUBLE_EQ(DropDownLogic::draggedRatio(0.55, 100, 400), 0.8);
    EXPECT_DOUBLE_EQ(DropDownLogic::draggedRatio(0.55, 10'000, 400), 0.85);
    EXPECT_DOUBLE_EQ(DropDownLogic::draggedRatio(0.55, -10'000, 400), 0.2);
    // The results pane keeps 80 points, however little room is left.
    EXPECT_DOUBLE_EQ(DropDownLogic::heights(200, 0.85, true).results, 80);
    // 400 points at 0.5 give 200 to the content and 196 to the results; the missing 4 belong to
    // the splitter. With no results shown, neither splitter nor results take any room.
    EXPECT_DOUBLE_EQ(DropDownLogic::heights(400, 0.5, true).results, 196);
    EXPECT_DOUBLE_EQ(DropDownLogic::heights(400, 0.5, false).content, 400);
}

class DropDown : public AppStateTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the state, the configuration and the tab views used
        // below come from it. The terminal tab is opened before the window exists, so the panel
        // finds an active tab as soon as it gets the state.
        AppStateTest::SetUp();
        state = start();
        state->openTab(TabMode::terminal, folder(u"projeto"_s), true);
        window = std::make_unique<DropDownWindow>(DropDownWindow::Services{
            *config, tabKinds.views, [] { return QRect(0, 30, 1000, 800); }, 0, false});
    }
    void TearDown() override
    {
        // Taken down in the reverse order of creation: the window was handed a plain pointer to
        // the state and uses the fixture's configuration, so it must go before both.
        window.reset();
        state.reset();
        AppStateTest::TearDown();
    }
    std::unique_ptr<AppState> state;
    std::unique_ptr<DropDownWindow> window;
};

// The first toggle creates the panel and later ones only show or hide it. The pointers taken here
// are compared after a full hide and show, to catch a panel or content that gets rebuilt and so
// loses its splitter position.
TEST_F(DropDown, TheHotKeyTogglesOnePanelThatKeepsItsContent)
{
    EXPECT_FALSE(window->isVisible());
    window->hide(); // before any panel: nothing
    window->toggle(state.get());
    ASSERT_TRUE(window->isVisible());
    QWidget *panel = window->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    // The same proportions on the fixture's 1000 × 800 area at y = 30: 850 wide, 75 from the left,
    // 360 high.
    EXPECT_EQ(panel->geometry(), QRect(75, 30, 850, 360));
    DropDownContentView *content = window->content();
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->findChild<TerminalTabsView *>(), nullptr);
    EXPECT_NE(content->tabContainer(), nullptr);
    EXPECT_TRUE(content->inputBar()->isVisible());
    EXPECT_FALSE(content->resultsShown()) << "an idle tab takes the whole area";
    EXPECT_FALSE(content->splitter()->isVisible());

    // If this call flipped the visibility or left a second show pending, the toggle after it would
    // not end with a hidden panel.
    window->show(); // already shown: nothing
    window->toggle(state.get());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(panel->isVisible());
    window->toggle(state.get());
    EXPECT_EQ(window->panel(), panel);
    EXPECT_EQ(window->content(), content) << "the content and its splitter stay";
}

TEST_F(DropDown, ResultsOpenTheSplitterWhichTheDragKeepsInBounds)
{
    window->show();
    EXPECT_EQ(window->content(), nullptr) << "no state yet: the panel is empty";
    window->setAppState(state.get());
    DropDownContentView *content = window->content();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->panel()));
    // A status text is enough to bring the results pane up; no step result or running agent is
    // needed.
    AgentSessionTestAccess::set(*state->agents().ensure(*state->activeTabId()),
                                [](AgentSessionState &s) { s.agentStatus = u"Concluído"_s; });
    ASSERT_TRUE(content->resultsShown());
    QWidget *splitter = content->splitter();
    ASSERT_TRUE(splitter->isVisible());
    const QPointF start = splitter->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, start, splitter->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(splitter, &press);
    // Both moves belong to one press, with no release between them. The second lies 5000 points
    // above the press point, so the ratio has to come back from the upper bound and reach the
    // lower one.
    const QPointF far = start + QPointF(0, 5000);
    QMouseEvent move(QEvent::MouseMove, far, splitter->mapToGlobal(far), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(splitter, &move);
    EXPECT_DOUBLE_EQ(content->terminalRatio(), DropDownLogic::kMaxRatio);
    const QPointF up = start - QPointF(0, 5000);
    QMouseEvent back(QEvent::MouseMove, up, splitter->mapToGlobal(up), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(splitter, &back);
    EXPECT_DOUBLE_EQ(content->terminalRatio(), DropDownLogic::kMinRatio);
}

TEST_F(DropDown, LosingTheKeyboardHidesItUnlessTheSettingSaysNo)
{
    window->show();
    config->set(Settings::hotKeyHideOnFocusLost, false);
    // Called directly, so the test does not depend on how the platform reports a lost focus. The
    // setting is changed while the panel is open and has to count at the very next call.
    window->panelDeactivated();
    EXPECT_TRUE(window->isVisible());
    config->set(Settings::hotKeyHideOnFocusLost, true);
    window->panelDeactivated();
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace orv::test
