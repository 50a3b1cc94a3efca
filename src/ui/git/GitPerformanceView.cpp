/*
 * Shows the git performance report of the upkeep model in a dialog and starts measurements. The
 * constructor builds a fixed header and a stack of three pages: waiting, report and empty. Each
 * perfChanged signal leads to refresh, which chooses the page from the model's report and running
 * flag and rebuilds the report's widgets from scratch. The first showing starts a measurement if
 * there is neither a report nor a run, and the buttons start further ones. The accessors return
 * what refresh last put on screen, from values kept beside the widgets.
 */
#include "ui/git/GitPerformanceView.h"

#include "git/GitUpkeepModel.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/MiniSpinner.h"
#include "ui/base/OrvTheme.h"
#include "ui/git/GitColors.h"
#include "ui/git/GitUpkeepLogic.h"
#include "ui/git/GitWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv {

namespace W = GitWidgets;
namespace U = GitUpkeepLogic;

namespace {

// The duration bar: a track and a fill in proportion.
class DurationBar : public QWidget {
public:
    // The fill is a width in pixels on the 110-pixel track, not a fraction of it.
    DurationBar(double fill, QColor color, QWidget *parent) : QWidget(parent), m_fill(fill), m_color(std::move(color))
    {
        setFixedSize(110, 6);
    }
    // Adding 0.5 before the cast rounds to the nearest pixel: 36.5 gives 37 and 36.4 gives 36.
    // Painting uses the unrounded value.
    int fillWidth() const { return int(m_fill + 0.5); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        painter.fillPath(track, OrvTheme::surface());
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, m_fill, height()), 2, 2);
        painter.fillPath(fill, withAlpha(m_color, 0.6));
    }

private:
    double m_fill;
    QColor m_color;
};

} // namespace

// Accepts a null model: the path is then empty and the buttons do nothing. Everything that depends
// on measurements is left to refresh, called once at the end.
GitPerformanceView::GitPerformanceView(GitUpkeepModel *upkeep, QWidget *parent) : QDialog(parent), m_upkeep(upkeep)
{
    setWindowTitle(QStringLiteral("Diagnóstico de Performance Git"));
    setMinimumSize(620, 480);
    resize(720, 580);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    header->setSpacing(10);
    header->addWidget(W::symbol(QStringLiteral("gauge.with.dots.needle.50percent"), 15, OrvTheme::accent(), this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(W::text(QStringLiteral("Diagnóstico de Performance Git"), 13, OrvTheme::textPrimary(), this, QFont::DemiBold));
    // Elided on the left, so a long path keeps its last folders, the part that tells repositories
    // apart.
    auto *path = new ElidedLabel(m_upkeep ? m_upkeep->repoPath() : QString(), Qt::ElideLeft, 1, this);
    path->setFont(W::font(10, QFont::Normal, true));
    W::setLabelColor(path, OrvTheme::textSecondary());
    titles->addWidget(path);
    header->addLayout(titles, 1);
    // Created as a Pill but held through a more general pointer, hence the casts here and in
    // refresh. They are valid only while this line creates a Pill.
    m_badge = new W::Pill(this);
    static_cast<W::Pill *>(m_badge)->setRadius(5);
    auto *badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(8, 5, 8, 5);
    badgeRow->setSpacing(4);
    m_badgeIcon = new QLabel(m_badge);
    badgeRow->addWidget(m_badgeIcon);
    m_badgeText = W::text({}, 12, OrvTheme::textPrimary(), m_badge, QFont::DemiBold);
    badgeRow->addWidget(m_badgeText);
    header->addWidget(m_badge);
    m_remeasure = new QPushButton(QStringLiteral("Re-medir"), this);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could start a
    // measurement.
    m_remeasure->setAutoDefault(false);
    m_remeasure->setFont(W::font(11, QFont::Medium));
    // The disabled background needs HexArgb, because the plain name() leaves out the alpha and
    // would give the full accent colour.
    m_remeasure->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 5px;"
                                              " padding: 5px 10px; } QPushButton:disabled { background: %3; }")
                                   .arg(palette().color(QPalette::HighlightedText).name(), OrvTheme::accent().name(),
                                        withAlpha(OrvTheme::accent(), 0.4).name(QColor::HexArgb)));
    connect(m_remeasure, &QPushButton::clicked, this, [this] {
        if (m_upkeep)
            m_upkeep->runPerformanceAnalysis();
    });
    header->addWidget(m_remeasure);
    header->addWidget(W::sheetCloseButton(this));
    column->addLayout(header);
    column->addWidget(W::divider(Qt::Horizontal, this));

    // The order in which pages are added is a contract: refresh selects a page by the numeric
    // value of State, and state() casts the index back. A page moved or inserted here must be
    // matched in that enum.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(W::waitingPage(QStringLiteral("Medindo operações Git…"), 12, 10, m_stack));
    auto *scroll = new QScrollArea(m_stack);
    // Lets the report take the width of the scroll area, which the suggestions need in order to
    // wrap instead of running off to the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_report = new QWidget(scroll);
    m_reportLayout = new QVBoxLayout(m_report);
    m_reportLayout->setContentsMargins(16, 16, 16, 16);
    m_reportLayout->setSpacing(16);
    scroll->setWidget(m_report);
    m_stack->addWidget(scroll);
    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(W::text(QStringLiteral("Nenhuma medição ainda."), 12, OrvTheme::textSecondary(), empty), 0,
                           Qt::AlignHCenter);
    auto *run = new QPushButton(QStringLiteral("Rodar diagnóstico"), empty);
    connect(run, &QPushButton::clicked, this, [this] {
        if (m_upkeep)
            m_upkeep->runPerformanceAnalysis();
    });
    emptyColumn->addWidget(run, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
    column->addWidget(m_stack, 1);

    // Connected before the first refresh, which picks up a report or a run that the model already
    // had when the dialog opened.
    if (m_upkeep)
        connect(m_upkeep, &GitUpkeepModel::perfChanged, this, &GitPerformanceView::refresh);
    refresh();
}

// Qt sends this each time the dialog is shown, so m_started limits the automatic measurement to
// the first time. Doing it here and not in the constructor means that a dialog built but never
// shown measures nothing.
void GitPerformanceView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started || !m_upkeep)
        return;
    m_started = true;
    // An existing report is never measured again by itself, and a run under way is not doubled.
    if (!m_upkeep->perfReport() && !m_upkeep->isRunningPerf())
        m_upkeep->runPerformanceAnalysis();
}

GitPerformanceView::State GitPerformanceView::state() const
{
    return State(m_stack->currentIndex());
}

// Brings the dialog in line with the model. A run without a report shows the waiting page, neither
// shows the empty page, and a report shows its page even during a new run. Old figures therefore
// stay readable while a small spinner marks the re-measuring. It can be called at any time, since
// the report page is rebuilt whole.
void GitPerformanceView::refresh()
{
    if (!m_upkeep)
        return;
    const GitUpkeepModel &model = *m_upkeep;
    // Disabled during a run, so a second one cannot be started from this button.
    m_remeasure->setEnabled(!model.isRunningPerf());
    // A reference into the model, not a copy: it is read down to the footer, so the model's report
    // must not be replaced while this function runs.
    const std::optional<GitPerfReport> &report = model.perfReport();
    m_badge->setVisible(report.has_value());
    if (model.isRunningPerf() && !report) {
        m_stack->setCurrentIndex(int(State::running));
        return;
    }
    if (!report) {
        m_stack->setCurrentIndex(int(State::empty));
        return;
    }
    m_stack->setCurrentIndex(int(State::report));
    const U::RatingLook overall = U::ratingLook(report->overallRating);
    const QColor overallColor = GitColors::named(overall.colorName);
    static_cast<W::Pill *>(m_badge)->setColors(withAlpha(overallColor, 0.15));
    W::setSymbol(m_badgeIcon, overall.symbol, 12, overallColor);
    m_badgeText->setText(overall.text);
    W::setLabelColor(m_badgeText, overallColor);

    // takeAt only detaches an item, so its widget has to be deleted as well, and its children go
    // with it. Otherwise the old sections would stay behind in m_report under the new ones.
    while (QLayoutItem *item = m_reportLayout->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    // Cleared along with the widgets, as it mirrors the sample rows one for one.
    m_rows.clear();
    // Measurements.
    auto *samples = new QWidget(m_report);
    auto *samplesColumn = new QVBoxLayout(samples);
    samplesColumn->setContentsMargins(0, 0, 0, 0);
    samplesColumn->setSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->addWidget(W::symbol(QStringLiteral("stopwatch"), 12, OrvTheme::textSecondary(), samples));
    heading->addWidget(W::text(QStringLiteral("Medições"), 12, OrvTheme::textSecondary(), samples, QFont::DemiBold));
    heading->addStretch(1);
    // Made anew on each pass, because the previous one was a child of the section just deleted.
    m_remeasuring = new QWidget(samples);
    auto *remeasuring = new QHBoxLayout(m_remeasuring);
    remeasuring->setContentsMargins(0, 0, 0, 0);
    remeasuring->setSpacing(4);
    remeasuring->addWidget(new MiniSpinner(m_remeasuring));
    remeasuring->addWidget(W::text(QStringLiteral("Re-medindo…"), 10, OrvTheme::textSecondary(), m_remeasuring));
    m_remeasuring->setVisible(model.isRunningPerf());
    heading->addWidget(m_remeasuring);
    samplesColumn->addLayout(heading);
    auto *list = new W::Pill(samples);
    list->setRadius(8);
    list->setColors(withAlpha(OrvTheme::surface(), 0.5));
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(1);
    // All bars share the longest duration as their scale, so their lengths can be compared with
    // each other.
    const double longest = U::maxDuration(*report);
    for (const GitPerfSample &sample : report->samples) {
        const U::RatingLook look = U::ratingLook(sample.rating);
        const QColor color = GitColors::named(look.colorName);
        auto *row = new QWidget(list);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 8, 12, 8);
        rowLayout->setSpacing(10);
        QLabel *icon = W::symbol(look.symbol, 11, color, row);
        icon->setFixedWidth(18);
        rowLayout->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(W::text(sample.label, 12, OrvTheme::textPrimary(), row, QFont::Medium));
        texts->addWidget(W::text(sample.detail, 10, OrvTheme::textSecondary(), row));
        rowLayout->addLayout(texts, 1);
        // -1 records that the row has no bar, which differs from 0, the value of a bar whose fill
        // rounds to nothing, such as 0.4.
        int fill = -1;
        // A sample without a positive duration still gets its icon, texts and rating tag, only no
        // bar.
        if (sample.durationSeconds > 0) {
            auto *bar = new DurationBar(U::barFill(sample.durationSeconds, longest), color, row);
            fill = bar->fillWidth();
            rowLayout->addWidget(bar);
        }
        QLabel *tag = W::text(look.text, 9, color, row, QFont::DemiBold);
        tag->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 3px; padding: 2px 6px; }")
                               .arg(withAlpha(color, 0.12).name(QColor::HexArgb)));
        rowLayout->addWidget(tag);
        listColumn->addWidget(row);
        // Label and bar width are stored together, so sampleLabels and barWidths agree index by
        // index.
        m_rows << qMakePair(sample.label, fill);
    }
    samplesColumn->addWidget(list);
    m_reportLayout->addWidget(samples);
    // Suggestions.
    auto *tips = new QWidget(m_report);
    auto *tipsColumn = new QVBoxLayout(tips);
    tipsColumn->setContentsMargins(0, 0, 0, 0);
    tipsColumn->setSpacing(8);
    auto *tipsHeading = new QHBoxLayout;
    tipsHeading->addWidget(W::symbol(QStringLiteral("lightbulb"), 12, OrvTheme::textSecondary(), tips));
    tipsHeading->addWidget(W::text(QStringLiteral("Sugestões"), 12, OrvTheme::textSecondary(), tips, QFont::DemiBold));
    tipsHeading->addStretch(1);
    tipsColumn->addLayout(tipsHeading);
    m_suggestions = report->suggestions;
    for (const QString &suggestion : report->suggestions) {
        auto *row = new W::Pill(tips);
        row->setRadius(5);
        row->setColors(withAlpha(OrvTheme::surface(), 0.4));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 6, 12, 6);
        rowLayout->setSpacing(8);
        QLabel *arrow = W::symbol(QStringLiteral("arrow.right.circle.fill"), 10, withAlpha(OrvTheme::accent(), 0.7), row);
        arrow->setContentsMargins(0, 1, 0, 0);
        rowLayout->addWidget(arrow, 0, Qt::AlignTop);
        QLabel *text = W::text(suggestion, 11, OrvTheme::textPrimary(), row);
        // Suggestions can be longer than the dialog is wide, so they wrap, and their text can be
        // selected with the mouse for copying.
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rowLayout->addWidget(text, 1);
        tipsColumn->addWidget(row);
    }
    m_reportLayout->addWidget(tips);
    m_footer = U::measuredAtText(report->measuredAt);
    m_reportLayout->addWidget(W::text(m_footer, 9, OrvTheme::textSecondary(), m_report));
    // Must come last: it takes up the spare height, so a short report stays at the top. The next
    // refresh removes it as an item without a widget.
    m_reportLayout->addStretch(1);
}

// isHidden reports only an explicit hide, so the text is available even before the dialog is on
// screen, where isVisible would be false. It is empty while there is no report.
QString GitPerformanceView::overallText() const
{
    return m_badge->isHidden() ? QString() : m_badgeText->text();
}

QStringList GitPerformanceView::sampleLabels() const
{
    QStringList labels;
    for (const auto &row : m_rows)
        labels << row.first;
    return labels;
}

// One width per sample, in the order of sampleLabels, with -1 for a sample drawn without a bar.
QList<int> GitPerformanceView::barWidths() const
{
    QList<int> widths;
    for (const auto &row : m_rows)
        widths << row.second;
    return widths;
}

QStringList GitPerformanceView::suggestions() const
{
    return m_suggestions;
}

QString GitPerformanceView::footerText() const
{
    return m_footer;
}

// The indicator exists only once a report has been built, hence the null check. As with the badge,
// isHidden gives the right answer while the dialog itself is not shown.
bool GitPerformanceView::showsRemeasuring() const
{
    return m_remeasuring && !m_remeasuring->isHidden();
}

} // namespace orv

#include "moc_GitPerformanceView.cpp"
