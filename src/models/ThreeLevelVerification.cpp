/*
 * Sums up criterion results as met, not met or unknown, once for the state level and once for the
 * objective level. Both functions work by early return, so the order of their tests decides which
 * outcome wins when several could apply. They keep no state, and each verdict carries a Portuguese
 * reason with the counts filled in.
 */
#include "models/ThreeLevelVerification.h"

#include <QSet>

#include <algorithm>

namespace orv::ThreeLevelVerification {

namespace {

using Status = CriterionVerificationStatus;
using Outcome = LeveledVerdict::Outcome;

} // namespace

LeveledVerdict stateVerdict(const QList<CriterionResult> &criteriaResults)
{
    // Criteria still awaiting confirmation neither fail this level nor enter its counts: 3 passed
    // and 1 awaiting reads as 3 confirmed.
    QList<CriterionResult> kept;
    for (const CriterionResult &r : criteriaResults) {
        if (r.verificationStatus != Status::awaitingConfirmation)
            kept.append(r);
    }
    // With nothing left to judge the outcome is unknown, not met. The verdict then carries the
    // unfiltered input, so the awaiting results are still in it.
    if (kept.isEmpty())
        return {VerificationLevel::state, Outcome::unknown, QStringLiteral("Nenhum critério verificável foi avaliado."),
                criteriaResults};
    const auto failed = std::count_if(kept.cbegin(), kept.cend(),
                                      [](const CriterionResult &r) { return r.verificationStatus == Status::failed; });
    if (failed > 0)
        return {VerificationLevel::state, Outcome::notMet,
                QString::number(failed) + QStringLiteral(" critério(s) de estado não passaram."), kept};
    // A skipped result counts as confirmed at this level.
    return {VerificationLevel::state, Outcome::met,
            QString::number(kept.size()) + QStringLiteral(" critério(s) de estado confirmados."), kept};
}

LeveledVerdict objectiveVerdict(const QList<CriterionResult> &criteriaResults,
                                const std::optional<ObjectiveContract> &contract)
{
    if (!contract || contract->postconditions.isEmpty())
        return {VerificationLevel::objective, Outcome::unknown,
                QStringLiteral("Este pedido não declarou como se prova que foi cumprido."), {}};

    // Results are tied to the contract by criterion id; those of other criteria play no part in
    // this level.
    QSet<QString> postconditionIds;
    for (const SuccessCriterion &c : contract->postconditions)
        postconditionIds.insert(c.id);
    QList<CriterionResult> results;
    for (const CriterionResult &r : criteriaResults) {
        if (postconditionIds.contains(r.criterionId))
            results.append(r);
    }
    if (results.isEmpty())
        return {VerificationLevel::objective, Outcome::unknown,
                QStringLiteral("As pós-condições do objetivo não chegaram a ser avaliadas."), {}};

    // Stricter than the state level: a skipped or awaiting result is open here too. This test
    // precedes the source count, so an unfulfilled request is not met even when its evidence is
    // also thin.
    const auto open = std::count_if(results.cbegin(), results.cend(),
                                    [](const CriterionResult &r) { return r.verificationStatus != Status::passed; });
    if (open > 0)
        return {VerificationLevel::objective, Outcome::notMet,
                QStringLiteral("O pedido não foi atendido: ") + QString::number(open) +
                    QStringLiteral(" pós-condição(ões) em aberto."),
                results};

    // A set counts each source once: three facts from the same source give 1, short of a contract
    // that asks for 2.
    QSet<int> sources;
    for (const CriterionResult &r : results) {
        for (const ObservedFact &fact : r.evidence)
            sources.insert(int(fact.source));
    }
    // Results without any evidence still count as one source.
    const qint64 count = std::max<qint64>(1, sources.size());
    if (count < contract->minimumIndependentSources)
        return {VerificationLevel::objective, Outcome::unknown,
                QStringLiteral("O contrato pede ") + QString::number(contract->minimumIndependentSources) +
                    QStringLiteral(" fontes independentes; houve ") + QString::number(count) + QLatin1Char('.'),
                results};

    // Every result left has passed, so only coverage is open: 2 results for 3 postconditions give
    // unknown, not a failure.
    if (results.size() >= contract->postconditions.size())
        return {VerificationLevel::objective, Outcome::met, QStringLiteral("O pedido foi atendido e provado."), results};
    return {VerificationLevel::objective, Outcome::unknown,
            QStringLiteral("Só ") + QString::number(results.size()) + QStringLiteral(" de ") +
                QString::number(contract->postconditions.size()) + QStringLiteral(" pós-condições foram avaliadas."),
            results};
}

} // namespace orv::ThreeLevelVerification
