/*
 * Edits a working copy of one stored routine and writes it back only on request. select() loads
 * the copy, the setters and step methods change it in place, and save() or runNow() hand it to the
 * store, whose change signal leads back to syncWithStore(). Text edits stay silent, while adding
 * or removing steps emits changed() so that a listener can redraw.
 */
#include "ui/agent/RoutinesSettingsLogic.h"

#include "config/RoutineStore.h"

namespace orv {

RoutinesSettingsLogic::RoutinesSettingsLogic(RoutineStore &store, std::function<void(const Routine &)> startRoutine,
                                             QObject *parent)
    : QObject(parent), m_store(store), m_startRoutine(std::move(startRoutine))
{
    connect(&m_store, &RoutineStore::routinesChanged, this, &RoutinesSettingsLogic::syncWithStore);
}

void RoutinesSettingsLogic::paneShown()
{
    // After a removal the selection still holds the old id, so showing the pane again does not
    // jump to another routine.
    if (!m_selectedId && !m_store.routines().isEmpty())
        select(m_store.routines().first().id);
}

void RoutinesSettingsLogic::select(const QUuid &id)
{
    m_selectedId = id;
    m_draft = m_store.routine(id);
    Q_EMIT changed();
}

// A save of the selected routine keeps the working copy; its removal clears it.
void RoutinesSettingsLogic::syncWithStore()
{
    if (m_draft && !m_store.routine(m_draft->id)) {
        m_draft.reset();
        Q_EMIT changed();
    } else if (!m_draft && m_selectedId && m_store.routine(*m_selectedId)) {
        // Because the removed id is kept, a routine that returns to the store under it reappears
        // in the editor with its stored content.
        m_draft = m_store.routine(*m_selectedId);
        Q_EMIT changed();
    }
}

RoutineStep *RoutinesSettingsLogic::step(const QUuid &stepId)
{
    if (!m_draft)
        return nullptr;
    // The pointer returned leads into the copy's own list, so it holds only until steps are added
    // or removed or the copy is replaced.
    for (RoutineStep &s : m_draft->steps) {
        if (s.id == stepId)
            return &s;
    }
    return nullptr;
}

void RoutinesSettingsLogic::setName(const QString &name)
{
    // No changed() here: the view answers it by rebuilding the editor, which would replace the
    // field being typed in.
    if (m_draft)
        m_draft->name = name;
}

void RoutinesSettingsLogic::setGoal(const QString &goal)
{
    if (m_draft)
        m_draft->goal = goal;
}

void RoutinesSettingsLogic::setStepInstruction(const QUuid &stepId, const QString &text)
{
    if (RoutineStep *s = step(stepId))
        s->instruction = text;
}

void RoutinesSettingsLogic::setStepPrecondition(const QUuid &stepId, const QString &text)
{
    if (RoutineStep *s = step(stepId))
        s->precondition = text;
}

void RoutinesSettingsLogic::setStepDoneWhen(const QUuid &stepId, const QString &text)
{
    if (RoutineStep *s = step(stepId))
        s->doneWhen = text;
}

void RoutinesSettingsLogic::addStep()
{
    if (!m_draft)
        return;
    m_draft->steps.append(RoutineStep::blank());
    Q_EMIT changed();
}

void RoutinesSettingsLogic::removeStep(const QUuid &stepId)
{
    if (!m_draft)
        return;
    m_draft->steps.removeIf([&](const RoutineStep &s) { return s.id == stepId; });
    Q_EMIT changed();
}

void RoutinesSettingsLogic::newRoutine()
{
    const Routine routine = Routine::fresh();
    m_store.upsert(routine);
    select(routine.id);
}

void RoutinesSettingsLogic::restoreSeeds()
{
    m_store.restoreSeeds();
}

void RoutinesSettingsLogic::save()
{
    if (m_draft)
        m_store.upsert(*m_draft);
}

void RoutinesSettingsLogic::runNow()
{
    if (!m_draft)
        return;
    // A separate copy, since slots run by the store's signal could reset or replace m_draft before
    // the callback gets it.
    const Routine routine = *m_draft;
    m_store.upsert(routine);
    if (m_startRoutine)
        m_startRoutine(routine);
}

void RoutinesSettingsLogic::remove()
{
    if (m_draft)
        m_store.remove(m_draft->id);
}

} // namespace orv

#include "moc_RoutinesSettingsLogic.cpp"
