/*
 * Builds provider requests, narrows loosely typed replies to checked values and turns a reply into
 * a plan. requestPlan sends the prompts and hands the text to planFromReply, which parses it, asks
 * once for a repair and parses again. Failures travel as return values, so a caller has to test a
 * result before reading it. Nothing is kept between calls: the text of a stream grows in a string
 * that the caller owns.
 */
#include "ai/ProviderSupport.h"

#include "ai/LLMProvider.h"
#include "ai/PlanPromptSource.h"
#include "models/AgentInput.h"
#include "models/JSONPlanParser.h"
#include "platform/Check.h"
#include "platform/OrvLog.h"
#include "safety/SecretRedactor.h"

#include <QJsonDocument>

namespace orv {

QJsonArray chatMessagesJson(const QList<ChatMessage> &messages)
{
    QJsonArray out;
    for (const ChatMessage &m : messages)
        out.append(m.toJson());
    return out;
}

bool isHttpAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"https" || url.scheme() == u"http");
}

LLMRequest jsonPost(const QUrl &url, const QJsonObject &payload,
                    const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    LLMRequest request;
    request.url = url;
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    // Appended, not merged: a Content-Type among the caller's headers would stand as a second
    // entry beside the one above.
    request.headers.append(headers);
    request.body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    return request;
}

LLMResult<QJsonObject> jsonObjectBody(const LLMResponse &response)
{
    const LLMResult<QJsonDocument> json = response.json();
    if (!json)
        return std::unexpected(json.error());
    if (!json->isObject())
        return std::unexpected(LLMError::invalidResponse());
    return json->object();
}

std::optional<QJsonObject> jsonObject(const QByteArray &bytes)
{
    // A document that does not parse is null, so no object either.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonArray> objectArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QJsonArray array = value.toArray();
    // as_const keeps the loop from detaching the shared array. An empty array passes, as no
    // element breaks the rule.
    for (const QJsonValue &element : std::as_const(array)) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

std::optional<QByteArray> serverSentData(const QByteArray &line)
{
    if (!line.startsWith("data: "))
        return std::nullopt;
    // Six is the length of "data: ". The line "data: [DONE]" gives "[DONE]", which jsonObject then
    // turns into nothing, and "data: " with no more text gives an empty payload.
    return line.sliced(6);
}

std::optional<LLMError> appendPiece(QString &text, const QString &piece, qint64 limit, const ChunkCallback &onChunk)
{
    // Tested before the append, so a refused piece leaves the text as it was. Reaching the limit
    // exactly is allowed: with a limit of 10 and 8 held, a piece of 2 fits and a piece of 3 fails.
    // Sizes count UTF-16 units.
    if (text.size() + piece.size() > limit)
        return LLMError::responseTooLarge(QString::number(limit) + QStringLiteral(" characters"));
    text += piece;
    if (onChunk)
        onChunk(text);
    return std::nullopt;
}

QString errorBodyShown(const LLMResponse &response, const QString &secret)
{
    QString body = response.errorBodyText();
    // An empty search string matches at every position, so replacing it would scatter the mark
    // through the whole body. A blank secret would likewise mask ordinary spaces.
    if (!secret.trimmed().isEmpty())
        body.replace(secret, SecretRedactor::mark);
    return body;
}

LLMError statusFailure(const QString &provider, const LLMResponse &response, const QString &secret)
{
    return LLMError::api(provider + QStringLiteral(" returned status ") + QString::number(response.status) +
                         QStringLiteral(": ") + errorBodyShown(response, secret));
}

LLMResult<AgentPlan> planFromReply(const LLMProvider &provider, const PlanPromptSource &prompts, const QString &reply,
                                   const CancellationToken &cancel, UnparsablePlan whenUnparsable,
                                   const char *failureLog)
{
    // Kept until the end, because its error is the one reported when the repair fails to parse as
    // well.
    Result<AgentPlan> first = JSONPlanParser::parse(reply, &SecretRedactor::redactedText);
    if (first)
        return std::move(*first);

    qCWarning(OrvLog::ai, "%s", failureLog);
    const LLMResult<QString> repaired = provider.sendRaw(prompts.buildRepairPrompt(reply), cancel);
    if (!repaired)
        return std::unexpected(repaired.error());
    Result<AgentPlan> second = JSONPlanParser::parse(*repaired, &SecretRedactor::redactedText);
    if (second)
        return std::move(*second);
    // A plan cut short (or garbled) is an error, never an answer of raw JSON.
    if (whenUnparsable == UnparsablePlan::textOnly && !JSONPlanParser::looksLikePlanJSON(reply)
        && !JSONPlanParser::looksLikePlanJSON(*repaired))
        return JSONPlanParser::parseOrTextOnly(reply.isEmpty() ? *repaired : reply, &SecretRedactor::redactedText);
    // The first error describes the reply to the real request; the second would only describe the
    // repair attempt.
    return std::unexpected(LLMError::parsing(first.error().message));
}

LLMResult<AgentPlan> requestPlan(const LLMProvider &provider, const PlanPromptSource *prompts, const AgentInput &input,
                                 const CancellationToken &cancel, UnparsablePlan whenUnparsable)
{
    // A null prompt source ends here as an api error, before it is dereferenced and before
    // anything is sent.
    ORV_CHECK(prompts, return std::unexpected(LLMError::api(QStringLiteral("No prompt source for plan requests"))));
    const LLMResult<QString> reply = provider.sendRaw(prompts->buildMessages(input), cancel);
    if (!reply)
        return std::unexpected(reply.error());
    return planFromReply(provider, *prompts, *reply, cancel, whenUnparsable,
                         "First parse failed, retrying with repair prompt...");
}

} // namespace orv
