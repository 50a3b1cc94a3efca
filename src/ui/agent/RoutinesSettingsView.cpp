/*
 * Draws the routine list beside an editor and rebuilds either side from scratch instead of
 * updating widgets in place. Edits in the fields go straight into the logic's working copy, so a
 * rebuilt editor shows what was typed even before it is saved. A store change redraws the list
 * alone, while the logic's changed() redraws both sides. Since a rebuild is often started by a
 * click on a widget it replaces, old widgets are hidden at once and deleted later.
 */
#include "ui/agent/RoutinesSettingsView.h"

#include "config/RoutineStore.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"
#include "ui/agent/RoutinesSettingsLogic.h"
#include "ui/settings/SettingsStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// A text field that grows from one line to three, then scrolls.
class GrowingField : public QPlainTextEdit {
public:
    // The text reaches the base class before textChanged is connected, so the first height has to
    // be set by the explicit call to fit().
    GrowingField(const QString &placeholder, const QString &text, QWidget *parent) : QPlainTextEdit(text, parent)
    {
        setPlaceholderText(placeholder);
        // Tab moves on to the next field instead of being typed into the text.
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, &GrowingField::fit);
        fit();
    }

protected:
    // Wrapped lines count once the field knows its width.
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // The layout of a QPlainTextEdit measures its document height in lines, not pixels, and
        // counts wrapped lines, so this is already a line count.
        const int total = int(document()->documentLayout()->documentSize().height());
        const int lines = std::clamp(total, 1, 3);
        const int line = fontMetrics().lineSpacing();
        // Up to three lines the field itself grows and needs no bar. With five lines the height
        // stays at three and the bar may appear.
        setVerticalScrollBarPolicy(total > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Text lines plus the frame and document margin above and below, with 2 pixels to spare.
        // For example, two lines of 15 with a frame of 1 and a margin of 4 give 30 + 2 * 5 + 2 =
        // 42.
        setFixedHeight(lines * line + 2 * (frameWidth() + int(document()->documentMargin())) + 2);
    }
};

// The list's row: its whole rectangle selects the routine.
class RoutineRow : public QFrame {
public:
    // The selected state is fixed for the row's lifetime; a new selection reaches the list through
    // new rows, not through a change to this one.
    RoutineRow(const Routine &routine, bool selected, std::function<void()> onClick, QWidget *parent)
        : QFrame(parent), m_onClick(std::move(onClick)), m_selected(selected)
    {
        setObjectName(u"routineRow"_s);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 5, 6, 5);
        row->setSpacing(6);
        auto *mark = new QLabel(this);
        mark->setPixmap(symbolPixmap(routine.icon, 11, OrvTheme::accent(), devicePixelRatioF()));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        QLabel *name = SettingsStyle::label(routine.name, 11, OrvTheme::textPrimary(), this, QFont::Medium);
        name->setObjectName(u"routineName"_s);
        texts->addWidget(name);
        QLabel *slug = SettingsStyle::label(u"/"_s + routine.slug(), 9, OrvTheme::textSecondary(), this, QFont::Normal, true);
        slug->setObjectName(u"routineSlug"_s);
        texts->addWidget(slug);
        row->addLayout(texts, 1);
    }
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acting on release lets the user cancel by dragging off the row before letting go. The
        // callback ends in a rebuild that discards this very row, which works because its deletion
        // is deferred until control returns to the event loop.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        // An unselected row paints no background of its own; the child labels draw themselves
        // either way.
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(OrvTheme::accent(), 0.12));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    std::function<void()> m_onClick;
    bool m_selected;
};

// Takes out the layout's direct items, widgets and stretches alike, and leaves the layout and its
// parent widget ready for refilling. Widgets inside a nested layout would not be reached, so
// callers add only widgets and stretches directly.
void emptyLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, and until then the old widget would still show
            // among the new ones.
            w->hide();
            w->deleteLater(); // the button being handled may be on it
        }
        // A layout item does not own its widget, so deleting it here leaves the deferred deletion
        // above as the only one. A stretch has no widget and ends here.
        delete item;
    }
}

} // namespace

RoutinesSettingsView::RoutinesSettingsView(RoutineStore &store, std::function<void(const Routine &)> startRoutine,
                                           QWidget *parent)
    : QWidget(parent), m_store(store), m_logic(new RoutinesSettingsLogic(store, std::move(startRoutine), this))
{
    // m_logic already exists at this point and connected itself to the store in its constructor.
    // Qt runs slots in the order they were connected, so on a store change the logic settles its
    // working copy before this view rebuilds the list.
    setObjectName(u"routinesSettings"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(SettingsStyle::label(u"Rotinas"_s, 13, OrvTheme::textPrimary(), this, QFont::DemiBold));
    QLabel *explanation = SettingsStyle::label(u"Procedimentos com passos, pré-condições e critérios. Cada execução gera "
                                               u"plano novo e pede aprovação de novo."_s,
                                               11, OrvTheme::textSecondary(), this);
    explanation->setWordWrap(true);
    titles->addWidget(explanation);
    header->addLayout(titles, 1);
    QPushButton *fresh = SettingsStyle::smallButton(u"Nova"_s, {}, this);
    fresh->setObjectName(u"newRoutine"_s);
    QPushButton *seeds = SettingsStyle::smallButton(u"Restaurar sementes"_s, {}, this);
    seeds->setObjectName(u"restoreSeeds"_s);
    header->addWidget(fresh, 0, Qt::AlignTop);
    header->addWidget(seeds, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    auto *listScroll = new QScrollArea(this);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setWidgetResizable(true);
    listScroll->setFixedWidth(220);
    auto *listHolder = new QWidget(listScroll);
    // The holder gets its layout before setWidget(), as QScrollArea requires; rows added later
    // then resize the holder through that layout.
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    listScroll->setWidget(listHolder);
    body->addWidget(listScroll);

    auto *detailScroll = new QScrollArea(this);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setWidgetResizable(true);
    auto *detailHolder = new QWidget(detailScroll);
    m_detail = new QVBoxLayout(detailHolder);
    m_detail->setContentsMargins(0, 0, 0, 0);
    detailScroll->setWidget(detailHolder);
    body->addWidget(detailScroll, 1);
    column->addLayout(body, 1);

    connect(fresh, &QPushButton::clicked, m_logic, &RoutinesSettingsLogic::newRoutine);
    connect(seeds, &QPushButton::clicked, m_logic, &RoutinesSettingsLogic::restoreSeeds);
    // Only the list follows the store directly. Saving therefore refreshes the name and slug in
    // the row while the editor keeps its fields, caret and focus.
    connect(&m_store, &RoutineStore::routinesChanged, this, &RoutinesSettingsView::rebuildList);
    // Both sides are needed here: a selection moves the highlight as well as the editor, and a
    // step added or removed changes the number of cards.
    connect(m_logic, &RoutinesSettingsLogic::changed, this, [this] {
        rebuildList();
        rebuildDetail();
    });
    // Nothing is selected yet, so this first pass shows the placeholder; the first routine is
    // chosen when the pane is shown.
    rebuildList();
    rebuildDetail();
}

RoutinesSettingsView::~RoutinesSettingsView() = default;

void RoutinesSettingsView::showEvent(QShowEvent *event)
{
    // Showing again with a selection changes nothing, so unsaved edits survive hiding and showing
    // the pane.
    QWidget::showEvent(event);
    m_logic->paneShown();
}

void RoutinesSettingsView::rebuildList()
{
    emptyLayout(m_list);
    for (const Routine &routine : m_store.routines()) {
        // An empty selection compares unequal to every id, so no row is highlighted then.
        const bool selected = m_logic->selectedId() == routine.id;
        // The id is captured by value because the row outlives this loop and its routine
        // reference.
        m_list->addWidget(new RoutineRow(routine, selected, [this, id = routine.id] { m_logic->select(id); },
                                         m_list->parentWidget()));
    }
    // Keeps a short list at the top. The stretch is a layout item too, so the next emptyLayout()
    // removes it and stretches do not pile up.
    m_list->addStretch();
}

void RoutinesSettingsView::rebuildDetail()
{
    emptyLayout(m_detail);
    QWidget *holder = m_detail->parentWidget();
    // The condition tests whether the optional holds a routine, not its content: a routine with an
    // empty name still gets an editor.
    if (const std::optional<Routine> &draft = m_logic->draft()) {
        m_detail->addWidget(editor(*draft));
    } else {
        QLabel *none = SettingsStyle::label(u"Escolha uma rotina."_s, 11, OrvTheme::textSecondary(), holder);
        none->setObjectName(u"noRoutineChosen"_s);
        m_detail->addWidget(none);
    }
    m_detail->addStretch();
}

// Builds the panel from the working copy and wires its fields back to it. The reference is read
// only during construction; no handler keeps it, since the copy may be replaced while the panel
// still exists.
QWidget *RoutinesSettingsView::editor(const Routine &draft)
{
    auto *panel = new QWidget(m_detail->parentWidget());
    panel->setObjectName(u"routineEditor"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *name = new QLineEdit(draft.name, panel);
    name->setObjectName(u"routineNameField"_s);
    name->setPlaceholderText(u"Nome"_s);
    name->setCursorPosition(0);
    // textEdited fires for the user's typing only, so text set by code does not count as an edit.
    connect(name, &QLineEdit::textEdited, m_logic, &RoutinesSettingsLogic::setName);
    column->addWidget(name);
    auto *goal = new GrowingField(u"Objetivo"_s, draft.goal, panel);
    goal->setObjectName(u"routineGoalField"_s);
    // QPlainTextEdit has no textEdited; textChanged serves because the initial text was set before
    // this connection. Capturing the field is sound since it is also the sender, and so exists
    // whenever the handler runs.
    connect(goal, &QPlainTextEdit::textChanged, m_logic, [this, goal] { m_logic->setGoal(goal->toPlainText()); });
    column->addWidget(goal);

    for (const RoutineStep &step : draft.steps)
        column->addWidget(stepCard(step, panel));

    auto *buttons = new QHBoxLayout;
    QPushButton *addStep = SettingsStyle::smallButton(u"Adicionar passo"_s, {}, panel);
    addStep->setObjectName(u"addStep"_s);
    QPushButton *save = SettingsStyle::prominentButton(u"Salvar"_s, panel);
    save->setObjectName(u"saveRoutine"_s);
    QPushButton *run = SettingsStyle::smallButton(u"Executar agora"_s, {}, panel);
    run->setObjectName(u"runRoutine"_s);
    QPushButton *remove = SettingsStyle::destructiveButton(u"Excluir"_s, panel);
    remove->setObjectName(u"deleteRoutine"_s);
    buttons->addWidget(addStep);
    buttons->addWidget(save);
    buttons->addWidget(run);
    buttons->addStretch();
    buttons->addWidget(remove);
    column->addLayout(buttons);
    // Adding a step emits changed(), which replaces this whole panel, button included. Unsaved
    // text in the other fields comes back, as each edit has already reached the working copy.
    connect(addStep, &QPushButton::clicked, m_logic, &RoutinesSettingsLogic::addStep);
    connect(save, &QPushButton::clicked, m_logic, &RoutinesSettingsLogic::save);
    connect(run, &QPushButton::clicked, m_logic, &RoutinesSettingsLogic::runNow);
    // The view is not told directly: the store's signal makes the logic drop the copy, and its
    // changed() then brings up the placeholder.
    connect(remove, &QPushButton::clicked, m_logic, &RoutinesSettingsLogic::remove);
    return panel;
}

QWidget *RoutinesSettingsView::stepCard(const RoutineStep &step, QWidget *parent)
{
    auto *card = new SettingsStyle::RoundedFrame(6, withAlpha(OrvTheme::surface(), 0.5), Qt::transparent, parent);
    card->setObjectName(u"routineStepCard"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(SettingsStyle::label(u"Passo"_s, 10, OrvTheme::textSecondary(), card, QFont::DemiBold));
    top->addStretch();
    auto *removeStep = new QToolButton(card);
    removeStep->setObjectName(u"removeStep"_s);
    removeStep->setAutoRaise(true);
    removeStep->setIcon(symbolIcon(u"xmark"_s, OrvTheme::textSecondary()));
    removeStep->setIconSize(QSize(9, 9));
    removeStep->setToolTip(u"Remover passo"_s);
    // The button shows only an icon, so assistive technology needs the tooltip's text as its name.
    removeStep->setAccessibleName(removeStep->toolTip());
    top->addWidget(removeStep);
    column->addLayout(top);

    // The handlers hold the id, not the step or its position: a reference would dangle once the
    // list changes, and a position would shift when an earlier step is removed.
    const QUuid id = step.id;
    auto *instruction = new GrowingField(u"O que fazer"_s, step.instruction, card);
    instruction->setObjectName(u"stepInstruction"_s);
    auto *precondition = new QLineEdit(step.precondition, card);
    precondition->setObjectName(u"stepPrecondition"_s);
    precondition->setPlaceholderText(u"Pré-condição (opcional)"_s);
    auto *doneWhen = new QLineEdit(step.doneWhen, card);
    doneWhen->setObjectName(u"stepDoneWhen"_s);
    doneWhen->setPlaceholderText(u"Terminou quando…"_s);
    // Long texts show from their start, not from where the caret was left.
    precondition->setCursorPosition(0);
    doneWhen->setCursorPosition(0);
    column->addWidget(instruction);
    column->addWidget(precondition);
    column->addWidget(doneWhen);

    // Removal rebuilds the editor and so discards this card while its button is still handling the
    // click; the deferred deletion keeps both alive until then.
    connect(removeStep, &QToolButton::clicked, m_logic, [this, id] { m_logic->removeStep(id); });
    connect(instruction, &QPlainTextEdit::textChanged, m_logic,
            [this, id, instruction] { m_logic->setStepInstruction(id, instruction->toPlainText()); });
    connect(precondition, &QLineEdit::textEdited, m_logic,
            [this, id](const QString &text) { m_logic->setStepPrecondition(id, text); });
    connect(doneWhen, &QLineEdit::textEdited, m_logic,
            [this, id](const QString &text) { m_logic->setStepDoneWhen(id, text); });
    return card;
}

} // namespace orv

#include "moc_RoutinesSettingsView.cpp"
