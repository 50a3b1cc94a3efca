#include "ai/ProviderSupport.h"

#include "ai/LLMProvider.h"
#include "ai/PlanPromptSource.h"
#include "models/AgentInput.h"
#include "models/JSONPlanParser.h"
#include "platform/Check.h"
#include "platform/OrvLog.h"
#include "safety/SecretRedactor.h"

namespace orv {

std::optional<QJsonArray> objectArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QJsonArray array = value.toArray();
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
    return line.sliced(6);
}

std::optional<LLMError> appendPiece(QString &text, const QString &piece, qint64 limit)
{
    if (text.size() + piece.size() > limit)
        return LLMError::responseTooLarge(QString::number(limit) + QStringLiteral(" characters"));
    text += piece;
    return std::nullopt;
}

QString errorBodyShown(const LLMResponse &response, const QString &secret)
{
    QString body = response.errorBodyText();
    if (!secret.trimmed().isEmpty())
        body.replace(secret, SecretRedactor::mark);
    return body;
}

LLMResult<AgentPlan> requestPlan(const LLMProvider &provider, const PlanPromptSource *prompts, const AgentInput &input,
                                 const CancellationToken &cancel, UnparsablePlan whenUnparsable)
{
    ORV_CHECK(prompts, return std::unexpected(LLMError::api(QStringLiteral("No prompt source for plan requests"))));
    const LLMResult<QString> reply = provider.sendRaw(prompts->buildMessages(input), cancel);
    if (!reply)
        return std::unexpected(reply.error());
    Result<AgentPlan> first = JSONPlanParser::parse(*reply);
    if (first)
        return std::move(*first);

    qCCritical(OrvLog::ai, "First parse failed, retrying with repair prompt...");
    const LLMResult<QString> repaired = provider.sendRaw(prompts->buildRepairPrompt(*reply), cancel);
    if (!repaired)
        return std::unexpected(repaired.error());
    Result<AgentPlan> second = JSONPlanParser::parse(*repaired);
    if (second)
        return std::move(*second);
    if (whenUnparsable == UnparsablePlan::textOnly)
        return JSONPlanParser::parseOrTextOnly(reply->isEmpty() ? *repaired : *reply);
    return std::unexpected(LLMError::parsing(first.error().message));
}

} // namespace orv
