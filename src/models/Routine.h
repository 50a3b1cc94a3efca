#pragma once
// A routine: a stored procedure (goal and ordered steps, each with an optional
// precondition and completion criterion) that a run renders into one Portuguese agent
// request. Routines hold no commands; every run plans anew. Plain values, any thread.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

struct RoutineStep {
    QUuid id;
    QString instruction;
    QString precondition; // empty: none
    QString doneWhen;     // empty: none

    // A step with a new id and empty texts.
    static RoutineStep blank();

    QJsonObject toJson() const;
    // "instruction" is required (a null fails too); the other keys fall back.
    static std::optional<RoutineStep> fromJson(const QJsonValue &value);

    bool operator==(const RoutineStep &) const = default;
};

struct Routine {
    static constexpr char kDefaultName[] = "Rotina";
    static constexpr char kDefaultIcon[] = "list.bullet.clipboard";

    QUuid id;
    QString name;
    QString icon;
    QString goal;
    QList<RoutineStep> steps;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The routine's "/" command: `name` folded (accents, case), every run outside a-z0-9
    // one "-", no "-" at either end. May be empty.
    QString slug() const { return slugOf(name); }
    static QString slugOf(const QString &name);
    // The non-empty doneWhen texts, in step order, untrimmed.
    QStringList completionCriteria() const;
    // The request text for a run in `directory` (inserted as it is).
    QString prompt(const QString &directory) const;

    // The three starter routines, with fresh ids and dates on every call.
    static QList<Routine> seeds(const QDateTime &now = QDateTime::currentDateTimeUtc());
    // What "Nova" makes: "Nova rotina" with one empty step.
    static Routine fresh(const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Every key written; dates as ISO 8601 text in UTC, whole seconds.
    QJsonObject toJson() const;
    // Missing or null keys fall back (a new id, "Rotina", the default icon, empty goal
    // and steps, the current time); a wrong type, a date in another form or a step
    // that does not decode fails the routine.
    static std::optional<Routine> fromJson(const QJsonValue &value,
                                           const QDateTime &now = QDateTime::currentDateTimeUtc());

    bool operator==(const Routine &) const = default;
};

} // namespace orv
