/*
 * Answers the layout questions of the rich output views with plain functions of their arguments,
 * so that drawing code only has to apply the results.
 */
#include "ui/agent/RichOutputLayout.h"

#include "platform/Graphemes.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace orv::RichOutputLayout {

Sections sections(const RichOutput &output)
{
    Sections s;
    s.metrics = output.metrics && !output.metrics->isEmpty();
    s.chart = output.chart.has_value();
    s.table = output.table.has_value();
    return s;
}

ChartBody chartBody(const QString &type)
{
    return type == u"progress"_s ? ChartBody::progress : ChartBody::bar;
}

MetricTint metricTint(const std::optional<QString> &color)
{
    if (!color)
        return MetricTint::primary;
    const QString &word = *color;
    if (word == u"green"_s)
        return MetricTint::green;
    if (word == u"red"_s)
        return MetricTint::red;
    if (word == u"orange"_s)
        return MetricTint::orange;
    if (word == u"yellow"_s)
        return MetricTint::yellow;
    if (word == u"blue"_s)
        return MetricTint::blue;
    if (word == u"purple"_s)
        return MetricTint::accent;
    return MetricTint::primary;
}

// May be zero or negative when no value is above zero; fillFraction() then leaves every track
// empty.
double progressMaximum(const QList<RichChartItem> &items)
{
    if (items.isEmpty())
        return 1;
    double maximum = items.first().value;
    for (const RichChartItem &item : items)
        maximum = std::max(maximum, item.value);
    return maximum;
}

double fillFraction(double value, double maximum)
{
    // The negated comparison also catches a NaN maximum, which "maximum <= 0" would let through.
    if (!(maximum > 0) || !std::isfinite(value))
        return 0;
    return std::clamp(value / maximum, 0.0, 1.0);
}

QString progressValueText(double value)
{
    return QString::asprintf("%.1f", value);
}

// Examples: a longest text of 12 characters gives 7 * 12 + 20 = 104; 3 characters give 41, raised
// to 60; 50 give 370, lowered to 300.
QList<int> columnWidths(const RichTable &table)
{
    const qsizetype shown = std::min(table.rows.size(), kShownRows);
    QList<int> widths;
    widths.reserve(table.headers.size());
    for (qsizetype i = 0; i < table.headers.size(); ++i) {
        qsizetype longest = Graphemes::count(table.headers.at(i));
        for (qsizetype r = 0; r < shown; ++r) {
            const QStringList &row = table.rows.at(r);
            // Rows may have fewer cells than there are headers.
            if (i < row.size())
                longest = std::max(longest, Graphemes::count(row.at(i)));
        }
        // Saturate before the arithmetic: a cell may be very long.
        const qsizetype n = std::min<qsizetype>(longest, 1000);
        widths.append(std::clamp(int(7 * n + 20), 60, 300));
    }
    return widths;
}

int cellWidth(const QList<int> &widths, qsizetype column)
{
    return column >= 0 && column < widths.size() ? widths.at(column) : kUnmeasuredCellWidth;
}

// For 0 to 87 the rough step is 21.75 and the power 10; 10 and 20 are too small, so the step is 25
// and the marks are 0, 25, 50, 75, 100.
QList<double> axisMarks(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return {0, 1};
    if (high < low)
        std::swap(low, high);
    // A single value is stretched to include zero, since a range of zero would break the
    // logarithm: 5 and 5 become 0 to 5.
    if (high == low) {
        if (high == 0)
            return {0, 1};
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    const double rough = (high - low) / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough)
            break;
    }
    QList<double> marks;
    const double first = std::floor(low / step) * step;
    // The cap of 12 marks ends the loop even if rounding keeps a mark from reaching the end.
    for (double mark = first; marks.size() < 12; mark += step) {
        // Repeated adding can leave a tiny remainder where zero is meant, so such a mark is set to
        // exactly zero.
        marks.append(std::abs(mark) < step * 1e-9 ? 0.0 : mark);
        if (mark >= high - step * 1e-9)
            break;
    }
    return marks;
}

} // namespace orv::RichOutputLayout
