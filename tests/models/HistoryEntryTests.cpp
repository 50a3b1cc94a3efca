/*
 * Checks how history entries are built by their two factories, written to JSON, read back and
 * rewritten by a text map. Most round-trip tests build an entry, encode it and compare the decoded
 * copy with the source field by field. The decoding table feeds hand-written JSON instead, so that
 * input the encoder would not produce is covered too. The last test leaves entries aside and
 * checks how one step's two output texts are joined for display.
 */
#include "models/AgentPlan.h"
#include "models/HistoryEntry.h"
#include "models/StepResult.h"
#include "platform/DateCoding.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Malformed text gives a null document, whose object() is empty, so a typo in a test literal shows
// up as an empty object and not as an error. The decoding table relies on this to tell a broken
// literal from a rejected entry.
QJsonObject parseHistoryJson(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Holds just the five required keys, with a fractional timestamp.
const char kMinimalHistoryEntry[] = R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":700000000.25,
    "type":"terminalCommand","userInput":"ls","commands":["ls"]})";

TEST(HistoryEntry, AbsentOptionalFieldsAreNotWrittenAndReadBackAbsent)
{
    // Passing nullopt for tab and title leaves every optional field of the entry unset.
    const HistoryEntry entry = HistoryEntry::terminalCommand(u"ls -la"_s, std::nullopt, std::nullopt,
                                                             QDateTime::currentDateTimeUtc());
    const QJsonObject json = entry.toJson();
    // keys() returns the names sorted, so the expected list is alphabetical. Comparing the whole
    // list also catches an optional field written as null, which a check of single values would
    // miss.
    EXPECT_EQ(json.keys(), (QStringList{u"commands"_s, u"id"_s, u"timestamp"_s, u"type"_s, u"userInput"_s}));
    const auto back = HistoryEntry::fromJson(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->id, entry.id);
    EXPECT_EQ(back->commands, QStringList{u"ls -la"_s});
    EXPECT_FALSE(back->summary || back->plan || back->stepOutputs || back->tabId || back->tabTitle);
    // QUuid prints lower-case hex digits, so the encoder has to raise the case itself. Decoding
    // accepts both cases, as the table below shows.
    EXPECT_EQ(json.value(u"id"_s).toString(), entry.id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(HistoryEntry, AgentRunKeepsItsPlanStepsAndAnEmptyStepList)
{
    AgentPlan plan;
    plan.title = u"Listar"_s;
    StepResult step;
    step.command = u"ls"_s;
    // Both texts are longer than what an entry keeps: 2500 is cut to 2000 and 1200 to 1000, so the
    // two limits are seen separately.
    step.output.stdoutText = QString(2500, u'a');
    step.output.stderrText = QString(1200, u'e');
    step.output.exitCode = -1;
    step.risk = RiskLevel::readOnly;
    const QUuid tab = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    const HistoryEntry run = HistoryEntry::agentRun(u"liste"_s, &plan, QList<StepResult>{step}, u"ok"_s, tab,
                                                    u"zsh"_s, now);
    ASSERT_TRUE(run.stepOutputs.has_value());
    // The plan above has no commands, so this "ls" can only have come from the step result.
    EXPECT_EQ(run.commands, QStringList{u"ls"_s});
    EXPECT_EQ(run.stepOutputs->first().stdoutText.size(), 2000);
    EXPECT_EQ(run.stepOutputs->first().stderrText.size(), 1000);
    // Goes through real JSON bytes and not just the object, so number formatting and text escaping
    // are part of the round trip.
    const auto back = HistoryEntry::fromJson(QJsonDocument::fromJson(QJsonDocument(run.toJson()).toJson()).object());
    ASSERT_TRUE(back.has_value());
    ASSERT_TRUE(back->plan);
    EXPECT_EQ(back->plan->title, u"Listar"_s);
    EXPECT_EQ(back->stepOutputs, run.stepOutputs);
    EXPECT_EQ(back->tabId, tab);
    EXPECT_EQ(back->type, HistoryEntryType::agentPlan);
    // msecsTo counts whole milliseconds, so a distance below 1 means 0: the timestamp may not
    // drift by even one millisecond on its way through a JSON number.
    EXPECT_LT(std::abs(back->timestamp.msecsTo(now)), 1);

    // A run without step results keeps an empty list, not an absent one.
    const HistoryEntry empty = HistoryEntry::agentRun(u"oi"_s, nullptr, QList<StepResult>{}, u"ok"_s, tab,
                                                      u"zsh"_s, now);
    const auto emptyBack = HistoryEntry::fromJson(empty.toJson());
    // Both levels are tested before the dereference below: the entry must decode, and its list
    // must be present although it is empty.
    ASSERT_TRUE(emptyBack && emptyBack->stepOutputs);
    EXPECT_TRUE(emptyBack->stepOutputs->isEmpty());
    // A failed browser run keeps neither commands nor steps.
    const HistoryEntry failed = HistoryEntry::agentRun(u"\U0001F310 abrir"_s, nullptr, std::nullopt,
                                                       u"Erro: x"_s, tab, u"zsh"_s, now);
    // With nullopt for the steps there is nothing to take commands from, and the list itself stays
    // absent, unlike the empty list of the run above.
    EXPECT_TRUE(failed.commands.isEmpty());
    EXPECT_FALSE(failed.stepOutputs.has_value());
}

TEST(HistoryEntry, MappingTextsReachesEveryTextAndNothingElse)
{
    AgentPlan plan;
    // The marker is placed in each text given to the plan, the step and the run, so a field that
    // the mapping skips leaves a visible trace in the JSON. A new text field needs the marker here
    // as well, or the search below cannot notice it.
    plan.title = u"Token S3CR3T"_s;
    plan.explanation = u"usa S3CR3T"_s;
    plan.commands = {AgentCommand{u"gh auth S3CR3T"_s, u"porque S3CR3T"_s, u"readOnly"_s}};
    StepResult step;
    step.command = u"gh auth S3CR3T"_s;
    step.output.stdoutText = u"ok S3CR3T"_s;
    step.output.stderrText = u"aviso S3CR3T"_s;
    step.risk = RiskLevel::readOnly;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUuid tab = QUuid::createUuid();
    const HistoryEntry run = HistoryEntry::agentRun(u"use S3CR3T"_s, &plan, QList<StepResult>{step},
                                                    u"feito S3CR3T"_s, tab, u"aba S3CR3T"_s, now);
    // replace() edits in place and the argument is const, so the lambda works on a copy.
    const auto mask = [](const QString &text) { return QString(text).replace(u"S3CR3T"_s, u"[x]"_s); };

    const HistoryEntry masked = run.mappingTexts(mask);
    const QByteArray json = QJsonDocument(masked.toJson()).toJson();
    // Searches the encoded entry as a whole instead of naming fields, and prints it on failure so
    // that the field still holding the marker can be found.
    EXPECT_FALSE(json.contains("S3CR3T")) << json.toStdString();
    EXPECT_EQ(masked.id, run.id);
    EXPECT_EQ(masked.timestamp, now);
    EXPECT_EQ(masked.tabId, tab);
    EXPECT_EQ(masked.commands, QStringList{u"gh auth [x]"_s});
    ASSERT_TRUE(masked.plan && masked.stepOutputs);
    // The risk word passes through the map unchanged because it holds no marker.
    EXPECT_EQ(masked.plan->commands.value(0).expectedRisk, u"readOnly"_s);
    EXPECT_EQ(masked.stepOutputs->first().stderrText, u"aviso [x]"_s);
    // A map that changes nothing gives the same entry back.
    const HistoryEntry same = masked.mappingTexts(mask);
    EXPECT_EQ(same.plan, masked.plan) << "not even rebuilt";
}

TEST(HistoryEntry, CutsCountUserPerceivedCharacters)
{
    StepResult step;
    // Replacing one of the 2001 letters by a base letter plus a combining accent gives 2002 code
    // units but still 2001 characters, one over the limit.
    step.output.stdoutText = QString(2001, u'x').replace(0, 1, u"e\u0301"_s); // one accented letter, two units
    const HistoryStepOutput out = HistoryStepOutput::of(step);
    EXPECT_EQ(out.stdoutText.size(), 2001); // 2000 characters, 2001 code units
    // A cut by code units could part the accent from its letter; counting characters keeps the
    // pair together.
    EXPECT_TRUE(out.stdoutText.startsWith(u"e\u0301"_s));
}

struct HistoryDecodeCase {
    const char *name;
    const char *json;
    bool decodes;
};

TEST(HistoryEntry, DecodingIsStrict)
{
    // Optional keys may be null, missing or joined by unknown ones, but a required key must be
    // present with its exact type, so null commands fail where a null plan does not. A fault in a
    // nested plan or step rejects the whole entry. Exit codes must be whole and fit 32 signed
    // bits: -2147483648 is the lowest that fits, 2147483648 is one past the highest.
    const HistoryDecodeCase cases[] = {
        {"minimal entry", kMinimalHistoryEntry, true},
        {"lower-case id", R"({"id":"0a1b2c3d-0000-4000-8000-00000000000a","timestamp":1,"type":"agentPlan",
            "userInput":"x","commands":[]})", true},
        {"nulls read as absent", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,"type":"agentPlan",
            "userInput":"x","commands":[],"plan":null,"tabTitle":null,"summary":null,"tabId":null,"stepOutputs":null})",
         true},
        {"unknown keys ignored", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,"type":"agentPlan",
            "userInput":"x","commands":[],"extra":5})", true},
        {"unknown type", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,"type":"shell",
            "userInput":"x","commands":[]})", false},
        {"missing userInput", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,"type":"agentPlan",
            "commands":[]})", false},
        {"null commands", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,"type":"agentPlan",
            "userInput":"x","commands":null})", false},
        {"braced id", R"({"id":"{0A1B2C3D-0000-4000-8000-00000000000A}","timestamp":1,"type":"agentPlan",
            "userInput":"x","commands":[]})", false},
        {"timestamp as text", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":"1","type":"agentPlan",
            "userInput":"x","commands":[]})", false},
        {"plan that is not an object", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,
            "type":"agentPlan","userInput":"x","commands":[],"plan":[1]})", false},
        {"plan with malformed analysis", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,
            "type":"agentPlan","userInput":"x","commands":[],"plan":{"analysis":7}})", false},
        {"step without risk", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,"type":"agentPlan",
            "userInput":"x","commands":[],"stepOutputs":[{"command":"a","stdout":"","stderr":"","exitCode":0}]})",
         false},
        {"exit code past 32 bits", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,
            "type":"agentPlan","userInput":"x","commands":[],
            "stepOutputs":[{"command":"a","stdout":"","stderr":"","exitCode":2147483648,"risk":"low"}]})", false},
        {"fractional exit code", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,
            "type":"agentPlan","userInput":"x","commands":[],
            "stepOutputs":[{"command":"a","stdout":"","stderr":"","exitCode":1.5,"risk":"low"}]})", false},
        {"lowest exit code", R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","timestamp":1,
            "type":"agentPlan","userInput":"x","commands":[],
            "stepOutputs":[{"command":"a","stdout":"","stderr":"","exitCode":-2147483648,"risk":"low"}]})", true},
    };
    for (const HistoryDecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject object = parseHistoryJson(c.json);
        // An empty object would also fail to decode, so without this check a mistyped literal
        // would let a row that expects failure pass for the wrong reason.
        ASSERT_FALSE(object.isEmpty());
        EXPECT_EQ(HistoryEntry::fromJson(object).has_value(), c.decodes);
    }
}

TEST(HistoryEntry, WholeSecondTimestampIsThatInstant)
{
    // Zero is the start of 2001 in UTC, not of 1970, so stored numbers must not be read as Unix
    // time. The literal has no fraction, which shows that an integer is accepted where other
    // entries have a decimal number.
    const auto entry = HistoryEntry::fromJson(parseHistoryJson(R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A",
        "timestamp":0,"type":"terminalCommand","userInput":"ls","commands":["ls"]})"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->timestamp, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(HistoryStepOutput, TruncatedOutputJoinsWithOneLineFeedOnlyBetweenTwoTexts)
{
    // The separator depends only on both texts being non-empty. It is added even when the first
    // already ends in a line feed, so "a\n" and "e" give "a\n\ne" with a blank line between them.
    const struct {
        const char *out;
        const char *err;
        const char *joined;
    } cases[] = {{"a", "", "a"}, {"", "e", "e"}, {"a", "e", "a\ne"}, {"", "", ""}, {"a\n", "e", "a\n\ne"}};
    for (const auto &c : cases) {
        // The values follow the member order: command, standard output, standard error, exit code
        // and the risk as a word.
        const HistoryStepOutput step{u"x"_s, QString::fromUtf8(c.out), QString::fromUtf8(c.err), 0, u"low"_s};
        EXPECT_EQ(step.truncatedOutput(), QString::fromUtf8(c.joined)) << c.out << "|" << c.err;
    }
}

} // namespace
