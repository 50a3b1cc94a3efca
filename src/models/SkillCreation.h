#pragma once
// A skill that a plan asks the application to store.
#include "models/JsonDecodeError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orv {

struct SkillCreation {
    QString name;
    QString instruction;
    std::optional<QString> icon;

    bool operator==(const SkillCreation &) const = default;
    // "name" and "instruction" always, "icon" when present.
    QJsonObject toJson() const;
    // "name" and "instruction" must be strings.
    static Decoded<SkillCreation> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
