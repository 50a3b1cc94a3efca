#pragma once
// The model's understanding of a request before it acts. All four keys are required
// when read and always written.
#include "models/JsonDecodeError.h"
#include "models/ObservedFact.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

struct PlanAnalysis {
    QString understood; // the request as understood
    QString target;     // what will be acted on
    QList<ObservedFact> observed;
    QStringList risks;

    bool operator==(const PlanAnalysis &) const = default;
    QJsonObject toJson() const;
    static Decoded<PlanAnalysis> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
