/*
 * Derives a plan's hash from its canonical JSON bytes.
 */
#include "models/PlanDigest.h"

#include "models/AgentPlan.h"
#include "models/CanonicalJson.h"

namespace orv {

std::expected<PlanDigest, QString> PlanDigest::of(const AgentPlan &plan)
{
    auto bytes = CanonicalJson::write(plan.toJson());
    if (!bytes)
        return std::unexpected(bytes.error());
    // Hash first: the return statement moves the bytes away.
    const QString hash = CanonicalJson::sha256Hex(*bytes);
    return PlanDigest{std::move(*bytes), hash};
}

} // namespace orv
