#pragma once
// The right-hand side of the workspace panel for the selected saved workspace: its name
// (Return renames), "Retomar", the trash button, the continuity notes, the pinned
// resources and the saved tabs with a mark on those whose folder is gone.
//
// Made once per selected workspace id, with its texts (name and the three notes)
// preset from the stored value; setWorkspace() then shows a changed value of the same
// workspace and keeps what is being typed. Nothing here runs a command. GUI thread only.
#include "config/OrvWorkspace.h"
#include "ui/workspaces/WorkspaceDetailLogic.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orv {

class ElidedLabel;
class OrvWorkspaceStore;
class PathProbe;
class TabOperations;
class WorkspaceContinuitySection;
class WorkspaceResourcesSection;
class WorkspaceState;

class WorkspaceDetailView : public QWidget {
    Q_OBJECT
public:
    // What the view works with: the tab operations (resume, open a resource, pin the
    // selected tab), the active workspace, the store it edits and the folder checks.
    struct Services {
        TabOperations &tabs;
        WorkspaceState &workspaces;
        OrvWorkspaceStore &store;
        PathProbe &probe;
    };
    WorkspaceDetailView(const Services &services, const OrvWorkspace &workspace, QWidget *parent = nullptr);
    ~WorkspaceDetailView() override;

    QUuid workspaceId() const { return m_workspace.id; }
    // The same workspace, changed in the store.
    void setWorkspace(const OrvWorkspace &workspace);

    // What is on screen, for tests.
    QLineEdit *nameField() const { return m_nameField; }
    QPushButton *resumeButton() const { return m_resumeButton; }
    QToolButton *deleteButton() const { return m_deleteButton; }
    WorkspaceContinuitySection *continuitySection() const { return m_continuity; }
    WorkspaceResourcesSection *resourcesSection() const { return m_resources; }
    QLabel *tabsHeading() const { return m_tabsHeading; }
    const QList<SavedTabRow> &shownTabRows() const { return m_shownTabRows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct TabRowWidgets;

    void redrawTabs(bool askForChecks);

    TabOperations &m_tabs;
    WorkspaceState &m_workspaces;
    OrvWorkspaceStore &m_store;
    PathProbe &m_probe;
    OrvWorkspace m_workspace;
    QList<SavedTabRow> m_shownTabRows;

    QLineEdit *m_nameField = nullptr;
    QPushButton *m_resumeButton = nullptr;
    QToolButton *m_deleteButton = nullptr;
    WorkspaceContinuitySection *m_continuity = nullptr;
    WorkspaceResourcesSection *m_resources = nullptr;
    QLabel *m_tabsHeading = nullptr;
    QVBoxLayout *m_tabRowsLayout = nullptr;
    QList<TabRowWidgets> m_tabRows;
};

} // namespace orv
