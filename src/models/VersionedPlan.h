#pragma once
// Every step list a tab's plan was shown with, oldest first, the amendment between each
// version and the next, and the version the user last approved. Lives in the tab's
// agent state; never stored.
#include "models/ExecutionStep.h"
#include "models/PlanAmendment.h"

#include <QList>
#include <QString>

namespace orv {

struct VersionedPlan {
    QList<QList<ExecutionStep>> versions; // version 0 first; never empty
    QList<PlanAmendment> amendments;      // one per proposed version
    int approvedVersion = 0;

    // A plan whose only version is `steps`, approved.
    static VersionedPlan approved(QList<ExecutionStep> steps);

    // Appends `steps` as a new version and returns the amendment from the previous last
    // version to it, which is also appended. The approved version does not change.
    // Must not be called on a value without versions.
    PlanAmendment propose(const QList<ExecutionStep> &steps, const QString &reason);

    // Withdraws the newest version and its amendment when it is newer than the
    // approved one; the approved version is never withdrawn.
    void rejectLatest();

    // The changes from one step list to another, compared by title only: a new title
    // at a position whose old title vanished is a modification; other new titles are
    // additions, then the vanished titles that no modification names are removals.
    static QList<PlanAmendment::Change> diff(const QList<ExecutionStep> &from, const QList<ExecutionStep> &to);
};

} // namespace orv
