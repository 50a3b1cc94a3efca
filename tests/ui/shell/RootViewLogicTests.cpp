/*
 * Checks the decisions behind the main window's layout and messages as plain functions and values,
 * without creating a window. A set of facts about the active tab decides which panels show, a drag
 * and a height decide how the space is split, and a saved log or an agent's state is turned into
 * the text the user sees. Two of the types keep state between calls: the divider drag remembers
 * the ratio it began with, and the notice gate remembers the runs it has let out. Their tests
 * therefore depend on the order of the calls.
 */
#include "platform/Graphemes.h"
#include "ui/shell/RootViewLogic.h"
#include "agent/AgentSession.h"
#include "utils/CrashLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

// The idle baseline of most rows: a shell tab in terminal mode with nothing else set, so each row
// shows the effect of the flags it adds.
RootViewFacts terminalTab()
{
    RootViewFacts facts;
    facts.activeTabMode = TabMode::terminal;
    facts.activeTabIsShell = true;
    return facts;
}

struct PanelCase {
    std::string name;
    RootViewFacts facts;
    // What the three panel questions must answer for these facts.
    bool resultsColumn;
    bool planPreview;
    bool welcome; // with the view's own flag still set
};

class RootPanels : public ::testing::TestWithParam<PanelCase> {};

TEST_P(RootPanels, ShowWhatTheActiveTabsAgentHas)
{
    const PanelCase &c = GetParam();
    EXPECT_EQ(RootViewLogic::showsResultsColumn(c.facts), c.resultsColumn);
    EXPECT_EQ(RootViewLogic::showsPlanPreview(c.facts), c.planPreview);
    // The first argument is the view's own flag and the second the facts; both have to allow the
    // welcome.
    EXPECT_EQ(RootViewLogic::showsWelcome(true, c.facts), c.welcome);
    // Once the view has hidden it, the overlay never returns.
    EXPECT_FALSE(RootViewLogic::showsWelcome(false, c.facts));
}

// Works on its own copy and returns it with one flag raised. Calls can be nested to raise several,
// and the facts passed in stay unchanged.
RootViewFacts with(RootViewFacts facts, bool RootViewFacts::*field)
{
    facts.*field = true;
    return facts;
}

RootViewFacts mode(TabMode m)
{
    RootViewFacts facts;
    facts.activeTabMode = m;
    return facts;
}

// The rows pin down the less obvious combinations. Without an active tab even a running agent
// opens nothing. A status text opens the results column but leaves the welcome up, while an open
// page hides the welcome without opening the column. The plan preview needs both its flag and a
// plan; the flag alone still opens the column.
INSTANTIATE_TEST_SUITE_P(
    Layout, RootPanels,
    ::testing::Values(
        PanelCase{"no_active_tab_shows_nothing_over_the_content",
                  with(with(RootViewFacts{}, &RootViewFacts::isAgentRunning), &RootViewFacts::hasAgentStatus), false,
                  false, false},
        PanelCase{"idle_terminal_tab_shows_the_welcome", terminalTab(), false, false, true},
        PanelCase{"idle_explorer_tab_shows_no_welcome", mode(TabMode::explorer), false, false, false},
        PanelCase{"a_status_text_alone_opens_the_results_column",
                  with(terminalTab(), &RootViewFacts::hasAgentStatus), true, false, true},
        PanelCase{"a_running_agent_hides_the_welcome", with(terminalTab(), &RootViewFacts::isAgentRunning), true,
                  false, false},
        PanelCase{"results_hide_the_welcome", with(terminalTab(), &RootViewFacts::hasAgentResults), true, false,
                  false},
        PanelCase{"a_preview_flag_without_a_plan_shows_the_results_alone",
                  with(terminalTab(), &RootViewFacts::isShowingPlanPreview), true, false, false},
        PanelCase{"a_held_preview_plan_heads_the_column",
                  with(with(terminalTab(), &RootViewFacts::isShowingPlanPreview), &RootViewFacts::hasPreviewPlan),
                  true, true, false},
        PanelCase{"an_open_page_hides_the_welcome", with(terminalTab(), &RootViewFacts::hasBrowserURL), false, false,
                  false}),
    [](const auto &info) { return info.param.name; });

TEST(RootDivider, FollowsThePointerFromWhereTheDragBegan)
{
    DividerDrag drag;
    // The starting ratio is fixed here, and every later result is measured from it: 0.6 + 50 / 500
    // = 0.7 and 0.6 − 100 / 500 = 0.4.
    drag.begin(0.6);
    // Every move reports the whole travel since the press. Adding it to the ratio of
    // the moment used to run away: three moves of 50 points ended at the upper bound.
    EXPECT_DOUBLE_EQ(drag.ratioAfter(50, 500), 0.7);
    // The same travel reported twice must give the same ratio, so a call may not change what the
    // drag remembers.
    EXPECT_DOUBLE_EQ(drag.ratioAfter(50, 500), 0.7);
    EXPECT_DOUBLE_EQ(drag.ratioAfter(-100, 500), 0.4);
    EXPECT_DOUBLE_EQ(drag.ratioAfter(-10000, 500), RootViewLogic::kMinimumTerminalRatio);
    EXPECT_DOUBLE_EQ(drag.ratioAfter(10000, 500), RootViewLogic::kMaximumTerminalRatio);
}

TEST(RootDivider, SplitsTheWholeHeightAndMakesRoomForAPlanPreview)
{
    // The odd heights catch rounding: the three parts must add up to the whole. For 600 points
    // they are 360, 5 and 235.
    for (const double height : {437.0, 600.0, 123.5}) {
        SCOPED_TRACE(height);
        const SplitHeights shown = RootViewLogic::splitHeights(height, 0.6, true);
        EXPECT_DOUBLE_EQ(shown.content, height * 0.6);
        EXPECT_DOUBLE_EQ(shown.handle, 5);
        EXPECT_DOUBLE_EQ(shown.content + shown.handle + shown.results, height);
        const SplitHeights hidden = RootViewLogic::splitHeights(height, 0.6, false);
        EXPECT_DOUBLE_EQ(hidden.content, height);
        EXPECT_DOUBLE_EQ(hidden.results, 0);
    }
    // The room the results column needs comes from the tab content, down to its own
    // minimum share, and the ratio stays as the user left it.
    struct NeedCase {
        double total, ratio, needed, content;
    };
    // At 450 points and 0.6 the content wants 270, which leaves 175 after the handle. That covers
    // a need of 100, but for 300 the content shrinks to 450 − 5 − 300 = 145. A need of 420 would
    // leave it only 25, so it stops at its minimum share and the results get less than they asked
    // for. At 0.2 the results already have 355 and nothing changes.
    for (const NeedCase &c : {NeedCase{450, 0.6, 100, 270}, NeedCase{450, 0.6, 300, 145},
                              NeedCase{450, 0.6, 420, 450 * RootViewLogic::kMinimumTerminalRatio},
                              NeedCase{450, 0.2, 300, 90}}) {
        SCOPED_TRACE(c.needed);
        const SplitHeights split = RootViewLogic::splitHeights(c.total, c.ratio, true, c.needed);
        EXPECT_DOUBLE_EQ(split.content, c.content);
        EXPECT_DOUBLE_EQ(split.content + split.handle + split.results, c.total);
    }
    // A plan preview lowers a ratio above 0.55 to that value and never raises a smaller one.
    EXPECT_DOUBLE_EQ(RootViewLogic::planPreviewFocusRatio(0.7), 0.55);
    EXPECT_DOUBLE_EQ(RootViewLogic::planPreviewFocusRatio(0.5), 0.5);
}

TEST(LastSessionReport, ACrashIsShownOnceWithItsFirst300Characters)
{
    QTemporaryDir dir;
    CrashLog log(dir.path());
    QString crash = QStringLiteral("SIGSEGV - Segmentation Fault ");
    // Made much longer than the excerpt, so that the cut is really tested.
    while (crash.size() < 1000)
        crash += u'x';
    log.save(crash);

    const auto text = RootViewLogic::lastSessionErrorText(log.loadAndClear());
    ASSERT_TRUE(text.has_value());
    const QString headline = QStringLiteral("O app fechou inesperadamente na última sessão.\n");
    ASSERT_TRUE(text->startsWith(headline));
    const QString excerpt = text->mid(headline.size());
    // Counted in graphemes, the characters a reader sees, not in UTF-16 units. The signal's name
    // proves that the start of the log is kept.
    EXPECT_EQ(Graphemes::count(excerpt), 300);
    EXPECT_TRUE(excerpt.contains(QStringLiteral("SIGSEGV")));

    // The first read emptied the log, so the next start has nothing to report.
    EXPECT_EQ(RootViewLogic::lastSessionErrorText(log.loadAndClear()), std::nullopt);
}

TEST(LastSessionReport, AFailedAgentRunIsNotReportedAsACrash)
{
    QTemporaryDir dir;
    CrashLog log(dir.path());
    // This prefix tells a failed run from a crash: it selects the other headline and is left out
    // of the text shown.
    log.save(QStringLiteral("AgentExecutor error: O provedor não respondeu."));

    const auto text = RootViewLogic::lastSessionErrorText(log.loadAndClear());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QStringLiteral("A última execução do agente falhou na sessão anterior.\nO provedor não respondeu."));
}

TEST(CompletionNotice, CarriesTheRunsFirstCommandAndLastOutput)
{
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.title = QStringLiteral("projeto");

    AgentSessionState agent;
    // With no status and no results the summary falls back to a default word and the other texts
    // stay empty.
    const CompletionNotice empty = CompletionNotice::of(tab, &agent);
    EXPECT_EQ(empty.summary, QStringLiteral("Pronto"));
    EXPECT_EQ(empty.userInput, QString());
    EXPECT_EQ(empty.output, QString());
    EXPECT_EQ(empty.tabTitle, std::optional<QString>(QStringLiteral("projeto")));
    EXPECT_FALSE(empty.isError);

    agent.agentStatus = QStringLiteral("Concluído");
    agent.errorMessage = QStringLiteral("falhou");
    // Three steps, so that the first command and the last output come from different ones and a
    // mix-up shows.
    for (const char *command : {"ls", "df -h", "du -sh ."}) {
        StepResult step;
        step.command = QString::fromUtf8(command);
        step.output.stdoutText = step.command + QStringLiteral(" saída");
        agent.agentResults.append(step);
    }
    const CompletionNotice notice = CompletionNotice::of(tab, &agent);
    EXPECT_EQ(notice.summary, QStringLiteral("Concluído"));
    EXPECT_EQ(notice.userInput, QStringLiteral("ls"));
    EXPECT_EQ(notice.output, QStringLiteral("du -sh . saída"));
    // The error comes from the message set above, even though the status text reads as a success.
    EXPECT_TRUE(notice.isError);

    // Both the tab and the agent may be missing. The title is then absent, which is not the same
    // as an empty title.
    const CompletionNotice noTab = CompletionNotice::of(std::nullopt, nullptr);
    EXPECT_EQ(noTab.summary, QStringLiteral("Pronto"));
    EXPECT_EQ(noTab.tabTitle, std::nullopt);
    EXPECT_FALSE(noTab.isError);
}

TEST(CompletionNotice, IsLetOutOncePerFinishedRun)
{
    CompletionNoticeGate gate;
    const QUuid tab = QUuid::createUuid();
    AgentSessionState agent;
    agent.agentStatus = QStringLiteral("Concluído");
    agent.startTime = QDateTime::fromSecsSinceEpoch(1000);
    agent.endTime = QDateTime::fromSecsSinceEpoch(1010);

    EXPECT_TRUE(gate.admit(tab, agent));
    // Later changes of the tab state (tab switches, other tabs' runs) repeat nothing.
    EXPECT_FALSE(gate.admit(tab, agent));
    EXPECT_FALSE(gate.admit(tab, agent));

    // New times on the same tab make it a new run, so the gate opens once more.
    agent.startTime = QDateTime::fromSecsSinceEpoch(2000);
    agent.endTime = QDateTime::fromSecsSinceEpoch(2005);
    EXPECT_TRUE(gate.admit(tab, agent));

    // Another tab's run is its own.
    EXPECT_TRUE(gate.admit(QUuid::createUuid(), agent));

    // Keeping no tab makes the gate forget them all, and a run it had already let out is admitted
    // again. A tab still open must therefore be in the list, or its last notice would repeat.
    gate.retainOnly({});
    EXPECT_TRUE(gate.admit(tab, agent));
}

} // namespace
