#pragma once
// The floating card at the top of the main window after a saved workspace is resumed:
// "Retomando <name>", the three continuity notes to edit, the workspace's first six
// pinned resources as chips that open them, and "Salvar e fechar". Closing (the
// button or Escape while the focus is in the card) saves nothing.
//
// The card belongs to one workspace id for its whole life, so a save never stores one
// workspace's notes in another: when another workspace is resumed while a card is up,
// the root view makes a new card for it (WorkspaceContinuityLogic::cardWorkspaceId()
// tells which, if any). The fields are loaded from the stored notes when the card is
// made; store changes of the same workspace redraw its name, hint and chips and keep
// what is typed. GUI thread only.
#include "config/OrvWorkspace.h"
#include "ui/workspaces/WorkspaceContinuityLogic.h"
#include "ui/workspaces/WorkspaceNoteField.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QHBoxLayout;

namespace orv {

class OrvWorkspaceStore;
class PathProbe;

class WorkspaceContinuityCard : public QWidget {
    Q_OBJECT
public:
    // What the card reaches besides its store: the folder checks of its chips, and
    // opening a chip's resource (behind the card).
    struct Services {
        PathProbe &probe;
        std::function<void(const OrvWorkspaceResource &resource)> openResource;
    };

    // onDismiss hides the card; the root view's clears PanelState::isShowingWorkspaceContinuity.
    WorkspaceContinuityCard(Services services, OrvWorkspaceStore &store, const QUuid &workspaceId,
                            std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~WorkspaceContinuityCard() override;

    static constexpr int kWidth = 460;
    // Distance from the top edge of the window.
    static constexpr int kTopInset = 50;

    QUuid workspaceId() const { return m_workspaceId; }
    ContinuityTexts texts() const;
    // Saves the notes and calls onDismiss.
    void saveAndClose();

    // What is on screen, for tests.
    QLabel *title() const { return m_title; }
    QLabel *emptyHint() const { return m_emptyHint; }
    const QList<ContinuityChip> &shownChips() const { return m_shownChips; }
    QList<QToolButton *> chipButtons() const { return m_chipButtons; }
    QWidget *resourcesHeader() const { return m_resourcesHeader; }
    WorkspaceNoteField *objectiveField() const { return m_notes.objective; }
    WorkspaceNoteField *lastResultField() const { return m_notes.lastResult; }
    WorkspaceNoteField *nextStepField() const { return m_notes.nextStep; }
    QToolButton *closeButton() const { return m_closeButton; }
    QPushButton *saveButton() const { return m_saveButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void redraw(bool askForChecks);
    void dismiss();

    std::function<void(const OrvWorkspaceResource &resource)> m_openResource;
    OrvWorkspaceStore &m_store;
    PathProbe &m_probe;
    QUuid m_workspaceId;
    std::function<void()> m_onDismiss;
    OrvWorkspace m_workspace; // the last stored value; kept when the workspace is deleted
    QList<ContinuityChip> m_shownChips;

    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_closeButton = nullptr;
    QLabel *m_emptyHint = nullptr;
    ContinuityNoteFields m_notes;
    QWidget *m_resourcesHeader = nullptr; // the divider and "Fixados"
    QWidget *m_chipRow = nullptr;
    QHBoxLayout *m_chipLayout = nullptr;
    QList<QToolButton *> m_chipButtons;
    QPushButton *m_saveButton = nullptr;
};

} // namespace orv
