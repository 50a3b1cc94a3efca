// The history views' rules without a window: search, counts, copied texts, replay.
#include "models/StepResult.h"
#include "ui/history/HistoryDetailLogic.h"
#include "ui/history/HistoryPanelLogic.h"
#include "ui/history/HistoryReplay.h"
#include "ui/history/HistoryRowLogic.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// A fixed moment, built as local time, so that the date text expected further down, 02/03/2026
// 09:41:05, does not depend on when the tests run.
const QDateTime kAt(QDate(2026, 3, 2), QTime(9, 41, 5));

// Each call draws a new random tab id, so two entries made here never share a tab; a test that
// needs a shared tab calls terminalCommand itself. The line also becomes the entry's only command,
// which is why several cases below empty or replace the commands afterwards.
HistoryEntry shell(const QString &line, std::optional<QString> tabTitle = std::nullopt)
{
    return HistoryEntry::terminalCommand(line, QUuid::createUuid(), tabTitle, kAt);
}

TEST(HistoryPanelLogic, SearchLooksAtInputCommandsSummaryAndRecordedTabTitleOnly)
{
    // The query "pull make" occurs in neither command alone. It is found only across the join, in
    // "git pull make".
    HistoryEntry two = shell(u"deploy"_s);
    two.commands = {u"git pull"_s, u"make"_s};
    // Input "a" and no commands leave the step output as the one place where "ls" occurs, so a
    // match could come from nowhere else.
    HistoryEntry withOutput = shell(u"a"_s);
    withOutput.commands = {};
    withOutput.stepOutputs = QList<HistoryStepOutput>{{u"x"_s, u"ls output"_s, u""_s, 0, u"low"_s}};
    HistoryEntry summary = shell(u"b"_s);
    summary.summary = u"Erro: Sem Rede"_s;
    // The blank query fails because it is searched as typed: the entry "x" holds no blank. If
    // queries were trimmed first, it would become the empty query and match. The tab title case
    // works by a part of a word, "ls" inside "tools".
    const struct {
        const char *name;
        HistoryEntry entry;
        QString query;
        bool found;
    } cases[] = {
        {"empty query matches", shell(u"x"_s), u""_s, true},
        {"command, any case", shell(u"ls -la"_s), u"LS"_s, true},
        {"recorded tab title", shell(u"x"_s, u"tools"_s), u"ls"_s, true},
        {"step output is not searched", withOutput, u"ls"_s, false},
        {"summary, any case", summary, u"sem rede"_s, true},
        {"commands joined by one blank", two, u"pull make"_s, true},
        {"a blank query is not empty", shell(u"x"_s), u" "_s, false},
        {"accented lower case", shell(u"AÇÃO"_s), u"ação"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryPanelLogic::matches(c.entry, c.query), c.found);
    }
}

TEST(HistoryPanelLogic, CountsEmptyTextsWidthAndTheActiveGroup)
{
    const QUuid tab = QUuid::createUuid();
    // Two entries share one tab and the last has no tab at all. The group of the newest entry
    // leads, so groups[0] is the one without a tab and groups[1] belongs to the tab.
    const QList<HistoryEntry> history{HistoryEntry::terminalCommand(u"ls"_s, tab, u"zsh"_s, kAt),
                                      HistoryEntry::terminalCommand(u"pwd"_s, tab, u"zsh"_s, kAt),
                                      HistoryEntry::terminalCommand(u"ls /"_s, std::nullopt, {}, kAt)};
    EXPECT_EQ(HistoryPanelLogic::countText(HistoryPanelLogic::groups(history, u""_s, {}, {})), u"3 em 2 aba(s)"_s);
    // The search finds "ls" and "ls /", one in each group. "pwd" drops out of the count, but its
    // group stays because of "ls".
    EXPECT_EQ(HistoryPanelLogic::countText(HistoryPanelLogic::groups(history, u"ls"_s, {}, {})), u"2 em 2 aba(s)"_s);
    EXPECT_EQ(HistoryPanelLogic::countText({}), u"0 em 0 aba(s)"_s);
    EXPECT_EQ(HistoryPanelLogic::emptyText(u""_s), u"Nenhuma entrada"_s);
    EXPECT_EQ(HistoryPanelLogic::emptyText(u"zz"_s), u"Nada encontrado para \"zz\""_s);

    // The width is the start width plus the drag, held between 200 and 500: 280 - 500 = -220 gives
    // 200, 280 + 500 = 780 gives 500, and 280 + 15 = 295 passes unchanged.
    EXPECT_EQ(HistoryPanelLogic::draggedWidth(280, -500), 200);
    EXPECT_EQ(HistoryPanelLogic::draggedWidth(280, 500), 500);
    EXPECT_EQ(HistoryPanelLogic::draggedWidth(280, 15), 295);

    const QList<HistoryGroup> groups = HistoryPanelLogic::groups(history, u""_s, {}, {});
    // Stops the test here on a wrong count, because the checks below index both groups.
    ASSERT_EQ(groups.size(), 2);
    // Without an active tab the group without a tab is the active one; with one, never.
    EXPECT_TRUE(HistoryPanelLogic::isActiveTab(groups[0], std::nullopt));
    EXPECT_FALSE(HistoryPanelLogic::isActiveTab(groups[1], std::nullopt));
    EXPECT_FALSE(HistoryPanelLogic::isActiveTab(groups[0], tab));
    EXPECT_TRUE(HistoryPanelLogic::isActiveTab(groups[1], tab));
}

TEST(HistoryRowLogic, CopiedTextAndTheRowsRules)
{
    HistoryEntry full = shell(u"ls"_s);
    full.commands = {u"ls -la"_s};
    full.summary = u"ok"_s;
    // With its commands emptied and no summary, only the input is left to copy, and no heading may
    // follow it.
    HistoryEntry bare = shell(u"só a entrada"_s);
    bare.commands = {};
    HistoryEntry emptySummary = shell(u"x"_s);
    // A summary that is set but empty is not the same as an unset one: the copied text still gets
    // the "Resultado:" heading, with nothing after it.
    emptySummary.summary = u""_s;
    const struct {
        const char *name;
        HistoryEntry entry;
        QString text;
    } cases[] = {
        {"seven lines", full, u"ls\n\nComandos:\nls -la\n\nResultado:\nok"_s},
        {"input alone", bare, u"só a entrada"_s},
        {"empty summary still adds its block", emptySummary, u"x\n\nComandos:\nx\n\nResultado:\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryRowLogic::copyText(c.entry), c.text);
    }

    // The error mark is a prefix compared exactly: a lower case "e" or a leading blank is enough
    // to make it an ordinary summary.
    EXPECT_TRUE(HistoryRowLogic::isErrorSummary(u"Erro: falhou"_s));
    EXPECT_FALSE(HistoryRowLogic::isErrorSummary(u"erro: falhou"_s));
    EXPECT_FALSE(HistoryRowLogic::isErrorSummary(u" Erro"_s));

    HistoryGroup g;
    g.title = u"Deploy"_s;
    g.tabName = u"Deploy"_s;
    g.titleFromLLM = true;
    // Two entries, which the tooltip below counts as "2 turnos".
    g.entries = {full, bare};
    EXPECT_FALSE(HistoryRowLogic::showsTabName(g)); // a model title equal to the tab's name
    g.tabName = u"zsh"_s;
    EXPECT_TRUE(HistoryRowLogic::showsTabName(g));
    // The tab's name is shown only when both conditions hold: the title came from the model and it
    // differs from the name. Here the texts still differ, but without a model title the name stays
    // hidden.
    g.titleFromLLM = false;
    EXPECT_FALSE(HistoryRowLogic::showsTabName(g));
    EXPECT_EQ(HistoryRowLogic::copyAllTooltip(g, false),
              u"Copiar toda a conversa (2 turnos) para a área de transferência"_s);
    EXPECT_EQ(HistoryRowLogic::copyAllTooltip(g, true), u"Copiado!"_s);
}

TEST(HistoryDetailLogic, CopiedEntryListsEveryStepAndTheResult)
{
    HistoryEntry e = HistoryEntry::agentRun(u"liste"_s, nullptr, std::nullopt, u"Erro: x"_s, std::nullopt, {}, kAt);
    // The three steps cover standard output only, error output only with a negative exit code, and
    // no output at all. A stream without text gets no heading.
    e.stepOutputs = QList<HistoryStepOutput>{{u"ls"_s, u"a\n"_s, u""_s, 0, u"low"_s},
                                             {u"cat y"_s, u""_s, u"não há"_s, -1, u"low"_s},
                                             {u"true"_s, u""_s, u""_s, 0, u"low"_s}};
    const QString date = HistoryDetailLogic::timestampText(kAt);
    EXPECT_EQ(date, u"02/03/2026 09:41:05"_s);
    // Output is copied untrimmed. The first step's "a\n" keeps its own line end and then gets one
    // more plus the blank line between steps, hence three line ends after "a"; "não há" has none
    // of its own and is followed by two.
    EXPECT_EQ(HistoryDetailLogic::copyText(e), u"Solicitação: liste\nData: "_s + date +
                                                   u"\n\n--- Passo 1 ---\n$ ls\nExit code: 0\nstdout:\na\n\n\n"
                                                   u"--- Passo 2 ---\n$ cat y\nExit code: -1\nstderr:\nnão há\n\n"
                                                   u"--- Passo 3 ---\n$ true\nExit code: 0\n\n"
                                                   u"--- Resultado ---\nErro: x\n"_s);
    // A list that is set but empty writes no step block, and without a summary the result block
    // goes too, so the text ends after the blank line below the date.
    e.stepOutputs = QList<HistoryStepOutput>{};
    e.summary.reset();
    EXPECT_EQ(HistoryDetailLogic::copyText(e), u"Solicitação: liste\nData: "_s + date + u"\n\n"_s);
    // Set but empty again: the result heading is written, followed by an empty line.
    e.summary = u""_s;
    EXPECT_TRUE(HistoryDetailLogic::copyText(e).endsWith(u"\n\n--- Resultado ---\n\n"_s));
    EXPECT_EQ(HistoryDetailLogic::stepsTitle(3), u"Passos Executados (3)"_s);
}

TEST(HistoryReplay, AgentEntriesAskTheAgentAndShellEntriesGiveTheirFirstLine)
{
    HistoryEntry agent = HistoryEntry::agentRun(u"liste a pasta"_s, nullptr, QList<StepResult>{}, u"ok"_s,
                                                std::nullopt, {}, kAt);
    // Without commands there is nothing to run again, even though the input "x" is still there;
    // the replay does not fall back on it.
    HistoryEntry none = shell(u"x"_s);
    none.commands = {};
    // The input "a" differs from both commands, so the expected "echo primeiro" can only have come
    // from the command list.
    HistoryEntry twoLines = shell(u"a"_s);
    twoLines.commands = {u"echo primeiro"_s, u"echo segundo"_s};
    using Kind = HistoryReplay::Action::Kind;
    const struct {
        const char *name;
        HistoryEntry entry;
        Kind kind;
        QString text;
    } cases[] = {
        {"agent request", agent, Kind::agentRequest, u"liste a pasta"_s},
        {"shell line", shell(u"ls -la"_s), Kind::shellLine, u"ls -la"_s},
        {"only the first command", twoLines, Kind::shellLine, u"echo primeiro"_s},
        {"no command does nothing", none, Kind::nothing, u""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryReplay::Action action = HistoryReplay::decide(c.entry);
        EXPECT_EQ(action.kind, c.kind);
        // The text is compared for the nothing case as well, so an action that does nothing must
        // also carry an empty text.
        EXPECT_EQ(action.text, c.text);
    }
}

} // namespace
