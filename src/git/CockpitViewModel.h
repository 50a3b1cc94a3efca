#pragma once
// The state and rules of the cockpit tab: the latest snapshot of every registered
// repository, which are being measured, the search text, status and tag filters, the
// multi-selection, bulk fetch or pull with its results, the add sheet's fields, and the
// 30-second refresh while the cockpit is shown. The registry (WorkspaceStore) holds the
// repositories; git runs off the GUI thread (WorkspaceSnapshotService) and its answers
// come back queued to this object, so none reaches a model that is gone.
//
// One full refresh runs at a time: a request made meanwhile runs once after it; no
// second bulk action starts while one runs. GUI thread only.
#include "git/WorkspaceSnapshotService.h"
#include "models/WorkspaceProject.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace orv {

class WorkspaceStore;

class CockpitViewModel : public QObject {
    Q_OBJECT
public:
    enum class Filter { all, attention, dirty, behind, ahead, noUpstream, errors };
    static constexpr Filter kFilters[] = {Filter::all,   Filter::attention,  Filter::dirty, Filter::behind,
                                          Filter::ahead, Filter::noUpstream, Filter::errors};
    // "Todos", "Precisam de mim", …
    static QString title(Filter filter);
    static std::optional<Filter> filterFromTitle(const QString &title);

    struct Stats {
        int total = 0;
        int dirty = 0;
        int behind = 0;
        int ahead = 0;
        int errors = 0;
        int attention = 0;
        bool operator==(const Stats &) const = default;
    };
    struct Group {
        QString title;
        QList<WorkspaceProject> projects;
    };

    static constexpr int kSnapshotWindow = 8;
    static constexpr int kBulkWindow = 6;
    static constexpr int kRefreshIntervalMs = 30'000;

    explicit CockpitViewModel(WorkspaceStore &store, QObject *parent = nullptr);
    ~CockpitViewModel() override;

    WorkspaceStore &store() const { return m_store; }

    const QHash<QString, RepoSnapshot> &snapshots() const { return m_snapshots; }
    const QSet<QString> &inFlightPaths() const { return m_inFlight; }
    const QList<BulkResult> &bulkResults() const { return m_bulkResults; }
    bool isBulkRunning() const { return m_bulkRunning; }
    std::optional<BulkAction> lastBulkAction() const { return m_lastBulkAction; }
    bool isRefreshing() const { return m_refreshRunning; }
    bool isAutoRefreshing() const { return m_timer.isActive(); }

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    std::optional<QString> selectedTag() const { return m_selectedTag; }
    void setSelectedTag(const std::optional<QString> &tag);
    const QSet<QUuid> &selection() const { return m_selection; }
    void setSelection(const QSet<QUuid> &selection);
    void toggleSelection(const WorkspaceProject &project);
    void dismissBulkResults();
    // Search text, status filter and tag back to showing everything; the selection stays.
    void clearFilters();

    bool isShowingAddSheet() const { return m_showingAddSheet; }
    void setShowingAddSheet(bool shown);
    QString addPathInput() const { return m_addPath; }
    QString addNameInput() const { return m_addName; }
    QString addGroupInput() const { return m_addGroup; }
    void setAddInputs(const QString &path, const QString &name, const QString &group);
    // Whether "Adicionar" can be pressed: a path that is not blank.
    bool canAddCurrentInput() const;

    // Derived, computed on every read over the registry.
    Stats stats() const;
    QStringList allTags() const;
    QList<WorkspaceProject> filteredProjects() const;
    QList<Group> groupedFiltered() const;
    bool passes(const WorkspaceProject &project, Filter filter) const;

    void onAppear();
    void onDisappear();
    // `done` runs on this thread once a refresh that started after the call has ended.
    void refreshAll(std::function<void()> done = {});
    void refresh(const WorkspaceProject &project);
    // Refused (false) while a bulk action runs or when there are no targets.
    bool runBulk(BulkAction action);
    void remove(const WorkspaceProject &project);
    // False when the registry refused the path (the sheet stays open, fields kept).
    bool addCurrentInput();
    void addPathFromDrop(const QString &path);
    // The first snapshot of a project just registered (no in-flight mark).
    void measureAdded(const WorkspaceProject &project);

    // The texts of one snapshot, shared by the row and the tests.
    static bool needsAttention(const RepoSnapshot &s);

Q_SIGNALS:
    // Anything the views read changed.
    void changed();

private:
    QList<WorkspaceProject> bulkTargets() const;
    void startRefresh();
    static QString trimmedBlanks(const QString &text);

    WorkspaceStore &m_store;
    QHash<QString, RepoSnapshot> m_snapshots;
    QSet<QString> m_inFlight;
    QList<BulkResult> m_bulkResults;
    bool m_bulkRunning = false;
    std::optional<BulkAction> m_lastBulkAction;
    QString m_searchQuery;
    Filter m_filter = Filter::all;
    std::optional<QString> m_selectedTag;
    QSet<QUuid> m_selection;
    bool m_showingAddSheet = false;
    QString m_addPath;
    QString m_addName;
    QString m_addGroup;

    bool m_refreshRunning = false;
    bool m_refreshQueued = false;
    quint64 m_generation = 0;
    std::vector<std::function<void()>> m_runningDone;
    std::vector<std::function<void()>> m_queuedDone;
    QTimer m_timer;
};

} // namespace orv
