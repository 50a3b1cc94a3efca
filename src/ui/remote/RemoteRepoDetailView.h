#pragma once
// The detail sheet of one remote repository: its header (provider, full name,
// description, language, stars, default branch, open in the browser, close) and three
// tabs: the files of its default branch (a folder at a time beside the chosen file's
// text), its open pull requests and its open issues. It starts no load: opening the
// detail in the model did. GUI thread.
#include "git/remote/RemoteRecords.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace orv {

class RemoteExplorerViewModel;

// One entry of a folder listing; a click runs `action`.
class FileNodeRow : public QWidget {
    Q_OBJECT
public:
    FileNodeRow(const RemoteFileNode &node, std::function<void()> action, QWidget *parent = nullptr);
    const RemoteFileNode &node() const { return m_node; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    RemoteFileNode m_node;
    std::function<void()> m_action;
};

class RemoteRepoDetailView : public QDialog {
    Q_OBJECT
public:
    RemoteRepoDetailView(RemoteExplorerViewModel &model, RemoteRepository repo, QWidget *parent = nullptr);

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    void openInBrowser();

    // What tests look at.
    QList<FileNodeRow *> fileRows() const;
    QWidget *breadcrumb() const { return m_breadcrumb; }
    QWidget *backButton() const { return m_back; }
    QPlainTextEdit *fileText() const { return m_text; }
    QLabel *filePathLabel() const { return m_filePath; }
    QWidget *filePlaceholder() const { return m_placeholder; }
    QStackedWidget *pullRequestPages() const { return m_prPages; }
    QStackedWidget *issuePages() const { return m_issuePages; }
    QWidget *header() const { return m_header; }

private:
    QWidget *buildHeader();
    QWidget *buildFiles();
    QStackedWidget *buildList(const QString &emptySymbol, const char *emptyText, QVBoxLayout **rows);
    void refresh();
    void refreshFiles();
    void refreshBreadcrumb();
    void refreshLists();

    RemoteExplorerViewModel &m_model;
    RemoteRepository m_repo;
    int m_selectedTab = 0;
    QWidget *m_header = nullptr;
    QButtonGroup *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;

    QWidget *m_breadcrumb = nullptr;
    QWidget *m_back = nullptr;
    QStackedWidget *m_listing = nullptr;
    QVBoxLayout *m_fileRows = nullptr;
    QList<RemoteFileNode> m_shownTree;
    QStringList m_shownPath;
    QWidget *m_fileHeader = nullptr;
    QLabel *m_filePath = nullptr;
    QStackedWidget *m_content = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QWidget *m_placeholder = nullptr;

    QStackedWidget *m_prPages = nullptr;
    QVBoxLayout *m_prRows = nullptr;
    QList<RemotePullRequest> m_shownPRs;
    QStackedWidget *m_issuePages = nullptr;
    QVBoxLayout *m_issueRows = nullptr;
    QList<RemoteIssue> m_shownIssues;
};

} // namespace orv
