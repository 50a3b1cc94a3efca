#pragma once
// The selected commit in the git tab's bottom panel: its subject, author, date, hash,
// refs and line counts, the files it changes and, beside them, the patch of the file
// picked (the diff panel). A loading and an empty state stand in while there is no
// detail. Its close control returns the panel to staging. GUI thread.
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace orv {

class GitPatchView;
class GitHistoryModel;

class GitCommitDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialFileListWidth = 300;
    static constexpr int kMinFileListWidth = 200;
    static constexpr int kMaxFileListWidth = 500;

    GitCommitDetailView(GitHistoryModel *history, std::function<void()> onClose, QWidget *parent = nullptr);

    enum class State { loading, empty, detail };
    State state() const;
    int fileListWidth() const { return m_fileListWidth; }
    // The file list's width after a drag of `dx` that started at `startWidth`.
    static int draggedWidth(int startWidth, int dx);
    void setFileListWidth(int width);
    QListWidget *fileList() const { return m_files; }
    void clickFile(int row);
    QToolButton *closeButton() const { return m_close; }
    QString countsText() const;
    QStringList badgeTexts() const;
    QString filesHeaderText() const;
    // The diff panel.
    bool showsDiffPlaceholder() const;
    QString diffStatsText() const;
    GitPatchView *patchView() const { return m_patch; }
    QToolButton *diffCloseButton() const { return m_diffClose; }

private:
    void refresh();
    void refreshDiff();

    QPointer<GitHistoryModel> m_history;
    std::function<void()> m_onClose;
    int m_fileListWidth = kInitialFileListWidth;
    int m_dragStartWidth = kInitialFileListWidth;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_left = nullptr;
    QLabel *m_subject = nullptr;
    QLabel *m_author = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_hash = nullptr;
    QHBoxLayout *m_refs = nullptr;
    QLabel *m_filesHeader = nullptr;
    QListWidget *m_files = nullptr;
    QToolButton *m_close = nullptr;
    QStackedWidget *m_diffStack = nullptr;
    QLabel *m_diffPath = nullptr;
    QLabel *m_diffAdded = nullptr;
    QLabel *m_diffRemoved = nullptr;
    QStackedWidget *m_diffBody = nullptr;
    GitPatchView *m_patch = nullptr;
    QToolButton *m_diffClose = nullptr;
};

} // namespace orv
