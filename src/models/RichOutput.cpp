/*
 * Converts the presentation values to JSON and back, and tells whether an output has anything to
 * show. RichOutput sits on top: its toJson() and fromJson() hand the metrics, table and chart to
 * the types that own them, which handle their own keys. Each reader decodes its keys one by one
 * and builds the value only at the end, so no half-filled value comes out. The key texts are
 * repeated in writer and reader and must be changed together.
 */
#include "models/RichOutput.h"

#include "models/JsonFields.h"

#include <QJsonArray>

namespace orv {

namespace {

// Only absence leaves the key out: a present but empty text is written as "", so the two states
// stay distinct in the JSON. The key is taken as Latin-1.
void insertIfPresent(QJsonObject &o, const char *key, const std::optional<QString> &value)
{
    if (value)
        o.insert(QLatin1String(key), *value);
}

} // namespace

QJsonObject RichMetric::toJson() const
{
    QJsonObject o{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    insertIfPresent(o, "icon", icon);
    insertIfPresent(o, "color", color);
    insertIfPresent(o, "subtitle", subtitle);
    return o;
}

Decoded<RichMetric> RichMetric::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(label, f->required(u"label", JsonRead::string));
    ORV_DECODE(text, f->required(u"value", JsonRead::string));
    ORV_DECODE(icon, f->optional(u"icon", JsonRead::string));
    ORV_DECODE(color, f->optional(u"color", JsonRead::string));
    ORV_DECODE(subtitle, f->optional(u"subtitle", JsonRead::string));
    // The star removes only the decode result. For the optional keys an std::optional remains,
    // empty when the key was absent. Values are given by position, so they must follow the field
    // order of the struct.
    return RichMetric{*label, *text, *icon, *color, *subtitle};
}

QJsonObject RichTable::toJson() const
{
    // Rows are written at their own length; nothing here matches it to the number of headers.
    QJsonArray rowArray;
    for (const QStringList &row : rows)
        rowArray.append(QJsonArray::fromStringList(row));
    QJsonObject o{{QStringLiteral("headers"), QJsonArray::fromStringList(headers)},
                  {QStringLiteral("rows"), rowArray}};
    insertIfPresent(o, "title", title);
    return o;
}

Decoded<RichTable> RichTable::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(title, f->optional(u"title", JsonRead::string));
    ORV_DECODE(headers, f->required(u"headers", JsonRead::stringList));
    ORV_DECODE(rows, f->required(u"rows", JsonRead::listOf(JsonRead::stringList)));
    // The title is the first field although its key is optional, hence the order here.
    return RichTable{*title, *headers, *rows};
}

QJsonObject RichChartItem::toJson() const
{
    QJsonObject o{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    insertIfPresent(o, "color", color);
    return o;
}

Decoded<RichChartItem> RichChartItem::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(label, f->required(u"label", JsonRead::string));
    // Read as a number, unlike the "value" of RichMetric, which is text.
    ORV_DECODE(number, f->required(u"value", JsonRead::number));
    ORV_DECODE(color, f->optional(u"color", JsonRead::string));
    return RichChartItem{*label, *number, *color};
}

QJsonObject RichChart::toJson() const
{
    QJsonObject o{{QStringLiteral("type"), type}, {QStringLiteral("items"), JsonWrite::array(items)}};
    insertIfPresent(o, "title", title);
    return o;
}

Decoded<RichChart> RichChart::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(title, f->optional(u"title", JsonRead::string));
    ORV_DECODE(type, f->required(u"type", JsonRead::string));
    ORV_DECODE(items, f->required(u"items", JsonRead::listOf(&RichChartItem::fromJson)));
    return RichChart{*title, *type, *items};
}

// Presence alone is not enough: a table with headers but no rows, or a chart with a title and no
// items, counts as no data.
bool RichOutput::carriesData() const
{
    return (metrics && !metrics->isEmpty()) || (table && !table->rows.isEmpty()) || (chart && !chart->items.isEmpty()) ||
           (html && !html->isEmpty()) || (openUrl && !openUrl->isEmpty());
}

QJsonObject RichOutput::toJson() const
{
    QJsonObject o;
    // A present but empty list is still written, as "metrics": [], although carriesData() does not
    // count it.
    if (metrics)
        o.insert(QStringLiteral("metrics"), JsonWrite::array(*metrics));
    if (table)
        o.insert(QStringLiteral("table"), table->toJson());
    if (chart)
        o.insert(QStringLiteral("chart"), chart->toJson());
    insertIfPresent(o, "html", html);
    insertIfPresent(o, "openUrl", openUrl);
    return o;
}

Decoded<RichOutput> RichOutput::fromJson(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(metrics, f->optional(u"metrics", JsonRead::listOf(&RichMetric::fromJson)));
    // A nested value that does not decode fails the whole output, even if the other parts are
    // good.
    ORV_DECODE(table, f->optional(u"table", &RichTable::fromJson));
    ORV_DECODE(chart, f->optional(u"chart", &RichChart::fromJson));
    ORV_DECODE(html, f->optional(u"html", JsonRead::string));
    ORV_DECODE(openUrl, f->optional(u"openUrl", JsonRead::string));
    return RichOutput{*metrics, *table, *chart, *html, *openUrl};
}

} // namespace orv
