/*
 * Shows the pending plan of the active tab and passes the user's answer on. refresh() throws the
 * old widgets away and builds a header with the risk, a scrolling body and an action bar from the
 * session's state, or leaves the pane empty and returns false. Only the checklist can outlive a
 * rebuild, which is why it is taken out of the old body first and put into the new one. Buttons
 * and keys change no state here: they call the request sink. The two scroll classes share out the
 * height so that the step rows stay in sight.
 */
#include "ui/agent/PlanPreviewView.h"

#include "app/AgentSessions.h"
#include "app/TabOperations.h"
#include "platform/VisibleText.h"
#include "ui/agent/AgentPlanChecklistView.h"
#include "ui/agent/AgentRequestSink.h"
#include "ui/agent/AgentRunPresentation.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/agent/PlanPreviewLogic.h"
#include "ui/base/ElidedLabel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace orv::AgentViewKit;
namespace P = orv::AgentRunPresentation;

namespace orv {

namespace {

// As tall as the plan needs, up to 300 points; longer plans scroll. It asks for room
// down to the end of the step rows, so that the commands being approved show without
// scrolling, up to the share of the window a results column can have (the content
// above keeps its part, and the preview's own header and action bar theirs).
class FittingScroll : public QScrollArea {
public:
    static constexpr int kMaximumHeight = 300;
    static constexpr double kWindowShare = 0.42;

    using QScrollArea::QScrollArea;

    // The part must lie inside the widget already given to setWidget(), because minimumSizeHint()
    // maps its position up to that widget. The event filter is what later reports that the part
    // has been laid out.
    void setMustShow(QWidget *part)
    {
        m_mustShow = part;
        part->installEventFilter(this);
        updateGeometry();
    }

    // The height wanted is that of the content, capped at 300 or at the minimum hint when that is
    // larger. Content of 200 asks for 200; content of 900 asks for 300, or for 362 when the
    // minimum hint has grown to 362.
    QSize sizeHint() const override
    {
        QSize size = QScrollArea::sizeHint();
        if (widget())
            size.setHeight(qMin(qMax(kMaximumHeight, minimumSizeHint().height()),
                                widget()->sizeHint().height() + 2 * frameWidth()));
        return size;
    }

    QSize minimumSizeHint() const override
    {
        // Until the part has had a resize or move its geometry means nothing, so the plain hint of
        // the base class stands in for the first pass.
        QSize size = QScrollArea::minimumSizeHint();
        if (!m_mustShow || !widget() || !m_laidOut)
            return size;
        // Position of the part's lower edge within the whole scrolled body, so it does not depend
        // on how far the view is scrolled.
        const int bottom = m_mustShow->mapTo(widget(), QPoint(0, m_mustShow->height())).y();
        const int margin = widget()->layout() ? widget()->layout()->contentsMargins().bottom() : 0;
        const int room = window() ? int(window()->height() * kWindowShare) : kMaximumHeight;
        // Rows ending at 350 with a bottom margin of 12 ask for 362 in a window 1000 high, where
        // the share allows 420. In a window 600 high the share is only 252, so the cap stays at
        // 300 and the remaining rows scroll.
        size.setHeight(qMax(size.height(), qMin(qMax(kMaximumHeight, room), bottom + margin + 2 * frameWidth())));
        return size;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Where the rows end is known once the body is laid out at its width.
        if (watched == m_mustShow && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
            m_laidOut = true;
            updateGeometry();
        }
        // The base class must still get the event: QScrollArea filters the events of its own
        // widget to keep the scroll bars in step with its size.
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // A guarded pointer, so the hints fall back to the plain size once the part has been
    // destroyed.
    QPointer<QWidget> m_mustShow;
    bool m_laidOut = false;
};

// The plan's explanation and the amendment banner: whole while short, else a few lines
// that scroll, so that a long text never pushes the commands below the fold.
class BoundedScroll : public QScrollArea {
public:
    static constexpr int kMaximumHeight = 96;

    explicit BoundedScroll(QWidget *parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // With a fixed vertical policy the layout gives exactly the hinted height, neither
        // stretching a short text nor squeezing a long one.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
    }

    // Both hints return the same height, so the layout cannot shrink the box below what wanted()
    // works out.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), wanted()}; }
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), wanted()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class goes first, because it brings the viewport to its new width and wanted()
        // measures the text at that width. The comparison below avoids asking for a new layout
        // when the height already fits.
        QScrollArea::resizeEvent(event);
        // The text's height follows the width it wraps at.
        if (wanted() != height())
            updateGeometry();
    }

private:
    int wanted() const
    {
        const QWidget *content = widget();
        if (!content)
            return 0;
        // Before the first layout the viewport may have no width yet; the content's own preferred
        // width then gives a first estimate, which resizeEvent() corrects.
        const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        // Text that wraps to 60 gets 60; text that wraps to 240 gets 96 and scrolls within it.
        return qMin(kMaximumHeight, height);
    }
};

QColor riskColor(RiskLevel risk)
{
    return namedColor(P::riskLook(risk).color);
}

// One step: its number and kind, the whole command (or the title of another kind of
// step) with the risk badge beside it, and below them why it has that risk.
QWidget *stepRowWidget(const PlanPreviewLogic::StepRow &step, qsizetype index, QWidget *parent)
{
    auto *row = filledCard(withAlpha(OrvTheme::surface(), 0.55), 6, parent);
    row->setObjectName(u"previewStep"_s);
    // Only a shell row needs the tooltip: it displays the command, so the plan's reason for it
    // would otherwise not appear. Other rows already carry their heading as the title.
    row->setToolTip(step.kind == ExecutionStepKind::shellCommand ? step.heading : QString());
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(7, 5, 7, 5);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    // The grid has four columns: number, icon, text and risk badge. Steps are numbered from 1
    // while the index starts at 0.
    auto *number = plainLabel(QString::number(index + 1), row);
    setFontSize(number, 9, QFont::Bold);
    OrvTheme::setTextColor(number, OrvTheme::textSecondary());
    number->setFixedWidth(16);
    number->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(number, 0, 0, Qt::AlignTop);
    grid->addWidget(symbolLabel(iconName(step.kind), OrvTheme::textSecondary(), 10, row), 0, 1, Qt::AlignTop);

    // Next free grid row of the text column. A cut command takes row 0, its omission note row 1
    // and the risk reason row 2; without the note the reason moves up to row 1, leaving no gap.
    int line = 0;
    if (step.kind == ExecutionStepKind::shellCommand) {
        // The whole command, wrapped anywhere: a long word has no break of its own.
        auto *command = new ElidedLabel(step.command, Qt::ElideNone, 0, row);
        command->setObjectName(u"previewStepCommand"_s);
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        command->setMargin(2);
        // The tint is the palette's Window colour, which a label paints behind itself only with
        // this switch on.
        command->setAutoFillBackground(true);
        QPalette palette = command->palette();
        palette.setColor(QPalette::Window, withAlpha(OrvTheme::textPrimary(), 0.05));
        command->setPalette(palette);
        setFontSize(command, 11, QFont::Normal, true);
        OrvTheme::setTextColor(command, OrvTheme::textPrimary());
        grid->addWidget(command, line++, 2);
        if (step.omitted > 0) {
            auto *omitted = plainLabel(PlanPreviewLogic::omittedText(step.omitted), row);
            omitted->setObjectName(u"previewStepOmitted"_s);
            setFontSize(omitted, 10);
            OrvTheme::setTextColor(omitted, OrvTheme::textSecondary());
            grid->addWidget(omitted, line++, 2);
        }
    } else {
        auto *title = new ElidedLabel(step.heading, Qt::ElideNone, 0, row);
        title->setObjectName(u"previewStepTitle"_s);
        setFontSize(title, 11, QFont::Medium);
        OrvTheme::setTextColor(title, OrvTheme::textPrimary());
        grid->addWidget(title, line++, 2);
        if (!step.detail.isEmpty()) {
            auto *detail = new ElidedLabel(step.detail, Qt::ElideNone, 0, row);
            setFontSize(detail, 10);
            OrvTheme::setTextColor(detail, OrvTheme::textSecondary());
            grid->addWidget(detail, line++, 2);
        }
    }
    const Look risk = P::riskLook(step.risk);
    grid->addWidget(pill({}, risk.label, namedColor(risk.color), 0.15, row), 0, 3, Qt::AlignTop);
    if (!step.riskReason.isEmpty()) {
        auto *why = new ElidedLabel(step.riskReason, Qt::ElideNone, 0, row);
        why->setObjectName(u"previewStepReason"_s);
        setFontSize(why, 10);
        OrvTheme::setTextColor(why, riskColor(step.risk));
        // The reason spans the text and badge columns, since nothing stands beside it under the
        // badge.
        grid->addWidget(why, line++, 2, 1, 2);
    }
    // Spare width goes to the text column alone, so number, icon and badge keep their size and
    // long commands get as much room as possible.
    grid->setColumnStretch(2, 1);
    return row;
}

} // namespace


PlanPreviewView::PlanPreviewView(TabOperations &tabs, AgentSessions &agents, AgentRequestSink &sink, QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_agents(agents), m_sink(sink), m_layout(new QVBoxLayout(this))
{
    setObjectName(u"planPreview"_s);
    // Without a focus policy the view could not take the focus by click or Tab, and the shortcuts
    // in keyPressEvent() would not reach it. The constructor builds no content; the pane stays
    // empty until the first refresh().
    setFocusPolicy(Qt::StrongFocus);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

bool PlanPreviewView::isManual() const
{
    // The mode of the tab whose preview is pending: the active tab here.
    const auto tab = m_tabs.activeTab();
    // With no active tab the answer is false, the same as for a tab in any other mode.
    return tab && tab->approvalMode == ApprovalMode::manualOnly;
}

// Returns whether there is a preview to show, so the caller can tell an empty pane from a filled
// one. Call it again after a change in the session, the tab or the approval mode: header, rows and
// buttons are built from the values of this moment and do not follow later changes.
bool PlanPreviewView::refresh()
{
    // The checklist leaves the old body before it goes.
    if (m_checklist)
        m_checklist->setParent(this);
    clearLayout(m_layout);
    const std::optional<QUuid> tabId = m_tabs.activeTabId();
    const auto agent = tabId ? m_agents.find(*tabId) : nullptr;
    // The plan is tested as well as the showing flag because it is dereferenced just below. On
    // this way out the checklist has to go too: it was moved onto the view itself and would
    // otherwise remain as a stray child.
    if (!agent || !agent->isShowingPlanPreview() || !agent->state().previewPlan) {
        dropChecklist();
        return false;
    }
    // These are references into the session's state, good for building the widgets here. Anything
    // that runs later, such as a click handler, needs its own copy.
    const AgentPlan &plan = *agent->state().previewPlan;
    const QList<CommandGuard::GuardResult> &guard = agent->state().previewGuardResults;
    const bool manual = isManual();

    // Header.
    auto *header = new QWidget(this);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(8);
    h->addWidget(symbolLabel(u"doc.text.magnifyingglass"_s, OrvTheme::accent(), 13, header));
    auto *title = plainLabel(u"Plano do Agente"_s, header);
    setFontSize(title, 12, QFont::Bold);
    h->addWidget(title);
    h->addStretch();
    // The risk the approval decision used; worked out again only when it was not kept.
    const Look risk =
        P::riskLook(agent->state().previewRisk.value_or(P::previewRisk(plan, guard, agent->state().executionPlan)));
    auto *badge = pill({}, risk.label, namedColor(risk.color), 0.15, header);
    badge->setObjectName(u"previewRisk"_s);
    badge->setToolTip(VisibleText::shown(agent->state().previewRiskReason, VisibleText::Lines::joined));
    h->addWidget(badge);
    auto *count = plainLabel(QString::number(P::previewActionCount(plan, agent->state().executionPlan)) + u" ações"_s, header);
    count->setObjectName(u"previewActionCount"_s);
    OrvTheme::setTextColor(count, OrvTheme::textSecondary());
    h->addWidget(count);
    auto *close = symbolButton(u"xmark"_s, {}, header);
    connect(close, &QToolButton::clicked, this, [this] { m_sink.dismissPreview(); });
    h->addWidget(close);
    m_layout->addWidget(header);
    // Why the badge says what it says: the reason of the riskiest step.
    if (!agent->state().previewRiskReason.isEmpty()) {
        auto *why = plainLabel(VisibleText::shown(agent->state().previewRiskReason, VisibleText::Lines::joined), this);
        why->setObjectName(u"previewRiskReason"_s);
        why->setWordWrap(true);
        why->setContentsMargins(12, 0, 12, 8);
        setFontSize(why, 11);
        OrvTheme::setTextColor(why, namedColor(risk.color));
        m_layout->addWidget(why);
    }
    m_layout->addWidget(dividerLine(Qt::Horizontal, this));

    // Body.
    auto *scroll = new FittingScroll(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With this policy the size hint is the upper limit and the minimum hint the lower one, so a
    // short plan leaves no empty band and a low window can still shrink the area.
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Created without a parent because setWidget() below takes ownership.
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(12, 12, 12, 12);
    b->setSpacing(10);
    auto *planTitle = plainLabel(plan.title, body);
    planTitle->setWordWrap(true);
    setFontSize(planTitle, 13, QFont::DemiBold);
    b->addWidget(planTitle);
    // The steps with their whole commands come first, right under the title: they are
    // what is approved, and no explanation pushes them below the fold.
    auto *steps = new QWidget(body);
    steps->setObjectName(u"previewSteps"_s);
    auto *stepList = new QVBoxLayout(steps);
    stepList->setContentsMargins(0, 0, 0, 0);
    stepList->setSpacing(4);
    const QList<PlanPreviewLogic::StepRow> rows =
        PlanPreviewLogic::stepRows(plan, agent->state().executionPlan, guard);
    for (qsizetype i = 0; i < rows.size(); ++i)
        stepList->addWidget(stepRowWidget(rows[i], i, steps));
    b->addWidget(steps);
    // Then what the plan is about: the amendment it makes and the explanation, which
    // scroll on their own once long.
    auto *about = new BoundedScroll(body);
    about->setObjectName(u"previewExplanation"_s);
    auto *aboutContent = new QWidget;
    aboutContent->setAutoFillBackground(false);
    auto *ab = new QVBoxLayout(aboutContent);
    ab->setContentsMargins(0, 0, 0, 0);
    ab->setSpacing(6);
    // The banner and the explanation share one bounded box, so together they take at most its 96
    // of height.
    if (const auto &amendment = agent->state().pendingAmendment) {
        auto *banner = new QWidget(aboutContent);
        banner->setObjectName(u"amendmentBanner"_s);
        // The selector by object name keeps the background and rounding off the labels inside.
        // HexArgb writes the alpha into the colour; the plain name() would drop it and paint solid
        // orange.
        banner->setStyleSheet(u"#amendmentBanner { background: %1; border-radius: 6px; }"_s.arg(
            withAlpha(OrvTheme::orange(), 0.08).name(QColor::HexArgb)));
        auto *a = new QVBoxLayout(banner);
        a->setContentsMargins(8, 8, 8, 8);
        a->setSpacing(6);
        auto *first = new QHBoxLayout;
        first->addWidget(symbolLabel(u"arrow.triangle.branch"_s, OrvTheme::orange(), 12, banner));
        auto *heading = plainLabel(P::amendmentHeading(amendment->toVersion, amendment->reason), banner);
        setFontSize(heading, 12, QFont::DemiBold);
        OrvTheme::setTextColor(heading, OrvTheme::orange());
        first->addWidget(heading, 1);
        auto *summary = plainLabel(amendment->summary(), banner);
        OrvTheme::setTextColor(summary, OrvTheme::textSecondary());
        first->addWidget(summary);
        a->addLayout(first);
        for (const PlanAmendment::Change &change : amendment->changes) {
            auto *line = new ElidedLabel(change.description(), Qt::ElideMiddle, 2, banner);
            setFontSize(line, 11, QFont::Normal, true);
            // Additions are green, removals take the muted text colour and the remaining kinds of
            // change are orange.
            const QColor color = change.kind == PlanAmendment::Change::Kind::added     ? OrvTheme::green()
                                 : change.kind == PlanAmendment::Change::Kind::removed ? OrvTheme::textSecondary()
                                                                                       : OrvTheme::orange();
            OrvTheme::setTextColor(line, color);
            a->addWidget(line);
        }
        ab->addWidget(banner);
    }
    if (!plan.explanation.isEmpty()) {
        auto *explanation = plainLabel(plan.explanation, aboutContent);
        explanation->setWordWrap(true);
        OrvTheme::setTextColor(explanation, OrvTheme::textSecondary());
        ab->addWidget(explanation);
    }
    about->setWidget(aboutContent);
    // With neither amendment nor explanation the box is hidden, so the body's layout does not
    // spend its spacing on an empty item.
    about->setVisible(!ab->isEmpty());
    b->addWidget(about);
    b->addWidget(dividerLine(Qt::Horizontal, body));
    if (agent->state().executionPlan) {
        AgentPlanChecklistView::Inputs inputs;
        inputs.executionPlan = *agent->state().executionPlan;
        inputs.analysis = plan.analysis;
        // A plan without success criteria hands over an empty list.
        inputs.criteria = plan.successCriteria.value_or(QList<SuccessCriterion>{});
        inputs.verdict = agent->state().planVerdict;
        inputs.showsDetails = true;
        // The rows above already list the steps; the checklist adds only the details around them.
        inputs.showsSteps = false;
        inputs.guardResults = guard;
        // For the same execution plan the existing widget gets the new inputs instead of being
        // replaced, so it survives the rebuild. Another plan id means another checklist.
        if (m_checklist && m_checklistPlanId == inputs.executionPlan.id) {
            m_checklist->setInputs(std::move(inputs));
        } else {
            dropChecklist();
            // The id has to be read before the next line moves the inputs away.
            m_checklistPlanId = inputs.executionPlan.id;
            m_checklist = new AgentPlanChecklistView(m_tabs, std::move(inputs), body);
        }
        b->addWidget(m_checklist);
        // Changing a widget's parent hides it, and a reused checklist has been through that twice,
        // so it must be shown explicitly.
        m_checklist->show();
    } else {
        dropChecklist();
    }
    if (!plan.finalNote.isEmpty()) {
        auto *note = new QWidget(body);
        note->setObjectName(u"finalNote"_s);
        note->setStyleSheet(u"#finalNote { background: %1; border-radius: 6px; }"_s.arg(
            withAlpha(namedColor(u"blue"_s), 0.04).name(QColor::HexArgb)));
        auto *n = new QVBoxLayout(note);
        n->setContentsMargins(8, 8, 8, 8);
        n->setSpacing(2);
        auto *caption = plainLabel(u"Observação:"_s, note);
        setFontSize(caption, 11, QFont::DemiBold);
        OrvTheme::setTextColor(caption, OrvTheme::textSecondary());
        n->addWidget(caption);
        auto *text = plainLabel(plan.finalNote, note);
        text->setWordWrap(true);
        QFont f = text->font();
        f.setItalic(true);
        text->setFont(f);
        n->addWidget(text);
        b->addWidget(note);
    }
    // The body is stretched to the viewport when its content is shorter; this takes up the
    // surplus, keeping the blocks together at the top.
    b->addStretch();
    // Set only after the body has its layout and children, since the scroll area takes its first
    // size from them.
    scroll->setWidget(body);
    // The rows to approve show without scrolling, and so does what an amendment changes.
    scroll->setMustShow(agent->state().pendingAmendment ? static_cast<QWidget *>(about) : steps);
    m_layout->addWidget(scroll);
    m_layout->addWidget(dividerLine(Qt::Horizontal, this));

    // Action bar.
    auto *bar = new QWidget(this);
    auto *a = new QHBoxLayout(bar);
    a->setContentsMargins(12, 8, 12, 8);
    a->setSpacing(8);
    // Counted over the guard results as stored, and left out altogether at zero.
    if (const qsizetype blocked = P::blockedCount(guard); blocked > 0) {
        a->addWidget(symbolLabel(u"exclamationmark.octagon.fill"_s, OrvTheme::red(), 11, bar));
        auto *text = plainLabel(QString::number(blocked) + u" bloqueado(s)"_s, bar);
        text->setObjectName(u"blockedCount"_s);
        OrvTheme::setTextColor(text, OrvTheme::red());
        a->addWidget(text);
    }
    if (manual) {
        a->addWidget(symbolLabel(u"hand.raised.fill"_s, OrvTheme::textSecondary(), 11, bar));
        auto *notice = plainLabel(u"Modo Manual — a IA sugere, você executa"_s, bar);
        notice->setObjectName(u"manualNotice"_s);
        OrvTheme::setTextColor(notice, OrvTheme::textSecondary());
        a->addWidget(notice);
    }
    a->addStretch();
    auto *report = new QPushButton(u"Relatório"_s, bar);
    report->setToolTip(u"Copia plano, contexto e execução para colar no Cursor"_s);
    // The report is fetched at the click, so it covers what has happened up to then and not just
    // the state at the time of the rebuild.
    connect(report, &QPushButton::clicked, this, [this] { copyPlainText(m_sink.runReportMarkdown()); });
    a->addWidget(report);
    auto *copy = new QPushButton(u"Copiar"_s, bar);
    copy->setObjectName(u"copyCommands"_s);
    copy->setToolTip(u"Copia só os comandos de shell"_s);
    // Captured by value: the copies stay usable for as long as the button exists, even if the
    // session replaces its plan in the meantime. The text copied therefore belongs to the plan
    // shown here.
    connect(copy, &QPushButton::clicked, this, [plan, guard] { copyPlainText(P::copiedCommands(plan, guard)); });
    a->addWidget(copy);
    // In manual mode there is nothing to cancel, so the same action is labelled as closing.
    auto *cancel = new QPushButton(manual ? u"Fechar"_s : u"Cancelar"_s, bar);
    cancel->setObjectName(u"dismissPreview"_s);
    connect(cancel, &QPushButton::clicked, this, [this] { m_sink.dismissPreview(); });
    a->addWidget(cancel);
    // In manual mode no run button exists at all; the user can copy the commands and run them by
    // hand.
    if (!manual) {
        auto *run = new QPushButton(symbolIcon(u"play.fill"_s, Qt::white), u"Executar"_s, bar);
        run->setObjectName(u"approvePreview"_s);
        run->setDefault(true);
        QFont f = run->font();
        f.setBold(true);
        run->setFont(f);
        run->setStyleSheet(u"QPushButton { background: %1; color: white; border-radius: 5px; padding: 3px 10px; }"_s.arg(
            OrvTheme::accent().name()));
        connect(run, &QPushButton::clicked, this, [this] { m_sink.approvePreview(); });
        a->addWidget(run);
    }
    m_layout->addWidget(bar);
    return true;
}

void PlanPreviewView::dropChecklist()
{
    // Later: a press inside the checklist ("Ir para pasta") may be what changed the tab.
    if (m_checklist) {
        // Deletion waits for the event loop, so the widget is hidden at once and the pointer
        // cleared here. The plan id may stay behind, because refresh() compares it only when a
        // checklist exists. Calling this with none is harmless.
        m_checklist->hide();
        m_checklist->deleteLater();
        m_checklist = nullptr;
    }
}

// Draws attention to the pane by switching on the border that paintEvent() draws, and switches it
// off again by timer.
void PlanPreviewView::flash()
{
    // Each request resets only its own flash, 1.2 s after it.
    m_highlighted = true;
    update();
    // Passing the view as context drops the call if the view is destroyed before the time is up.
    QTimer::singleShot(1200, this, [this] {
        m_highlighted = false;
        update();
    });
}

void PlanPreviewView::keyPressEvent(QKeyEvent *event)
{
    // Escape counts only on its own; with a modifier it goes to the base class like other keys.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_sink.dismissPreview();
        return;
    }
    // Both the main Return key and the keypad's Enter approve. The modifier is tested as a bit,
    // not for equality, because the keypad key brings a modifier flag of its own.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        // The shortcut works without the run button, so the mode has to be asked here too. In
        // manual mode the key is swallowed and does nothing.
        if (!isManual())
            m_sink.approvePreview();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlanPreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), OrvTheme::bg());
    if (m_highlighted) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(OrvTheme::accent(), 2));
        // A pen 2 wide covers 1 on each side of its path; moving the path in by 1 puts the outer
        // edge of the border on the widget's edge, where it is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

} // namespace orv

#include "moc_PlanPreviewView.cpp"
