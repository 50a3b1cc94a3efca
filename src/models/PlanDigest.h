#pragma once
// The canonical JSON of a plan and its SHA-256: the one form from which a plan hash is
// taken. The same plan gives the same bytes whatever order its keys arrived in.
#include <QByteArray>
#include <QString>

#include <expected>

namespace orv {

struct AgentPlan;

struct PlanDigest {
    QByteArray canonicalJSON;
    QString hash; // 64 lower-case hex digits

    // Fails with the writer's reason when the plan holds a number JSON cannot carry.
    [[nodiscard]] static std::expected<PlanDigest, QString> of(const AgentPlan &plan);
};

} // namespace orv
