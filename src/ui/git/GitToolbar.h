#pragma once
// The top strip of a git tab: the folder's path bar, the checked-out branch with its
// upstream badge, the sync, branch and stash groups with their menus, the way to the
// remote repositories and the commit search. It keeps no state: everything comes from
// the view model's parts and every action is one of their operations. GUI thread.
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;

namespace orv {

class FileExplorerPathBar;
class GitViewModel;
class TabOperations;

// A labelled icon button of the action groups: a 15-point symbol over a 10-point text
// in a 52 × 44 frame, a soft fill while pressed, dimmed when disabled.
class GitActionButton : public QToolButton {
    Q_OBJECT
public:
    GitActionButton(const QString &label, const QString &symbol, QWidget *parent);
    void setActionEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

class GitToolbar : public QWidget {
    Q_OBJECT
public:
    GitToolbar(TabOperations &tabs, GitViewModel *viewModel, QWidget *parent = nullptr);

    QLabel *branchLabel() const { return m_branch; }
    QWidget *badge() const { return m_badge; }
    QString badgeText() const;
    GitActionButton *button(const QString &label) const;
    QMenu *pullMenu() const { return m_pullMenu; }
    QMenu *branchMenu() const { return m_branchMenu; }
    QMenu *mergeMenu() const { return m_mergeMenu; }
    QLineEdit *searchField() const { return m_search; }
    FileExplorerPathBar *pathBar() const { return m_pathBar; }
    void rebuildMenus();

private:
    void refresh();

    TabOperations &m_tabs;
    QPointer<GitViewModel> m_viewModel;
    FileExplorerPathBar *m_pathBar = nullptr;
    QLabel *m_branch = nullptr;
    QWidget *m_badge = nullptr;
    QHBoxLayout *m_badgeLayout = nullptr;
    QList<GitActionButton *> m_buttons;
    QMenu *m_pullMenu = nullptr;
    QMenu *m_branchMenu = nullptr;
    QMenu *m_mergeMenu = nullptr;
    QLineEdit *m_search = nullptr;
};

} // namespace orv
