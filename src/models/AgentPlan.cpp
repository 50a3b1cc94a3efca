/*
 * Converts plans between JSON and AgentPlan and rates the risk of what they would run. Decoding is
 * forgiving in most places: risk words are mapped to canonical spellings, several key names are
 * tried for the risk, and many malformed fields fall back to a default or stay unset. A few plan
 * fields are strict and fail the whole decode when malformed. The canonical risk words stored on
 * commands are what maxRiskLevel() later parses, together with the levels that tool calls derive
 * from their names.
 */
#include "models/AgentPlan.h"

#include "models/AnyCodableValue.h"
#include "models/JsonFields.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <string_view>

namespace orv {

namespace {

// Risk words models use, compared after lower-casing and trimming.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 15> kRiskWords = {{
    {u"readonly", u"readOnly"},
    {u"read_only", u"readOnly"},
    {u"read-only", u"readOnly"},
    {u"safe", u"readOnly"},
    {u"low", u"low"},
    {u"baixo", u"low"},
    {u"medium", u"medium"},
    {u"medio", u"medium"},
    {u"médio", u"medium"},
    {u"moderate", u"medium"},
    {u"high", u"high"},
    {u"alto", u"high"},
    {u"blocked", u"blocked"},
    {u"bloqueado", u"blocked"},
    {u"dangerous", u"blocked"},
}};

QJsonObject textMapJson(const QMap<QString, QString> &map)
{
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// File and git actions share their shape and rules.
template <typename Action>
QJsonObject actionToJson(const Action &action)
{
    QJsonObject o{{QStringLiteral("type"), action.type}};
    if (action.params)
        o.insert(QStringLiteral("params"), textMapJson(*action.params));
    if (action.reason)
        o.insert(QStringLiteral("reason"), *action.reason);
    return o;
}

// Only "type" can fail an action once the value has opened. Params that yield no text map and a
// reason that is not a string leave their optionals unset, and actionToJson() then omits those
// keys.
template <typename Action>
Decoded<Action> actionFromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(type, f->required(u"type", JsonRead::string));
    Action action;
    action.type = *type;
    action.params = AnyCodableValue::textMap(f->object().value(u"params"));
    action.reason = f->lenient(u"reason", JsonRead::string);
    return action;
}

// Adapts MCPToolCall::fromJson, whose result carries no error used here, to the Decoded form that
// JsonRead::listOf takes. A failure is reported as a type mismatch at the given path.
Decoded<MCPToolCall> mcpToolCallFromJson(const QJsonValue &value, const QString &path)
{
    if (auto call = MCPToolCall::fromJson(value))
        return *call;
    return std::unexpected(JsonDecodeError::typeMismatch(path, QStringLiteral("MCPToolCall")));
}

} // namespace

// The canonical words map to themselves, so normalizing twice changes nothing: " Safe " gives
// "readOnly", which is looked up as "readonly" and gives "readOnly" again.
QString AgentCommand::normalizedRisk(const QString &word)
{
    const QString key = word.toLower().trimmed();
    for (const auto &[spelling, canonical] : kRiskWords) {
        if (QStringView(key) == QStringView(spelling))
            return QStringView(canonical).toString();
    }
    // An unknown word comes back untouched, with its own case and spaces. If it is no raw value of
    // RiskLevel, maxRiskLevel() counts it as high.
    return word;
}

QJsonObject AgentCommand::toJson() const
{
    return QJsonObject{{QStringLiteral("command"), command},
                       {QStringLiteral("reason"), reason},
                       {QStringLiteral("expectedRisk"), expectedRisk}};
}

Decoded<AgentCommand> AgentCommand::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(command, f->required(u"command", JsonRead::string));
    AgentCommand c;
    c.command = *command;
    c.reason = f->lenient(u"reason", JsonRead::string).value_or(QString{});
    // The order is a priority: the first key holding a string wins, even if its word is unknown.
    // Other types are passed over, so {"expectedRisk": 3, "risk": "Baixo"} gives "low". With no
    // string under these keys the member keeps its default.
    for (QStringView key : {u"expectedRisk", u"risk", u"expected_risk", u"riskLevel", u"risk_level"}) {
        const QJsonValue risk = f->object().value(key);
        if (risk.isString()) {
            c.expectedRisk = normalizedRisk(risk.toString());
            break;
        }
    }
    return c;
}

QJsonObject FileAction::toJson() const
{
    return actionToJson(*this);
}

Decoded<FileAction> FileAction::fromJson(const QJsonValue &value, const QString &path)
{
    return actionFromJson<FileAction>(value, path);
}

QJsonObject GitAction::toJson() const
{
    return actionToJson(*this);
}

Decoded<GitAction> GitAction::fromJson(const QJsonValue &value, const QString &path)
{
    return actionFromJson<GitAction>(value, path);
}

// The name is matched without regard to case but is not trimmed. A name on neither list is low,
// not readOnly, so one such call lifts a plan of read-only commands to low. A new tool that
// changes something has to be listed here to rate higher.
RiskLevel OrvPlanToolCall::riskLevel() const
{
    const QString n = name.toLower();
    if (n == u"send_email" || n == u"send_message")
        return RiskLevel::high;
    static const QStringList medium = {
        QStringLiteral("calendar_events"), QStringLiteral("manage_reminders"), QStringLiteral("run_shortcut"),
        QStringLiteral("set_clipboard"),   QStringLiteral("manage_defaults"),  QStringLiteral("kill_process"),
        QStringLiteral("manage_packages"), QStringLiteral("open_application")};
    return medium.contains(n) ? RiskLevel::medium : RiskLevel::low;
}

QJsonObject OrvPlanToolCall::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("arguments"), textMapJson(arguments)}};
}

Decoded<OrvPlanToolCall> OrvPlanToolCall::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(name, f->required(u"name", JsonRead::string));
    return OrvPlanToolCall{*name, AnyCodableValue::textMap(f->object().value(u"arguments")).value_or(QMap<QString, QString>{})};
}

// Counts executable work only. A plan that carries nothing but text, rich output, memory updates
// or a skill creation still has no work.
bool AgentPlan::hasNoWork() const
{
    return commands.isEmpty() && !hasGitActions() && !hasFileActions() && !hasMCPToolCalls() && !hasOrvToolCalls();
}

// Starts at the lowest level and only rises, so a plan without commands and tool calls is
// readOnly. A "low" command beside a kill_process call gives medium. std::max compares the
// enumerators, so RiskLevel must stay declared in ascending order. Git actions, file actions and
// MCP calls do not enter the result.
RiskLevel AgentPlan::maxRiskLevel() const
{
    RiskLevel highest = RiskLevel::readOnly;
    for (const AgentCommand &c : commands)
        highest = std::max(highest, fromRaw<RiskLevel>(c.expectedRisk).value_or(RiskLevel::high));
    if (orvToolCalls) {
        for (const OrvPlanToolCall &t : *orvToolCalls)
            highest = std::max(highest, t.riskLevel());
    }
    return highest;
}

AgentPlan AgentPlan::textOnly(const QString &title, const QString &explanation, const QString &finalNote,
                              const std::optional<RichOutput> &richOutput)
{
    AgentPlan plan;
    plan.title = title;
    plan.explanation = explanation;
    plan.finalNote = finalNote;
    plan.richOutput = richOutput;
    return plan;
}

QJsonObject AgentPlan::toJson() const
{
    QJsonObject o{{QStringLiteral("title"), title},
                  {QStringLiteral("explanation"), explanation},
                  {QStringLiteral("commands"), JsonWrite::array(commands)},
                  {QStringLiteral("finalNote"), finalNote}};
    // Each optional is tested for being set, not for having content, so a list that is set but
    // empty is written as an empty array.
    if (richOutput)
        o.insert(QStringLiteral("richOutput"), richOutput->toJson());
    if (mcpToolCalls)
        o.insert(QStringLiteral("mcpToolCalls"), JsonWrite::array(*mcpToolCalls));
    if (orvToolCalls)
        o.insert(QStringLiteral("orvToolCalls"), JsonWrite::array(*orvToolCalls));
    if (skillCreation)
        o.insert(QStringLiteral("skillCreation"), skillCreation->toJson());
    if (gitActions)
        o.insert(QStringLiteral("gitActions"), JsonWrite::array(*gitActions));
    if (fileActions)
        o.insert(QStringLiteral("fileActions"), JsonWrite::array(*fileActions));
    if (memoryUpdates)
        o.insert(QStringLiteral("memoryUpdates"), JsonWrite::array(*memoryUpdates));
    if (analysis)
        o.insert(QStringLiteral("analysis"), analysis->toJson());
    if (successCriteria)
        o.insert(QStringLiteral("successCriteria"), JsonWrite::array(*successCriteria));
    if (objectiveContract)
        o.insert(QStringLiteral("objectiveContract"), objectiveContract->toJson());
    if (verdict)
        o.insert(QStringLiteral("verdict"), verdict->toJson());
    return o;
}

Decoded<AgentPlan> AgentPlan::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    AgentPlan plan;
    // Lenient reads return an optional instead of an error, so a malformed field here costs that
    // field and not the plan. A missing title keeps the default already in plan.title.
    plan.title = f->lenient(u"title", JsonRead::string).value_or(plan.title);
    plan.explanation = f->lenient(u"explanation", JsonRead::string).value_or(QString{});
    plan.commands = f->lenient(u"commands", JsonRead::listOf(&AgentCommand::fromJson)).value_or(QList<AgentCommand>{});
    plan.finalNote = f->lenient(u"finalNote", JsonRead::string).value_or(QString{});
    plan.richOutput = f->lenient(u"richOutput", &RichOutput::fromJson);
    plan.mcpToolCalls = f->lenient(u"mcpToolCalls", JsonRead::listOf(&mcpToolCallFromJson));
    plan.orvToolCalls = f->lenient(u"orvToolCalls", JsonRead::listOf(&OrvPlanToolCall::fromJson));
    plan.skillCreation = f->lenient(u"skillCreation", &SkillCreation::fromJson);
    plan.gitActions = f->lenient(u"gitActions", JsonRead::listOf(&GitAction::fromJson));
    plan.fileActions = f->lenient(u"fileActions", JsonRead::listOf(&FileAction::fromJson));
    plan.memoryUpdates = f->lenient(u"memoryUpdates", JsonRead::listOf(&MemoryUpdate::fromJson));

    // Analysis, success criteria and verdict are read strictly: absent is fine and leaves them
    // unset, but a malformed one ends the decode with its error. The objective contract between
    // them is lenient and is merely dropped.
    ORV_DECODE(analysis, f->optional(u"analysis", &PlanAnalysis::fromJson));
    plan.analysis = std::move(*analysis);
    ORV_DECODE(criteria, f->optional(u"successCriteria", JsonRead::listOf(&SuccessCriterion::fromJson)));
    plan.successCriteria = std::move(*criteria);
    plan.objectiveContract = f->lenient(u"objectiveContract", &ObjectiveContract::fromJson);
    ORV_DECODE(verdict, f->optional(u"verdict", &PlanVerdict::fromJson));
    plan.verdict = std::move(*verdict);
    return plan;
}

} // namespace orv
