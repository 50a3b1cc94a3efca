#pragma once
// "Ponto de continuidade" of the workspace detail view: the three notes of the shown
// workspace, "Salvar nota" and when they were last saved. The fields start from the
// stored notes when the detail view is made for a workspace and keep what is typed
// while it stays shown, also when the store changes the workspace underneath; only the
// "Atualizado em" line follows the stored value. GUI thread only.
#include "config/OrvWorkspace.h"
#include "ui/workspaces/WorkspaceContinuityLogic.h"
#include "ui/workspaces/WorkspaceNoteField.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace orv {

class OrvWorkspaceStore;

class WorkspaceContinuitySection : public QWidget {
    Q_OBJECT
public:
    WorkspaceContinuitySection(OrvWorkspaceStore &store, const OrvWorkspace &workspace, QWidget *parent = nullptr);

    void setWorkspace(const OrvWorkspace &workspace);

    ContinuityTexts texts() const;
    WorkspaceNoteField *objectiveField() const { return m_notes.objective; }
    WorkspaceNoteField *lastResultField() const { return m_notes.lastResult; }
    WorkspaceNoteField *nextStepField() const { return m_notes.nextStep; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *updatedAtLabel() const { return m_updatedAt; }

private:
    OrvWorkspaceStore &m_store;
    OrvWorkspace m_workspace;

    ContinuityNoteFields m_notes;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_updatedAt = nullptr;
};

} // namespace orv
