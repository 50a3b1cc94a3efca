#pragma once
// "Recursos fixados" of the workspace detail view: one row per pinned resource of the
// shown workspace (its kind's symbol, label and target, "Abrir" and the remove
// button) and "Fixar aba atual". Keeps nothing of its own: it draws the workspace
// value it is handed and writes through the store and the actions it is given.
// Availability comes from the existence probe: fresh checks are asked for when the
// section appears and at every new workspace value, and an answer that changes redraws
// the rows. GUI thread only.
#include "config/OrvWorkspace.h"
#include "ui/workspaces/WorkspaceResourcesLogic.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orv {

class ElidedLabel;
class OrvWorkspaceStore;
class PathProbe;

class WorkspaceResourcesSection : public QWidget {
    Q_OBJECT
public:
    // What the section reaches besides its store: the existence checks of the rows,
    // "Abrir", and "Fixar aba atual" into the shown workspace.
    struct Services {
        PathProbe &probe;
        std::function<void(const OrvWorkspaceResource &resource)> openResource;
        std::function<void(const QUuid &workspaceId)> pinCurrentTab;
    };

    WorkspaceResourcesSection(Services services, OrvWorkspaceStore &store, const OrvWorkspace &workspace,
                              QWidget *parent = nullptr);
    ~WorkspaceResourcesSection() override;

    // The same workspace, changed in the store.
    void setWorkspace(const OrvWorkspace &workspace);

    // What is on screen, for tests: the rows as last drawn and their buttons.
    const QList<WorkspaceResourceRow> &shownRows() const { return m_shownRows; }
    QPushButton *pinButton() const { return m_pinButton; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    QPushButton *openButton(qsizetype row) const;
    QToolButton *removeButton(qsizetype row) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct RowWidgets;

    void redraw(bool askForChecks);
    void rebuildRows();
    void applyRow(RowWidgets &widgets, const WorkspaceResourceRow &row);

    std::function<void(const OrvWorkspaceResource &resource)> m_openResource;
    std::function<void(const QUuid &workspaceId)> m_pinCurrentTab;
    OrvWorkspaceStore &m_store;
    PathProbe &m_probe;
    OrvWorkspace m_workspace;
    QList<WorkspaceResourceRow> m_shownRows;

    QPushButton *m_pinButton = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<RowWidgets> m_rows;
};

} // namespace orv
