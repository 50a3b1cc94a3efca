#pragma once
// The verdict of a run at one level: execution, state or objective.
#include "models/CriterionResult.h"
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace orv {

// In this order.
enum class VerificationLevel { execution, state, objective };

template <>
struct RawEnum<VerificationLevel> {
    using L = VerificationLevel;
    static constexpr std::pair<L, std::string_view> table[] = {
        {L::execution, "execution"}, {L::state, "state"}, {L::objective, "objective"}};
};

struct LeveledVerdict {
    enum class Outcome { met, notMet, unknown };

    VerificationLevel level = VerificationLevel::execution;
    Outcome outcome = Outcome::unknown;
    QString detail; // one sentence for the user
    QList<CriterionResult> evidence;

    bool operator==(const LeveledVerdict &) const = default;
    // All four keys are required when read and always written.
    QJsonObject toJson() const;
    static Decoded<LeveledVerdict> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<LeveledVerdict::Outcome> {
    using O = LeveledVerdict::Outcome;
    static constexpr std::pair<O, std::string_view> table[] = {
        {O::met, "met"}, {O::notMet, "notMet"}, {O::unknown, "unknown"}};
};

} // namespace orv
