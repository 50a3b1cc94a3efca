#pragma once
// The sheet in which the user manages saved workspaces: the list of every stored
// workspace (a click only selects), the detail of the selected one, saving the open
// tabs as a new workspace, and writing them back into the active one. Resuming,
// renaming and deleting live in the detail view; the panel never runs a command.
//
// Everything shown is read from the store and the active workspace at each redraw:
// the panel keeps only the typed name and the selected id. Each time it is shown it
// selects the active workspace, else the newest. Escape, or "Fechar", calls onClose.
// GUI thread only.
#include "ui/workspaces/WorkspaceDetailView.h"
#include "ui/workspaces/WorkspacePanelLogic.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace orv {


class WorkspacePanelView : public QWidget {
    Q_OBJECT
public:
    // The root view passes the tab operations, the active workspace, its store and the
    // path probe (handed on to the detail view), and an action that clears
    // PanelState::isShowingWorkspacePanel.
    WorkspacePanelView(const WorkspaceDetailView::Services &services, std::function<void()> onClose,
                       QWidget *parent = nullptr);
    ~WorkspacePanelView() override;

    static constexpr QSize kMinimumSize{720, 420};

    std::optional<QUuid> selectedId() const { return m_selectedId; }
    void select(const std::optional<QUuid> &id);
    // Saves the open tabs under the typed name (what the button and Return do).
    void saveCurrent();

    // What is on screen, for tests.
    const QList<WorkspacePanelRow> &shownRows() const { return m_shownRows; }
    QList<QAbstractButton *> rowButtons() const;
    QLabel *emptyListLabel() const { return m_emptyListLabel; }
    QWidget *emptyDetail() const { return m_emptyDetail; }
    WorkspaceDetailView *detailView() const { return m_detail; }
    QLineEdit *newNameField() const { return m_newName; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *saveErrorLabel() const { return m_saveError; }
    QPushButton *updateButton() const { return m_updateButton; }
    QPushButton *closeButton() const { return m_closeButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    class RowButton;

    void redraw();
    void redrawList();
    void redrawDetail();

    WorkspaceDetailView::Services m_services;
    OrvWorkspaceStore &m_store;
    std::function<void()> m_onClose;
    std::optional<QUuid> m_selectedId;
    QList<WorkspacePanelRow> m_shownRows;

    QPushButton *m_closeButton = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<RowButton *> m_rowButtons;
    QLabel *m_emptyListLabel = nullptr;
    QStackedLayout *m_detailStack = nullptr;
    QWidget *m_emptyDetail = nullptr;
    QPointer<WorkspaceDetailView> m_detail;
    QLineEdit *m_newName = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_saveError = nullptr;
    QPushButton *m_updateButton = nullptr;
};

} // namespace orv
