// The run views' rules as values: the clock, the banner, the preview's risk and copies,
// the dry-run summary, the timeline's filters and copied details, the gauge, the bell.
#include "ui/agent/AgentRunClock.h"
#include "ui/agent/AgentRunPresentation.h"
#include "ui/agent/InputToolbarLogic.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace P = orv::AgentRunPresentation;

namespace orv::test {
namespace {

TEST(AgentRunClock, FormatsAndPacesAtTheBoundaries)
{
    // Fractions are cut, not rounded: 59.9 stays "59s" and 61.5 reads "1m 01s". Seconds are padded
    // to two digits once minutes appear. Minutes do not roll over into hours, so 3600 gives "60m
    // 00s" and 5400 gives "90m 00s".
    const std::pair<double, const char *> formats[] = {{0, "0s"},         {59.9, "59s"},     {60, "1m 00s"},
                                                       {61.5, "1m 01s"},  {3599, "59m 59s"}, {3600, "60m 00s"},
                                                       {5400, "90m 00s"}};
    for (const auto &[seconds, text] : formats)
        EXPECT_EQ(AgentRunClock::format(seconds), QString::fromUtf8(text)) << seconds;
    using Pace = AgentRunClock::Pace;
    // The lower bound belongs to the slower pace: 30 is already slow and 90 already very slow,
    // while 29.99 and 89.99 are still in the pace before.
    EXPECT_EQ(AgentRunClock::pace(29.99), Pace::normal);
    EXPECT_EQ(AgentRunClock::pace(30), Pace::slow);
    EXPECT_EQ(AgentRunClock::pace(89.99), Pace::slow);
    EXPECT_EQ(AgentRunClock::pace(90), Pace::verySlow);
    EXPECT_EQ(AgentRunClock::stopLook(Pace::normal).word, u"Parar"_s);
    EXPECT_EQ(AgentRunClock::stopLook(Pace::verySlow).color, u"red"_s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The start lies 30 seconds after now, which would give -30; the result is held at 0.
    EXPECT_EQ(AgentRunClock::elapsed(now.addSecs(30), now), 0) << "a start in the future reads 0";
    // The banner uses the same bounds as the pace. 75 seconds gets the slow wording, 90 the
    // stronger one, and 29 no banner at all.
    EXPECT_EQ(P::slowBannerText(75), u"Execução lenta (1m 15s)..."_s);
    EXPECT_EQ(P::slowBannerText(90), u"Execução muito lenta (1m 30s). Considere derrubar."_s);
    EXPECT_FALSE(P::slowBannerText(29));
}

// While an amended plan waited for approval the column was empty: the step that had
// failed, the reason for the amendment, was out of sight.
TEST(ResultsColumn, EarlierFailuresStayInViewAndAPreviewedPlanIsNotListedTwice)
{
    // A plan exists, its preview is on screen and one earlier step failed. The failure keeps the
    // column visible, while the checklist stays out.
    P::ResultsFacts underPreview;
    underPreview.hasActiveTab = true;
    underPreview.hasExecutionPlan = true;
    underPreview.isShowingPlanPreview = true;
    underPreview.earlierFailureCount = 1;
    P::ResultsSections sections = P::resultsSections(underPreview);
    EXPECT_TRUE(sections.visible);
    EXPECT_FALSE(sections.checklist) << "the preview shows its own steps";
    EXPECT_FALSE(sections.completion);

    // With the failure count at 0 nothing is left for the column beside the preview, so it hides
    // although an execution plan exists.
    underPreview.earlierFailureCount = 0;
    EXPECT_FALSE(P::resultsSections(underPreview).visible);

    // Copied after the count was set to 0, so there are no earlier failures here. The checklist
    // appears because the preview is gone and the agent is running.
    P::ResultsFacts running = underPreview;
    running.isShowingPlanPreview = false;
    running.isAgentRunning = true;
    EXPECT_TRUE(P::resultsSections(running).checklist);
}

TEST(RunningPlanBanner, CountsDoneRowsOverResultsAndRounds)
{
    struct Case {
        qint64 completed;
        const char *counter;
        int done;
    };
    // The total is the number of results so far plus the 3 commands of the plan: 1 result gives
    // 1/4 and 5 give 5/8. The rows marked done follow the results but stop at the 3 that exist, so
    // 5 results still mark 3.
    for (const Case &c : {Case{0, "0/3", 0}, Case{1, "1/4", 1}, Case{3, "3/6", 3}, Case{5, "5/8", 3}}) {
        EXPECT_EQ(P::bannerCounter(3, c.completed), QString::fromUtf8(c.counter));
        // Counts the rows that report done. This checks how many are marked, not which ones.
        int done = 0;
        for (qsizetype i = 0; i < 3; ++i)
            done += P::commandIsDone(i, 3, c.completed) ? 1 : 0;
        EXPECT_EQ(done, c.done) << c.completed;
    }
    // The round index starts at 0, and the first round carries no badge. Index 1 is therefore
    // shown as "Round 2".
    EXPECT_FALSE(P::roundBadge(0));
    EXPECT_EQ(P::roundBadge(1), u"Round 2"_s);
    // The risk word is matched without regard to case, as "HIGH" shows. A word that is not known,
    // such as "critical", gets the neutral colour and not red.
    EXPECT_EQ(P::expectedRiskColor(u"HIGH"_s), u"red"_s);
    EXPECT_EQ(P::expectedRiskColor(u"readOnly"_s), u"green"_s);
    EXPECT_EQ(P::expectedRiskColor(u"critical"_s), u"secondary"_s);
}

TEST(StepCard, StatusAndToggleFollowTheResult)
{
    StepResult blocked;
    blocked.wasBlocked = true;
    // The blocked result is given output on purpose: being blocked still decides the symbol, and
    // the output does not bring up the toggle.
    blocked.output.stdoutText = u"x"_s;
    EXPECT_EQ(P::stepStatusLook(blocked).symbol, u"xmark.octagon.fill"_s);
    EXPECT_FALSE(P::stepShowsToggle(blocked));
    StepResult timedOut;
    timedOut.output.exitCode = 0;
    // The exit code is 0, which alone would look like success. The timeout takes precedence and
    // gives orange.
    timedOut.output.timedOut = true;
    EXPECT_EQ(P::stepStatusLook(timedOut).color, u"orange"_s);
    // A successful command with no output has nothing to unfold, so there is no toggle. Text on
    // stderr alone is enough to bring it back.
    StepResult quiet;
    quiet.output.exitCode = 0;
    EXPECT_EQ(P::stepStatusLook(quiet).color, u"green"_s);
    EXPECT_FALSE(P::stepShowsToggle(quiet));
    quiet.output.stderrText = u"aviso"_s;
    EXPECT_TRUE(P::stepShowsToggle(quiet));
    EXPECT_EQ(P::redactionTooltip({u"openai"_s, u"github"_s}), u"Ocultado antes de sair da máquina: openai, github"_s);
}

TEST(PlanPreview, TheBadgeShowsTheGuardsRiskAndCopiesLeaveBlockedCommandsOut)
{
    AgentPlan plan;
    // The third field is the risk word from the model. It says low for each command, "rm -rf /"
    // included, so a different risk below can come only from the guard.
    plan.commands = {{u"ls"_s, {}, u"low"_s}, {u"rm -rf /"_s, {}, u"low"_s}, {u"git status"_s, {}, u"low"_s}};
    QList<CommandGuard::GuardResult> guard{{u"ls"_s, RiskLevel::readOnly, false, false, {}},
                                           {u"rm -rf /"_s, RiskLevel::blocked, true, true, u"no"_s},
                                           {u"git status"_s, RiskLevel::readOnly, false, false, {}}};
    // The model called every command low; the decision used the guard's answers.
    EXPECT_EQ(P::previewRisk(plan, guard, std::nullopt), RiskLevel::blocked);
    // The heading takes the highest of the guard's answers, so one blocked command among two
    // read-only ones marks the whole plan as blocked. The count is taken from the same answers.
    EXPECT_EQ(P::blockedCount(guard), 1);
    // Blocked commands are left out of the copied text and the others keep their order.
    EXPECT_EQ(P::copiedCommands(plan, guard), u"ls\ngit status"_s);
    // A blocked answer is matched to a command by its exact text, not by position. With one
    // trailing space it no longer matches, so the command appears in the copy again.
    guard[1].command = u"rm -rf / "_s; // a different text blocks nothing of the plan
    EXPECT_EQ(P::copiedCommands(plan, guard), u"ls\nrm -rf /\ngit status"_s);
    // Without guard answers the model's words count, an unknown word as high.
    plan.commands[1].expectedRisk = u"whatever"_s;
    // Two commands say low and one has an unknown word. The unknown word counts as high, and the
    // highest wins.
    EXPECT_EQ(P::previewRisk(plan, {}, std::nullopt), RiskLevel::high);
    // A plan without commands and without guard answers starts from the lowest level, read-only.
    EXPECT_EQ(P::previewRisk(AgentPlan{}, {}, std::nullopt), RiskLevel::readOnly);
    EXPECT_EQ(P::previewActionCount(plan, std::nullopt), 3);
    // The amendment index starts at 0 and the heading counts from 1.
    EXPECT_EQ(P::amendmentHeading(0, u"O plano anterior parou no meio."_s),
              u"Versão 1 — O plano anterior parou no meio."_s);
}

TEST(DryRun, OnlyFileStepsWithAnUndoAreReversibleAndPathsAreCut)
{
    ExecutionPlan plan;
    // Sets nothing but the kind and, on request, an undo, since these two are what the count below
    // depends on.
    const auto step = [](ExecutionStepKind kind, bool withRollback) {
        ExecutionStep s;
        s.kind = kind;
        if (withRollback)
            s.rollback = RollbackOperation::deleteCreated(u"/tmp/a"_s);
        return s;
    };
    // Only the write step counts. The delete and shell steps have no undo, and the compress step
    // has one but is not counted, so an undo alone is not enough and the kind matters too.
    plan.steps = {step(ExecutionStepKind::fileWrite, true), step(ExecutionStepKind::fileDelete, false),
                  step(ExecutionStepKind::fileCompress, true), step(ExecutionStepKind::shellCommand, false)};
    EXPECT_EQ(P::reversibleCount(plan), 1);
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths << u"/p/"_s + QString::number(i);
    // The list shows 15 paths at most. Exactly 15 need no extra line, 16 leave 1 over, and 40
    // leave 25.
    EXPECT_EQ(P::affectedPathList(paths.mid(0, 15)).moreLine, std::nullopt);
    EXPECT_EQ(P::affectedPathList(paths.mid(0, 16)).moreLine, u"… e mais 1"_s);
    EXPECT_EQ(P::affectedPathList(paths).shown.size(), 15);
    EXPECT_EQ(P::affectedPathList(paths).moreLine, u"… e mais 25"_s);
}

TEST(Timeline, FiltersSortStablyAndCopiesTheDetails)
{
    // A fixed start time keeps the order independent of the clock; each step is placed a number of
    // minutes after it.
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const auto step = [&](const QString &title, int minute, ExecutionStepStatus status) {
        ExecutionStep s;
        s.id = QUuid::createUuid();
        s.title = title;
        s.timestamp = t0.addSecs(minute * 60);
        s.status = status;
        return s;
    };
    using S = ExecutionStepStatus;
    // Listed out of time order on purpose. b1 and b2 share minute 1, so their order in the result
    // is decided by the sort being stable.
    QList<ExecutionStep> steps{step(u"c"_s, 2, S::completedVerified), step(u"a"_s, 0, S::completed),
                               step(u"b1"_s, 1, S::failed), step(u"b2"_s, 1, S::blocked), step(u"d"_s, 3, S::cancelled)};
    const auto titles = [](const QList<ExecutionStep> &list) {
        QStringList out;
        for (const auto &s : list)
            out << s.title;
        return out;
    };
    EXPECT_EQ(titles(P::filteredSteps(steps, P::TimelineFilter::all)),
              (QStringList{u"a"_s, u"b1"_s, u"b2"_s, u"c"_s, u"d"_s}));
    // This filter takes the plain completed status; c was completed and verified and is not in the
    // list.
    EXPECT_EQ(titles(P::filteredSteps(steps, P::TimelineFilter::completed)), QStringList{u"a"_s});
    // A blocked step counts as failed in this filter, while the cancelled d does not.
    EXPECT_EQ(titles(P::filteredSteps(steps, P::TimelineFilter::failed)), (QStringList{u"b1"_s, u"b2"_s}));
    EXPECT_EQ(P::stepCountText(1), u"1 step"_s);
    EXPECT_EQ(P::stepCountText(3), u"3 steps"_s);

    // Sets just the fields that the copied text is expected to show. No error is set, and the
    // exact comparison below proves that no error section is written for it.
    ExecutionStep write;
    write.kind = ExecutionStepKind::fileWrite;
    write.title = u"Escrever notas"_s;
    write.status = S::completed;
    write.risk = RiskLevel::low;
    write.detail = u"Pedido"_s;
    write.affectedPaths = {u"/tmp/a.txt"_s};
    EXPECT_EQ(P::copiedStepDetails(write), u"[Escrever Arquivo] Escrever notas\nStatus: Concluído · Risco: Low\n\n"
                                           u"Razão: Pedido\n\nCaminhos:\n/tmp/a.txt\n"_s);
    // The error is now set but empty. Its section is written all the same, so what matters is
    // whether there is a message, not whether it has text.
    write.errorMessage = QString();
    EXPECT_TRUE(P::copiedStepDetails(write).endsWith(u"\nErro: \n"_s));
}

TEST(Timeline, RelativeTimesUseTheLargestWholeUnit)
{
    // The current time is a fixed value, so the results do not depend on when the test runs.
    const QDateTime now(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC);
    // Units are cut down, not rounded: 3599 seconds is 59 minutes, not an hour. 14 days read as 2
    // weeks, 61 days as 2 months and 400 days as 1 year. A negative value lies in the future and
    // changes the wording from "há" to "em".
    const struct {
        qint64 secondsAgo = 0;
        const char16_t *text = u"";
    } cases[] = {
        {0, u"agora"},          {1, u"há 1 s"},          {59, u"há 59 s"},       {60, u"há 1 min"},
        {3599, u"há 59 min"},   {7200, u"há 2 h"},       {86400, u"há 1 dia"},   {3 * 86400, u"há 3 dias"},
        {14 * 86400, u"há 2 sem."}, {61 * 86400, u"há 2 meses"}, {400 * 86400, u"há 1 ano"}, {-120, u"em 2 min"},
    };
    // Subtracting the seconds puts the moment in the past; for -120 the sign turns round and the
    // moment is two minutes ahead.
    for (const auto &c : cases)
        EXPECT_EQ(P::relativeTime(now.addSecs(-c.secondsAgo), now), QString::fromUtf16(c.text)) << c.secondsAgo;
}

TEST(CompletionCard, TheVerdictDecidesTitleAndRichOutputNeedsData)
{
    // Without a verdict the title just says that the answer is finished and claims no success or
    // failure.
    EXPECT_EQ(P::completionLook(std::nullopt).label, u"Resposta concluída"_s);
    PlanVerdict verdict;
    verdict.status = PlanVerdict::Status::failed;
    EXPECT_EQ(P::completionLook(verdict), (Look{u"xmark.octagon.fill"_s, u"Falhou na verificação"_s, u"red"_s}));
    RichOutput htmlOnly;
    htmlOnly.html = u"<p>x</p>"_s;
    EXPECT_FALSE(P::showsRichOutput(htmlOnly));
    // An empty metrics list is set but has nothing to draw, so it does not bring up the rich
    // output. A chart does, even one with default content.
    htmlOnly.metrics = QList<RichMetric>{};
    EXPECT_FALSE(P::showsRichOutput(htmlOnly));
    htmlOnly.chart = RichChart{};
    EXPECT_TRUE(P::showsRichOutput(htmlOnly));
}

// Every round of one request used to list the request again, and the application's own
// continuation after a failure was shown as the user's ("Você: O plano aprovado…").
TEST(ConversationHeader, ARequestShowsOnceAndTheApplicationsContinuationIsLabelledAsItsOwn)
{
    // Fills in the user message alone, the field that holds the request.
    const auto turns = [](std::initializer_list<const char *> requests) {
        QList<ConversationTurn> list;
        for (const char *r : requests) {
            ConversationTurn turn;
            turn.userMessage = QString::fromUtf8(r);
            list.append(turn);
        }
        return list;
    };
    // The text has several lines, and the header is expected to hold it whole, so neither the line
    // breaks nor the length may be cut.
    const char *automatic = "O plano aprovado parou no meio. Objetivo original: compilar\n\nO que falhou:\n- `make`";
    struct Case {
        const char *name;
        QString current;
        QList<ConversationTurn> turns;
        bool automatic;
        QString shown;
        QStringList earlier;
    };
    // The current request is left out of the earlier ones, and repeats are folded into one. At
    // most the five latest are kept: seven distinct requests leave 3 to 7, oldest first. With no
    // current request the line is empty and has no "Você:" before it.
    const Case cases[] = {
        {"rounds of one request", u"compilar"_s, turns({"compilar", "compilar", "compilar"}), false, u"Você: compilar"_s, {}},
        {"earlier requests kept, repeats folded", u"testar"_s, turns({"a", "compilar", "compilar", "testar"}), false,
         u"Você: testar"_s, {u"a"_s, u"compilar"_s}},
        {"the continuation", QString::fromUtf8(automatic), turns({"compilar", automatic}), true,
         u"Continuação automática: "_s + QString::fromUtf8(automatic), {u"compilar"_s}},
        {"seven distinct and no current", {}, turns({"1", "2", "3", "4", "5", "6", "7"}), false, {},
         {u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The caller says whether the request is automatic. That flag picks the label; the
        // continuation in the third case comes with it set to true.
        const P::ConversationHeader header = P::conversationHeader(c.current, c.turns, c.automatic);
        EXPECT_EQ(header.current, c.shown);
        EXPECT_EQ(header.earlier, c.earlier);
    }
}

TEST(ThinkingCard, TheStreamShowsItsTail)
{
    // Exactly 2000 characters still fit and come back unchanged, with no dots in front.
    EXPECT_EQ(P::visibleStream(QString(2000, u'a')), QString(2000, u'a'));
    // 2500 characters, with a different letter in the part to be cut. The result is the dots
    // followed by the last 2000, so no x may remain. The count below still gives the full length.
    const QString long_ = QString(500, u'x') + QString(2000, u'y');
    EXPECT_EQ(P::visibleStream(long_), u"..."_s + QString(2000, u'y'));
    EXPECT_EQ(P::streamCountText(long_), u"(2500 chars)"_s);
    // A total of 0 gives 0 and no division by zero. 9 of 7 is held at 1, so the bar does not run
    // past its end.
    EXPECT_EQ(P::progressValue(0, 0), 0);
    EXPECT_EQ(P::progressValue(9, 7), 1);
}

TEST(ContextGauge, ColoursPercentAndWarningsAtTheBoundaries)
{
    using InputToolbarLogic::Breakdown;
    // Puts the whole usage into one field and leaves the rest at their defaults, so the total
    // equals the number passed in.
    const auto used = [](qint64 tokens, qint64 window) {
        Breakdown b;
        b.reservedOutputTokens = tokens;
        b.contextWindow = window;
        return b;
    };
    struct Case {
        qint64 tokens;
        const char *color;
        const char *percent;
        const char *suffixStart; // empty: no suffix
    };
    // With a window of 1000 the token count divided by 10 is the percentage. The colour changes at
    // 700 and again at 900. The fullness warning starts at 1000, where the colour is already red.
    // The percentage is not capped, so 1300 reads 130%.
    for (const Case &c : {Case{500, "yellow", "50%", ""}, Case{700, "orange", "70%", "\n\nAtenção"},
                          Case{900, "red", "90%", "\n\n⚠️ Próximo"}, Case{1000, "red", "100%", "\n\n⚠️ Contexto cheio"},
                          Case{1300, "red", "130%", "\n\n⚠️ Contexto cheio"}}) {
        const Breakdown b = used(c.tokens, 1000);
        EXPECT_EQ(InputToolbarLogic::color(b), QString::fromUtf8(c.color)) << c.tokens;
        EXPECT_EQ(InputToolbarLogic::percentLabel(b), QString::fromUtf8(c.percent));
        const QString tooltip = InputToolbarLogic::tooltipText(b);
        // Cuts the tooltip from the reserve line on, then drops that line, leaving whatever
        // follows it. An empty rest means there is no warning.
        const QString suffix = tooltip.mid(tooltip.indexOf(u"• Reserva"_s)).section(u'\n', 1);
        // section() removed the line break that ended the reserve line. It is put back in front
        // before the comparison, so that the blank line before the warning is checked as well.
        EXPECT_TRUE(QString::fromUtf8(c.suffixStart).isEmpty() ? suffix.isEmpty()
                                                               : QString(u"\n"_s + suffix).startsWith(QString::fromUtf8(c.suffixStart)))
            << qPrintable(tooltip);
    }
    // A window of 0 would mean dividing by zero. Colour, percentage and fill all fall back to the
    // empty state although 4000 tokens are in use, and the token label still shows both real
    // numbers.
    const Breakdown empty = used(4000, 0);
    EXPECT_EQ(InputToolbarLogic::color(empty), u"green"_s);
    EXPECT_EQ(InputToolbarLogic::percentLabel(empty), u"0%"_s);
    EXPECT_EQ(InputToolbarLogic::fill(empty), 0);
    EXPECT_EQ(InputToolbarLogic::tokensLabel(empty), u"4.0K/0"_s);
    EXPECT_FALSE(InputToolbarLogic::tooltipText(empty).contains(u"Atenção"_s));
    // The total is checked at the start of the tooltip: 100 of 1000 is 10%, and only amounts from
    // a thousand up are shortened with K in these cases.
    EXPECT_TRUE(InputToolbarLogic::tooltipText(used(100, 1000)).startsWith(u"Janela: 1.0K tokens\nUsado: 100 (10%)\n\nDetalhe:\n"_s));
}

TEST(NotificationBell, SymbolAndTooltipFollowThePendingCount)
{
    // Zero pending items changes both the symbol and the sentence; it does not produce a text with
    // the number 0.
    EXPECT_EQ(P::bellSymbol(0), u"bell"_s);
    EXPECT_EQ(P::bellTooltip(0), u"Nada esperando por você"_s);
    EXPECT_EQ(P::bellSymbol(2), u"bell.badge.fill"_s);
    EXPECT_EQ(P::bellTooltip(2), u"2 item(ns) esperando por você"_s);
    EXPECT_EQ(P::notificationKindLook(AgentNotification::Kind::suggestion).symbol, u"lightbulb"_s);
}

} // namespace
} // namespace orv::test
