/*
 * Checks how a flat history becomes per-tab conversations and how one conversation is exported as
 * Markdown. The grouper takes entries oldest first, while a group holds them newest first, and the
 * exporter turns them round again so that the text reads in order of time. Naming tests combine
 * recorded titles, open tabs and stored titles; export tests compare exact text. The final test
 * hands the export to a real Markdown reader, because correct fences are a matter of how the text
 * is parsed and not just of how it looks.
 */
#include "models/AgentPlan.h"
#include "models/HistoryGroupExporter.h"
#include "models/StepResult.h"
#include "models/HistoryGrouper.h"
#include "support/QtPrinters.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Fixed ids let the tests compare a group's id with literal text.
const QUuid kTab1 = QUuid::fromString(u"11111111-1111-4111-8111-111111111111"_s);
const QUuid kTab2 = QUuid::fromString(u"22222222-2222-4222-8222-222222222222"_s);

// Calls that leave out the time all get the same one, so grouping tests built on them depend on
// list position alone and not on timestamps.
HistoryEntry lineIn(const QString &input, std::optional<QUuid> tab, std::optional<QString> tabTitle = std::nullopt,
                    QDateTime at = QDateTime(QDate(2026, 3, 2), QTime(9, 41, 5)))
{
    return HistoryEntry::terminalCommand(input, tab, tabTitle, at);
}

// Keeps the order of the group's entries, so comparing the result checks both membership and
// order.
QStringList inputsOf(const HistoryGroup &g)
{
    QStringList out;
    for (const HistoryEntry &e : g.entries)
        out.append(e.userInput);
    return out;
}

TEST(HistoryGrouper, GroupsByTabInOrderOfEachGroupsNewestEntry)
{
    // A (tab 1), B (tab 2), C (tab 1), D (no tab), oldest first.
    const QList<HistoryEntry> history{lineIn(u"A"_s, kTab1), lineIn(u"B"_s, kTab2), lineIn(u"C"_s, kTab1),
                                      lineIn(u"D"_s, std::nullopt, u"velha"_s)};
    // Walking back from the newest entry meets D, then C, then B, which gives the order no tab,
    // tab 1, tab 2. A belongs to the oldest position but joins C, and it does not move its group.
    const QList<HistoryGroup> groups = HistoryGrouper::group(history, {}, {});
    ASSERT_EQ(groups.size(), 3);
    // Entries without a tab share one group under this fixed id, which cannot collide with the
    // text of a UUID.
    EXPECT_EQ(groups[0].id, u"__legacy__"_s);
    EXPECT_EQ(inputsOf(groups[0]), QStringList{u"D"_s});
    EXPECT_EQ(groups[1].id, u"11111111-1111-4111-8111-111111111111"_s);
    EXPECT_EQ(inputsOf(groups[1]), (QStringList{u"C"_s, u"A"_s}));
    EXPECT_EQ(inputsOf(groups[2]), QStringList{u"B"_s});
    EXPECT_TRUE(HistoryGrouper::group({}, {}, {}).isEmpty());
}

// One row describes two entries of the same tab plus what is known about that tab, followed by the
// three values the group must report. An unset title and an empty one are different inputs.
struct NamingCase {
    const char *name;
    std::optional<QUuid> tab;
    std::optional<QString> newestTitle; // recorded in the newest entry
    std::optional<QString> olderTitle;  // recorded in an older entry of the same tab
    std::optional<QString> openTitle;   // the tab's current title, when open
    std::optional<QString> llmTitle;    // the stored conversation title
    QString title;
    bool fromLLM;
    QString tabName;
};

TEST(HistoryGrouper, NamesComeFromTheNewestEntryTheOpenTabAndTheStoredTitle)
{
    // A non-empty stored title wins for the group title but never changes the tab name: with
    // "antigo" recorded and "Deploy" stored, the title is "Deploy" and the tab name stays
    // "antigo". Otherwise both are the same text: the open tab's current title even when empty,
    // else the newest entry's title, else the fixed "Aba removida".
    const NamingCase cases[] = {
        {"open tab uses its current title", kTab1, u"antigo"_s, {}, u"atual"_s, {}, u"atual"_s, false, u"atual"_s},
        {"closed tab uses the recorded title", kTab1, u"antigo"_s, {}, {}, {}, u"antigo"_s, false, u"antigo"_s},
        {"only the newest entry's title counts", kTab1, {}, u"antigo"_s, {}, {}, u"Aba removida"_s, false,
         u"Aba removida"_s},
        {"closed tab keeps its conversation title", kTab1, u"antigo"_s, {}, {}, u"Deploy"_s, u"Deploy"_s, true,
         u"antigo"_s},
        {"empty conversation title is ignored", kTab1, {}, {}, u"atual"_s, u""_s, u"atual"_s, false, u"atual"_s},
        {"open tab with an empty title", kTab1, u"x"_s, {}, u""_s, {}, u""_s, false, u""_s},
        {"legacy group never takes a stored title", std::nullopt, u"velha"_s, {}, {}, u"ignored"_s, u"velha"_s,
         false, u"velha"_s},
        {"legacy group without a title", std::nullopt, u""_s, {}, {}, {}, u"Aba removida"_s, false,
         u"Aba removida"_s},
    };
    for (const NamingCase &c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QUuid, QString> open;
        QHash<QUuid, QString> stored;
        // An open tab with an empty title still gets a key in the map. Presence of the key marks
        // the tab as open, so testing the text for emptiness here would turn that row into a
        // closed tab.
        if (c.openTitle)
            open.insert(kTab1, *c.openTitle);
        // For the row without a tab the title is stored under the null id, which proves that the
        // legacy group is not looked up by that id.
        if (c.llmTitle)
            stored.insert(c.tab.value_or(QUuid()), *c.llmTitle);
        const QList<HistoryEntry> history{lineIn(u"old"_s, c.tab, c.olderTitle), lineIn(u"new"_s, c.tab, c.newestTitle)};
        const QList<HistoryGroup> groups = HistoryGrouper::group(history, open, stored);
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].title, c.title);
        EXPECT_EQ(groups[0].titleFromLLM, c.fromLLM);
        EXPECT_EQ(groups[0].tabName, c.tabName);
    }
}

TEST(HistoryGroup, SubtitleSaysTodayYesterdayOrTheDate)
{
    // Half past midnight separates calendar days from elapsed time: 23:59 the evening before is
    // only 31 minutes ago and must still read as yesterday. The last row has today's day and month
    // but the previous year, so the comparison has to include the year although the printed date
    // leaves it out.
    const QDateTime now(QDate(2026, 3, 10), QTime(0, 30));
    const struct {
        QDateTime last;
        const char *expected;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(0, 5)), "Hoje · 00:05"},
        {QDateTime(QDate(2026, 3, 9), QTime(23, 59)), "Ontem · 23:59"},
        {QDateTime(QDate(2026, 2, 3), QTime(9, 41)), "03/02 09:41"},
        {QDateTime(QDate(2025, 3, 10), QTime(14, 5)), "10/03 14:05"},
    };
    for (const auto &c : cases) {
        HistoryGroup g;
        // A single entry makes its own time the group's last activity, from which the subtitle is
        // made.
        g.entries = {lineIn(u"x"_s, kTab1, {}, c.last)};
        EXPECT_EQ(g.subtitle(now), QString::fromUtf8(c.expected));
    }
    // A group without entries dates from the distant past.
    EXPECT_EQ(HistoryGroup{}.lastActivity().date().year(), 1);
    // Without entries both ends fall back to the same value, so a caller gets a valid date and
    // need not test for an empty group first.
    EXPECT_EQ(HistoryGroup{}.firstActivity(), HistoryGroup{}.lastActivity());
    EXPECT_FALSE(HistoryGroup{}.subtitle(now).startsWith(u"Hoje"_s));
}

// ---- Markdown export ---------------------------------------------------------------

HistoryEntry agentEntry(const QDateTime &at)
{
    // Builds one agent turn whose texts carry stray blanks and line breaks, so that the expected
    // export shows where they are trimmed.
    AgentPlan plan;
    plan.title = u"  Listar arquivos "_s;
    plan.explanation = u"Vou listar.\n"_s;
    HistoryEntry e = HistoryEntry::agentRun(u" liste \n"_s, &plan, QList<StepResult>{}, u" ok \n"_s, kTab1,
                                            u"zsh"_s, at);
    // The run was created with an empty step list, so commands and outputs are set directly. This
    // also lets them differ: two commands are listed, but three steps have results.
    e.commands = {u"ls -la"_s, u"du -sh ."_s};
    // The three steps cover the output forms: text ending in a line feed, blank standard output
    // with an error text, and no output whatsoever.
    e.stepOutputs = QList<HistoryStepOutput>{{u"ls -la"_s, u"a\nb\n"_s, u""_s, 0, u"readOnly"_s},
                                             {u"du -sh ."_s, u"   "_s, u"erro\n"_s, -1, u"low"_s},
                                             {u"true"_s, u""_s, u""_s, 0, u"low"_s}};
    return e;
}

TEST(HistoryGroupExporter, WritesTurnsOldestFirstInTheGivenForm)
{
    HistoryGroup g;
    g.title = u"Conversa"_s;
    g.titleFromLLM = true;
    g.tabName = u"zsh"_s;
    const QDateTime t1(QDate(2026, 3, 2), QTime(9, 41, 5));
    const QDateTime t2(QDate(2026, 3, 2), QTime(10, 0, 0));
    // An empty input and a summary of blanks test the thinnest turn: the request heading stays
    // with nothing under it, while the result heading is left out.
    HistoryEntry shell = lineIn(u""_s, kTab1, {}, t2);
    shell.summary = u"  "_s;
    g.entries = {shell, agentEntry(t1)}; // most recent first

    // Whitespace matters throughout this literal, including the blank lines at its end. Step 2 has
    // three spaces as output: the text is not empty, so a block is opened, but it shows an empty
    // line. Step 3 has none and gets no block. The header takes its start from the older turn and
    // its end from the newer, although the group lists them the other way round.
    const QString expected = uR"(# Conversa
_Aba: zsh_
_Turnos: 2 · Início: 02/03/2026 09:41:05 · Fim: 02/03/2026 10:00:00_

---

## Turno 1/2 — 02/03/2026 09:41:05

### Pedido do usuário
liste

### Plano do agente
**Listar arquivos**

Vou listar.

### Comandos
```bash
ls -la
du -sh .
```

### Execução
**Passo 1** · `$ ls -la` · exit 0
```
a
b
```

**Passo 2** · `$ du -sh .` · exit -1
```

```
_stderr:_
```
erro
```

**Passo 3** · `$ true` · exit 0

### Resultado
ok

---

## Turno 2/2 — 02/03/2026 10:00:00

### Pedido do usuário


### Comandos
```bash

```

---

)"_s;
    EXPECT_EQ(HistoryGroupExporter::exportGroup(g), expected);
}

TEST(HistoryGroupExporter, PlanAndTabLinesFollowTheirRules)
{
    // The tab line needs both a title from the model and a tab name that differs from it. Plan
    // title and explanation are each dropped when blank, and the heading goes with them when
    // neither is left.
    const struct {
        const char *name;
        bool fromLLM;
        QString tabName;
        QString planTitle;
        QString explanation;
        bool tabLine;
        QString planPart; // empty: no plan heading at all
    } cases[] = {
        {"tab title never gets a tab line", false, u"outra"_s, u"T"_s, u""_s, false,
         u"### Plano do agente\n**T**\n\n"_s},
        {"model title equal to the tab name", true, u"Conversa"_s, u"T"_s, u"E"_s, false,
         u"### Plano do agente\n**T**\n\nE\n\n"_s},
        {"blank plan title, explanation only", true, u"zsh"_s, u"  "_s, u"E"_s, true,
         u"### Plano do agente\nE\n\n"_s},
        {"blank plan writes nothing", true, u"zsh"_s, u" "_s, u"\n"_s, true, u""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AgentPlan plan;
        plan.title = c.planTitle;
        plan.explanation = c.explanation;
        HistoryGroup g;
        g.title = u"Conversa"_s;
        g.titleFromLLM = c.fromLLM;
        g.tabName = c.tabName;
        // Without steps and with an empty result text, nothing follows the plan, so the check
        // below can expect the closing rule right after it.
        g.entries = {HistoryEntry::agentRun(u"r"_s, &plan, std::nullopt, u""_s, kTab1, {}, QDateTime::currentDateTime())};
        const QString text = HistoryGroupExporter::exportGroup(g);
        EXPECT_EQ(text.contains(u"_Aba: "_s), c.tabLine);
        EXPECT_EQ(text.contains(u"### Plano do agente"_s), !c.planPart.isEmpty());
        if (!c.planPart.isEmpty()) {
            // Request, plan part and rule are matched as one string, so an extra blank line or an
            // unexpected section between them fails too.
            EXPECT_TRUE(text.contains(u"### Pedido do usuário\nr\n\n"_s + c.planPart + u"---\n"_s)) << qPrintable(text);
        }
        EXPECT_FALSE(text.contains(u"### Resultado"_s));
    }
}

// A command or output holding a run of backticks used to end its block early.
TEST(HistoryGroupExporter, BackticksInsideNeverCloseABlockForAMarkdownReader)
{
    const QString program = QStandardPaths::findExecutable(u"cmark"_s);
    if (program.isEmpty())
        GTEST_SKIP() << "cmark is not installed (scripts/bootstrap installs it)";
    HistoryEntry e = lineIn(u"echo"_s, kTab1);
    // The longest run here has four backticks. A fence is closed by any run at least as long as
    // its opener, so this block needs an opener of five or more.
    e.commands = {u"echo '```'"_s, u"printf '````\\n'"_s};
    // The output has its own fence-like lines with a heading line between them; if the block
    // closed early, that line would be parsed as a real heading. The step commands do the same for
    // inline code, which ends at a backtick run of the same length as its opener.
    e.stepOutputs = QList<HistoryStepOutput>{{u"echo `date`"_s, u"```\n# não é título\n````"_s, u"`x`"_s, 0, u"low"_s},
                                             {u"`whoami`"_s, u""_s, u""_s, 0, u"low"_s}};
    HistoryGroup g;
    g.title = u"T"_s;
    g.entries = {e};

    QProcess cmark;
    cmark.start(program, {u"--to"_s, u"xml"_s});
    cmark.write(HistoryGroupExporter::exportGroup(g).toUtf8());
    // cmark reads its input to the end before it finishes. Without closing the channel it would
    // keep waiting and the next line would time out.
    cmark.closeWriteChannel();
    ASSERT_TRUE(cmark.waitForFinished(10000));
    const QString xml = QString::fromUtf8(cmark.readAllStandardOutput());

    // Every block holds its text whole, and no output line became a heading.
    EXPECT_TRUE(xml.contains(u"<code_block info=\"bash\" xml:space=\"preserve\">echo '```'\nprintf '````\\n'\n</code_block>"_s))
        << qPrintable(xml);
    EXPECT_TRUE(xml.contains(u"```\n# não é título\n````\n</code_block>"_s)) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(u"<code xml:space=\"preserve\">$ echo `date`</code>"_s)) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(u"<code xml:space=\"preserve\">$ `whoami`</code>"_s)) << qPrintable(xml);
    // Only the conversation title may be a level 1 heading; a second one would be the output line
    // that escaped from its block.
    EXPECT_EQ(xml.count(u"<heading level=\"1\">"_s), 1);
    // One block for the commands and two for the first step's outputs. The second step printed
    // nothing and adds none.
    EXPECT_EQ(xml.count(u"<code_block"_s), 3);
}

} // namespace
