#pragma once
// Pieces the provider clients share: reading the loosely typed replies, the
// server-sent-event data line, the bounded reply text, the error body shown to the
// user and the plan request with its one repair round. Stateless; any thread.
#include "ai/LLMError.h"
#include "ai/LLMSession.h"
#include "models/AgentPlan.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orv {

class LLMProvider;
class PlanPromptSource;
struct AgentInput;

// The array when every element is an object, as the replies' arrays must be.
std::optional<QJsonArray> objectArray(const QJsonValue &value);

// The payload of a server-sent-event line that begins with exactly "data: " (with the
// space); nothing for every other line (empty, comment, "event:", "data:" alone).
std::optional<QByteArray> serverSentData(const QByteArray &line);

// Appends a piece of a streamed reply, or fails with responseTooLarge once the text
// would pass `limit` characters: a server that never stops must not fill memory.
[[nodiscard]] std::optional<LLMError> appendPiece(QString &text, const QString &piece, qint64 limit);

// The body of a failed exchange as the error text shows it (errorBodyText), with
// `secret` masked where the server quoted it back.
QString errorBodyShown(const LLMResponse &response, const QString &secret);

// What a plan request gives when the repaired reply does not parse either.
enum class UnparsablePlan {
    firstError, // the first parse's error, as a parsing error
    textOnly,   // a plan that only answers, from the first reply (the second when the first was empty)
};

// One plan request through `provider.sendRaw`: the prompts of `input`, the parse,
// and when that fails one repair request with the repair prompt of the reply.
// Errors of either request come back unchanged.
LLMResult<AgentPlan> requestPlan(const LLMProvider &provider, const PlanPromptSource *prompts, const AgentInput &input,
                                 const CancellationToken &cancel, UnparsablePlan whenUnparsable);

} // namespace orv
