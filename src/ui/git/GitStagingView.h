#pragma once
// The staging area of a git tab: unstaged files on the left, staged on the right, moved
// by the header buttons, a row's own action, or a drag between the lists; a row's diff
// opens in a sheet; the commit bar below writes, generates and commits the message. It
// runs no git itself: every action is one operation of the view model's staging part
// (push, of its refs). Above it, once per set, a notice names the programs the
// repository defines for git to run (its hooks, filters...), which the commands given
// here run. It survives the view model going away (it then shows what it had and does
// nothing). GUI thread.
#include "git/CommitMessageClient.h"
#include "git/GitRecords.h"
#include "ui/git/GitStagingLogic.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace orv {

class GitFileListView;
class GitProgramNoticeStore;
class GitStagingModel;
class GitViewModel;
class MiniSpinner;

// The model that writes a commit message, chosen by the active tab's provider and model.
struct GitMessageModel {
    CommitMessageRouter router;
    ProviderType provider = ProviderType::ollama;
    QString model;
};
using GitMessageModelSource = std::function<std::optional<GitMessageModel>()>;

class GitStagingPanel;

class GitStagingView : public QWidget {
    Q_OBJECT
public:
    // `notices` keeps which sets of programs were acknowledged; none: the notice shows
    // for every reload that finds programs.
    GitStagingView(GitViewModel *viewModel, GitMessageModelSource messageModel, GitProgramNoticeStore *notices,
                   QWidget *parent = nullptr);
    ~GitStagingView() override;

    const GitStagingLogic::Selection &unstagedSelection() const { return m_unstaged; }
    const GitStagingLogic::Selection &stagedSelection() const { return m_staged; }
    GitStagingPanel *unstagedPanel() const { return m_unstagedPanel; }
    GitStagingPanel *stagedPanel() const { return m_stagedPanel; }
    QLineEdit *messageField() const { return m_message; }
    QPushButton *commitButton() const { return m_commit; }
    QPushButton *commitPushButton() const { return m_commitPush; }
    QToolButton *pushButton() const { return m_push; }
    QToolButton *generateButton() const { return m_generate; }
    bool showsSpinner() const;
    QDialog *diffSheet() const;
    // The notice of the repository's programs: its frame (hidden when there is none),
    // its text and its "Entendi" button.
    QWidget *programNotice() const { return m_notice; }
    QLabel *programNoticeText() const { return m_noticeText; }
    QPushButton *programNoticeButton() const { return m_noticeButton; }

    void click(bool staged, qsizetype index, GitStagingLogic::ClickModifiers modifiers);
    void stageSelected();
    void unstageSelected();
    // What a drop on a panel does; false when it is refused.
    bool handleDrop(const QMimeData *mime, bool targetIsStaged);
    void generateMessage();

private:
    void refreshLists();
    void refreshBar();
    void refreshDiffSheet();
    void refreshNotice();

    // The repository (its folder, load and programs) and the staging part it shows.
    QPointer<GitViewModel> m_viewModel;
    QPointer<GitStagingModel> m_staging;
    QPointer<GitProgramNoticeStore> m_notices;
    GitMessageModelSource m_messageModel;
    GitStagingLogic::Selection m_unstaged;
    GitStagingLogic::Selection m_staged;
    GitStagingPanel *m_unstagedPanel = nullptr;
    GitStagingPanel *m_stagedPanel = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QLineEdit *m_message = nullptr;
    QPushButton *m_commit = nullptr;
    QPushButton *m_commitPush = nullptr;
    QToolButton *m_push = nullptr;
    QToolButton *m_generate = nullptr;
    QPointer<QDialog> m_diffSheet;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeTitle = nullptr;
    QLabel *m_noticeText = nullptr;
    QPushButton *m_noticeButton = nullptr;
};

// One of the two lists with its header (title, selection button, whole-list button) and
// its empty text; it takes drops of the other list's rows. GUI thread.
class GitStagingPanel : public QWidget {
    Q_OBJECT
public:
    GitStagingPanel(bool isStaged, GitStagingView *owner, GitFileListView *list, QWidget *parent);

    void setFiles(const QList<GitFileStatus> &files, const QSet<QString> &selection);
    bool isStaged() const { return m_isStaged; }
    bool dropTargeted() const { return m_dropTargeted; }
    bool showsEmptyText() const;
    QString titleText() const;
    QPushButton *selectionButton() const { return m_selectionButton; }
    QToolButton *wholeListButton() const { return m_allButton; }
    GitFileListView *list() const { return m_list; }
    // Room for the header and six rows: what the panel asks for when the window has it
    // (it can still be squeezed to two rows).
    QSize sizeHint() const override;
    static constexpr int kPreferredRows = 6;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setDropTargeted(bool targeted);
    void refreshContent();

    bool m_isStaged = false;
    GitStagingView *m_owner = nullptr;
    bool m_dropTargeted = false;
    qsizetype m_count = 0;
    QLabel *m_title = nullptr;
    QPushButton *m_selectionButton = nullptr;
    QToolButton *m_allButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    GitFileListView *m_list = nullptr;
};

} // namespace orv
