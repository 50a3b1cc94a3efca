#pragma once
// Pieces the provider clients share: the JSON request, reading the loosely typed
// replies, the server-sent-event data line, the bounded reply text, the error shown
// to the user and the plan request with its one repair round. Stateless; any thread.
#include "ai/LLMError.h"
#include "ai/LLMMessage.h"
#include "ai/LLMProvider.h"
#include "ai/LLMSession.h"
#include "models/AgentPlan.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace orv {

class PlanPromptSource;
struct AgentInput;

// A key or word of a wire format, written as a Latin-1 C string.
inline QString str(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The wire form of plain chat messages: [{"role", "content"}, ...].
QJsonArray chatMessagesJson(const QList<ChatMessage> &messages);

// An http or https address with a host, as a configured endpoint must be.
bool isHttpAddress(const QUrl &url);

// A POST of `payload` as compact JSON to `url`: "Content-Type: application/json",
// then `headers`.
LLMRequest jsonPost(const QUrl &url, const QJsonObject &payload,
                    const QList<std::pair<QByteArray, QByteArray>> &headers = {});

// The body of an exchange as a JSON object: a body that is no JSON fails as the
// session reports it, any other JSON as invalidResponse.
[[nodiscard]] LLMResult<QJsonObject> jsonObjectBody(const LLMResponse &response);

// `bytes` as one JSON object (a line of a stream); nothing for anything else.
std::optional<QJsonObject> jsonObject(const QByteArray &bytes);

// The array when every element is an object, as the replies' arrays must be.
std::optional<QJsonArray> objectArray(const QJsonValue &value);

// The payload of a server-sent-event line that begins with exactly "data: " (with the
// space); nothing for every other line (empty, comment, "event:", "data:" alone).
std::optional<QByteArray> serverSentData(const QByteArray &line);

// Appends a piece of a streamed reply and reports the text so far to `onChunk` (when
// set), or fails with responseTooLarge once the text would pass `limit` characters:
// a server that never stops must not fill memory.
[[nodiscard]] std::optional<LLMError> appendPiece(QString &text, const QString &piece, qint64 limit,
                                                  const ChunkCallback &onChunk);

// The body of a failed exchange as the error text shows it (errorBodyText), with
// `secret` masked where the server quoted it back.
QString errorBodyShown(const LLMResponse &response, const QString &secret);

// "<provider> returned status <status>: <errorBodyShown>".
LLMError statusFailure(const QString &provider, const LLMResponse &response, const QString &secret);

// What a plan request gives when the repaired reply does not parse either.
enum class UnparsablePlan {
    firstError, // the first parse's error, as a parsing error
    textOnly,   // a plan that only answers, from the first reply (the second when the first was empty)
};

// The plan in `reply`; when it does not parse, `failureLog` is logged and one repair
// request goes through `provider.sendRaw` with the repair prompt of the reply. An
// error of the repair request comes back unchanged.
LLMResult<AgentPlan> planFromReply(const LLMProvider &provider, const PlanPromptSource &prompts, const QString &reply,
                                   const CancellationToken &cancel, UnparsablePlan whenUnparsable,
                                   const char *failureLog);

// One plan request through `provider.sendRaw`: the prompts of `input`, then
// planFromReply. Errors of either request come back unchanged.
LLMResult<AgentPlan> requestPlan(const LLMProvider &provider, const PlanPromptSource *prompts, const AgentInput &input,
                                 const CancellationToken &cancel, UnparsablePlan whenUnparsable);

} // namespace orv
