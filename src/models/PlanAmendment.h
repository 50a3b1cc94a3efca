#pragma once
// What one re-plan changed: the step titles added, removed or renamed from one version
// of a tab's plan to the next, shown in the amendment section of the plan preview.
#include "models/RiskLevel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace orv {

struct PlanAmendment {
    struct Change {
        enum class Kind { added, removed, modified };

        Kind kind = Kind::added;
        QString step;   // added, removed: the step's title
        QString before; // modified: the old title
        QString after;  // modified: the new title
        RiskLevel risk = RiskLevel::readOnly; // added, modified: the risk of the new step

        static Change added(QString step, RiskLevel risk) { return {Kind::added, std::move(step), {}, {}, risk}; }
        static Change removed(QString step) { return {Kind::removed, std::move(step), {}, {}, RiskLevel::readOnly}; }
        static Change modified(QString before, QString after, RiskLevel risk)
        {
            return {Kind::modified, {}, std::move(before), std::move(after), risk};
        }

        // "+ título", "− título", "~ antes → depois".
        QString description() const;

        bool operator==(const Change &) const = default;
    };

    QUuid id;
    int fromVersion = 0;
    int toVersion = 0; // fromVersion + 1
    QString reason;
    QList<Change> changes;
    QDateTime createdAt;

    // "1 passo(s) novo(s), 2 removido(s)", or "sem mudança".
    QString summary() const;

    bool operator==(const PlanAmendment &) const = default;
};

} // namespace orv
