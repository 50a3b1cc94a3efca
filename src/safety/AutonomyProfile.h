#pragma once
// What the agent may do without asking, effect by effect, and the folders writing is
// narrowed to. Every approval mode stands for one profile, built from the mode and
// the user's writable folders. Paths are compared in canonical form (links resolved)
// at the moment of the question, so a caller that asks again right before acting sees
// a link that changed meanwhile. A plain value; any thread.
#include "models/ApprovalMode.h"
#include "models/AutonomyEffect.h"
#include "models/RiskLevel.h"
#include "platform/Error.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace orv {

// Ordered from least to most restrictive.
enum class AutonomyDecision { allow, ask, deny };

template <>
struct RawEnum<AutonomyDecision> {
    static constexpr std::pair<AutonomyDecision, std::string_view> table[] = {
        {AutonomyDecision::allow, "allow"}, {AutonomyDecision::ask, "ask"}, {AutonomyDecision::deny, "deny"}};
};

class AutonomyProfile {
public:
    using Effect = AutonomyEffect;
    using Decision = AutonomyDecision;

    struct Action {
        Effect effect = Effect::readFile;
        QStringList paths;   // the paths the action touches
        QStringList domains; // the hosts it reaches
    };

    QMap<Effect, Decision> defaults; // an effect without an entry asks
    QStringList writablePaths;       // when not empty, writing or running outside them asks
    QStringList allowedDomains;      // when not empty, other hosts ask

    [[nodiscard]] static AutonomyProfile equivalent(ApprovalMode mode, const QStringList &writablePaths);
    [[nodiscard]] static Decision mostRestrictive(Decision a, Decision b);

    [[nodiscard]] Decision decision(const Action &action) const;
    // Blocked denies; high risk always asks, also inside the writable folders.
    [[nodiscard]] Decision decision(const Action &action, RiskLevel risk) const;
    [[nodiscard]] bool isWritable(const QString &path) const;

    // {"defaults": [effect, decision, ...], "writablePaths": [...], "allowedDomains": [...]}
    QJsonObject toJson() const;
    [[nodiscard]] static Result<AutonomyProfile> fromJson(const QJsonObject &object);

    bool operator==(const AutonomyProfile &) const = default;

private:
    bool isAllowedDomain(const QString &host) const;
};

} // namespace orv
