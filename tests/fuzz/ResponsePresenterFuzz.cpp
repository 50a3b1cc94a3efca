// The response presenter on arbitrary command output: it must never crash, and every
// answer keeps the shape the views rely on: exactly one of figures, table and chart, no
// page or address, rows within their caps, labels that are never empty.
#include "FuzzSupport.h"

#include "agent/ResponsePresenter.h"
#include "platform/Graphemes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace orv;
    using fuzz::check;
    const QString output = fuzz::textOf(data, size);
    const std::optional<RichOutput> rich = ResponsePresenter::derive(output);
    if (!rich)
        return 0;
    check(int(rich->metrics.has_value()) + int(rich->table.has_value()) + int(rich->chart.has_value()) == 1);
    check(!rich->html && !rich->openUrl);
    check(rich->carriesData());
    if (rich->metrics) {
        check(rich->metrics->size() >= 2 && rich->metrics->size() <= 6);
        for (const RichMetric &metric : *rich->metrics)
            check(!metric.label.isEmpty() && !metric.value.isEmpty() && !metric.icon && !metric.color &&
                  !metric.subtitle && Graphemes::count(metric.value) <= 24);
    }
    if (rich->chart) {
        check(rich->chart->type == QStringLiteral("progress") && !rich->chart->title);
        check(rich->chart->items.size() >= 2 && rich->chart->items.size() <= 20);
        for (const RichChartItem &item : rich->chart->items)
            check(!item.label.isEmpty() && Graphemes::count(item.label) <= 60 && !item.color);
    }
    if (rich->table) {
        check(!rich->table->title && !rich->table->headers.isEmpty());
        // Only a JSON object's rows are not capped; every row has a cell per column.
        const bool objectRows = rich->table->headers == QStringList{QStringLiteral("Campo"), QStringLiteral("Valor")};
        check(objectRows || rich->table->rows.size() <= 100);
        for (const QStringList &row : rich->table->rows)
            check(row.size() == rich->table->headers.size());
    }
    return 0;
}
