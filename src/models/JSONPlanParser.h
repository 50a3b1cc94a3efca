#pragma once
// Finds the agent plan in a model's reply. Replies come wrapped in a Markdown fence,
// after a sentence of prose, or cut short; three extractions are tried in order: the
// whole reply, the first fenced block, the first balanced {...} object. Nothing inside
// the JSON is repaired. Stateless; any thread.
#include "models/AgentPlan.h"
#include "models/JsonDecodeError.h"
#include "platform/Error.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace orv::JSONPlanParser {

// What a reply passes before it reaches the log (a reply can quote a secret); the
// secret redactor sits above this library, so the callers hand it in. Without one
// only the reply's length is logged.
using LogFilter = QString (*)(const QString &);

// The plan, or an error whose `message` is "Could not extract a valid plan. " followed
// by the detail of the last attempt (also in `detail`). The ai layer hands `message`
// on as its parsing error. A failure is logged on the ai channel with the head of the
// reply, passed through `logFilter`.
[[nodiscard]] Result<AgentPlan> parse(const QString &reply, LogFilter logFilter = nullptr);

// parse(), or else a plan that only answers: titled "Resposta", the trimmed reply as
// its explanation (a fixed sentence when the reply is blank). Never fails.
AgentPlan parseOrTextOnly(const QString &reply, LogFilter logFilter = nullptr);

// Whether a reply set out to be a JSON plan (an object or a fenced JSON block that
// names plan fields): one that still does not parse was cut short or garbled, and is
// no prose answer to show as it stands.
bool looksLikePlanJSON(const QString &reply);

// The text from the first "{" through the brace that closes it, skipping braces inside
// JSON strings; nothing when there is no "{" or it never closes.
std::optional<QString> extractFirstJSONObject(const QString &text);

// The one-line detail of a decoding failure ("Missing required field: 'risks'").
QString describeDecodingError(const JsonDecodeError &error);

// The three extractions, shared with JSONBrowserPlanParser: `accept` is called with the
// JSON of each candidate that parses, in order, until it returns no error. Returns the
// error of the last attempt, or nothing when one was accepted.
using Acceptor = std::function<std::optional<JsonDecodeError>(const QJsonValue &json)>;
std::optional<JsonDecodeError> tryCandidates(const QString &reply, const Acceptor &accept);

} // namespace orv::JSONPlanParser
