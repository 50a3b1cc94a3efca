#pragma once
// One line of the cockpit's list: a registered repository with its latest snapshot in
// fixed columns (branch, ahead/behind, local changes, last commit) and its actions:
// tick, pin, refresh, open in a git tab, show in the file manager, remove. It draws
// from its inputs and calls the actions it was given; only the hover mark is its own.
// GUI thread.
#include "git/WorkspaceSnapshotService.h"
#include "models/WorkspaceProject.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace orv {

class CockpitRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleSelect;
        std::function<void()> togglePin;
        std::function<void()> open;
        std::function<void()> openInFileManager;
        std::function<void()> refresh;
        std::function<void()> remove;
    };

    CockpitRow(const WorkspaceProject &project, std::optional<RepoSnapshot> snapshot, bool inFlight, bool selected,
               Actions actions, QWidget *parent = nullptr);

    // The context menu's entries, in order (separators as null actions' places).
    QMenu *buildContextMenu(QWidget *parent);
    QToolButton *checkbox() const { return m_checkbox; }
    QToolButton *pinButton() const { return m_pin; }
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QWidget *branchCell();
    QWidget *aheadBehindCell();
    QWidget *dirtyCell();
    QWidget *lastCommitCell();

    WorkspaceProject m_project;
    std::optional<RepoSnapshot> m_snapshot;
    bool m_inFlight = false;
    bool m_selected = false;
    bool m_hovering = false;
    Actions m_actions;
    QToolButton *m_checkbox = nullptr;
    QToolButton *m_pin = nullptr;
};

} // namespace orv
