#pragma once
// The presentation part of a plan: figures, one table, one chart, an HTML page or an
// address to open. Reading is strict: a required key that is missing, null or of
// another type, or an optional key of another type, fails the whole value (the plan
// that holds it then drops it). Optional keys are written only when present.
#include "models/JsonDecodeError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct RichMetric {
    QString label;
    QString value; // text, unit included; a JSON number is refused
    std::optional<QString> icon;
    std::optional<QString> color;
    std::optional<QString> subtitle;

    bool operator==(const RichMetric &) const = default;
    QJsonObject toJson() const;
    static Decoded<RichMetric> fromJson(const QJsonValue &value, const QString &path = {});
};

struct RichTable {
    std::optional<QString> title;
    QStringList headers;
    QList<QStringList> rows;

    bool operator==(const RichTable &) const = default;
    QJsonObject toJson() const;
    static Decoded<RichTable> fromJson(const QJsonValue &value, const QString &path = {});
};

struct RichChartItem {
    QString label;
    double value = 0; // a JSON integer is accepted, a string is not
    std::optional<QString> color;

    bool operator==(const RichChartItem &) const = default;
    QJsonObject toJson() const;
    static Decoded<RichChartItem> fromJson(const QJsonValue &value, const QString &path = {});
};

struct RichChart {
    std::optional<QString> title;
    QString type; // interpreted by the views, e.g. "progress"
    QList<RichChartItem> items;

    bool operator==(const RichChart &) const = default;
    QJsonObject toJson() const;
    static Decoded<RichChart> fromJson(const QJsonValue &value, const QString &path = {});
};

struct RichOutput {
    std::optional<QList<RichMetric>> metrics;
    std::optional<RichTable> table;
    std::optional<RichChart> chart;
    std::optional<QString> html;
    std::optional<QString> openUrl;

    // At least one metric, table row or chart item, or a non-empty HTML text or address.
    bool carriesData() const;

    bool operator==(const RichOutput &) const = default;
    QJsonObject toJson() const;
    static Decoded<RichOutput> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
