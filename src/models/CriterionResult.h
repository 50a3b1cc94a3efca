#pragma once
// What verification found for one success criterion.
#include "models/JsonDecodeError.h"
#include "models/ObservedFact.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orv {

enum class CriterionVerificationStatus { passed, failed, awaitingConfirmation, skipped };

template <>
struct RawEnum<CriterionVerificationStatus> {
    using S = CriterionVerificationStatus;
    static constexpr std::pair<S, std::string_view> table[] = {{S::passed, "passed"},
                                                               {S::failed, "failed"},
                                                               {S::awaitingConfirmation, "awaitingConfirmation"},
                                                               {S::skipped, "skipped"}};
};

struct CriterionResult {
    QString criterionId;
    bool passed = false; // plain pass or fail; verdicts read verificationStatus only
    std::optional<QString> actual;
    QList<ObservedFact> evidence;
    CriterionVerificationStatus verificationStatus = CriterionVerificationStatus::failed;

    bool operator==(const CriterionResult &) const = default;
    // Every key, "actual" only when it has a value.
    QJsonObject toJson() const;
    // "criterionId" and "passed" are required; a missing "verificationStatus" follows
    // "passed".
    static Decoded<CriterionResult> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
