// The analysis of the conversation history: detectors over small histories, the health
// figures, the report file, and the analyzer's scheduling driven by a manual clock.
#include "memory/HistoryAnalyzer.h"
#include "memory/HistoryHealth.h"
#include "memory/HistoryReportBuilder.h"

#include "config/DismissedInsightsStore.h"
#include "config/StoreWriter.h"
#include "models/HistoryEntry.h"
#include "platform/AtomicFile.h"
#include "platform/Uuid.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

using Kind = HistoryInsight::Kind;
using Severity = HistoryInsight::Severity;

// The instant is fixed, in UTC and on a whole second, so expected times don't depend on the
// machine's zone, and adding 1500 ms must read back as exactly one second later.
const QDateTime kStart(QDate(2025, 3, 10), QTime(9, 0), QTimeZone::utc());

// The cases fill this by position, as in {command, 1, {}}, so the order of the fields matters. A
// step that gives no exit code counts as exit 0.
struct Step {
    QString command;
    int exitCode = 0;
    QString stderrText;
};

// An agent run; `steps` absent gives no step outputs at all.
HistoryEntry agent(const QString &input, const std::optional<QString> &summary, const QStringList &commands = {},
                   const std::optional<QList<Step>> &steps = {})
{
    HistoryEntry e;
    e.type = HistoryEntryType::agentPlan;
    e.userInput = input;
    e.summary = summary;
    e.commands = commands;
    // Without steps the entry keeps its step outputs unset, which is a different state from an
    // empty list.
    if (steps) {
        // The optional has to hold a list before the loop can append through it. An empty `steps`
        // list therefore yields a present but empty list.
        e.stepOutputs.emplace();
        for (const Step &s : *steps)
            e.stepOutputs->append(HistoryStepOutput{s.command, {}, s.stderrText, s.exitCode, u"low"_s});
    }
    return e;
}

// A terminal line has no summary and no step outputs. Its text is both the user input and the only
// command, so a line such as "vou fazer" checks that detectors skip this type of entry.
HistoryEntry shell(const QString &line)
{
    HistoryEntry e;
    e.type = HistoryEntryType::terminalCommand;
    e.userInput = line;
    e.commands = {line};
    return e;
}

// Fresh ids and one minute between entries, in order.
QList<HistoryEntry> history(QList<HistoryEntry> entries)
{
    // The list was taken by value, so the caller's entries stay untouched and repeated copies of
    // one entry still end up with distinct ids. Entry 0 is at 9:00, entry 2 at 9:02.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i].id = QUuid::createUuid();
        entries[i].timestamp = kStart.addSecs(60 * i);
    }
    return entries;
}

// "kind|severity|title|occurrences", in report order.
QStringList described(const HistoryAnalysisReport &report)
{
    // Ids, times and detail are left out, since history() draws random ids on each call and a
    // fixed expected string could not match them.
    QStringList out;
    for (const HistoryInsight &i : report.insights)
        out << toRaw(i.kind) + u'|' + toRaw(i.severity) + u'|' + i.title + u'|' + QString::number(i.occurrences);
    return out;
}

// The copies are identical until they pass through history(), which gives each its own id and
// minute.
QList<HistoryEntry> times(int n, const HistoryEntry &e)
{
    return QList<HistoryEntry>(n, e);
}

// The expected strings use the form of described(). An empty list means that the history must give
// no insight at all, not merely none of the kind in question.
struct DetectorCase {
    const char *name;
    QList<HistoryEntry> entries;
    QStringList expected;
};

} // namespace

TEST(HistoryDetectors, FindWhatEachHistoryShows)
{
    // The request is 17 characters long and there are no commands, so the summary alone makes this
    // entry a promise.
    const auto promise = agent(u"gera o relatório"_s, u"Vou fazer isso agora."_s);
    // Only the length of the request varies while the summary stays the same, so the cases at 30
    // and 29 characters pin the limit: 29 is short enough to report, 30 is not.
    const auto lostContext = [](int length) {
        return agent(QString(length, u'x'), u"Não tenho contexto dessa lista."_s);
    };
    // The step exits with 1 but has an empty error text, so it counts as a failure without also
    // being reported as a missing tool.
    const auto failing = [](const QString &command) {
        return agent(u"roda"_s, u"ok"_s, {command}, QList<Step>{{command, 1, {}}});
    };
    const auto rounds = [](const QString &summary) { return agent(u"faz"_s, summary, {u"ls"_s}); };
    // Several rows sit on a threshold. Promises warn at 2 and turn critical at 3, while lost
    // context is critical at 2 already. Seven commands, `a` to `g`, fail twice each, yet only the
    // first five are reported. "após 2 rounds, e depois após 9 rounds" gives nothing because the
    // first number, 2, is below 4. In the `rg` row both runs fail with 127, but only the one whose
    // error text says "command not found" counts as a missing tool, hence 2 failures and 1
    // absence.
    const DetectorCase cases[] = {
        {"shell_lines_alone_give_nothing", history({shell(u"ls"_s), shell(u"vou fazer"_s)}), {}},
        {"two_promises_with_a_capital_v_warn", history({promise, promise}),
         {u"promiseWithoutCommand|warning|2 resposta(s) prometendo sem executar|2"_s}},
        {"three_promises_are_critical", history(times(3, promise)),
         {u"promiseWithoutCommand|critical|3 resposta(s) prometendo sem executar|3"_s}},
        {"a_promise_with_commands_is_no_promise", history({agent(u"x"_s, u"vou rodar"_s, {u"ls"_s})}), {}},
        {"thirty_characters_are_not_short", history({lostContext(30)}), {}},
        {"twenty_nine_characters_are_short", history({lostContext(29)}),
         {u"missingContext|warning|1 turno(s) com perda de contexto|1"_s}},
        {"two_lost_contexts_are_critical", history({lostContext(3), lostContext(1)}),
         {u"missingContext|critical|2 turno(s) com perda de contexto|2"_s}},
        {"failing_steps_group_by_their_first_word",
         history({agent(u"build"_s, u"ok"_s, {u"npm install"_s, u"npm run build"_s},
                        QList<Step>{{u"npm install"_s, 1, {}}, {u"npm run build"_s, 2, {}}})}),
         {u"repeatedFailure|warning|Comando `npm` falhou 2x|2"_s}},
        {"one_failure_of_a_command_is_no_pattern", history({failing(u"make"_s), failing(u"cargo build"_s)}), {}},
        {"at_most_five_failure_groups",
         history({failing(u"a"_s), failing(u"a"_s), failing(u"b"_s), failing(u"b"_s), failing(u"c"_s),
                  failing(u"c"_s), failing(u"d"_s), failing(u"d"_s), failing(u"e"_s), failing(u"e"_s),
                  failing(u"f"_s), failing(u"f"_s), failing(u"g"_s), failing(u"g"_s)}),
         {u"repeatedFailure|warning|Comando `a` falhou 2x|2"_s, u"repeatedFailure|warning|Comando `b` falhou 2x|2"_s,
          u"repeatedFailure|warning|Comando `c` falhou 2x|2"_s, u"repeatedFailure|warning|Comando `d` falhou 2x|2"_s,
          u"repeatedFailure|warning|Comando `e` falhou 2x|2"_s}},
        {"four_rounds_are_long", history({rounds(u"Concluído após 4 rounds."_s)}),
         {u"longConversation|info|1 tarefa(s) com 4+ rounds|1"_s}},
        {"three_rounds_are_not", history({rounds(u"Concluído após 3 rounds."_s)}), {}},
        {"rounds_match_case_sensitively", history({rounds(u"Após 9 rounds."_s)}), {}},
        {"only_the_first_rounds_count", history({rounds(u"após 2 rounds, e depois após 9 rounds"_s)}), {}},
        {"a_missing_program_counts_even_after_exit_zero",
         history({agent(u"x"_s, u"ok"_s, {u"jq ."_s}, QList<Step>{{u"jq ."_s, 0, u"bash: jq: command not found"_s}})}),
         {u"toolMissing|warning|1 turno(s) com ferramenta ausente|1"_s}},
        {"truncation_is_found_in_capitals", history({agent(u"x"_s, u"Saída TRUNCADO no fim"_s, {u"ls"_s})}),
         {u"truncatedReply|warning|1 turno(s) com saída truncada|1"_s}},
        {"truncation_patterns_are_expressions", history({agent(u"x"_s, u"Parei: limite de 12 passos"_s)}),
         {u"truncatedReply|warning|1 turno(s) com saída truncada|1"_s}},
        {"commands_ran_but_the_summary_denies",
         history({agent(u"x"_s, u"O arquivo ainda não foi gerado"_s, {u"ls"_s})}),
         {u"planFollowupGap|warning|1 plano(s) executado(s) mas summary negou conclusão|1"_s}},
        {"a_run_without_summary_still_fails_and_misses_tools",
         history({agent(u"x"_s, std::nullopt, {}, QList<Step>{{u"rg foo"_s, 127, u"rg: command not found"_s}}),
                  agent(u"y"_s, std::nullopt, {}, QList<Step>{{u"rg bar"_s, 127, {}}})}),
         {u"repeatedFailure|warning|Comando `rg` falhou 2x|2"_s,
          u"toolMissing|warning|1 turno(s) com ferramenta ausente|1"_s}},
        {"critical_first_then_warnings_in_detector_order_then_info",
         history({rounds(u"após 5 rounds"_s), agent(u"x"_s, u"cortado"_s), promise, promise, promise}),
         {u"promiseWithoutCommand|critical|3 resposta(s) prometendo sem executar|3"_s,
          u"truncatedReply|warning|1 turno(s) com saída truncada|1"_s,
          u"longConversation|info|1 tarefa(s) com 4+ rounds|1"_s}},
    };
    // The trace adds the case name to a failure message, as the comparison below is the same line
    // for the whole table.
    for (const DetectorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so an unexpected extra insight or a changed order fails the
        // case just as a missing insight does.
        EXPECT_EQ(described(HistoryReportBuilder::buildReport(c.entries)), c.expected);
    }
}

TEST(HistoryDetectors, EvidenceFlagsAndExampleNameTheRightEntries)
{
    // Entry 1 is built to trip two detectors: its summary promises without commands, and its step
    // reports "not installed" although it exits with 0. Entry 2 has a request of 70 characters,
    // longer than the example may show.
    const QList<HistoryEntry> entries = history(
        {shell(u"ls"_s), agent(u"primeiro pedido"_s, u"vou analisar"_s, {}, QList<Step>{{u"x"_s, 0, u"not installed"_s}}),
         agent(QString(70, u'é'), u"Em breve."_s)});
    // The second argument is the installer name that the advice on a missing tool should mention.
    const HistoryAnalysisReport report = HistoryReportBuilder::buildReport(entries, u"apt"_s);
    // The terminal line counts towards the total but is not analyzed, hence 3 against 2.
    EXPECT_EQ(report.totalEntries, 3);
    EXPECT_EQ(report.analyzedEntries, 2);
    // The checks below index both insights, so a wrong count has to end the test here.
    ASSERT_EQ(report.insights.size(), 2);
    const HistoryInsight &promise = report.insights[0];
    // Evidence runs from the oldest entry to the newest, so the first and last seen times that
    // follow belong to entries 1 and 2, at 9:01 and 9:02.
    EXPECT_EQ(promise.evidenceIds, QList<QUuid>({entries[1].id, entries[2].id}));
    EXPECT_EQ(promise.firstSeen, entries[1].timestamp);
    EXPECT_EQ(promise.lastSeen, entries[2].timestamp);
    // The example is the latest promise's request, cut to 60 characters.
    EXPECT_EQ(promise.detail, u"O agente disse \"vou fazer X\" sem incluir comando. Exemplo: \""_s + QString(60, u'é')
                                  + u"\"."_s);
    EXPECT_TRUE(report.insights[1].detail.contains(u"Vale instalar via apt,"_s)) << "the installer of this system";
    // Flags are keyed by the text form of the entry id. An entry caught by two detectors lists
    // both kinds, in the order in which the insights appear in the report.
    EXPECT_EQ(report.flaggedEntries.value(uuidText(entries[1].id)),
              QStringList({u"promiseWithoutCommand"_s, u"toolMissing"_s}));
    EXPECT_EQ(report.flaggedEntries.value(uuidText(entries[2].id)), QStringList({u"promiseWithoutCommand"_s}));
    // Looking up a missing key with value() would also give an empty list, so contains() is what
    // shows that the entry has no key.
    EXPECT_FALSE(report.flaggedEntries.contains(uuidText(entries[0].id)));
    // Both insights are warnings; the promise leads with 2 occurrences against 1.
    EXPECT_EQ(report.summary.topProblemKind, u"promiseWithoutCommand"_s);
}

TEST(HistoryHealth, FiguresFollowRunsAndInsights)
{
    // Only the fields that the health cases vary are set. Evidence may stay empty, because the
    // promise and truncation rates come from the occurrences.
    const auto insight = [](Kind kind, Severity severity, int occurrences, QList<QUuid> evidence = {}) {
        HistoryInsight i;
        i.kind = kind;
        i.severity = severity;
        i.occurrences = occurrences;
        i.evidenceIds = evidence;
        return i;
    };
    // Commands add up to 0 + 2 + 6 + 0 = 8 over 4 runs, an average of 2. Only the first run fails
    // by its text: the second begins with a space and a small letter, and the third has no
    // summary, which is not a failure. That leaves 3 of 4, or 0.75.
    QList<HistoryEntry> runs = history({agent(u"a"_s, u"Erro: falhou"_s), agent(u"b"_s, u" erro: não conta"_s, {u"x"_s, u"y"_s}),
                                        agent(u"c"_s, std::nullopt, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}),
                                        agent(u"d"_s, u"ok"_s)});
    struct Case {
        const char *name;
        QList<HistoryInsight> insights;
        double successRate;
        double promiseRate;
        double truncationRate;
        std::optional<QString> top;
    };
    // Rates divide occurrences by the 4 runs, so 3 promises give 0.75 and 1 truncation gives 0.25.
    // In the critical case the evidence names runs 2, 3 and 0; run 0 already failed by its text
    // and is counted once, so 1 of 4 succeeds, 0.25. A warning leaves the success rate at 0.75
    // even when its evidence names a run.
    const Case cases[] = {
        {"no_insights_only_erro_prefix_fails", {}, 0.75, 0, 0, std::nullopt},
        {"warnings_never_fail_a_run",
         {insight(Kind::repeatedFailure, Severity::warning, 2, {runs[3].id}),
          insight(Kind::truncatedReply, Severity::warning, 1)},
         0.75, 0, 0.25, u"repeatedFailure"_s},
        {"a_critical_insight_fails_its_runs",
         {insight(Kind::missingContext, Severity::critical, 2, {runs[2].id, runs[3].id}),
          insight(Kind::promiseWithoutCommand, Severity::critical, 3, {runs[0].id})},
         0.25, 0.75, 0, u"promiseWithoutCommand"_s},
        {"ties_go_to_the_earlier_insight",
         {insight(Kind::truncatedReply, Severity::warning, 3), insight(Kind::toolMissing, Severity::warning, 3)},
         0.75, 0, 0.75, u"truncatedReply"_s},
        {"info_alone_is_the_top", {insight(Kind::longConversation, Severity::info, 1)}, 0.75, 0, 0,
         u"longConversation"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = HistoryHealth::compute(runs, c.insights);
        EXPECT_DOUBLE_EQ(s.successRate, c.successRate);
        // The average is the same in each case, since it depends on the runs and not on the
        // insights.
        EXPECT_DOUBLE_EQ(s.avgCommandsPerTurn, 2.0);
        EXPECT_DOUBLE_EQ(s.promiseRate, c.promiseRate);
        EXPECT_DOUBLE_EQ(s.truncationRate, c.truncationRate);
        EXPECT_EQ(s.topProblemKind, c.top);
    }
    // With no runs there is nothing to divide by, and the result must equal a default summary
    // instead of holding a NaN.
    const auto none = HistoryHealth::compute({}, {});
    EXPECT_EQ(none, HistoryAnalysisReport::HealthSummary{});
}

TEST(HistoryReportFile, ReadsBackStrictlyWithWholeSeconds)
{
    // The entry with "truncado" yields an insight, which the severity change below needs in order
    // to have a first element.
    HistoryAnalysisReport report = HistoryReportBuilder::buildReport(
        history({agent(u"a"_s, u"vou fazer"_s), agent(u"b"_s, u"truncado"_s, {u"ls"_s})}));
    // The half second is there to be lost: 1500 ms is written as 1 second, cut off and not rounded
    // up to 2.
    report.generatedAt = kStart.addMSecs(1500);
    const QJsonObject json = *report.toJson();
    const auto back = HistoryAnalysisReport::fromJson(json);
    ASSERT_TRUE(back.has_value()) << back.error().description().toStdString();
    EXPECT_EQ(back->generatedAt, kStart.addSecs(1));
    // Writing the report that was read must give the same JSON, so nothing besides the fraction of
    // a second may change on the way.
    EXPECT_EQ(back->toJson(), json);
    EXPECT_EQ(back->insights, report.insights);

    // Each change works on a fresh copy of the valid JSON, so a rejection can come only from that
    // one change. The result tells whether the report could still be read.
    const auto mutated = [&](const std::function<void(QJsonObject &)> &change) {
        QJsonObject copy = json;
        change(copy);
        return HistoryAnalysisReport::fromJson(copy).has_value();
    };
    // Qt's JSON getters return copies, so the changed object has to be put back into the array and
    // the array into the report, or the change would be lost.
    EXPECT_FALSE(mutated([](QJsonObject &o) {
        QJsonArray insights = o[u"insights"_s].toArray();
        QJsonObject first = insights[0].toObject();
        first[u"severity"_s] = u"severe"_s;
        insights[0] = first;
        o[u"insights"_s] = insights;
    })) << "an unknown severity fails the whole report";
    // The rates are required fields: a summary without one is refused, not filled with zero.
    EXPECT_FALSE(mutated([](QJsonObject &o) {
        QJsonObject s = o[u"summary"_s].toObject();
        s.remove(u"promiseRate"_s);
        o[u"summary"_s] = s;
    }));
    // The top problem is optional, as a report without insights has none, so its absence must
    // still read back.
    EXPECT_TRUE(mutated([](QJsonObject &o) {
        QJsonObject s = o[u"summary"_s].toObject();
        s.remove(u"topProblemKind"_s);
        o[u"summary"_s] = s;
    }));

    report.summary.successRate = std::nan("");
    EXPECT_FALSE(report.toJson().has_value()) << "a rate that is no number has no JSON form";
}

namespace {

// The members are built in this order and destroyed in reverse, so the directory and the writer
// exist before the dismissed store that uses them and outlive it. Analyzers are locals of the
// tests and go before the members they refer to.
class Analyzer : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    test::ManualTimerSource timers;
    DismissedInsightsStore dismissed{tmp.path(), writer};

    // Each call starts another analyzer on the same directory. That lets a test put a file in
    // place first, or start a second analyzer that reads what the first one saved.
    std::unique_ptr<HistoryAnalyzer> make()
    {
        return std::make_unique<HistoryAnalyzer>(tmp.path(), writer, dismissed, timers);
    }
    QString file() const { return tmp.filePath(u"history_analysis.json"_s); }
    // Waiting runs the event loop, for at most 5 seconds. A failed assertion here leaves only this
    // helper; the calling test goes on and reports its own failures.
    static void waitIdle(HistoryAnalyzer &a)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !a.isAnalyzing(); }, 5000));
    }
    QJsonObject onDisk()
    {
        // Saves go through the writer, so it has to be flushed before reading or the file might
        // still be the old one. A file that can't be read gives an empty object.
        writer.flush();
        return QJsonDocument::fromJson(readWholeFile(file()).value_or(QByteArray())).object();
    }
};

} // namespace

TEST_F(Analyzer, ABurstOfRequestsGivesOneAnalysisOfTheLastEntries)
{
    auto a = make();
    QSignalSpy changes(a.get(), &HistoryInsightsSource::changed);
    a->scheduleAnalysis(history({shell(u"ls"_s)}), 3000);
    timers.advance(std::chrono::milliseconds(1000));
    // The second request restarts the wait: made at 1000 ms, it is due at 4000 ms and not at the
    // first one's 3000 ms.
    a->scheduleAnalysis(history({shell(u"ls"_s), shell(u"pwd"_s)}), 3000);
    // The clock now stands at 3999 ms, past the first deadline and one millisecond short of the
    // second.
    timers.advance(std::chrono::milliseconds(2999));
    EXPECT_FALSE(a->isAnalyzing());
    EXPECT_TRUE(changes.isEmpty()) << "the first request was replaced before it began";
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(a->isAnalyzing());
    waitIdle(*a);
    EXPECT_EQ(a->report().totalEntries, 2);
    // The saved file must agree with the report in memory: two entries, from the second request.
    EXPECT_EQ(onDisk().value(u"totalEntries"_s).toInt(), 2);
}

TEST_F(Analyzer, AnOlderReportNeverReplacesANewerOne)
{
    auto a = make();
    QList<bool> analyzingAtEachChange;
    // The flag is sampled inside the signal, so the list records the state a listener would see at
    // each change and not only the final one.
    QObject::connect(a.get(), &HistoryInsightsSource::changed, a.get(),
                     [&] { analyzingAtEachChange.append(a->isAnalyzing()); });
    QList<HistoryEntry> big;
    for (int i = 0; i < 200; ++i)
        big.append(agent(u"pedido"_s, u"vou fazer"_s, {}, QList<Step>{{u"npm test"_s, 1, {}}}));
    // This analysis begins at once and has 200 entries to go through, against a single one for the
    // request that follows.
    a->analyze(history(big));
    a->scheduleAnalysis(history({agent(u"x"_s, u"ok"_s)}), 0);
    // Even a delay of 0 waits for the manual clock to be advanced. The test has not run the event
    // loop since the first analysis began, so both are under way before waitIdle() starts.
    timers.advance(std::chrono::milliseconds(0));
    waitIdle(*a);
    // One flag for both: it went up once and came down only when the last report was in.
    EXPECT_EQ(analyzingAtEachChange, QList<bool>({true, true, false}));
    EXPECT_EQ(a->report().totalEntries, 1);
    EXPECT_EQ(onDisk().value(u"totalEntries"_s).toInt(), 1);
}

TEST_F(Analyzer, TopActionableSkipsInfoAndDismissedAndSortsByPriority)
{
    // The severity is given as its raw word and the conversion is dereferenced directly, so only
    // words that name a severity may be passed.
    const auto insightJson = [](const char *severity, const QString &title) {
        HistoryInsight i;
        i.id = QUuid::createUuid();
        i.kind = Kind::repeatedFailure;
        i.severity = *fromRaw<Severity>(QString::fromLatin1(severity));
        i.title = title;
        // Equal times keep recency from deciding the order, which leaves severity and the position
        // in the report.
        i.firstSeen = i.lastSeen = kStart;
        return i;
    };
    HistoryAnalysisReport stored;
    stored.generatedAt = kStart;
    stored.analyzedEntries = 6;
    stored.insights = {insightJson("info", u"i"_s),  insightJson("warning", u"w1"_s), insightJson("warning", u"w2"_s),
                       insightJson("critical", u"c"_s), insightJson("warning", u"w3"_s), insightJson("warning", u"w4"_s)};
    // The file has to be in place before make(), because the analyzer loads the stored report when
    // it is constructed.
    ASSERT_TRUE(writeFileAtomically(file(), QJsonDocument(*stored.toJson()).toJson()).has_value());
    // This is w1. The other warnings share its kind but must stay, so a dismissal has to rest on
    // more than the kind.
    dismissed.dismiss(stored.insights[1]);

    auto a = make();
    QStringList titles;
    // Without the info item and w1 there remain w2, c, w3 and w4. The critical one moves to the
    // front, the warnings keep their stored order, and the limit of 3 cuts off w4.
    for (const HistoryInsight &i : a->topActionable(3))
        titles << i.title;
    EXPECT_EQ(titles, QStringList({u"c"_s, u"w2"_s, u"w3"_s}));
    EXPECT_TRUE(a->topActionable(0).isEmpty());
}

TEST_F(Analyzer, AnUndecodableFileIsLoggedAndReplacedByTheNextReport)
{
    ASSERT_TRUE(writeFileAtomically(file(), "{ not json").has_value());
    // The capture must exist before make(), since the message is logged while the analyzer loads
    // the file.
    test::LogCapture log;
    auto a = make();
    EXPECT_EQ(log.messages(u"config"_s).filter(u"Failed to load history_analysis.json: "_s).size(), 1);
    EXPECT_EQ(a->report(), HistoryAnalysisReport{});
    EXPECT_TRUE(a->topActionable(3).isEmpty());

    // An empty history is still analyzed and saved, and that is what replaces the unreadable file.
    a->analyze(QList<HistoryEntry>{});
    waitIdle(*a);
    EXPECT_TRUE(a->report().generatedAt.isValid());
    const QJsonObject written = onDisk();
    // The default of -1 tells a missing key from a stored zero.
    EXPECT_EQ(written.value(u"totalEntries"_s).toInt(-1), 0);
    EXPECT_TRUE(written.value(u"insights"_s).toArray().isEmpty());

    auto next = make();
    // The JSON forms are compared because the file keeps whole seconds only, while the report in
    // memory may hold a fraction.
    EXPECT_EQ(next->report().toJson(), a->report().toJson()) << "the next start reads the report back";
}
