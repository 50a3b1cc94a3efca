#pragma once
// What a finished run shows of its figures, chart and table, inside the completion
// card: a column of compact glass cards built once from the value given. The HTML page
// and the address of a RichOutput are shown elsewhere. Views keep no state beyond what
// they draw; a new value means a new view. GUI thread.
#include "models/RichOutput.h"

#include <QWidget>

namespace orv {

// Top to bottom: the metric grid (when there is at least one metric), the chart card,
// the table card; nothing at all for an output with none of them.
class RichOutputView final : public QWidget {
    Q_OBJECT
public:
    explicit RichOutputView(const RichOutput &output, QWidget *parent = nullptr);
};

// Metric cards filling three equal columns row by row.
class MetricCardsView final : public QWidget {
    Q_OBJECT
public:
    explicit MetricCardsView(const QList<RichMetric> &metrics, QWidget *parent = nullptr);
};

// The compact glass card behind a metric, the chart and the table.
class RichCard : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An optional symbol and the label, the value in large type, an optional subtitle.
class MetricCard final : public RichCard {
    Q_OBJECT
public:
    explicit MetricCard(const RichMetric &metric, QWidget *parent = nullptr);
};

// An optional title over a bar chart, or over progress bars for the type "progress".
class RichChartView final : public RichCard {
    Q_OBJECT
public:
    explicit RichChartView(const RichChart &chart, QWidget *parent = nullptr);
};

// An optional title over a horizontally scrolling table of the first 20 rows.
class RichTableView final : public RichCard {
    Q_OBJECT
public:
    explicit RichTableView(const RichTable &table, QWidget *parent = nullptr);
};

} // namespace orv
