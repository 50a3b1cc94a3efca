#pragma once
// The decisions of the rich output views that need no window: which parts show, which
// chart body a type picks, a metric's tint, the progress fill, the table's column widths
// and the bar chart's axis marks. Pure; any thread.
#include "models/RichOutput.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::RichOutputLayout {

// The most data rows a table shows and measures.
constexpr qsizetype kShownRows = 20;
// A cell beyond the header's columns.
constexpr int kUnmeasuredCellWidth = 100;

struct Sections {
    bool metrics = false; // at least one metric
    bool chart = false;   // present, also with no items
    bool table = false;   // present, also with no rows
    bool any() const { return metrics || chart || table; }
};
Sections sections(const RichOutput &output);

enum class ChartBody { bar, progress };
// Only the exact word "progress" draws progress bars; every other type is a bar chart.
ChartBody chartBody(const QString &type);

enum class MetricTint { primary, green, red, orange, yellow, blue, accent };
// Exact words only: "Green" or an absent colour is the primary text colour.
MetricTint metricTint(const std::optional<QString> &color);

// The largest value, 1 with no items.
double progressMaximum(const QList<RichChartItem> &items);
// The share of the track the fill covers, kept within 0 ... 1 (nothing for a maximum
// of zero or below).
double fillFraction(double value, double maximum);
QString progressValueText(double value);

// One width per header: 7 per character of the longest of the header and the cells
// under it in the first 20 rows, plus 20, within 60 ... 300.
QList<int> columnWidths(const RichTable &table);
int cellWidth(const QList<int> &widths, qsizetype column);

// Evenly spaced round marks (1, 2, 2.5 or 5 times a power of ten) from the lowest mark at or
// below `low` to the first at or above `high`; about four steps.
QList<double> axisMarks(double low, double high);

} // namespace orv::RichOutputLayout
