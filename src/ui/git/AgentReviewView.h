#pragma once
// What an agent run changed in a repository: a header with the totals and a reload
// button, the list of changed files and the hunks of the chosen file, each line marked
// as context, added or removed. A view over one review model; it runs nothing but the
// model's reload (on show and from its button). GUI thread.
#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace orv {

class AgentReviewModel;
class GitPatchView;

class AgentReviewView : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, failure, empty, content };

    explicit AgentReviewView(AgentReviewModel *model, QWidget *parent = nullptr);

    State state() const;
    QString subtitleText() const;
    // Empty while there are no files.
    QString totalsText() const;
    QString failureText() const;
    QListWidget *fileList() const { return m_files; }
    GitPatchView *diffPane() const { return m_patch; }
    bool showsChooseFile() const;
    void reload();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<AgentReviewModel> m_model;
    bool m_started = false;
    bool m_refreshing = false;
    QLabel *m_subtitle = nullptr;
    QLabel *m_totals = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_failure = nullptr;
    QLabel *m_emptySubtitle = nullptr;
    QListWidget *m_files = nullptr;
    QStackedWidget *m_paneStack = nullptr;
    GitPatchView *m_patch = nullptr;
};

} // namespace orv
