#pragma once
// A plan frozen between the preview and the run: the plan with its criteria completed,
// the exact bytes of its canonical JSON and their SHA-256, the execution plan derived
// from it and the tab context it was approved against, under one id and time. Never
// modified after it is built: a changed plan means a new envelope.
#include "models/AgentContextSnapshot.h"
#include "models/AgentPlan.h"
#include "models/ExecutionPlan.h"
#include "models/JsonDecodeError.h"
#include "models/PlanDigest.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

// What freezing needs of the verification subsystem: its dry-run planner, which turns a
// plan into planned steps without running anything, and its criteria deriver, which
// completes the plan's success criteria from those steps. Both are pure.
class PlanFreezing {
public:
    virtual ~PlanFreezing() = default;
    virtual ExecutionPlan buildPlan(const AgentPlan &plan, const QUuid &sessionId, const QString &tabId,
                                    const QString &userPrompt, const QString &baseDirectory) const = 0;
    virtual AgentPlan enrich(const AgentPlan &plan, const ExecutionPlan &executionPlan, const QString &baseDirectory,
                             const QString &userPrompt) const = 0;
};

struct ApprovedPlanEnvelope {
    QUuid planId; // also the session id of the execution plan
    QDateTime approvedAt;
    QString userMessage;
    AgentPlan plan; // as frozen: criteria completed
    AgentContextSnapshot contextSnapshot;
    QByteArray canonicalPlanJSON;
    QString planHash;
    ExecutionPlan executionPlan;

    // Builds the execution plan, completes the criteria against it (with the request's
    // effective objective, or the message when there is none), then takes the
    // canonical bytes and hash of the completed plan. Fails with "Não foi possível
    // congelar o plano aprovado: " and the reason when the plan cannot be encoded.
    [[nodiscard]] static Result<ApprovedPlanEnvelope> freeze(const QUuid &planId, const QDateTime &approvedAt,
                                                             const QString &userMessage, const AgentPlan &plan,
                                                             const AgentContextSnapshot &contextSnapshot,
                                                             const std::optional<QString> &objectivePrompt,
                                                             const PlanFreezing &verification);

    bool operator==(const ApprovedPlanEnvelope &) const = default;
    // All eight keys; the bytes as Base64 text, the date as ISO 8601.
    QJsonObject toJson() const;
    // All eight keys are required, and the bytes must be the canonical form of the plan
    // and the hash their digest: an envelope that breaks that was not made by freeze().
    static Decoded<ApprovedPlanEnvelope> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
