/*
 * Builds an approved plan's envelope and reads it back from JSON. freeze() derives the execution
 * plan, completes the plan from it and takes the digest last, so the stored bytes and hash
 * describe the completed plan. fromJson() recomputes that digest from the plan it has read and
 * accepts the envelope only when both bytes and hash agree.
 */
#include "models/ApprovedPlanEnvelope.h"

#include "models/JsonFields.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"

namespace orv {

Result<ApprovedPlanEnvelope> ApprovedPlanEnvelope::freeze(const QUuid &planId, const QDateTime &approvedAt,
                                                          const QString &userMessage, const AgentPlan &plan,
                                                          const AgentContextSnapshot &contextSnapshot,
                                                          const std::optional<QString> &objectivePrompt,
                                                          const PlanFreezing &verification)
{
    // The steps come from the plan as passed in, before its criteria are completed, because
    // enrich() below needs them as input. The plan id doubles as the session id here.
    ExecutionPlan executionPlan = verification.buildPlan(plan, planId, uuidText(contextSnapshot.tabId), userMessage,
                                                         contextSnapshot.currentDirectory);
    // objective_or falls back to the user's message only when the prompt is absent; a prompt that
    // is present but empty is passed on as it is.
    AgentPlan frozen = verification.enrich(plan, executionPlan, contextSnapshot.currentDirectory,
                                           objectivePrompt.value_or(userMessage));
    // The digest has to be taken from `frozen`, not from `plan`: the envelope stores the completed
    // plan, and fromJson() would reject it if the hash belonged to the earlier form.
    auto digest = PlanDigest::of(frozen);
    if (!digest) {
        return std::unexpected(
            Error::of(QStringLiteral("Não foi possível congelar o plano aprovado: ") + digest.error(), digest.error()));
    }
    return ApprovedPlanEnvelope{planId,
                                approvedAt,
                                userMessage,
                                std::move(frozen),
                                contextSnapshot,
                                std::move(digest->canonicalJSON),
                                digest->hash,
                                std::move(executionPlan)};
}

QJsonObject ApprovedPlanEnvelope::toJson() const
{
    // The canonical bytes travel as Base64 so that they come back byte for byte; embedding them as
    // JSON would leave their layout to the writer. Base64 is pure ASCII, so fromLatin1() loses
    // nothing.
    return QJsonObject{{QStringLiteral("planId"), uuidText(planId)},
                       {QStringLiteral("approvedAt"), iso8601(approvedAt)},
                       {QStringLiteral("userMessage"), userMessage},
                       {QStringLiteral("plan"), plan.toJson()},
                       {QStringLiteral("contextSnapshot"), contextSnapshot.toJson()},
                       {QStringLiteral("canonicalPlanJSON"), QString::fromLatin1(canonicalPlanJSON.toBase64())},
                       {QStringLiteral("planHash"), planHash},
                       {QStringLiteral("executionPlan"), executionPlan.toJson()}};
}

Decoded<ApprovedPlanEnvelope> ApprovedPlanEnvelope::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(planId, f->required(u"planId", JsonRead::uuid));
    ORV_DECODE(approvedAt, f->required(u"approvedAt", JsonRead::iso8601Date));
    ORV_DECODE(userMessage, f->required(u"userMessage", JsonRead::string));
    ORV_DECODE(plan, f->required(u"plan", &AgentPlan::fromJson));
    ORV_DECODE(snapshot, f->required(u"contextSnapshot", &AgentContextSnapshot::fromJson));
    ORV_DECODE(base64, f->required(u"canonicalPlanJSON", JsonRead::string));
    ORV_DECODE(planHash, f->required(u"planHash", JsonRead::string));
    ORV_DECODE(executionPlan, f->required(u"executionPlan", &ExecutionPlan::fromJson));

    // The abort option makes a stray character an error; by default Qt skips invalid characters
    // and would return bytes that differ from the ones written.
    auto bytes = QByteArray::fromBase64Encoding(base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::unexpected(JsonDecodeError::dataCorrupted(f->pathOf(u"canonicalPlanJSON"),
                                                              QStringLiteral("Invalid Base64 data")));
    // The digest is computed from the decoded plan, so anything the lenient plan reader drops or
    // replaces with a default counts as a change too. If a title is edited in the stored plan, its
    // canonical bytes no longer equal the saved ones and the read fails. A plan that cannot be
    // digested fails in the same way.
    const auto digest = PlanDigest::of(*plan);
    if (!digest || digest->canonicalJSON != *bytes || digest->hash != *planHash)
        return std::unexpected(JsonDecodeError::dataCorrupted(f->pathOf(u"planHash"),
                                                              QStringLiteral("The frozen plan does not match its hash")));
    return ApprovedPlanEnvelope{*planId,          *approvedAt,         *userMessage, std::move(*plan),
                                std::move(*snapshot), std::move(bytes.decoded), *planHash, std::move(*executionPlan)};
}

} // namespace orv
