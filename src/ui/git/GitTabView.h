#pragma once
// The whole content of a git tab: the branch sidebar on the left; on the right the
// toolbar, the commit graph, the bottom panel (staging or the selected commit) and an
// embedded shell in the repository folder, with handles between them. It presents the
// view model's toast, the confirmation of an operation that loses work and the "Erro
// Git" alert; a loading view stands in for the first load and a folder that is no
// repository offers "Inicializar (git init)". On screen it starts the view model's load
// and refresh, off screen it stops the refresh. It outlives its view model safely.
// GUI thread.
#include "ui/git/GitStagingView.h"
#include "ui/git/GitTabLayoutLogic.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace orv {

class GitBranchSidebar;
class GitCommitDetailView;
class GitCommitGraphView;
class GitDestructiveConfirmSheet;
class GitStagingView;
class GitToastView;
class GitToolbar;
class GitViewModel;
class MiniSpinner;
class TabOperations;
class TerminalSessionManager;
class TerminalViewHost;
class TerminalViewRegistry;

class GitTabView : public QWidget {
    Q_OBJECT
public:
    using Mode = GitTabLayoutLogic::BottomPanelMode;

    struct Services {
        TabOperations &tabs; // the explorer and the remote repositories open from here
        TerminalSessionManager &sessions; // the tab's own shell
        TerminalViewRegistry &terminalViews;
        GitProgramNoticeStore &programNotices;
    };

    GitTabView(const Services &services, GitViewModel *viewModel, QUuid tabId, GitMessageModelSource messageModel,
               QWidget *parent = nullptr);
    ~GitTabView() override;

    GitTabLayoutLogic::Content content() const;
    Mode bottomPanelMode() const { return m_mode; }
    void setBottomPanelMode(Mode mode);
    bool showTerminal() const { return m_showTerminal; }
    void setShowTerminal(bool show);
    double sidebarWidth() const { return m_sidebarWidth; }
    double bottomRatio() const { return m_bottomRatio; }
    double terminalRatio() const { return m_terminalRatio; }

    // Handle drags, as the handles report them (start, then translations).
    void dragSidebar(double dx);
    void dragBottom(double dy);
    void dragTerminal(double dy);
    void beginDrag();

    GitToolbar *toolbar() const { return m_toolbar; }
    GitBranchSidebar *sidebar() const { return m_sidebar; }
    GitCommitGraphView *graph() const { return m_graph; }
    GitStagingView *stagingView() const;
    GitCommitDetailView *commitDetailView() const;
    GitToastView *toast() const;
    GitDestructiveConfirmSheet *confirmSheet() const;
    QMessageBox *errorAlert() const;
    QPushButton *initButton() const { return m_initButton; }
    QLabel *notARepoPath() const { return m_notARepoPath; }
    QWidget *terminalPanel() const { return m_terminalPanel; }
    QLabel *terminalFolderLabel() const { return m_terminalFolder; }
    QWidget *tabButton(Mode mode) const;
    QString stagingBadgeText() const;
    QString commitTabHash() const;
    QRect graphGeometry() const;
    QRect bottomPanelGeometry() const;
    QRect terminalGeometry() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildLoading();
    QWidget *buildNotARepo();
    QWidget *buildMain();
    QWidget *buildBottomTabs(QWidget *parent);
    QWidget *buildTerminalPanel(QWidget *parent);
    void refreshContent();
    void refreshTabs();
    void refreshToast();
    void refreshConfirm();
    void refreshAlert();
    void rebuildBottomPanel();
    void layoutWorkArea();
    void placeToast();

    Services m_services;
    QPointer<GitViewModel> m_viewModel;
    QUuid m_tabId;
    GitMessageModelSource m_messageModel;

    double m_sidebarWidth = 200;
    double m_bottomRatio = 0.38;
    bool m_showTerminal = true;
    double m_terminalRatio = 0.25;
    Mode m_mode = Mode::staging;
    double m_dragStartSidebar = 200;
    double m_dragStartBottom = 0.38;
    double m_dragStartTerminal = 0.25;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_main = nullptr;
    QPushButton *m_initButton = nullptr;
    MiniSpinner *m_initSpinner = nullptr;
    QLabel *m_notARepoPath = nullptr;
    GitBranchSidebar *m_sidebar = nullptr;
    GitToolbar *m_toolbar = nullptr;
    QWidget *m_workArea = nullptr;
    GitCommitGraphView *m_graph = nullptr;
    QWidget *m_bottomHandle = nullptr;
    QWidget *m_bottomPanel = nullptr;
    QWidget *m_bottomContent = nullptr;
    QWidget *m_terminalHandle = nullptr;
    QWidget *m_terminalPanel = nullptr;
    QLabel *m_terminalFolder = nullptr;
    TerminalViewHost *m_terminalHost = nullptr;
    QWidget *m_stagingTab = nullptr;
    QWidget *m_commitTab = nullptr;
    QLabel *m_stagingBadge = nullptr;
    QLabel *m_commitHash = nullptr;
    QToolButton *m_terminalToggle = nullptr;
    QPointer<GitStagingView> m_staging;
    QPointer<GitCommitDetailView> m_detail;
    QPointer<GitToastView> m_toast;
    QPointer<GitDestructiveConfirmSheet> m_sheet;
    QPointer<QMessageBox> m_alert;
};

} // namespace orv
