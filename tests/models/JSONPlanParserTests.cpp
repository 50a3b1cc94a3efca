/*
 * Checks that plans are recovered from free-form model replies, and that whatever cannot be
 * recovered ends in an error with a readable detail. Agent replies are searched for a plan inside
 * prose and fences, and a text-only fallback turns failures into an answer. Browser plans are
 * decoded more strictly, because an empty action list has a meaning of its own there. Failures
 * write to the "ai" log, which the tests capture both to inspect it and to keep expected warnings
 * out of the output. A seeded random test then damages a long reply and checks that the entry
 * points agree with each other.
 */
#include "models/BrowserPlan.h"
#include "models/JSONBrowserPlanParser.h"
#include "models/JSONPlanParser.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

using namespace orv;

namespace {

// The smallest useful plan. The table wraps it in different surroundings, so a row with this plan
// that fails points at the search and not at the decoding.
const QString kPlan = QStringLiteral(R"({"title":"Listar","commands":[{"command":"ls","expectedRisk":"readOnly"}]})");

struct ReplyCase {
    const char *name;
    QString reply;
    QString title = {}; // empty when the reply must fail
    QString detailStart = {};
};

TEST(JSONPlanParser, FindsThePlanWhereverTheModelPutIt)
{
    // The explanation has a balanced pair of braces and then an escaped quote before a lone
    // closing brace. A scanner that mistakes the escaped quote for the end of the string would
    // count that brace and stop too early.
    const QString bracedExplanation = QStringLiteral(R"({"title":"Chaves","explanation":"use {x} e \"}\" aqui"})");
    // Rows without a title must fail, and their last text is how the error detail begins. The cut
    // row keeps 40 characters, ending right after the inner "command" key with its brackets still
    // open. A bash fence that comes first hides the good JSON fence after it. A missing member of
    // the analysis fails the plan, while a bad command merely empties the command list.
    const ReplyCase cases[] = {
        {"whole_reply_with_line_breaks", QStringLiteral("\n\n") + kPlan + QStringLiteral("\n"), QStringLiteral("Listar")},
        {"json_fence_between_sentences",
         QStringLiteral("Aqui está o plano:\n```json\n") + kPlan + QStringLiteral("\n```\nQualquer dúvida, avise."),
         QStringLiteral("Listar")},
        {"unlabelled_fence", QStringLiteral("Plano:\n```\n") + kPlan + QStringLiteral("\n```"), QStringLiteral("Listar")},
        {"capitalised_label_falls_to_the_balanced_object",
         QStringLiteral("```JSON\n") + kPlan + QStringLiteral("\n```"), QStringLiteral("Listar")},
        {"object_after_prose_with_braces_in_strings",
         QStringLiteral("Segue: ") + bracedExplanation + QStringLiteral(" Fim {não é json}"), QStringLiteral("Chaves")},
        {"only_the_first_fence_is_tried",
         QStringLiteral("Rode:\n```bash\nawk '{ print $1 }' f\n```\nPlano:\n```json\n") + kPlan + QStringLiteral("\n```"),
         {}, QStringLiteral("Malformed JSON: ")},
        {"reply_cut_inside_the_object", kPlan.left(40), {}, QStringLiteral("Malformed JSON: ")},
        {"analysis_without_risks",
         QStringLiteral(R"({"analysis":{"understood":"u","target":"t","observed":[]}})"), {},
         QStringLiteral("Missing required field: 'risks'")},
        {"command_without_command_only_empties_the_list",
         QStringLiteral(R"({"title":"Sem","commands":[{"reason":"r"}]})"), QStringLiteral("Sem")},
        {"a_list_is_not_a_plan", QStringLiteral("[1, 2]"), {}, QStringLiteral("Wrong type for '': expected Object")},
        {"a_bare_string_is_not_a_plan", QStringLiteral(" \"ok\" "), {}, QStringLiteral("Wrong type for '': expected Object")},
        {"prose_only", QStringLiteral("Não sei."), {}, QStringLiteral("Malformed JSON: ")},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = JSONPlanParser::parse(c.reply);
        if (!c.title.isEmpty()) {
            ASSERT_TRUE(plan) << plan.error().message.toStdString();
            EXPECT_EQ(plan->title, c.title);
            // A row that succeeded has no error to look at, so the failure checks below must not
            // run for it.
            continue;
        }
        ASSERT_FALSE(plan);
        EXPECT_TRUE(plan.error().detail.startsWith(c.detailStart)) << plan.error().detail.toStdString();
        EXPECT_EQ(plan.error().message, QStringLiteral("Could not extract a valid plan. ") + plan.error().detail);
    }

    // Parsed again to check the decoded text: the table compares titles only and would not notice
    // an explanation cut at a brace.
    const auto braced = JSONPlanParser::parse(QStringLiteral("Segue: ") + bracedExplanation);
    EXPECT_EQ(braced->explanation, QStringLiteral("use {x} e \"}\" aqui"));
}

// A reply can quote a secret: its head reaches the log only through the given filter.
TEST(JSONPlanParser, FailureIsLoggedWithTheFiltered500CharactersOrOnlyTheLength)
{
    // The string is never closed, so parsing must fail. The opening part has 10 characters, which
    // makes the reply 610 long and its first 500 characters 10 plus 490 letters.
    const QString reply = QStringLiteral("{\"title\":\"") + QString(600, u'x');
    {
        // The inner scope ends this capture before the second one starts, so each sees a single
        // failure and can expect exactly one line.
        test::LogCapture log;
        ASSERT_FALSE(JSONPlanParser::parse(
            reply, [](const QString &text) -> QString { return QStringLiteral("filtered:") + text; }));
        const QStringList lines = log.messages(QStringLiteral("ai"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Failed to parse LLM response. Detail: Malformed JSON: ")));
        // The reply is cut before the filter runs. If the cut came after it, the 9 characters of
        // "filtered:" would use up part of the 500 and only 491 of the reply would remain.
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(". Raw (500 chars): filtered:") + reply.left(500)));
        EXPECT_EQ(log.lines().at(0).type, QtWarningMsg); // a bad reply is routine: the plan is repaired or refused
    }
    test::LogCapture log;
    ASSERT_FALSE(JSONPlanParser::parse(reply));
    const QStringList lines = log.messages(QStringLiteral("ai"));
    ASSERT_EQ(lines.size(), 1);
    // Without a filter no reply text may be logged, so the head is replaced by the full length,
    // here 610. The fixed "500 chars" label stays as it is.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(". Raw (500 chars): <%1 characters>").arg(reply.size())));
}

TEST(JSONPlanParser, TextOnlyFallbackTurnsAnyReplyIntoAnAnswer)
{
    test::LogCapture quiet;
    const auto prose = JSONPlanParser::parseOrTextOnly(QStringLiteral("  Olá! Tudo certo por aqui.\n"));
    // Compared with a plan made by the same factory, so every field is checked and not just the
    // trimmed text.
    EXPECT_EQ(prose, AgentPlan::textOnly(QStringLiteral("Resposta"), QStringLiteral("Olá! Tudo certo por aqui."), {}));
    // A blank reply is empty once trimmed, and an answer with no text would show the user nothing,
    // so a fixed sentence takes its place.
    EXPECT_EQ(JSONPlanParser::parseOrTextOnly(QStringLiteral(" \n\t ")).explanation,
              QStringLiteral("O modelo não devolveu uma resposta utilizável."));
    EXPECT_EQ(JSONPlanParser::parseOrTextOnly(kPlan).title, QStringLiteral("Listar"));
}

TEST(JSONPlanParser, FirstBalancedObjectSkipsBracesInStrings)
{
    // Depth counts only braces outside strings. The second text goes 1, 2, 1 and never returns to
    // 0, so it has no object. In the third, the quoted brace is skipped and the later "{}" is not
    // reached. The last one has its backslash outside a string, where it escapes nothing: the
    // first closing brace ends the object, which need not be valid JSON.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("no braces"), std::nullopt},
        {QStringLiteral("a {\"b\": {\"c\": 1}"), std::nullopt},
        {QStringLiteral("x {\"a\":{\"b\":\"}\"}} y {}"), QStringLiteral("{\"a\":{\"b\":\"}\"}}")},
        {QStringLiteral(R"(p {"a":"\"{"} q)"), QStringLiteral(R"({"a":"\"{"})")},
        {QStringLiteral(R"({\}})"), QStringLiteral(R"({\})")},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(JSONPlanParser::extractFirstJSONObject(text), expected) << text.toStdString();
}

TEST(JSONBrowserPlanParser, RequiresOnlyAnExplanation)
{
    test::LogCapture log;
    // The first action is complete and the second lacks its reason. Dropping only the bad one
    // would leave a shorter plan that looks valid, so the parser refuses all of it.
    const auto plan = JSONBrowserPlanParser::parse(QStringLiteral(
        "```json\n{\"explanation\":\"e\",\"browserActions\":[{\"action\":\"click\",\"reason\":\"r\"},{\"action\":\"x\"}]}\n```"));
    EXPECT_FALSE(plan) << "one action without a reason fails the plan; an empty list would mean done";

    const auto good = JSONBrowserPlanParser::parse(
        QStringLiteral(R"({"title":"T","explanation":"e","browserActions":[{"action":"type","selector":"#q","value":"oi","reason":"r"}]})"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->browserActions.at(0).selector, QStringLiteral("#q"));

    const auto missing = JSONBrowserPlanParser::parse(QStringLiteral(R"({"title":"T"})"));
    ASSERT_FALSE(missing);
    // The browser parser has its own prefix but reports the missing field in the same words as the
    // agent parser.
    EXPECT_EQ(missing.error().message,
              QStringLiteral("Could not extract a valid browser plan. Missing required field: 'explanation'"));
    EXPECT_TRUE(log.contains(QStringLiteral("ai"), QStringLiteral("Failed to parse browser plan. Detail: Missing")));
}

// Which plans read and what they read as; a malformed action list fails rather than
// reading as empty (which the loop would take for a finished objective).
TEST(BrowserPlanDecoding, Cases)
{
    // The action count is read only for rows that decode; the zeros in failing rows are fillers.
    struct Case {
        const char *json;
        bool decodes;
        qsizetype actions;
    };
    // Missing, null and empty action lists all read as no actions, but an object in place of the
    // list, an incomplete action or a number as a value fails. Title, rich output and final note
    // are lenient: the last row gives each a wrong type and still decodes, with the defaults in
    // their place.
    const Case cases[] = {
        {R"({"explanation":"x"})", true, 0},
        {R"({"title":"t"})", false, 0},
        {R"({"explanation":"x","browserActions":null})", true, 0},
        {R"({"explanation":"x","browserActions":[]})", true, 0},
        {R"({"explanation":"x","browserActions":{}})", false, 0},
        {R"({"explanation":"x","browserActions":[{"action":"click","selector":"#a","reason":"r"},{"action":"scroll"}]})",
         false, 0},
        {R"({"explanation":"x","browserActions":[{"action":"fill","value":500,"reason":"r"}]})", false, 0},
        {R"({"explanation":"x","browserActions":[{"action":"Click","selector":null,"reason":"r"}]})", true, 1},
        {R"({"explanation":"x","richOutput":"text","title":5,"finalNote":[]})", true, 0},
    };
    for (const Case &c : cases) {
        const auto plan = BrowserPlan::fromJson(QJsonDocument::fromJson(c.json).object());
        ASSERT_EQ(plan.has_value(), c.decodes) << c.json;
        if (!plan)
            continue;
        EXPECT_EQ(plan->browserActions.size(), c.actions) << c.json;
        EXPECT_EQ(plan->title, c.actions ? plan->title : QStringLiteral("Browser Action")) << c.json;
        EXPECT_FALSE(plan->richOutput) << c.json;
        EXPECT_EQ(plan->finalNote, QString()) << c.json;
    }
    // Index 7 is the row with "Click" and a null selector. A row inserted before it shifts the
    // index and has to be matched here.
    const auto click = BrowserPlan::fromJson(QJsonDocument::fromJson(cases[7].json).object());
    EXPECT_EQ(click->browserActions.at(0).selector, std::nullopt);

    // Encoding leaves absent optionals out, and reads back the same.
    BrowserPlan plan;
    plan.explanation = QStringLiteral("e");
    // The second value is the selector, left unset so that the encoder has an optional to omit
    // inside a nested action as well.
    plan.browserActions = {BrowserAction{QStringLiteral("scroll"), std::nullopt, QStringLiteral("up"), QStringLiteral("r")}};
    const QJsonObject json = plan.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("richOutput")));
    EXPECT_FALSE(json.value(QStringLiteral("browserActions")).toArray().at(0).toObject().contains(QStringLiteral("selector")));
    EXPECT_EQ(BrowserPlan::fromJson(json), plan);
}

// Random cuts and garbage around real replies: the parsers must always answer, never crash.
TEST(JSONPlanParser, RandomlyDamagedRepliesNeverCrash)
{
    test::LogCapture quiet;
    // Uses many plan fields at once, with nested objects, escaped quotes and braces in strings, so
    // that a random edit can land in many different decoding paths.
    const QString full = QStringLiteral(
        "Plano abaixo:\n```json\n{\"title\":\"T\",\"explanation\":\"a \\\"b\\\" {c}\",\"commands\":[{\"command\":\"ls\","
        "\"risk\":\"SAFE\"}],\"richOutput\":{\"chart\":{\"type\":\"bar\",\"items\":[{\"label\":\"x\",\"value\":1}]}},"
        "\"analysis\":{\"understood\":\"u\",\"target\":\"t\",\"observed\":[],\"risks\":[]},\"successCriteria\":[{\"id\":"
        "\"c\",\"description\":\"d\",\"kind\":\"exitCode\"}],\"fileActions\":[{\"type\":\"move\",\"params\":{\"a\":[1,{}]}}]}"
        "\n```\nFim.");
    // Mostly characters with a meaning in JSON or in fences. The emoji takes two code units and
    // the string is indexed by unit, so a pick may insert just half of it.
    const QString alphabet = QStringLiteral("{}[]\"\\`:, \njsonJSON0123456789.-eé\U0001F600");
    const std::uint32_t seed = 20240501;
    // A fixed seed with this engine gives the same sequence on every platform. The numbers are
    // reduced with % because the standard distributions may differ between libraries and would
    // make a reported step hard to repeat.
    std::mt19937 rng(seed);
    for (int step = 0; step < 3000; ++step) {
        QString reply = full;
        const int edits = int(rng() % 6);
        // A truncation at 0 empties the reply, and the next edit would then take a remainder by
        // zero; the second condition stops before that. Zero edits are possible too, which leaves
        // the reply intact and exercises the success path.
        for (int e = 0; e < edits && !reply.isEmpty(); ++e) {
            const qsizetype at = qsizetype(rng() % std::uint32_t(reply.size()));
            switch (rng() % 4) {
            case 0: reply.truncate(at); break;
            case 1: reply.remove(at, qsizetype(rng() % 8)); break;
            case 2: reply.insert(at, alphabet.at(qsizetype(rng() % std::uint32_t(alphabet.size())))); break;
            // Adds 0 to 0x7FF to 0xD800, which covers the whole surrogate range up to 0xDFFF.
            case 3: reply.insert(at, QChar(char16_t(0xD800 + rng() % 0x800))); break; // lone surrogate
            }
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
        const auto parsed = JSONPlanParser::parse(reply);
        const AgentPlan answer = JSONPlanParser::parseOrTextOnly(reply);
        if (parsed) {
            // When parsing works, the fallback must return the very same plan; when it fails, it
            // must give the titled answer with some text in it. Nothing in between is accepted.
            ASSERT_EQ(answer, *parsed);
        } else {
            ASSERT_EQ(answer.title, QStringLiteral("Resposta"));
            ASSERT_FALSE(answer.explanation.isEmpty());
            ASSERT_TRUE(parsed.error().message.startsWith(QStringLiteral("Could not extract a valid plan. ")));
        }
        (void)JSONBrowserPlanParser::parse(reply);
        if (const auto object = JSONPlanParser::extractFirstJSONObject(reply)) {
            // The extracted text need not parse after such damage, but it must still run from an
            // opening brace to a closing one.
            ASSERT_TRUE(object->startsWith(u'{') && object->endsWith(u'}'));
        }
    }
}

} // namespace
