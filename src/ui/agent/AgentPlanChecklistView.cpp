/*
 * Draws one agent run as a column of cards from a stored copy of the inputs. rebuild() clears the
 * column and lays out summary, analysis, criteria, steps and verdict again; the constructor,
 * setInputs() and a click on a row end there. updateStep() is the narrow path: it swaps one row
 * and the summary through the pointers rebuild() left in m_stepList and m_summary. Both paths make
 * their widgets with makeSummary() and stepRow(), which return them unplaced. The set of opened
 * step ids is the state that outlasts a redraw, because the widgets themselves are thrown away.
 */
#include "ui/agent/AgentPlanChecklistView.h"

#include "app/TabOperations.h"
#include "ui/agent/AgentPlanChecklistLogic.h"
#include "ui/agent/AgentRunPresentation.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/agent/VerificationLevelsView.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace L = orv::AgentPlanChecklistLogic;
namespace P = orv::AgentRunPresentation;

namespace orv {

namespace {

// The whole main line of a step row answers a click; the row paints the background.
class RowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves painting to its subclasses, so an override must exist; the empty one
    // lets the card behind and the child labels show.
    void paintEvent(QPaintEvent *) override {}
};

// The layout belongs to `owner` through Qt's parenting; callers only add to the returned pointer.
// One inset serves all four sides.
QVBoxLayout *stack(QWidget *owner, int spacing, int inset)
{
    auto *v = new QVBoxLayout(owner);
    v->setContentsMargins(inset, inset, inset, inset);
    v->setSpacing(spacing);
    return v;
}

// The colour goes through OrvTheme::setTextColor() and the font through setFontSize(), so texts
// made here need no style sheet of their own.
QLabel *text(const QString &value, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent,
             bool monospaced = false)
{
    auto *label = plainLabel(value, parent);
    setFontSize(label, size, weight, monospaced);
    OrvTheme::setTextColor(label, color);
    return label;
}

// A symbol and a text side by side, as one label reads.
QWidget *iconText(const QString &symbol, const QString &value, qreal size, QFont::Weight weight, const QColor &color,
                  QWidget *parent)
{
    // The symbol is drawn one pixel size above the text: a text of 11 gets a symbol of 12. The box
    // carries the text as its accessible name, without the symbol.
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(symbolLabel(symbol, color, int(size + 1), box));
    auto *label = text(value, size, weight, color, box);
    label->setObjectName(u"iconText"_s);
    h->addWidget(label);
    box->setAccessibleName(value);
    return box;
}

// Returns the label it was given, so the call can wrap text() inside addWidget(). A selectable
// label takes the mouse itself, which is why it is used in cards and the opened detail but not on
// the clickable line of a row.
QLabel *selectable(QLabel *label)
{
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// `tabs` is kept as a reference and used on later clicks, so it must outlive the view. The layout
// is created in the initialiser list because rebuild() needs it at once.
AgentPlanChecklistView::AgentPlanChecklistView(TabOperations &tabs, Inputs inputs, QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_inputs(std::move(inputs)), m_layout(new QVBoxLayout(this))
{
    setObjectName(u"planChecklist"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    rebuild();
}

AgentPlanChecklistView::~AgentPlanChecklistView() = default;

// m_expandedStepIds is left alone here. An id that matches no step of the new plan stays in the
// set without effect and counts again if that step returns.
void AgentPlanChecklistView::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

// `step` refers to the copy held by the row's click connection, so it is read before rebuild(),
// which replaces that row.
void AgentPlanChecklistView::toggle(const ExecutionStep &step)
{
    if (!L::canExpand(step))
        return;
    // remove() returns false when the id was not in the set; the row was closed then, and the id
    // is inserted to open it.
    if (!m_expandedStepIds.remove(step.id))
        m_expandedStepIds.insert(step.id);
    rebuild();
}

// The step is found by its id, not its position. An unknown id, or a view built without step rows,
// returns before anything is stored or drawn.
void AgentPlanChecklistView::updateStep(const ExecutionStep &step)
{
    QList<ExecutionStep> &steps = m_inputs.executionPlan.steps;
    const auto it = std::find_if(steps.begin(), steps.end(), [&](const ExecutionStep &s) { return s.id == step.id; });
    if (it == steps.end() || !m_stepList || !m_summary)
        return;
    *it = step;
    // Rows are added in plan order with nothing between them, so the position in the plan is also
    // the position in m_stepList. The risks are worked out for the whole plan, since a shell
    // step's guard answer depends on how many shell steps come before it.
    const qsizetype index = it - steps.begin();
    // The one row and the summary above it; the other rows stay as they are.
    const QList<RiskLevel> risks = L::stepBadgeRisks(m_inputs.executionPlan, m_inputs.guardResults);
    // takeAt() hands the layout item over but leaves the widget a visible child. The widget is
    // hidden at once so it does not overlap the new row, and deleted later, when control is back
    // in the event loop. The item itself is ours to delete.
    if (QLayoutItem *old = m_stepList->takeAt(int(index))) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    // Should the risk list be shorter than the plan, the step's own risk is the fallback.
    m_stepList->insertWidget(int(index), stepRow(step, index, risks.value(index, step.risk)));
    // Made after the new step was stored, because the counts are read from m_inputs.
    QWidget *summary = makeSummary();
    m_layout->replaceWidget(m_summary, summary);
    m_summary->hide();
    m_summary->deleteLater();
    m_summary = summary;
}

// Besides building the row, this renames the whole view for screen readers, so the spoken progress
// follows each redraw. The caller places the widget and keeps it in m_summary.
QWidget *AgentPlanChecklistView::makeSummary()
{
    const ExecutionPlan::Progress progress = m_inputs.executionPlan.progress();
    setAccessibleName(L::accessibilityLabel(progress));
    auto *summary = new QWidget(this);
    summary->setObjectName(u"checklistSummary"_s);
    auto *s = new QHBoxLayout(summary);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(8);
    auto *count = iconText(L::summarySymbol(progress), L::summaryText(progress), 11, QFont::DemiBold,
                           OrvTheme::textPrimary(), summary);
    count->setObjectName(u"checklistCount"_s);
    s->addWidget(count);
    auto *bar = new QProgressBar(summary);
    bar->setObjectName(u"checklistProgress"_s);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // A QProgressBar with the range 0 to 0 shows a busy animation. With no steps the range becomes
    // 0 to 1 instead, and the bar stays still.
    bar->setRange(0, int(std::max<qsizetype>(progress.total, 1)));
    bar->setValue(int(progress.finished));
    s->addWidget(bar, 1);
    if (const auto unsuccessful = L::unsuccessfulText(progress)) {
        auto *note = text(*unsuccessful, 9, QFont::Medium, OrvTheme::red(), summary);
        note->setObjectName(u"checklistUnsuccessful"_s);
        s->addWidget(note);
    }
    return summary;
}

// The order of the blocks below is the order on screen. m_summary and m_stepList point into the
// old content once the layout is cleared, so both are set anew before this returns.
void AgentPlanChecklistView::rebuild()
{
    clearLayout(m_layout);
    m_summary = makeSummary();
    m_layout->addWidget(m_summary);

    // Analysis card.
    if (m_inputs.showsDetails && m_inputs.analysis) {
        const PlanAnalysis &analysis = *m_inputs.analysis;
        auto *card = filledCard(withAlpha(namedColor(u"blue"_s), 0.06), 7, this);
        card->setObjectName(u"checklistAnalysis"_s);
        auto *v = stack(card, 4, 8);
        v->addWidget(iconText(u"scope"_s, u"Entendimento e alvo"_s, 10, QFont::DemiBold, OrvTheme::textSecondary(), card));
        v->addWidget(selectable(text(analysis.understood, 11, QFont::Normal, OrvTheme::textPrimary(), card)));
        v->addWidget(selectable(text(analysis.target, 10, QFont::Normal, OrvTheme::textSecondary(), card)));
        // Only the number of observations is shown, and no line at all for zero.
        if (!analysis.observed.isEmpty())
            v->addWidget(text(QString::number(analysis.observed.size()) + u" evidência(s) observada(s)"_s, 9,
                              QFont::Normal, namedColor(u"blue"_s), card));
        m_layout->addWidget(card);
    }

    // Criteria card.
    if (m_inputs.showsDetails && !m_inputs.criteria.isEmpty()) {
        auto *card = filledCard(withAlpha(OrvTheme::surface(), 0.55), 7, this);
        card->setObjectName(u"checklistCriteria"_s);
        auto *v = stack(card, 5, 8);
        v->addWidget(iconText(u"checkmark.seal"_s, u"Critérios de sucesso"_s, 10, QFont::DemiBold,
                              OrvTheme::textSecondary(), card));
        for (const SuccessCriterion &criterion : m_inputs.criteria) {
            // A criterion the verdict does not mention, or a run with no verdict yet, gives an
            // empty result, which criterionLook() also accepts; the row is shown in either case.
            const Look look = L::criterionLook(L::criterionResult(criterion.id, m_inputs.verdict));
            auto *row = new QWidget(card);
            row->setObjectName(u"criterionRow"_s);
            row->setAccessibleName(criterion.description + u", "_s + look.label);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(5);
            // Aligned to the top so that the symbol stays beside the first line when the
            // description wraps.
            h->addWidget(symbolLabel(look.symbol, namedColor(look.color), 10, row), 0, Qt::AlignTop);
            auto *description = text(criterion.description, 9, QFont::Normal, OrvTheme::textPrimary(), row);
            description->setWordWrap(true);
            h->addWidget(description, 1, Qt::AlignTop);
            if (criterion.required)
                h->addWidget(text(u"obrigatório"_s, 9, QFont::Normal, OrvTheme::textSecondary(), row), 0, Qt::AlignTop);
            v->addWidget(row);
        }
        m_layout->addWidget(card);
    }

    // Step list.
    m_stepList = nullptr;
    // With the steps hidden m_stepList stays null, which is how updateStep() knows there is no row
    // to replace.
    if (m_inputs.showsSteps) {
        auto *steps = new QWidget(this);
        steps->setObjectName(u"checklistSteps"_s);
        auto *list = new QVBoxLayout(steps);
        m_stepList = list;
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(4);
        const QList<RiskLevel> risks = L::stepBadgeRisks(m_inputs.executionPlan, m_inputs.guardResults);
        // Indexing `risks` directly relies on stepBadgeRisks() giving one entry per step.
        for (qsizetype i = 0; i < m_inputs.executionPlan.steps.size(); ++i)
            list->addWidget(stepRow(m_inputs.executionPlan.steps[i], i, risks[i]));
        m_layout->addWidget(steps);
    }

    // Verdict card.
    if (const auto &verdict = m_inputs.verdict) {
        // The verdict is present here, so completionLook() does not use its wording for a run
        // without one. Title, card tint and accessible name all come from this one look.
        const Look look = P::completionLook(verdict);
        const QColor color = namedColor(look.color);
        auto *card = filledCard(withAlpha(color, 0.08), 7, this);
        card->setObjectName(u"checklistVerdict"_s);
        card->setAccessibleName(u"Veredito: "_s + look.label);
        auto *v = stack(card, 4, 8);
        auto *title = iconText(look.symbol, look.label, 11, QFont::DemiBold, color, card);
        title->setObjectName(u"verdictTitle"_s);
        v->addWidget(title);
        // A verdict without levels leaves the levels block out rather than showing an empty one.
        if (!verdict->levels.isEmpty())
            v->addWidget(new VerificationLevelsView(verdict->levels, card));
        for (const QString &unmet : verdict->unmet) {
            auto *line = text(u"• "_s + unmet, 9, QFont::Normal, OrvTheme::textSecondary(), card);
            line->setObjectName(u"verdictUnmet"_s);
            line->setWordWrap(true);
            v->addWidget(line);
        }
        m_layout->addWidget(card);
    }
}

// The row is a child of the view but in no layout yet; rebuild() appends it and updateStep()
// inserts it at `index`, counted from zero. The badge risk comes in separately because the guard's
// answer can raise it above step.risk.
QWidget *AgentPlanChecklistView::stepRow(const ExecutionStep &step, qsizetype index, RiskLevel badgeRisk)
{
    const bool running = step.status == ExecutionStepStatus::running;
    auto *row = filledCard(running ? withAlpha(OrvTheme::accent(), 0.08) : withAlpha(OrvTheme::surface(), 0.55),
                               6, this);
    row->setObjectName(u"checklistStep"_s);
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(7, 6, 7, 6);
    v->setSpacing(4);
    const QColor statusColor = namedColor(colorName(step.status));

    // The button has no text of its own, so its accessible name speaks for the whole line. Its
    // labels must be added before the loop further down, which makes only the existing children
    // transparent to the mouse.
    auto *main = new RowButton(row);
    main->setObjectName(u"checklistStepLine"_s);
    main->setAccessibleName(L::stepAccessibilityLabel(index, step));
    // The same test as in toggle(), so the hand cursor appears just where a click opens something.
    main->setCursor(L::canExpand(step) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *h = new QHBoxLayout(main);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(7);
    auto *number = text(QString::number(index + 1), 9, QFont::Bold, OrvTheme::textSecondary(), main);
    number->setFixedWidth(16);
    number->setAlignment(Qt::AlignCenter);
    h->addWidget(number);
    h->addWidget(symbolLabel(iconName(step.status), statusColor, 11, main));
    h->addWidget(symbolLabel(iconName(step.kind), OrvTheme::textSecondary(), 10, main));
    auto *title = new ElidedLabel(step.title, Qt::ElideRight, 1, main);
    title->setObjectName(u"checklistStepTitle"_s);
    setFontSize(title, 11, QFont::Medium);
    OrvTheme::setTextColor(title, OrvTheme::textPrimary());
    // The title takes the width left by the fixed parts and is cut at its right end when that is
    // too little.
    h->addWidget(title, 1);
    const Look risk = P::riskLook(badgeRisk);
    h->addWidget(pill({}, risk.label, namedColor(risk.color), 0.15, main));
    auto *status = text(displayName(step.status), 9, QFont::Medium, statusColor, main);
    status->setObjectName(u"checklistStepStatus"_s);
    h->addWidget(status);
    // The labels let the press through to the line.
    for (QWidget *child : main->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The step is captured by value: the list in m_inputs can be replaced while this row still
    // exists.
    connect(main, &QAbstractButton::clicked, this, [this, step] { toggle(step); });
    v->addWidget(main);
    // Why a step was blocked or failed shows on its row, folded or not.
    if (const auto why = L::rowError(step); why && !m_expandedStepIds.contains(step.id)) {
        auto *line = new ElidedLabel(*why, Qt::ElideRight, 2, row);
        line->setObjectName(u"checklistStepError"_s);
        setFontSize(line, 9);
        OrvTheme::setTextColor(line, OrvTheme::red());
        auto *indent = new QHBoxLayout;
        // 23 is the number column's width of 16 plus the spacing of 7, so the text starts under
        // the status symbol. The other indents of the row use the same sum.
        indent->setContentsMargins(23, 0, 0, 0);
        indent->addWidget(line, 1);
        v->addLayout(indent);
    }
    // And why a step that never ran did not run.
    if (const auto why = L::rowNote(step); why && !m_expandedStepIds.contains(step.id)) {
        // A verification detail alone does not make a row expandable, so for such a step this line
        // is the place where the reason can be read.
        auto *line = new ElidedLabel(*why, Qt::ElideRight, 2, row);
        line->setObjectName(u"checklistStepNote"_s);
        setFontSize(line, 9);
        OrvTheme::setTextColor(line, OrvTheme::textSecondary());
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(23, 0, 0, 0);
        indent->addWidget(line, 1);
        v->addLayout(indent);
    }

    // showsGoToFolder() requires at least one path, which makes the calls to first() below valid.
    if (L::showsGoToFolder(step)) {
        auto *go = textButton(u"folder"_s, u"Ir para pasta"_s, OrvTheme::accent(), row);
        go->setObjectName(u"goToFolder"_s);
        setFontSize(go, 9, QFont::Medium);
        go->setToolTip(step.affectedPaths.first());
        // The folder is worked out now and stored in the connection. A step whose paths change
        // needs a new row, which updateStep() and rebuild() both make.
        connect(go, &QToolButton::clicked, this, [this, folder = L::parentFolder(step.affectedPaths.first())] {
            m_tabs.openTab(TabMode::explorer, folder, false);
        });
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(23, 0, 0, 0);
        indent->addWidget(go);
        indent->addStretch();
        v->addLayout(indent);
    }

    // Built only for opened rows. The short error and note lines above are left out in that case,
    // so the reason is not shown twice.
    if (m_expandedStepIds.contains(step.id)) {
        auto *detail = new QWidget(row);
        detail->setObjectName(u"checklistStepDetail"_s);
        auto *d = new QVBoxLayout(detail);
        d->setContentsMargins(23, 0, 0, 0);
        d->setSpacing(3);
        const QColor secondaryColor = OrvTheme::textSecondary();
        if (!step.detail.isEmpty()) {
            auto *line = text(step.detail, 9, QFont::Normal, secondaryColor, detail, true);
            line->setWordWrap(true);
            d->addWidget(line);
        }
        if (!step.output.isEmpty())
            d->addWidget(selectable(text(step.output, 9, QFont::Normal, secondaryColor, detail, true)));
        // An empty message is enough for canExpand() to open the row, but it adds no line here.
        if (step.errorMessage && !step.errorMessage->isEmpty())
            d->addWidget(selectable(text(*step.errorMessage, 9, QFont::Normal, OrvTheme::red(), detail, true)));
        // This detail appears in an opened row but is not what makes it openable. Only the status
        // `verified` gets the green shield; every other status shares the neutral one.
        if (step.verification && step.verification->detail) {
            const bool verified = step.verification->status == StepVerification::Status::verified;
            d->addWidget(iconText(verified ? u"checkmark.shield"_s : u"shield.lefthalf.filled"_s,
                                  *step.verification->detail, 9, QFont::Normal,
                                  verified ? OrvTheme::green() : secondaryColor, detail));
        }
        v->addWidget(detail);
    }
    return row;
}

} // namespace orv

#include "moc_AgentPlanChecklistView.cpp"
