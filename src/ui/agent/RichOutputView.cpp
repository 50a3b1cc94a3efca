/*
 * Builds the cards for an agent's rich output: metric cards in a grid, a bar or progress chart,
 * and a table that scrolls sideways. RichOutputView creates just the parts that RichOutputLayout
 * reports as present, and each part builds its child widgets once in its constructor, with no way
 * to update them afterwards. Sizes, tints and axis marks come from RichOutputLayout, while the
 * small widget classes here paint what standard labels and layouts cannot. Most width policies are
 * chosen so that long content is cut, shrunk or scrolled instead of widening the card.
 */
#include "ui/agent/RichOutputView.h"

#include "platform/DisplayFormat.h"

#include "ui/agent/AgentViewKit.h"
#include "ui/agent/RichOutputLayout.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace RichLayout = orv::RichOutputLayout;

namespace orv {

namespace {

constexpr qreal kCardRadius = 8;
constexpr int kRichCardPadding = 8;
constexpr qreal kBarRadius = 3;

QVBoxLayout *cardColumn(QWidget *card, int spacing)
{
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(kRichCardPadding, kRichCardPadding, kRichCardPadding, kRichCardPadding);
    v->setSpacing(spacing);
    return v;
}

ElidedLabel *oneLine(const QString &text, qreal points, const QColor &color, QWidget *parent,
                     QFont::Weight weight = QFont::Normal)
{
    auto *label = new ElidedLabel(text, Qt::ElideRight, 1, parent);
    setFontSize(label, points, weight);
    OrvTheme::setTextColor(label, color);
    return label;
}

// A one-line label in a box of its own width. The fixed policy matters: a box layout
// may place a neighbour over a label whose width policy is "ignored", fixed width or not.
ElidedLabel *boxedLine(const QString &text, int width, qreal points, const QColor &color, QWidget *parent,
                       QFont::Weight weight = QFont::Normal)
{
    auto *label = oneLine(text, points, color, parent, weight);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setFixedWidth(width);
    return label;
}

QLabel *cardTitle(const QString &title, QWidget *parent)
{
    auto *label = oneLine(title, 11, OrvTheme::textPrimary(), parent, QFont::DemiBold);
    label->setObjectName(u"richTitle"_s);
    return label;
}

// There is no default case, so a compiler can warn when a new tint is left out. Primary leaves the
// switch and takes the normal text colour.
QColor tintColor(RichLayout::MetricTint tint)
{
    switch (tint) {
    case RichLayout::MetricTint::green: return namedColor(u"green"_s);
    case RichLayout::MetricTint::red: return namedColor(u"red"_s);
    case RichLayout::MetricTint::orange: return namedColor(u"orange"_s);
    case RichLayout::MetricTint::yellow: return namedColor(u"yellow"_s);
    case RichLayout::MetricTint::blue: return namedColor(u"blue"_s);
    case RichLayout::MetricTint::accent: return OrvTheme::accent();
    case RichLayout::MetricTint::primary: break;
    }
    return OrvTheme::textPrimary();
}

// One line of large type that first shrinks, down to 70 % of its size, and only then
// is cut with an ellipsis. text() keeps the whole value.
class ShrinkingLabel final : public QLabel {
public:
    ShrinkingLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
    {
        setTextFormat(Qt::PlainText);
        // The ignored width lets the card become narrower than the text. The height stays that of
        // the full-size font, so shrinking the text does not move the lines around it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    // Fits the text anew on each paint, so a resize needs no extra handling. With 200 pixels
    // available, a text of 250 is scaled by 0.8 and fits; one of 400 would need 0.5, stops at 0.7
    // and is still 280 wide, so it is elided. The font must be sized in points, because
    // pointSizeF() is -1 for a pixel size.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        const int available = contentsRect().width();
        const int full = QFontMetrics(f).horizontalAdvance(text());
        if (full > available && full > 0)
            f.setPointSizeF(f.pointSizeF() * std::max(0.7, qreal(available) / full));
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        // Measured with the shrunk font; text that fits comes back unchanged.
        const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, available);
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

// The vertical bars of a chart: one per item in the accent colour over round axis marks.
class BarChart final : public QWidget {
public:
    BarChart(const QList<RichChartItem> &items, QWidget *parent) : QWidget(parent), m_items(items)
    {
        setObjectName(u"barChart"_s);
        setFixedHeight(120);
        setFont(scaledFont(font(), 10));
    }

protected:
    // Works from the outside in: the value range gives the marks, the widest mark text gives the
    // axis width, and what remains is the plot for the bars.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        const QFontMetrics fm(font());

        // Both ends start at zero, so the axis includes the line from which the bars grow. Values
        // that are not finite are left out, as one of them would spoil the scale for the rest.
        double low = 0, high = 0;
        for (const RichChartItem &item : m_items) {
            if (std::isfinite(item.value)) {
                low = std::min(low, item.value);
                high = std::max(high, item.value);
            }
        }
        const QList<double> marks = RichLayout::axisMarks(low, high);
        const double bottom = marks.first(), top = marks.last();
        const double step = marks.size() > 1 ? marks.at(1) - marks.at(0) : 1;
        const int decimals = std::max(0, int(-std::floor(std::log10(step))));
        QStringList markTexts;
        int axisWidth = 0;
        for (const double mark : marks) {
            markTexts.append(DisplayFormat::decimal(mark, decimals));
            axisWidth = std::max(axisWidth, fm.horizontalAdvance(markTexts.last()));
        }

        // Half a text line stays free at the top for the highest mark's text, which is centred on
        // its line, and 4 pixels plus a full line at the bottom for the item labels. With a line
        // height of 14 the plot runs from 7 to 102 and the labels from 106 to 120.
        const QRectF plot(axisWidth + 6, fm.height() / 2.0, width() - axisWidth - 6, height() - fm.height() * 1.5 - 4);
        // Maps the lowest mark to the plot's lower edge and the highest to its upper edge; the
        // subtraction is needed because y grows downwards.
        const auto yFor = [&](double v) { return plot.bottom() - (v - bottom) / (top - bottom) * plot.height(); };

        for (qsizetype i = 0; i < marks.size(); ++i) {
            const qreal y = yFor(marks.at(i));
            p.setPen(QPen(OrvTheme::border(), 0.5));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            p.setPen(OrvTheme::textSecondary());
            p.drawText(QRectF(0, y - fm.height() / 2.0, axisWidth, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       markTexts.at(i));
        }
        // An empty chart still shows its axis. Returning here also avoids dividing by zero items
        // below.
        if (m_items.isEmpty())
            return;

        const qreal slot = plot.width() / m_items.size();
        // Three items on 300 pixels have slots of 100, so 60 % would be 60 and is capped at 48;
        // sixty items have slots of 5 and bars of 3. The lower limit of 2 keeps bars visible in
        // very narrow slots.
        const qreal barWidth = std::max<qreal>(2, std::min(slot * 0.6, 48.0));
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const RichChartItem &item = m_items.at(i);
            const qreal centre = plot.left() + slot * (i + 0.5);
            // An item without a finite value draws no bar but keeps its slot and label, so the
            // others stay in place.
            if (std::isfinite(item.value)) {
                // Bars start at the zero line, not at the plot's bottom: negative values hang
                // below it, and min and abs keep the rectangle's height positive either way.
                const qreal y0 = yFor(0), y1 = yFor(item.value);
                QPainterPath bar;
                bar.addRoundedRect(QRectF(centre - barWidth / 2, std::min(y0, y1), barWidth, std::abs(y1 - y0)),
                                   kBarRadius, kBarRadius);
                p.fillPath(bar, OrvTheme::accent());
            }
            p.setPen(OrvTheme::textSecondary());
            // The label gets no more than its item's slot, so neighbouring labels cannot run into
            // each other.
            const QRectF labelBox(centre - slot / 2, plot.bottom() + 4, slot, fm.height());
            p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
                       fm.elidedText(item.label, Qt::ElideRight, int(slot) - 2));
        }
    }

private:
    QList<RichChartItem> m_items;
};

// A rounded track with the accent fill laid over it from the leading edge.
class ProgressTrack final : public QWidget {
public:
    // Expects a fraction within 0 to 1, as fillFraction() returns it; nothing is clamped here.
    ProgressTrack(double fraction, QWidget *parent) : QWidget(parent), m_fraction(fraction)
    {
        setObjectName(u"progressTrack"_s);
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(OrvTheme::surfaceHover());
        p.drawRoundedRect(QRectF(rect()), kBarRadius, kBarRadius);
        if (m_fraction > 0) {
            p.setBrush(OrvTheme::accent());
            p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), kBarRadius, kBarRadius);
        }
    }

private:
    double m_fraction;
};

// All rows share one maximum, so the largest positive value fills its track and the others are
// relative to it: 30 beside 60 fills half. A value of zero or below shows an empty track with its
// number.
QWidget *progressBars(const QList<RichChartItem> &items, QWidget *parent)
{
    auto *body = new QWidget(parent);
    body->setObjectName(u"progressBars"_s);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    const double maximum = RichLayout::progressMaximum(items);
    for (const RichChartItem &item : items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        // Each row is a layout of its own, so the fixed widths of the label (80) and the value
        // (40) are what line the tracks up.
        auto *label = boxedLine(item.label, 80, 10, OrvTheme::textSecondary(), body);
        label->setObjectName(u"progressLabel"_s);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label);
        row->addWidget(new ProgressTrack(RichLayout::fillFraction(item.value, maximum), body), 1);
        auto *value = plainLabel(RichLayout::progressValueText(item.value), body);
        value->setObjectName(u"progressValue"_s);
        setFontSize(value, 10, QFont::Normal, true);
        OrvTheme::setTextColor(value, OrvTheme::textPrimary());
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFixedWidth(40);
        row->addWidget(value);
        rows->addLayout(row);
    }
    return body;
}

// The header row and the data rows stacked without spacing, each row leading-aligned;
// the backgrounds are painted here, under the cells, inside a rounded clip.
class TableGrid final : public QWidget {
public:
    TableGrid(const RichTable &table, QWidget *parent) : QWidget(parent)
    {
        setObjectName(u"tableGrid"_s);
        auto *stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        // Keeps the grid at the size its rows ask for. TableScroll relies on this, as it does not
        // resize its widget.
        stack->setSizeConstraint(QLayout::SetFixedSize);
        const QList<int> widths = RichLayout::columnWidths(table);
        // The header must be the first entry, since paintEvent() tells it from the data rows by
        // index 0.
        m_rows.append(row(table.headers, widths, true));
        stack->addWidget(m_rows.last(), 0, Qt::AlignLeft);
        // The same limit that columnWidths() measures, so each row shown took part in the widths.
        for (qsizetype r = 0; r < std::min(table.rows.size(), RichLayout::kShownRows); ++r) {
            m_rows.append(row(table.rows.at(r), widths, false));
            stack->addWidget(m_rows.last(), 0, Qt::AlignLeft);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 0.5 pen width, so the border drawn along this path stays within the
        // widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath clip;
        clip.addRoundedRect(bounds, 6, 6);
        p.setClipPath(clip);
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            const QRect g = m_rows.at(i)->geometry();
            // The band spans the whole grid, because a row with few cells is narrower than the
            // others.
            const QRect band(0, g.top(), width(), g.height());
            if (i == 0)
                p.fillRect(band, OrvTheme::accentDim());
            else if ((i - 1) % 2 == 1)
                p.fillRect(band, OrvTheme::surface());
        }
        // The border is drawn without the clip, which would cut off the outer half of its stroke.
        p.setClipping(false);
        p.setPen(QPen(OrvTheme::border(), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }

private:
    // Makes one cell per text, not per header: a short row simply ends early, and cells beyond the
    // headers take the fallback width from cellWidth().
    QWidget *row(const QStringList &texts, const QList<int> &widths, bool header)
    {
        auto *line = new QWidget(this);
        line->setObjectName(header ? u"tableHeader"_s : u"tableRow"_s);
        auto *cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const int width = RichLayout::cellWidth(widths, i);
            auto *cell = header ? boxedLine(texts.at(i), width, 10, OrvTheme::accent(), line, QFont::DemiBold)
                                : boxedLine(texts.at(i), width, 10, OrvTheme::textPrimary(), line);
            // The margins lie inside the cell's fixed width: a cell of 100 leaves 88 for text. The
            // 20 that columnWidths() adds covers these 12 pixels.
            cell->setContentsMargins(6, header ? 4 : 3, 6, header ? 4 : 3);
            cells->addWidget(cell);
        }
        return line;
    }

    QList<QWidget *> m_rows;
};

// Scrolls the table sideways and is as tall as the table, plus the scroll bar while
// the table is wider than the card.
class TableScroll final : public QScrollArea {
public:
    // Leaves the grid at its own size and adapts only the height of the scroll area around it.
    TableScroll(TableGrid *grid, QWidget *parent) : QScrollArea(parent), m_grid(grid)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The table's width must not widen the card; what does not fit is reached by scrolling.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setWidgetResizable(false);
        setWidget(grid);
        // Has to come after setWidget(), which switches on the grid's background fill; a filled
        // grid or viewport would hide the card behind the table.
        viewport()->setAutoFillBackground(false);
        grid->setAutoFillBackground(false);
        fitHeight();
    }

protected:
    // The width decides whether a scroll bar is needed, so the height is worked out again on each
    // resize. The height does not affect that choice, so the resize caused by setFixedHeight()
    // settles at once.
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        fitHeight();
    }

private:
    // A table 500 wide in an area of 400 gets the scroll bar's height added. Without that the bar
    // would take room from the last row, which could not be scrolled into view by a vertical bar.
    void fitHeight()
    {
        const QSize table = m_grid->sizeHint();
        const int bar = table.width() > width() ? horizontalScrollBar()->sizeHint().height() : 0;
        setFixedHeight(table.height() + bar);
    }

    TableGrid *m_grid;
};

} // namespace

// Stacks the present parts in a fixed order: metrics, chart, table. The optionals are dereferenced
// only behind their flag from sections().
RichOutputView::RichOutputView(const RichOutput &output, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"richOutput"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const RichLayout::Sections sections = RichLayout::sections(output);
    if (sections.metrics)
        v->addWidget(new MetricCardsView(*output.metrics, this));
    if (sections.chart)
        v->addWidget(new RichChartView(*output.chart, this));
    if (sections.table)
        v->addWidget(new RichTableView(*output.table, this));
    // A hidden widget takes no room in a parent's layout, so empty output leaves no gap.
    if (!sections.any())
        hide();
}

// Fills the grid row by row: with four metrics the last one goes to row 1, column 0. All three
// columns are stretched equally even when unused, so a single metric takes about a third of the
// width.
MetricCardsView::MetricCardsView(const QList<RichMetric> &metrics, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"metricCards"_s);
    constexpr int kColumns = 3;
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    for (int c = 0; c < kColumns; ++c) {
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    for (qsizetype i = 0; i < metrics.size(); ++i)
        grid->addWidget(new MetricCard(metrics.at(i), this), int(i / kColumns), int(i % kColumns));
}

// A card holds an optional icon beside the label, then the value, then an optional subtitle. The
// label and subtitle are elided when too long, while the value shrinks first.
MetricCard::MetricCard(const RichMetric &metric, QWidget *parent) : RichCard(parent)
{
    setObjectName(u"metricCard"_s);
    // Equal grid columns: the card's own text width must not widen its column.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *v = cardColumn(this, 4);
    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    if (metric.icon)
        header->addWidget(symbolLabel(*metric.icon, OrvTheme::accent(), 10, this));
    auto *label = oneLine(metric.label, 9, OrvTheme::textSecondary(), this);
    label->setObjectName(u"metricLabel"_s);
    header->addWidget(label, 1);
    v->addLayout(header);
    auto *value = new ShrinkingLabel(metric.value, this);
    value->setObjectName(u"metricValue"_s);
    QFont valueFont = scaledFont(font(), 16, QFont::Bold);
    valueFont.setStyleHint(QFont::SansSerif); // no rounded face on every desktop; a bold sans stands in
    value->setFont(valueFont);
    OrvTheme::setTextColor(value, tintColor(RichLayout::metricTint(metric.color)));
    v->addWidget(value);
    if (metric.subtitle) {
        auto *subtitle = oneLine(*metric.subtitle, 9, OrvTheme::textSecondary(), this);
        subtitle->setObjectName(u"metricSubtitle"_s);
        v->addWidget(subtitle);
    }
    v->addStretch(); // a card stretched to its row's height keeps its text at the top
}

// The background shared by the metric, chart and table cards, which are all RichCards and add only
// their content.
void RichCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlassCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius);
}

// The chart type decides just the body; title and padding are the same for both kinds.
RichChartView::RichChartView(const RichChart &chart, QWidget *parent) : RichCard(parent)
{
    setObjectName(u"richChart"_s);
    auto *v = cardColumn(this, 6);
    if (chart.title)
        v->addWidget(cardTitle(*chart.title, this));
    if (RichLayout::chartBody(chart.type) == RichLayout::ChartBody::progress)
        v->addWidget(progressBars(chart.items, this));
    else
        v->addWidget(new BarChart(chart.items, this));
}

RichTableView::RichTableView(const RichTable &table, QWidget *parent) : RichCard(parent)
{
    setObjectName(u"richTable"_s);
    auto *v = cardColumn(this, 4);
    if (table.title)
        v->addWidget(cardTitle(*table.title, this));
    // The grid starts as a child of this card, and setWidget() then hands it over to the scroll
    // area.
    v->addWidget(new TableScroll(new TableGrid(table, this), this));
}

} // namespace orv

#include "moc_RichOutputView.cpp"
