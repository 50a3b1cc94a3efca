#pragma once
// The pull-request inbox: the pull requests of every repository registered in the
// cockpit, in one state (open, merged or closed), narrowed by a filter text, with a
// footer naming the repositories that failed or were skipped. A row opens its pull
// request in the browser or its repository in a git tab. It keeps its state itself and
// stores nothing. Screen readers get the rows as a list; a press opens the pull request
// in the browser, as a click does. GUI thread.
#include "git/remote/PRInboxService.h"
#include "ui/base/PaintedListAccessible.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace orv {

class TabOperations;
class WorkspaceStore;

// One pull request of the inbox; a click anywhere but its buttons opens it in the browser.
class PRInboxRow : public QWidget {
    Q_OBJECT
public:
    PRInboxRow(const PRInboxService::InboxRow &row, std::function<void()> openInGit, std::function<void()> openInBrowser,
               QWidget *parent = nullptr);
    bool isHovering() const { return m_hovering; }
    // The row's texts as they read, left to right.
    QString spokenText() const { return m_spoken; }
    void openInBrowser() { m_openInBrowser(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_openInBrowser;
    QString m_spoken;
    bool m_hovering = false;
};

// The column that holds the rows (and the lines between them).
class PRInboxRowList : public QWidget, public PaintedRows {
    Q_OBJECT
public:
    explicit PRInboxRowList(QWidget *parent = nullptr);
    QList<PRInboxRow *> rows() const;

    int accessibleRowCount() const override { return int(rows().size()); }
    QString accessibleRowText(int row) const override;
    QRect accessibleRowRect(int row) const override;
    int accessibleRowAt(const QPoint &point) const override;
    bool accessibleActivateRow(int row) override;
    QWidget *rowsWidget() const override { return const_cast<PRInboxRowList *>(this); }
};

class PRInboxView : public QDialog {
    Q_OBJECT
public:
    // The cockpit's repositories, read at each load and for the header's count.
    using Projects = std::function<QList<PRInboxService::Repository>()>;
    // Opens an http(s) address in the browser.
    using OpenUrl = std::function<void(const QUrl &url)>;
    // Opens a repository in a git tab; empty: a row only closes the sheet.
    using OpenRepository = std::function<void(const QString &path)>;

    PRInboxView(OpenRepository openRepository, PRInboxService &service, Projects projects, OpenUrl openUrl,
                QWidget *parent = nullptr);

    // The inbox of the cockpit's registry over `parent`, closed and deleted with its sheet;
    // a row's repository opens in a git tab through `tabs`.
    static PRInboxView *open(TabOperations &tabs, PRInboxService &service, WorkspaceStore &store, QWidget *parent);

    // Loads the pull requests of the current state; a newer load replaces an older one's
    // answer, which is dropped.
    void reload();
    // The registry changed: the count and the empty view's line follow; nothing loads.
    void projectsChanged();

    PRStatus stateFilter() const { return m_stateFilter; }
    void setStateFilter(PRStatus state);
    bool isLoading() const { return m_loading; }
    QList<PRInboxService::InboxRow> filteredRows() const;

    // What tests look at.
    QLineEdit *searchField() const { return m_search; }
    QLabel *countLabel() const { return m_count; }
    QWidget *contentPage() const;
    QLabel *emptyHeading() const { return m_emptyHeading; }
    QLabel *emptyLine() const { return m_emptyLine; }
    QList<PRInboxRow *> rowWidgets() const;
    PRInboxRowList *rowList() const { return m_rowList; }
    QWidget *footer() const { return m_footer; }

private:
    void refresh();
    void refreshFooter();

    OpenRepository m_openRepository;
    PRInboxService &m_service;
    Projects m_projects;
    OpenUrl m_openUrl;
    QList<PRInboxService::InboxRow> m_rows;
    QList<std::pair<QString, QString>> m_errors;
    QStringList m_skippedNoAccount;
    QStringList m_skippedNoRemote;
    bool m_loading = false;
    quint64 m_generation = 0;
    PRStatus m_stateFilter = PRStatus::open;

    QLabel *m_count = nullptr;
    QWidget *m_loadingHint = nullptr;
    QButtonGroup *m_states = nullptr;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_emptyHeading = nullptr;
    QLabel *m_emptyLine = nullptr;
    PRInboxRowList *m_rowList = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QWidget *m_footerDivider = nullptr;
    QWidget *m_footer = nullptr;
};

} // namespace orv
