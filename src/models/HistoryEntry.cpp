/*
 * Creates history entries from shell lines and agent runs, converts them to and from JSON, and
 * passes their texts through a mapping function. The factories give each entry a new id and the
 * caller's time, and step outputs are shortened at that point, so the stored form holds the
 * shortened text. Reading checks each field with its own reader and builds the entry once they
 * have all succeeded. mappingTexts goes through toJson and fromJson, so a field added to one must
 * be added to the other, or it is lost when a text changes.
 */
#include "models/HistoryEntry.h"

#include "models/AgentPlan.h"
#include "models/JsonFields.h"
#include "models/StepResult.h"
#include "platform/DateCoding.h"
#include "platform/Graphemes.h"
#include "platform/Uuid.h"

#include <QJsonArray>
#include <QJsonObject>

#include <limits>

using namespace Qt::StringLiterals;

namespace orv {

namespace {
Decoded<qint32> readHistoryInt32(const QJsonValue &value, const QString &path)
{
    auto whole = JsonRead::integer(value, path);
    if (!whole)
        return std::unexpected(whole.error());
    // The check must come before the cast, which would drop the high bits without notice:
    // 4294967296 would turn into exit code 0.
    if (*whole < std::numeric_limits<qint32>::min() || *whole > std::numeric_limits<qint32>::max())
        return std::unexpected(JsonDecodeError::dataCorrupted(path, QStringLiteral("Number does not fit in Int32")));
    return qint32(*whole);
}

// The plan is held as a shared pointer to const, so copies of an entry share one plan that none of
// them can alter through it.
Decoded<std::shared_ptr<const AgentPlan>> readHistoryPlan(const QJsonValue &value, const QString &path)
{
    auto decoded = AgentPlan::fromJson(value, path);
    if (!decoded)
        return std::unexpected(decoded.error());
    return std::make_shared<const AgentPlan>(std::move(*decoded));
}
} // namespace

HistoryStepOutput HistoryStepOutput::of(const StepResult &result)
{
    // Filled by position, so the order must follow the member declarations; swapping the two
    // outputs would still compile.
    return {result.command, Graphemes::prefix(result.output.stdoutText, kStdoutLimit),
            Graphemes::prefix(result.output.stderrText, kStderrLimit), result.output.exitCode, toRaw(result.risk)};
}

QString HistoryStepOutput::truncatedOutput() const
{
    if (stderrText.isEmpty())
        return stdoutText;
    if (stdoutText.isEmpty())
        return stderrText;
    // The line feed is added even if stdout already ends in one, so "a\n" and "b" come out with a
    // blank line between them.
    return stdoutText + QLatin1Char('\n') + stderrText;
}

QJsonObject HistoryStepOutput::toJson() const
{
    return QJsonObject{{u"command"_s, command},
                       {u"stdout"_s, stdoutText},
                       {u"stderr"_s, stderrText},
                       {u"exitCode"_s, exitCode},
                       {u"risk"_s, risk}};
}

Decoded<HistoryStepOutput> HistoryStepOutput::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(command, fields->required(u"command", JsonRead::string));
    ORV_DECODE(out, fields->required(u"stdout", JsonRead::string));
    ORV_DECODE(err, fields->required(u"stderr", JsonRead::string));
    ORV_DECODE(exitCode, fields->required(u"exitCode", readHistoryInt32));
    ORV_DECODE(risk, fields->required(u"risk", JsonRead::string));
    return HistoryStepOutput{*command, *out, *err, *exitCode, *risk};
}

// Summary, plan and step outputs stay unset, so toJson leaves out their keys for a shell line.
HistoryEntry HistoryEntry::terminalCommand(const QString &line, const std::optional<QUuid> &tabId,
                                           const std::optional<QString> &tabTitle, const QDateTime &now)
{
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = now;
    entry.type = HistoryEntryType::terminalCommand;
    entry.userInput = line;
    entry.commands = QStringList{line};
    entry.tabId = tabId;
    entry.tabTitle = tabTitle;
    return entry;
}

HistoryEntry HistoryEntry::agentRun(const QString &request, const AgentPlan *plan,
                                    const std::optional<QList<StepResult>> &results, const QString &summary,
                                    const std::optional<QUuid> &tabId, const std::optional<QString> &tabTitle,
                                    const QDateTime &now)
{
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = now;
    entry.type = HistoryEntryType::agentPlan;
    entry.userInput = request;
    entry.summary = summary;
    // The plan is copied, so the caller's object need not outlive the entry; null means the run
    // had none.
    if (plan)
        entry.plan = std::make_shared<const AgentPlan>(*plan);
    // Missing results and an empty list differ: the first leaves stepOutputs unset, the second
    // stores an empty array that toJson still writes.
    if (results) {
        QList<HistoryStepOutput> steps;
        steps.reserve(results->size());
        for (const StepResult &r : *results) {
            // Command and output are appended in the same pass, so the same index in both lists
            // means the same step.
            entry.commands.append(r.command);
            steps.append(HistoryStepOutput::of(r));
        }
        entry.stepOutputs = std::move(steps);
    }
    entry.tabId = tabId;
    entry.tabTitle = tabTitle;
    return entry;
}

QJsonObject HistoryEntry::toJson() const
{
    QJsonObject o{{u"id"_s, uuidText(id)},
                  {u"timestamp"_s, secondsSinceReferenceDate(timestamp)},
                  {u"type"_s, toRaw(type)},
                  {u"userInput"_s, userInput},
                  {u"commands"_s, QJsonArray::fromStringList(commands)}};
    if (summary)
        o.insert(u"summary", *summary);
    if (plan)
        o.insert(u"plan", plan->toJson());
    if (stepOutputs)
        o.insert(u"stepOutputs", JsonWrite::array(*stepOutputs));
    if (tabId)
        o.insert(u"tabId", uuidText(*tabId));
    if (tabTitle)
        o.insert(u"tabTitle", *tabTitle);
    return o;
}

namespace {
// Texts only: keys, numbers and literals stay as they are.
QJsonValue mappedHistoryJson(const QJsonValue &value, const std::function<QString(const QString &)> &map)
{
    if (value.isString())
        return map(value.toString());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(mappedHistoryJson(element, map));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        // Keys must survive unmapped, since fromJson looks the fields up by them.
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), mappedHistoryJson(it.value(), map));
        return out;
    }
    return value;
}
} // namespace

HistoryEntry HistoryEntry::mappingTexts(const std::function<QString(const QString &)> &map) const
{
    // Through the stored form, so that no text of the plan is missed, nor one added to
    // it later; what comes back is what a restart would read.
    const QJsonObject original = toJson();
    // Ids, the type and the risk are strings in this form too, so the map also receives them;
    // altering an id or the type can make the decoding below fail.
    const QJsonValue mapped = mappedHistoryJson(original, map);
    // With no text changed, the decoding is spared and the result shares the plan of this entry.
    if (mapped == QJsonValue(original))
        return *this;
    if (auto decoded = fromJson(mapped)) {
        // The stored form holds the time as a number of seconds; putting the original back avoids
        // any rounding on the way.
        decoded->timestamp = timestamp;
        return std::move(*decoded);
    }
    // A plan that no longer decodes (a text it needs was masked) is left out rather than
    // kept unmasked.
    HistoryEntry entry = *this;
    // The mapping starts again from the original texts, not from the mapped JSON, so no text is
    // mapped twice. Id, type, time and tab id stay as copied.
    entry.userInput = map(userInput);
    for (QString &command : entry.commands)
        command = map(command);
    if (entry.summary)
        entry.summary = map(*entry.summary);
    entry.plan.reset();
    if (entry.stepOutputs) {
        for (HistoryStepOutput &step : *entry.stepOutputs) {
            step.command = map(step.command);
            step.stdoutText = map(step.stdoutText);
            step.stderrText = map(step.stderrText);
        }
    }
    if (entry.tabTitle)
        entry.tabTitle = map(*entry.tabTitle);
    return entry;
}

Decoded<HistoryEntry> HistoryEntry::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(fields, JsonFields::open(value, path));
    ORV_DECODE(id, fields->required(u"id", JsonRead::uuid));
    ORV_DECODE(seconds, fields->required(u"timestamp", JsonRead::number));
    ORV_DECODE(type, fields->required(u"type", JsonRead::rawEnum<HistoryEntryType>));
    ORV_DECODE(userInput, fields->required(u"userInput", JsonRead::string));
    ORV_DECODE(commands, fields->required(u"commands", JsonRead::stringList));
    // From here on, failure and absence are separate layers: a bad value fails the entry, while an
    // absent key leaves an empty optional inside a successful result.
    ORV_DECODE(summary, fields->optional(u"summary", JsonRead::string));
    ORV_DECODE(planValue, fields->optional(u"plan", readHistoryPlan));
    ORV_DECODE(steps, fields->optional(u"stepOutputs", JsonRead::listOf(&HistoryStepOutput::fromJson)));
    ORV_DECODE(tabId, fields->optional(u"tabId", JsonRead::uuid));
    ORV_DECODE(tabTitle, fields->optional(u"tabTitle", JsonRead::string));

    HistoryEntry entry;
    entry.id = *id;
    entry.timestamp = fromSecondsSinceReferenceDate(*seconds);
    entry.type = *type;
    entry.userInput = *userInput;
    entry.commands = *commands;
    entry.summary = *summary;
    // An absent plan becomes a null pointer, which is how an entry marks that it has none.
    entry.plan = planValue->value_or(nullptr);
    entry.stepOutputs = *steps;
    entry.tabId = *tabId;
    entry.tabTitle = *tabTitle;
    return entry;
}

} // namespace orv
