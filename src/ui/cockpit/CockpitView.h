#pragma once
// The content of a cockpit tab: the header (count, search, filter and bulk menus,
// cross-repo search, pull-request inbox, add, refresh), the key figures, the tag chips,
// the grouped repository list with its empty states, the bulk-results banner and the
// add-repository sheet. It owns the tab's CockpitViewModel over the shared registry,
// measures everything when it comes on screen and every 30 s while it stays there, and
// takes folders dropped on it. GUI thread.
#include "git/CockpitViewModel.h"
#include "git/WorkspaceSnapshotService.h"
#include "models/WorkspaceProject.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace orv {

class CockpitAddSheet;
class CockpitViewModel;
class CrossRepoSearchView;
class CockpitRow;
class FilePicking;
class TabOperations;
class WorkspaceStore;

class CockpitView : public QWidget {
    Q_OBJECT
public:
    // The pull-request inbox, opened by the header's tray button with this view as the
    // sheet's parent; built by the area that has the inbox. Without one the button stays
    // disabled.
    using InboxOpener = std::function<void(QWidget *parent)>;

    // `tabs` opens a row's repository in a git tab, `filePicker` chooses the folders to
    // add; null: nothing opens (benchmarks).
    CockpitView(TabOperations *tabs, FilePicking *filePicker, WorkspaceStore &store, InboxOpener openInbox = {},
                QWidget *parent = nullptr);
    ~CockpitView() override;

    CockpitViewModel &model() const { return *m_model; }

    // Registers the chosen folders (the folder picker) and closes the add sheet.
    void pickDirectoryAndAdd();
    void openSearch();
    CrossRepoSearchView *searchSheet() const;
    CockpitAddSheet *addSheet() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *buildHeader();
    void scheduleRebuild();
    void rebuild();
    void rebuildKpis();
    void rebuildTags();
    void rebuildBody();
    void rebuildBanner();
    void syncAddSheet();
    void placeBanner();
    QWidget *groupSection(const QString &title, const QList<WorkspaceProject> &projects, QWidget *parent);
    void openRepository(const QString &path);

    // What a row is built from; a row is built again only when this changes.
    struct RowInputs {
        WorkspaceProject project;
        std::optional<RepoSnapshot> snapshot;
        bool inFlight = false;
        bool selected = false;
        bool operator==(const RowInputs &) const = default;
    };
    struct RowSlot {
        QWidget *holder = nullptr;
        CockpitRow *row = nullptr;
        RowInputs inputs;
        bool built = false;
    };
    static constexpr int kRowHeight = 44;
    static constexpr int kRowSliceMs = 8;
    RowInputs inputsOf(const WorkspaceProject &project) const;
    void scheduleRows();
    void buildDirtyRows();
    void wakeDeferredRows();

    TabOperations *m_tabs = nullptr;
    FilePicking *m_filePicker = nullptr;
    InboxOpener m_openInbox;
    CockpitViewModel *m_model = nullptr;
    bool m_rebuildPending = false;

    QLabel *m_count = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_filterButton = nullptr;
    QToolButton *m_bulkButton = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_inboxButton = nullptr;
    QWidget *m_kpiRow = nullptr;
    QWidget *m_tagStrip = nullptr;
    QWidget *m_tagDivider = nullptr;
    QScrollArea *m_tagScroll = nullptr;
    QWidget *m_main = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_banner = nullptr;
    std::optional<CockpitViewModel::Stats> m_shownStats;
    qsizetype m_shownSelectionCount = -1;
    QStringList m_shownTags;
    std::optional<QString> m_shownTag;
    QList<WorkspaceProject> m_shownProjects;
    QStringList m_shownShape;
    QHash<QUuid, RowSlot> m_slots;
    QList<QUuid> m_dirtyRows;
    QSet<QUuid> m_deferredRows;
    bool m_rowTimerPending = false;
    QPointer<CockpitAddSheet> m_addSheet;
    QPointer<CrossRepoSearchView> m_search;
};

} // namespace orv
