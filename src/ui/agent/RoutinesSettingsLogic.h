#pragma once
// The routines pane without a window: the selected routine and the working copy of it
// that the editor changes; the store is written only by "Nova", "Salvar", "Executar
// agora", "Excluir" and "Restaurar sementes". Selecting another routine drops unsaved
// changes. GUI thread (it works on the routine store); changed() follows every change
// of the selection or of the working copy's steps.
#include "models/Routine.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

class RoutineStore;

class RoutinesSettingsLogic : public QObject {
    Q_OBJECT
public:
    // `startRoutine` runs a routine (the application's road to the agent).
    RoutinesSettingsLogic(RoutineStore &store, std::function<void(const Routine &)> startRoutine,
                          QObject *parent = nullptr);

    std::optional<QUuid> selectedId() const { return m_selectedId; }
    // The working copy, while the selection names a stored routine.
    const std::optional<Routine> &draft() const { return m_draft; }

    // Each time the pane shows with nothing selected: the first routine, if any.
    void paneShown();
    void select(const QUuid &id);

    // Edits of the working copy; nothing is stored.
    void setName(const QString &name);
    void setGoal(const QString &goal);
    void setStepInstruction(const QUuid &stepId, const QString &text);
    void setStepPrecondition(const QUuid &stepId, const QString &text);
    void setStepDoneWhen(const QUuid &stepId, const QString &text);
    void addStep();
    void removeStep(const QUuid &stepId);

    // "Nova": stored at once and selected.
    void newRoutine();
    void restoreSeeds();
    void save();
    // Stores the working copy, then runs it.
    void runNow();
    // At once, without asking; the selection keeps the removed id.
    void remove();

Q_SIGNALS:
    void changed();

private:
    RoutineStep *step(const QUuid &stepId);
    void syncWithStore();

    RoutineStore &m_store;
    std::function<void(const Routine &)> m_startRoutine;
    std::optional<QUuid> m_selectedId;
    std::optional<Routine> m_draft;
};

} // namespace orv
