/*
 * Sets out how tolerant the reading of a model's JSON answer is. AgentPlan::fromJson accepts
 * missing or malformed parts in some places by substituting a default or dropping the part, and
 * fails in others with an error that detailOf turns into text. The same nested types are also read
 * on their own, where they are strict, to show that tolerance belongs to the plan around them.
 * Later tests cover values turned into text, risk levels and path lists, and the last one writes a
 * full plan and reads it back through JSONPlanParser.
 */
#include "models/AgentPlan.h"
#include "models/AnyCodableValue.h"
#include "models/FileActionParameterParser.h"
#include "models/JSONPlanParser.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <functional>

using namespace orv;

namespace {

// Parses test input and records a failure on a syntax error, so a typo in a case is not mistaken
// for a rejected plan. QJsonDocument holds an object or an array here; anything else comes out as
// an empty object.
QJsonValue json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

Decoded<AgentPlan> readPlan(const char *text)
{
    return AgentPlan::fromJson(json(text));
}

// Gives an empty string for a plan that was read, so one comparison covers both outcomes: an empty
// expected text demands success, any other demands that exact failure.
QString detailOf(const Decoded<AgentPlan> &plan)
{
    return plan ? QString() : JSONPlanParser::describeDecodingError(plan.error());
}

TEST(AgentPlanReading, EmptyObjectIsAnAnswerWithoutWork)
{
    const auto plan = readPlan("{}");
    ASSERT_TRUE(plan);
    // An empty object is not an error: the title falls back to Plano and the other texts to empty
    // strings.
    EXPECT_EQ(*plan, AgentPlan::textOnly(QStringLiteral("Plano"), {}, {}));
    EXPECT_TRUE(plan->hasNoWork());
    EXPECT_EQ(plan->maxRiskLevel(), RiskLevel::readOnly);
    // The four plain fields are written even when empty, while absent optional parts have no key.
    // QJsonObject returns its keys sorted, hence the alphabetical list.
    EXPECT_EQ(plan->toJson().keys(),
              (QStringList{QStringLiteral("commands"), QStringLiteral("explanation"), QStringLiteral("finalNote"),
                           QStringLiteral("title")}));
}

struct RiskCase {
    const char *name;
    const char *command;
    // The word kept in the command after reading: a known word becomes its standard name, an
    // unknown one stays exactly as sent.
    QString stored;
    // The level that word counts as in maxRiskLevel. A word that matches no level counts as high,
    // so odd input raises the risk and does not lower it.
    RiskLevel counted;
};

TEST(AgentPlanReading, CommandRiskWordsAreNormalisedOrKeptAsSent)
{
    // The search takes the first risk key that holds a string. Numbers in expectedRisk and risk
    // are passed over, so risk_level decides, and its ALTO is trimmed and lower-cased before it
    // becomes high. An empty string does count as found: the later low is not looked at, and the
    // empty word counts as high. With no risk key at all the command is medium.
    const RiskCase cases[] = {
        {"no_risk_key_is_medium", R"({"command":"ls"})", QStringLiteral("medium"), RiskLevel::medium},
        {"risk_key_safe_in_capitals", R"({"command":"ls","risk":"SAFE"})", QStringLiteral("readOnly"),
         RiskLevel::readOnly},
        {"non_string_expectedRisk_falls_to_risk_level",
         R"({"command":"ls","expectedRisk":3,"risk":4,"risk_level":"  ALTO \n"})", QStringLiteral("high"),
         RiskLevel::high},
        {"read_dash_only_in_capitals", R"({"command":"ls","expectedRisk":"READ-ONLY"})", QStringLiteral("readOnly"),
         RiskLevel::readOnly},
        {"accented_portuguese_word", R"({"command":"ls","expectedRisk":"Médio"})", QStringLiteral("medium"),
         RiskLevel::medium},
        {"unknown_word_kept_untrimmed", R"({"command":"ls","expectedRisk":" Critical "})",
         QStringLiteral(" Critical "), RiskLevel::high},
        {"template_placeholder_kept", R"({"command":"ls","expectedRisk":"readOnly|low|medium|high"})",
         QStringLiteral("readOnly|low|medium|high"), RiskLevel::high},
        {"empty_string_stops_the_search", R"({"command":"ls","expectedRisk":"","risk":"low"})", QString(),
         RiskLevel::high},
        {"first_alternative_key_wins", R"({"command":"ls","expected_risk":"dangerous","riskLevel":"low"})",
         QStringLiteral("blocked"), RiskLevel::blocked},
    };
    for (const RiskCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = AgentCommand::fromJson(json(c.command));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->expectedRisk, c.stored);
        // A missing reason reads as an empty string and does not make the command fail.
        EXPECT_EQ(command->reason, QString());
        AgentPlan plan;
        // With a single command and nothing else in the plan, the maximum is the level of that
        // command.
        plan.commands = {*command};
        EXPECT_EQ(plan.maxRiskLevel(), c.counted);
    }
}

struct PlanCase {
    const char *name;
    const char *json;
    // Compared with the result of detailOf, so it must hold the complete message, including the
    // path of the faulty value.
    QString failure; // empty when the plan reads
    // Left empty for cases that are expected to fail, as there is no plan to look at.
    std::function<void(const AgentPlan &)> check;
};

TEST(AgentPlanReading, MalformedPartsFallBackOrFailAsDocumented)
{
    // Two policies meet here. Commands, actions, memories, tool calls, the contract and the skill
    // are dropped when malformed, and the plan still reads. A malformed analysis, criterion or
    // verdict makes the whole plan fail, with a path such as analysis.observed.0.source, where 0
    // is the index in the list. One bad entry costs the whole list: of three commands with a
    // faulty second, none remains, so a plan cannot run with a gap in its steps.
    const PlanCase cases[] = {
        {"number_title_is_Plano", R"({"title":7,"explanation":"e"})", {},
         [](const AgentPlan &p) {
             EXPECT_EQ(p.title, QStringLiteral("Plano"));
             EXPECT_EQ(p.explanation, QStringLiteral("e"));
         }},
        {"string_commands_are_empty", R"({"commands":"ls"})", {},
         [](const AgentPlan &p) { EXPECT_TRUE(p.commands.isEmpty()); }},
        {"one_bad_command_empties_the_list",
         R"({"commands":[{"command":"a"},{"reason":"no command"},{"command":"b"}]})", {},
         [](const AgentPlan &p) { EXPECT_TRUE(p.commands.isEmpty()); }},
        {"string_contract_is_dropped", R"({"objectiveContract":"x","title":"T"})", {},
         [](const AgentPlan &p) {
             EXPECT_FALSE(p.objectiveContract);
             EXPECT_EQ(p.title, QStringLiteral("T"));
         }},
        {"contract_with_unknown_effect_is_dropped", R"({"objectiveContract":{"forbiddenEffects":["teleport"]}})", {},
         [](const AgentPlan &p) { EXPECT_FALSE(p.objectiveContract); }},
        {"null_analysis_is_absent", R"({"analysis":null})", {},
         [](const AgentPlan &p) { EXPECT_FALSE(p.analysis); }},
        {"string_analysis_fails", R"({"analysis":"looked"})", QStringLiteral("Wrong type for 'analysis': expected Object"),
         {}},
        {"analysis_without_risks_fails", R"({"analysis":{"understood":"u","target":"t","observed":[]}})",
         QStringLiteral("Missing required field: 'risks'"), {}},
        {"null_inside_analysis_fails",
         R"({"analysis":{"understood":null,"target":"t","observed":[],"risks":[]}})",
         QStringLiteral("Null value for 'analysis.understood': expected String"), {}},
        {"observed_fact_with_unknown_source_fails",
         R"({"analysis":{"understood":"u","target":"t","risks":[],"observed":[{"source":"rumour","summary":"s"}]}})",
         QStringLiteral("Malformed JSON: Unknown value 'rumour' for 'analysis.observed.0.source'"), {}},
        {"criterion_kind_is_case_sensitive",
         R"({"successCriteria":[{"id":"c1","description":"d","kind":"PathExists"}]})",
         QStringLiteral("Malformed JSON: Unknown value 'PathExists' for 'successCriteria.0.kind'"), {}},
        {"verdict_with_unknown_status_fails", R"({"verdict":{"status":"done"}})",
         QStringLiteral("Malformed JSON: Unknown value 'done' for 'verdict.status'"), {}},
        {"empty_git_actions_stay_present", R"({"gitActions":[]})", {},
         [](const AgentPlan &p) {
             // A present but empty list is kept and written back as an empty array, although
             // hasGitActions and hasNoWork treat it as nothing to do.
             ASSERT_TRUE(p.gitActions);
             EXPECT_FALSE(p.hasGitActions());
             EXPECT_TRUE(p.hasNoWork());
             EXPECT_EQ(p.toJson().value(u"gitActions"), QJsonValue(QJsonArray()));
         }},
        {"skill_without_instruction_is_dropped", R"({"skillCreation":{"name":"s"},"finalNote":"n"})", {},
         [](const AgentPlan &p) {
             EXPECT_FALSE(p.hasSkillCreation());
             EXPECT_EQ(p.finalNote, QStringLiteral("n"));
         }},
        {"skill_and_memories_are_no_work",
         R"({"skillCreation":{"name":"s","instruction":"i"},"memoryUpdates":[{"action":"add","content":"c"}]})", {},
         [](const AgentPlan &p) {
             EXPECT_TRUE(p.hasSkillCreation());
             ASSERT_TRUE(p.memoryUpdates);
             // A skill and memory updates alone do not count as work, so code that tests hasNoWork
             // must handle them separately.
             EXPECT_TRUE(p.hasNoWork());
         }},
        {"memory_update_with_unknown_action_drops_the_list", R"({"memoryUpdates":[{"action":"add"},{"action":"forget"}]})",
         {}, [](const AgentPlan &p) { EXPECT_FALSE(p.memoryUpdates); }},
        {"mcp_call_without_tool_drops_the_list",
         R"({"mcpToolCalls":[{"server":"s","tool":"t","arguments":{}},{"server":"s","arguments":{}}]})", {},
         [](const AgentPlan &p) { EXPECT_FALSE(p.mcpToolCalls); }},
        {"native_send_email_alone_is_high", R"({"orvToolCalls":[{"name":"send_email"}]})", {},
         [](const AgentPlan &p) {
             EXPECT_EQ(p.maxRiskLevel(), RiskLevel::high);
             EXPECT_FALSE(p.hasNoWork());
         }},
        {"unknown_keys_are_ignored_and_not_written", R"({"title":"T","mood":"happy","Commands":[{"command":"x"}]})", {},
         [](const AgentPlan &p) {
             // Keys are case sensitive: Commands with a capital is an unknown key, so it is
             // ignored like mood.
             EXPECT_TRUE(p.commands.isEmpty());
             EXPECT_FALSE(p.toJson().contains(u"mood"));
         }},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = readPlan(c.json);
        // Runs for successful cases as well, where both sides are empty; an unexpected failure
        // shows its message in the test output.
        EXPECT_EQ(detailOf(plan), c.failure);
        // The check is skipped when the plan failed, because dereferencing an empty result is
        // undefined; the comparison above has already reported it.
        if (plan && c.check)
            c.check(*plan);
    }
}

// Parts used to vanish without a trace, which hid why a plan lost its commands.
TEST(AgentPlanReading, DroppedPartsAreLoggedWithTheirPath)
{
    // Has to exist before the plan is read, since the messages are produced during reading.
    test::LogCapture log;
    const auto plan = readPlan(R"({"commands":[{"command":"a"},{"reason":"r"}],"richOutput":{"metrics":[{"label":"l","value":42}]}})");
    ASSERT_TRUE(plan);
    // A missing field is reported by its bare name, a wrong type by its full path from the plan
    // root. Both parts are dropped in one read, so the first problem does not hide the second.
    EXPECT_TRUE(log.contains(QStringLiteral("ai"), QStringLiteral("Missing required field: 'command'")));
    EXPECT_TRUE(log.contains(QStringLiteral("ai"),
                             QStringLiteral("Wrong type for 'richOutput.metrics.0.value': expected String")));
}

TEST(AgentPlanReading, NonObjectPlanFailsWithTypeMismatch)
{
    // The path is empty because the faulty value is the plan itself.
    EXPECT_EQ(detailOf(AgentPlan::fromJson(json("[1,2]"))), QStringLiteral("Wrong type for '': expected Object"));
}

TEST(PlanActions, ParameterValuesOfAnyShapeBecomeText)
{
    // The second file action holds one value of each JSON shape, because parameters are stored as
    // text whatever the model sends.
    const auto plan = readPlan(R"({
        "fileActions":[
            {"type":"rename","params":{"from":"/a","to":"/b"}},
            {"type":"resize","params":{"w":800,"keep":true,"scale":1.5,"files":["x","y"],"none":null,"neg":-7,"big":1e20},
             "reason":5}],
        "gitActions":[{"type":"commit","params":"message","reason":"save"}],
        "orvToolCalls":[{"name":"read_file"},{"name":"top","arguments":{"limit":50,"filter":{"a":1}}},
                        {"name":"x","arguments":"nope"}]})");
    ASSERT_TRUE(plan);
    ASSERT_TRUE(plan->fileActions);
    const QList<FileAction> &files = *plan->fileActions;
    EXPECT_EQ(files[0].params, (QMap<QString, QString>{{QStringLiteral("from"), QStringLiteral("/a")},
                                                      {QStringLiteral("to"), QStringLiteral("/b")}}));
    EXPECT_FALSE(files[0].reason);
    // Whole numbers have no decimal point, so 800 stays 800, while 1e20 is beyond 64-bit integers
    // and is written as 1e+20. Booleans become words, arrays become compact JSON, and null becomes
    // an empty string under a key that remains.
    EXPECT_EQ(files[1].params, (QMap<QString, QString>{{QStringLiteral("w"), QStringLiteral("800")},
                                                      {QStringLiteral("keep"), QStringLiteral("true")},
                                                      {QStringLiteral("scale"), QStringLiteral("1.5")},
                                                      {QStringLiteral("files"), QStringLiteral(R"(["x","y"])")},
                                                      {QStringLiteral("none"), QString()},
                                                      {QStringLiteral("neg"), QStringLiteral("-7")},
                                                      {QStringLiteral("big"), QStringLiteral("1e+20")}}));
    EXPECT_FALSE(files[1].reason) << "a non-string reason is dropped, not the action";

    ASSERT_TRUE(plan->gitActions);
    // Params given as plain text are dropped, but the action and its reason stay.
    EXPECT_FALSE(plan->gitActions->at(0).params);
    EXPECT_EQ(plan->gitActions->at(0).reason, QStringLiteral("save"));

    ASSERT_TRUE(plan->orvToolCalls);
    // Arguments that are missing and, two lines further on, arguments of the wrong type both read
    // as an empty map, so callers have no absent state to handle.
    EXPECT_TRUE(plan->orvToolCalls->at(0).arguments.isEmpty());
    EXPECT_EQ(plan->orvToolCalls->at(1).arguments.value(QStringLiteral("limit")), QStringLiteral("50"));
    EXPECT_EQ(plan->orvToolCalls->at(1).arguments.value(QStringLiteral("filter")), QStringLiteral(R"({"a":1})"));
    EXPECT_TRUE(plan->orvToolCalls->at(2).arguments.isEmpty());

    // The second git action has no type and takes the valid stage action down with it. The file
    // actions in the same plan are unaffected, as each list is judged by itself.
    const auto noType = readPlan(R"({"gitActions":[{"type":"stage"},{"params":{}}],"fileActions":[{"type":"x"}]})");
    ASSERT_TRUE(noType);
    EXPECT_FALSE(noType->gitActions) << "an action without a type drops the whole list";
    EXPECT_TRUE(noType->hasFileActions());
}

TEST(PlanActions, NativeToolRiskFollowsTheLowerCasedName)
{
    // Mixed-case names show that the comparison ignores case. A name that is not known counts as
    // low, unlike an unknown risk word on a command, which counts as high.
    const std::pair<const char *, RiskLevel> cases[] = {{"Send_EMAIL", RiskLevel::high},
                                                        {"send_message", RiskLevel::high},
                                                        {"KILL_process", RiskLevel::medium},
                                                        {"open_application", RiskLevel::medium},
                                                        {"get_clipboard", RiskLevel::low},
                                                        {"never_heard_of_it", RiskLevel::low}};
    for (const auto &[name, risk] : cases)
        EXPECT_EQ((OrvPlanToolCall{QString::fromLatin1(name), {}}.riskLevel()), risk) << name;
}

TEST(AnyCodableValue, NumbersReadAsTheyWouldBeWrittenByHand)
{
    // The text has the fewest digits that read back as the same double, which is why 0.1 + 0.2
    // shows all its digits. Whole values keep a .0 to stay recognisable as decimals. 0.0001 is
    // still written in plain form while 1e-5 uses an exponent of at least two digits, and 1e16 is
    // already in exponent form.
    const std::pair<double, const char *> cases[] = {{3.0, "3.0"},         {2.5, "2.5"},       {-0.25, "-0.25"},
                                                     {1e-5, "1e-05"},      {1e16, "1e+16"},    {0.0001, "0.0001"},
                                                     {123456789.0, "123456789.0"}, {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(AnyCodableValue::decimalText(value), QString::fromLatin1(text)) << text;
}

TEST(FileActionParameterParser, ReadsOnePathOrAList)
{
    using FileActionParameterParser::fileList;
    // Text in brackets that is valid JSON is read as an array: empty entries go, but spaces inside
    // an entry stay, as in " /c ". Bracketed text that is not valid JSON is split at commas and
    // stripped of spaces, quotes and extra brackets, and its trailing comma adds no entry. Without
    // brackets the trimmed text is one path, so /a,/b is not split, because a comma is legal in a
    // file name.
    const std::pair<std::optional<QString>, QStringList> cases[] = {
        {std::nullopt, {}},
        {QStringLiteral(" \n\t"), {}},
        {QStringLiteral("  /tmp/a b.txt "), {QStringLiteral("/tmp/a b.txt")}},
        {QStringLiteral(R"(["/a", "", " /c "])"), {QStringLiteral("/a"), QStringLiteral(" /c ")}},
        {QStringLiteral(R"([ "/a", '/b' , /c,])"), {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}},
        {QStringLiteral("/a,/b"), {QStringLiteral("/a,/b")}},
        {QStringLiteral("[[/x]]"), {QStringLiteral("/x")}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(fileList(text), expected) << text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(RichOutputReading, RequiredKeysAndTypesAreStrict)
{
    // The last field tells whether the text reads. Metric values must be strings and chart values
    // numbers, with no conversion either way: 42 is refused as a metric and "3" is refused in a
    // chart. A null top-level part counts as absent.
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"empty_object", "{}", true},
        {"metric_number_value", R"({"metrics":[{"label":"CPU","value":42}]})", false},
        {"metric_text_value", R"({"metrics":[{"label":"CPU","value":"42"}]})", true},
        {"metric_icon_of_wrong_type", R"({"metrics":[{"label":"CPU","value":"42","icon":1}]})", false},
        {"chart_integer_value", R"({"chart":{"type":"bar","items":[{"label":"a","value":3}]}})", true},
        {"chart_text_value", R"({"chart":{"type":"bar","items":[{"label":"a","value":"3"}]}})", false},
        {"table_without_headers", R"({"table":{"rows":[["a"]]}})", false},
        {"table_without_title", R"({"table":{"headers":["h"],"rows":[["a"]]}})", true},
        {"table_with_number_cell", R"({"table":{"headers":["h"],"rows":[[1]]}})", false},
        {"null_metrics", R"({"metrics":null,"openUrl":"https://example.org"})", true},
    };
    for (const auto &[name, text, reads] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RichOutput::fromJson(json(text)).has_value(), reads);
        // Inside a plan a bad rich output is dropped and the rest still reads.
        const QByteArray planText = QByteArray(R"({"title":"T","richOutput":)") + text + '}';
        // planText must outlive this call, because constData points into its buffer. The same case
        // is now read inside a plan, where the title guarantees that something is left after the
        // rich output is dropped.
        const auto plan = readPlan(planText.constData());
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->richOutput.has_value(), reads);
    }

    const auto chart = RichOutput::fromJson(json(R"({"chart":{"type":"bar","items":[{"label":"a","value":3}]}})"));
    EXPECT_EQ(chart->chart->items[0].value, 3.0);
    const auto onlyUrl = RichOutput::fromJson(json(R"({"openUrl":"https://example.org","metrics":null})"));
    // The null metrics were read as absent, so writing leaves the key out and does not repeat the
    // null.
    EXPECT_EQ(onlyUrl->toJson(), (QJsonObject{{QStringLiteral("openUrl"), QStringLiteral("https://example.org")}}));
    EXPECT_TRUE(onlyUrl->carriesData());
    const auto emptyMetrics = RichOutput::fromJson(json(R"({"metrics":[]})"));
    // An empty metrics list is kept on writing, yet it does not count as data. Presence and
    // content are separate questions here.
    EXPECT_EQ(emptyMetrics->toJson(), (QJsonObject{{QStringLiteral("metrics"), QJsonArray()}}));
    EXPECT_FALSE(emptyMetrics->carriesData());
}

TEST(CriteriaAndVerdicts, DefaultsFillWhatTheModelLeavesOut)
{
    const auto criterion = SuccessCriterion::fromJson(json(R"({"id":"c","description":"d","kind":"semanticQuality"})"));
    ASSERT_TRUE(criterion);
    // A criterion is required unless the model says otherwise, so leaving out the flag cannot
    // weaken the check.
    EXPECT_TRUE(criterion->required);
    EXPECT_TRUE(criterion->sourceStepIds.isEmpty());
    EXPECT_TRUE(criterion->isSubjective());
    EXPECT_FALSE(criterion->toJson().contains(u"expected"));

    // Without an explicit status, the status follows from passed: true gives passed and false
    // gives failed. The JSON text is assembled from the word, so the pair holds a string and not a
    // bool.
    for (const auto &[passed, status] : {std::pair{"true", CriterionVerificationStatus::passed},
                                         std::pair{"false", CriterionVerificationStatus::failed}}) {
        const QByteArray text = QByteArray(R"({"criterionId":"c","passed":)") + passed + '}';
        const auto result = CriterionResult::fromJson(json(text.constData()));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->verificationStatus, status);
        EXPECT_TRUE(result->evidence.isEmpty());
    }

    const auto lowMinimum = ObjectiveContract::fromJson(json(R"({"minimumIndependentSources":0})"));
    ASSERT_TRUE(lowMinimum);
    // A minimum of zero is raised to one and not rejected, whereas 1.5 below fails because it is
    // not a whole number.
    EXPECT_EQ(lowMinimum->minimumIndependentSources, 1);
    EXPECT_EQ(*ObjectiveContract::fromJson(json("{}")), ObjectiveContract{});
    // The postcondition has an id but lacks its description and kind. Read on its own, the
    // contract fails; inside a plan the same error would just drop the contract.
    EXPECT_FALSE(ObjectiveContract::fromJson(json(R"({"postconditions":[{"id":"p"}]})")));
    EXPECT_FALSE(ObjectiveContract::fromJson(json(R"({"minimumIndependentSources":1.5})")));

    const auto verdict = PlanVerdict::fromJson(json(R"({"status":"partial"})"));
    ASSERT_TRUE(verdict);
    EXPECT_EQ(*verdict, (PlanVerdict{PlanVerdict::Status::partial, {}, {}, {}}));
    // No level was given, so there is no objective entry to return, and callers must test the
    // result before using it.
    EXPECT_FALSE(verdict->objectiveLevel());
}

// Everything the plan can carry survives writing and reading back.
TEST(AgentPlanWriting, AFullPlanRoundTrips)
{
    // Fills every optional part with a value that differs from its default, or with an empty list,
    // so a field forgotten in writing or reading shows up in the final comparison. A new plan
    // field should be set here as well.
    AgentPlan plan;
    plan.title = QStringLiteral("Limpar downloads");
    plan.explanation = QStringLiteral("Explicação com \"aspas\" e {chaves}");
    // The second command has an empty reason and the unknown risk word critical, neither of which
    // may be altered by the round trip.
    plan.commands = {{QStringLiteral("ls ~/Downloads"), QStringLiteral("ver"), QStringLiteral("readOnly")},
                     {QStringLiteral("rm x"), {}, QStringLiteral("critical")}};
    plan.finalNote = QStringLiteral("ok");
    RichOutput rich;
    rich.metrics = QList<RichMetric>{{QStringLiteral("Livre"), QStringLiteral("12 GB"), QStringLiteral("internaldrive"),
                                      std::nullopt, QStringLiteral("de 256")}};
    rich.table = RichTable{QStringLiteral("Arquivos"), {QStringLiteral("nome")}, {{QStringLiteral("a.txt")}}};
    rich.chart = RichChart{std::nullopt, QStringLiteral("bar"), {{QStringLiteral("a"), 2.5, QStringLiteral("red")}}};
    rich.html = QStringLiteral("<p>oi</p>");
    plan.richOutput = rich;
    plan.mcpToolCalls = QList<MCPToolCall>{
        {QStringLiteral("fs"), QStringLiteral("list"), QJsonObject{{QStringLiteral("depth"), 2}}, QStringLiteral("readOnly")}};
    plan.orvToolCalls = QList<OrvPlanToolCall>{{QStringLiteral("read_file"), {{QStringLiteral("path"), QStringLiteral("/a")}}}};
    plan.skillCreation = SkillCreation{QStringLiteral("s"), QStringLiteral("i"), std::nullopt};
    plan.gitActions = QList<GitAction>{{QStringLiteral("status"), std::nullopt, QStringLiteral("ver")}};
    // Deliberately present but empty: it must come back as an empty list and not as an absent one.
    plan.fileActions = QList<FileAction>{};
    plan.memoryUpdates = QList<MemoryUpdate>{{MemoryUpdate::Action::remove, QStringLiteral("m1"), std::nullopt, std::nullopt}};
    const ObservedFact fact{ObservedFact::Source::explorerContext, QStringLiteral("vi"), QStringList{QStringLiteral("/a")},
                            QStringLiteral("abc")};
    plan.analysis = PlanAnalysis{QStringLiteral("u"), QStringLiteral("t"), {fact}, {QStringLiteral("r")}};
    // The required flag is false here because true is the default and would hide a flag that is
    // not written.
    const SuccessCriterion criterion{QStringLiteral("c1"), QStringLiteral("existe"), SuccessCriterion::Kind::pathExists,
                                     QStringLiteral("/a"), {QStringLiteral("step-1")}, false};
    plan.successCriteria = QList<SuccessCriterion>{criterion};
    plan.objectiveContract = ObjectiveContract{QStringLiteral("o"), {}, {criterion},
                                               {AutonomyEffect::network, AutonomyEffect::privileged}, 2,
                                               QStringLiteral("desfazer")};
    // The status skipped cannot be derived from passed being true, so it survives just when it is
    // written and read explicitly.
    const CriterionResult result{QStringLiteral("c1"), true, QStringLiteral("/a"), {fact},
                                 CriterionVerificationStatus::skipped};
    // The overall status is success while the objective level is notMet, so the two cannot be
    // mixed up on reading without the comparison failing.
    plan.verdict = PlanVerdict{PlanVerdict::Status::success, {result}, {QStringLiteral("x")},
                               {{VerificationLevel::objective, LeveledVerdict::Outcome::notMet, QStringLiteral("d"),
                                 {result}}}};

    const QByteArray written = QJsonDocument(plan.toJson()).toJson();
    // Goes through the text parser and not AgentPlan::fromJson, so the quotes and braces in the
    // explanation also test that the parser finds the right end of the JSON.
    const auto back = JSONPlanParser::parse(QString::fromUtf8(written));
    ASSERT_TRUE(back) << back.error().message.toStdString();
    EXPECT_EQ(*back, plan);
    EXPECT_EQ(back->verdict->objectiveLevel()->outcome, LeveledVerdict::Outcome::notMet);
    // Searches the raw bytes, so no text in the plan above may contain the word null.
    EXPECT_FALSE(written.contains("null")) << "absent optional values are left out, never null";
    EXPECT_EQ(plan.commands[1].toJson().keys(),
              (QStringList{QStringLiteral("command"), QStringLiteral("expectedRisk"), QStringLiteral("reason")}));
}

} // namespace
