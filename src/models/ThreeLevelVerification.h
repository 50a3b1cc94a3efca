#pragma once
// Judges a run at the state level (did the checkable criteria pass) and at the
// objective level (is the request proved fulfilled by the contract's postconditions,
// backed by enough independent sources). The executor adds its own execution level.
// Pure; any thread.
#include "models/CriterionResult.h"
#include "models/LeveledVerdict.h"
#include "models/ObjectiveContract.h"

#include <QList>

#include <optional>

namespace orv::ThreeLevelVerification {

LeveledVerdict stateVerdict(const QList<CriterionResult> &criteriaResults);
LeveledVerdict objectiveVerdict(const QList<CriterionResult> &criteriaResults,
                                const std::optional<ObjectiveContract> &contract);

} // namespace orv::ThreeLevelVerification
