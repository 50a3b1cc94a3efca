// The rich output views: the layout rules as values (column widths, chart body, metric
// tint, progress fill, axis marks) and the widgets offscreen, read as a person would.
#include "ui/agent/RichOutputLayout.h"
#include "ui/agent/RichOutputView.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
namespace RichLayout = orv::RichOutputLayout;

namespace orv::test {
namespace {

TEST(RichOutputLayout, ColumnWidthsFollowTheLongestTextOfTheShownRows)
{
    struct Case {
        const char *name = "";
        QString header;
        QString cell;
        int expected = 0;
    };
    // The expected widths fit 7 per character plus 20, held between 60 and 300. Ten characters
    // give 90 and twelve give 104; three would give 41 and are raised, fifty would give 370 and
    // are lowered. The last case has five accented letters and one flag, so 6 times 7 plus 20 is
    // 62; counting its 14 UTF-16 units would give 118.
    const Case cases[] = {
        {"three characters are raised to 60", u"abc"_s, u"ab"_s, 60},
        {"ten characters are 90", u"id"_s, u"0123456789"_s, 90},
        {"fifty characters are lowered to 300", u"h"_s, QString(50, u'x'), 300},
        {"a long header counts like a cell", QString(12, u'h'), u"x"_s, 104},
        // An accented letter written as two code points and a flag are one character each.
        {"characters are counted as a person sees them", u"e\u0301e\u0301e\u0301e\u0301e\u0301\U0001F1E7\U0001F1F7"_s,
         u""_s, 62},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RichLayout::columnWidths(RichTable{std::nullopt, {c.header}, {{c.cell}}}), QList<int>{c.expected});
    }

    RichTable table{std::nullopt, {u"a"_s, u"b"_s}, {}};
    // Rows 1 to 20 hold ten characters in the second column, which gives 90. Rows 21 to 25 hold
    // forty, which would widen it to 300 if they were measured.
    for (int i = 0; i < 25; ++i)
        table.rows.append({u"x"_s, i < 20 ? u"1234567890"_s : QString(40, u'y')});
    // This row has one cell for two headers, so measuring must not assume that every row is full.
    table.rows.append({u"short"_s}); // row 26: beyond the measured rows
    EXPECT_EQ(RichLayout::columnWidths(table), (QList<int>{60, 90})) << "rows 21 to 25 are not measured";
    // Column index 2 has no entry in a list of two widths and gets a fixed width instead of an out
    // of range read.
    EXPECT_EQ(RichLayout::cellWidth({60, 90}, 2), 100) << "a cell beyond the headers";
}

TEST(RichOutputLayout, ExactWordsPickTheChartBodyAndTheMetricTint)
{
    // The match is exact and case sensitive, so "Progress" draws bars just like an unknown or
    // empty type.
    for (const QString &type : {u"bar"_s, u"Bar"_s, u"Progress"_s, u"pie"_s, QString()})
        EXPECT_EQ(RichLayout::chartBody(type), RichLayout::ChartBody::bar) << type.toStdString();
    EXPECT_EQ(RichLayout::chartBody(u"progress"_s), RichLayout::ChartBody::progress);

    // A word outside the list, a capital letter, a leading blank or no word at all each fall back
    // to the primary text colour. "purple" is known but maps to the accent.
    const std::pair<std::optional<QString>, RichLayout::MetricTint> tints[] = {
        {u"green"_s, RichLayout::MetricTint::green},   {u"red"_s, RichLayout::MetricTint::red},
        {u"orange"_s, RichLayout::MetricTint::orange}, {u"yellow"_s, RichLayout::MetricTint::yellow},
        {u"blue"_s, RichLayout::MetricTint::blue},     {u"purple"_s, RichLayout::MetricTint::accent},
        {u"Green"_s, RichLayout::MetricTint::primary}, {u" red"_s, RichLayout::MetricTint::primary},
        {std::nullopt, RichLayout::MetricTint::primary},
    };
    for (const auto &[word, tint] : tints)
        EXPECT_EQ(RichLayout::metricTint(word), tint) << word.value_or(u"(absent)"_s).toStdString();
}

TEST(RichOutputLayout, ProgressFillsAreSharesOfTheLargestValue)
{
    const QList<RichChartItem> items{{u"a"_s, 50, {}}, {u"b"_s, 100, {}}};
    // The largest value, 100, is the full bar, so 50 fills half of it.
    const double maximum = RichLayout::progressMaximum(items);
    EXPECT_DOUBLE_EQ(RichLayout::fillFraction(50, maximum), 0.5);
    EXPECT_DOUBLE_EQ(RichLayout::fillFraction(100, maximum), 1.0);
    EXPECT_EQ(RichLayout::progressValueText(50), u"50.0"_s);
    EXPECT_EQ(RichLayout::progressValueText(12.345), u"12.3"_s);
    // An empty list still gives a maximum of 1, so a division by it stays defined.
    EXPECT_DOUBLE_EQ(RichLayout::progressMaximum({}), 1.0);
    // Nothing to fill against a maximum of zero or below, and a negative value fills nothing.
    EXPECT_DOUBLE_EQ(RichLayout::fillFraction(0, 0), 0.0);
    // Dividing first would give 5 here, an overfull bar, so the sign of the maximum has to be
    // checked before the quotient is used.
    EXPECT_DOUBLE_EQ(RichLayout::fillFraction(-5, -1), 0.0);
    // The quotient is -0.5 and is raised to 0.
    EXPECT_DOUBLE_EQ(RichLayout::fillFraction(-5, 10), 0.0);
}

TEST(RichOutputLayout, AxisMarksCoverTheValuesInEvenRoundSteps)
{
    // The pairs cover a fraction, a range across zero, two ranges without any span and a very
    // large one. Even 0 to 0 and 7 to 7 must give at least two marks, or there would be no step
    // between them.
    const std::pair<double, double> ranges[] = {{0, 100}, {0, 45}, {0, 0.3}, {-20, 75}, {0, 0}, {7, 7}, {0, 1e9}};
    for (const auto &[low, high] : ranges) {
        SCOPED_TRACE(testing::Message() << low << " .. " << high);
        const QList<double> marks = RichLayout::axisMarks(low, high);
        ASSERT_GE(marks.size(), 2);
        EXPECT_LE(marks.size(), 7);
        // Zero is always on the axis: for 7 to 7 the first mark must be at 0 or below, though no
        // value lies there.
        EXPECT_LE(marks.first(), std::min(low, 0.0));
        EXPECT_GE(marks.last(), high);
        const double step = marks.at(1) - marks.at(0);
        for (qsizetype i = 1; i < marks.size(); ++i)
            EXPECT_NEAR(marks.at(i) - marks.at(i - 1), step, step * 1e-6);
    }
    EXPECT_EQ(RichLayout::axisMarks(0, 100), (QList<double>{0, 25, 50, 75, 100}));
}

// ---- Widgets ---------------------------------------------------------------------------------

QStringList fullTexts(const QWidget &root, const QString &objectName)
{
    QStringList texts;
    // The full text is read because an elided label may draw less of it, depending on its width. A
    // null object name matches every such label under the root.
    for (const ElidedLabel *label : root.findChildren<ElidedLabel *>(objectName))
        texts << label->fullText();
    return texts;
}

QStringList labelTexts(const QWidget &root, const QString &objectName)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>(objectName))
        texts << label->text();
    return texts;
}

// Returns the view's own visible children from top to bottom. They are sorted by position because
// findChildren follows the order of the child list, which need not be the order on screen.
QList<QWidget *> parts(const QWidget &view)
{
    QList<QWidget *> shown;
    for (QWidget *child : view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(&view))
            shown.append(child);
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return shown;
}

TEST(RichOutputView, ShowsMetricsThenTheChartThenTheTable)
{
    RichOutput output;
    output.metrics = QList<RichMetric>{
        {u"Disco"_s, u"40 GB"_s, u"internaldrive"_s, u"purple"_s, u"livre"_s},
        {u"Memória"_s, u"8 GB"_s, std::nullopt, u"Red"_s, std::nullopt},
    };
    output.chart = RichChart{u"Uso"_s, u"progress"_s, {{u"cpu"_s, 50, {}}, {u"ram"_s, 100, {}}}};
    RichTable table{u"Processos"_s, {u"pid"_s, u"nome"_s}, {}};
    for (int i = 1; i <= 25; ++i)
        table.rows.append({QString::number(i), u"p"_s + QString::number(i)});
    // The second row now has three cells under two headers, which tests the width of a cell
    // without a column.
    table.rows[1].append(u"extra"_s);
    output.table = table;

    RichOutputView view(output);
    view.resize(600, 800);
    view.show();
    // Sizes and positions are read below, so the pending show and layout events have to be handled
    // first.
    QApplication::processEvents();

    const QList<QWidget *> shown = parts(view);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0)->objectName(), u"metricCards"_s);
    EXPECT_EQ(shown.at(1)->objectName(), u"richChart"_s);
    EXPECT_EQ(shown.at(2)->objectName(), u"richTable"_s);
    // bottom() is the last row of pixels inside the widget, one less than y plus height. A part at
    // 0 with height 50 has its bottom at 49, so a next part at 60 gives 60 - 49 - 1 = 10.
    EXPECT_EQ(shown.at(1)->y() - shown.at(0)->geometry().bottom() - 1, 10) << "10 points between the parts";

    // Metric cards: label, value in its tint, subtitle only where given.
    EXPECT_EQ(fullTexts(view, u"metricLabel"_s), (QStringList{u"Disco"_s, u"Memória"_s}));
    EXPECT_EQ(labelTexts(view, u"metricValue"_s), (QStringList{u"40 GB"_s, u"8 GB"_s}));
    // One entry for two metrics shows that a missing subtitle leaves out the label instead of
    // adding an empty one.
    EXPECT_EQ(fullTexts(view, u"metricSubtitle"_s), QStringList{u"livre"_s});
    const QList<QLabel *> values = view.findChildren<QLabel *>(u"metricValue"_s);
    EXPECT_EQ(values.at(0)->palette().color(QPalette::WindowText), OrvTheme::accent()) << "purple is the accent";
    EXPECT_EQ(values.at(1)->palette().color(QPalette::WindowText), OrvTheme::textPrimary()) << "Red is no colour word";
    const QList<QWidget *> cards = view.findChildren<QWidget *>(u"metricCard"_s);
    EXPECT_NEAR(cards.at(0)->width(), cards.at(1)->width(), 1) << "equal grid columns";
    // A third of 600 is 200, while two columns would make the cards nearly 300 wide. The extra
    // pixel allows for rounding.
    EXPECT_LT(cards.at(0)->width(), view.width() / 3 + 1) << "three columns, also with two metrics";

    // Progress bars: labels, values to one decimal, no bar chart.
    EXPECT_EQ(fullTexts(view, u"progressLabel"_s), (QStringList{u"cpu"_s, u"ram"_s}));
    for (const ElidedLabel *label : view.findChildren<ElidedLabel *>(u"progressLabel"_s)) {
        EXPECT_EQ(label->width(), 80);
        EXPECT_EQ(label->text(), label->fullText()) << "a short label shows whole";
    }
    EXPECT_EQ(labelTexts(view, u"progressValue"_s), (QStringList{u"50.0"_s, u"100.0"_s}));
    // The two chart bodies exclude each other, so the bar chart must not even exist as a hidden
    // child.
    EXPECT_EQ(view.findChild<QWidget *>(u"barChart"_s), nullptr);

    // Table: title, headers, the first 20 rows; an extra cell is 100 wide.
    EXPECT_EQ(fullTexts(view, u"richTitle"_s), (QStringList{u"Uso"_s, u"Processos"_s}));
    const QList<QWidget *> rows = view.findChildren<QWidget *>(u"tableRow"_s);
    // The table holds 25 rows, but only the first 20 become widgets.
    ASSERT_EQ(rows.size(), 20);
    const QList<ElidedLabel *> secondRow = rows.at(1)->findChildren<ElidedLabel *>();
    ASSERT_EQ(secondRow.size(), 3);
    EXPECT_EQ(secondRow.at(2)->fullText(), u"extra"_s);
    EXPECT_EQ(secondRow.at(2)->width(), 100);
    // The null name collects every cell of the last row; it is row 20, so the rows kept are the
    // first ones and not the last.
    EXPECT_EQ(fullTexts(*rows.last(), {}), (QStringList{u"20"_s, u"p20"_s}));
}

TEST(RichOutputView, EmptyPartsLeaveNoGap)
{
    RichOutput output;
    // The list is present but empty, which differs from no metrics at all; neither may leave a
    // grid behind.
    output.metrics = QList<RichMetric>{};
    output.chart = RichChart{u"Vazio"_s, u"Bar"_s, {}};
    RichOutputView view(output);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    const QList<QWidget *> shown = parts(view);
    ASSERT_EQ(shown.size(), 1) << "no grid for an empty metric list";
    EXPECT_EQ(shown.first()->objectName(), u"richChart"_s);
    // Starting at 0 shows that the skipped metrics leave no spacing above the chart. A chart
    // without items still appears with its title.
    EXPECT_EQ(shown.first()->y(), 0);
    EXPECT_EQ(fullTexts(view, u"richTitle"_s), QStringList{u"Vazio"_s});
    EXPECT_NE(view.findChild<QWidget *>(u"barChart"_s), nullptr) << "\"Bar\" is not the word \"progress\"";

    RichOutput pageOnly;
    // Only a page and an address are set, and neither makes a part in this view.
    pageOnly.html = u"<p>oi</p>"_s;
    pageOnly.openUrl = u"https://example.org"_s;
    RichOutputView nothing(pageOnly);
    EXPECT_TRUE(parts(nothing).isEmpty());
    EXPECT_TRUE(nothing.isHidden());
}

} // namespace
} // namespace orv::test
