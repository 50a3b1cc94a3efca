#pragma once
// One saved mosaic layout: a named shape that opens new mosaic tabs.
#include "models/LayoutTemplate.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

namespace orv {

struct MosaicPreset {
    // The symbol of presets saved from the tab strip.
    static constexpr char kDefaultIcon[] = "rectangle.split.2x2";

    QUuid id;
    QString name; // also the title of tabs opened from it
    QString icon;
    LayoutTemplate layout;
    QDateTime createdAt;

    // The preset that saving `layout` under a typed name makes: a new id, the name
    // trimmed of blanks and line breaks, the default icon, the layout's shape and
    // `now`. Nothing when the trimmed name is empty.
    static std::optional<MosaicPreset> capture(const QString &typedName, const MosaicNode &layout,
                                               const QDateTime &now);

    // Every key is required; createdAt is ISO 8601 text.
    QJsonObject toJson() const;
    static std::optional<MosaicPreset> fromJson(const QJsonValue &value);

    bool operator==(const MosaicPreset &) const = default;
};

} // namespace orv
