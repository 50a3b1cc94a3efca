#pragma once
// The remote explorer: the content of a remote-repositories tab. A header bar, then
// either the empty-accounts view (no account stored: ways to add one and the
// identities found on this machine) or the accounts column beside the repository column
// (toolbar, technology chips, list). It owns the explorer's one view model, presents
// the add-account, detail and clone sheets on the model's flags, and shows the model's
// toast at its bottom edge. Made afresh each time its tab becomes the active one. GUI
// thread.
#include "git/remote/RemoteExplorerViewModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace orv {

class AddAccountSheet;
class FilePicking;
class GitToastView;
class RemoteCloneSheet;
class RemoteRepoDetailView;
class RemoteRepoListView;

// One stored account in the accounts column: click selects, the menu asks to remove it.
class AccountRow : public QWidget {
    Q_OBJECT
public:
    AccountRow(const RemoteAccount &account, bool isSelected, std::function<void()> onSelect,
               std::function<void()> onRemove, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    // The context menu's one action, "Remover Conta".
    void remove() { m_onRemove(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool m_selected = false;
    std::function<void()> m_onSelect;
    std::function<void()> m_onRemove;
};

// One identity found on this machine: import with its token, or set it up by hand.
class DetectedAccountRow : public QWidget {
    Q_OBJECT
public:
    DetectedAccountRow(const DetectedGitAccount &detected, std::function<void()> onImport,
                       std::function<void()> onManualSetup, QWidget *parent = nullptr);
    QPushButton *actionButton() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_action = nullptr;
};

class RemoteExplorerView : public QWidget {
    Q_OBJECT
public:
    // The setup wizard, built over this explorer's model when its flag is set (by the
    // area that has the wizard); none: the flag is dropped and nothing shows.
    using QuickSetupFactory =
        std::function<QDialog *(RemoteExplorerViewModel &model, FilePicking &files, QWidget *parent)>;

    // `close`: the header's close button (closes the tab); `files`: where the sheets ask
    // for folders.
    RemoteExplorerView(RemoteExplorerServices services, std::optional<QString> defaultClonePath,
                       std::function<void()> close, FilePicking &files, QuickSetupFactory quickSetup = {},
                       QWidget *parent = nullptr);
    ~RemoteExplorerView() override;

    RemoteExplorerViewModel &viewModel() const { return *m_model; }

    // What tests look at.
    QWidget *emptyAccountsView() const { return m_emptyAccounts; }
    QWidget *mainContent() const { return m_main; }
    QList<AccountRow *> accountRows() const;
    QList<DetectedAccountRow *> detectedRows() const;
    QPushButton *detectButton() const { return m_detect; }
    QPushButton *cloneSelectedButton() const { return m_cloneSelected; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *selectAllButton() const { return m_selectAll; }
    QLabel *counterLabel() const { return m_counter; }
    QWidget *repoColumnPage() const; // the loading, error, empty or list page shown
    QLabel *emptyReposLabel() const { return m_emptyText; }
    QLabel *errorLabel() const { return m_errorText; }
    RemoteRepoListView *repoList() const { return m_list; }
    QWidget *chipRow() const;
    GitToastView *toast() const;
    AddAccountSheet *addAccountSheet() const;
    RemoteRepoDetailView *detailSheet() const;
    RemoteCloneSheet *cloneSheet() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildEmptyAccounts();
    QWidget *buildMain();
    QWidget *buildToolbar();
    QWidget *buildStatePage(const QString &symbol, qreal points, const QColor &color, QLabel **text);

    void refreshAccounts();
    void confirmRemoveAccount(const RemoteAccount &account);
    void refreshDetected();
    void refreshList();
    void refreshChips();
    void refreshHeader();
    void refreshToast();
    void placeToast();
    void refreshSheets();

    RemoteExplorerViewModel *m_model = nullptr;
    std::function<void()> m_close;
    FilePicking &m_files;

    QStackedWidget *m_body = nullptr;
    QScrollArea *m_emptyScroll = nullptr;
    QWidget *m_emptyAccounts = nullptr;
    QWidget *m_main = nullptr;
    QPushButton *m_cloneSelected = nullptr;

    // Empty accounts.
    QPushButton *m_detect = nullptr;
    QWidget *m_scanning = nullptr;
    QWidget *m_noneFound = nullptr;
    QWidget *m_detectedCard = nullptr;
    QLabel *m_detectedCount = nullptr;
    QVBoxLayout *m_detectedRows = nullptr;
    QList<DetectedGitAccount> m_shownDetected;

    // Accounts column.
    QVBoxLayout *m_accountRows = nullptr;

    // Repository column.
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QToolButton *m_sort = nullptr;
    QLabel *m_counter = nullptr;
    QWidget *m_detecting = nullptr;
    QToolButton *m_selectAll = nullptr;
    QScrollArea *m_chipScroll = nullptr;
    QWidget *m_chipHolder = nullptr;
    QStackedWidget *m_column = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_emptyText = nullptr;
    RemoteRepoListView *m_list = nullptr;

    QPointer<GitToastView> m_toast;
    QPointer<AddAccountSheet> m_addSheet;
    QPointer<RemoteRepoDetailView> m_detailSheet;
    QPointer<RemoteCloneSheet> m_cloneSheet;
    QuickSetupFactory m_makeQuickSetup;
    QPointer<QDialog> m_quickSetup;
};

} // namespace orv
