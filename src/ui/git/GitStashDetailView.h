#pragma once
// One stash in full: its name and message, the files it changes and its whole patch
// coloured line by line, with copying the patch, pop and drop. It loads the details
// through the refs' cache when shown. GUI thread.
#include <QDialog>
#include <QPointer>

class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

namespace orv {

class GitPatchView;
class GitRefsModel;

class GitStashDetailView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCopyFeedbackMs = 1500;
    enum class State { loading, details, missing };

    GitStashDetailView(GitRefsModel *refs, qint64 index, QWidget *parent = nullptr);

    qint64 index() const { return m_index; }
    State state() const;
    QString titleText() const;
    QString messageText() const;
    QString filesHeadingText() const;
    QToolButton *copyButton() const { return m_copy; }
    bool copied() const { return m_copied; }
    void copyPatch();
    GitPatchView *patchView() const { return m_patch; }
    bool showsEmptyPatch() const;
    void pop();
    void drop();
    void reloadDetails();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void updateCopyLabel();

    QPointer<GitRefsModel> m_refs;
    qint64 m_index = 0;
    bool m_copied = false;
    bool m_started = false;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QToolButton *m_copy = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_filesHeading = nullptr;
    QListWidget *m_files = nullptr;
    QStackedWidget *m_patchStack = nullptr;
    GitPatchView *m_patch = nullptr;
    QString m_shownDiff;
};

} // namespace orv
