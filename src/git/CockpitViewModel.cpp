/*
 * Keeps a git snapshot of each registered project and derives from them the filtered, grouped and
 * counted views of the cockpit. The projects belong to the store; snapshots are held here by
 * project path, the selection by project id. Snapshots and bulk actions run on the shared pool and
 * come back to the GUI thread, the only one that touches the model's state. Full refreshes never
 * overlap: requests made during one are merged into a single follow-up, and a bulk action counts
 * as running until a refresh begun after it has finished.
 */
#include "git/CockpitViewModel.h"

#include "config/WorkspaceStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Runs `work` on the shared pool and hands its value to `apply` on the GUI thread; a
// context deleted meanwhile drops it. The guard is read on the GUI thread only.
template <typename Work, typename Apply>
void runThenApply(QObject *context, Work work, Apply apply)
{
    // `apply` may hold a bare `this`, so it must not run before the guard has been tested. `work`
    // runs on another thread and must hold only copies.
    QPointer<QObject> guard(context);
    (void)QtConcurrent::run([guard, work = std::move(work), apply = std::move(apply)]() mutable {
        auto value = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, value = std::move(value), apply = std::move(apply)]() mutable {
                if (guard)
                    apply(std::move(value));
            },
            Qt::QueuedConnection);
    });
}

} // namespace

QString CockpitViewModel::title(Filter filter)
{
    switch (filter) {
    case Filter::all: return u"Todos"_s;
    case Filter::attention: return u"Precisam de mim"_s;
    case Filter::dirty: return u"Com mudanças"_s;
    case Filter::behind: return u"Atrás do remoto"_s;
    case Filter::ahead: return u"Não pushadas"_s;
    case Filter::noUpstream: return u"Sem upstream"_s;
    case Filter::errors: return u"Com erro"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

// The inverse of title(), by exact text: a filter missing from kFilters can't be found again from
// its title.
std::optional<CockpitViewModel::Filter> CockpitViewModel::filterFromTitle(const QString &text)
{
    for (Filter f : kFilters) {
        if (title(f) == text)
            return f;
    }
    return std::nullopt;
}

CockpitViewModel::CockpitViewModel(WorkspaceStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // A change in the store makes views read again but measures nothing; a new project has no
    // snapshot until something asks for one. The store is held by reference and must outlive the
    // model.
    connect(&m_store, &WorkspaceStore::projectsChanged, this, &CockpitViewModel::changed);
    m_timer.setInterval(kRefreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { refreshAll(); });
}

CockpitViewModel::~CockpitViewModel() = default;

// Strips spaces and tabs only; line breaks stay. For a text of blanks alone `start` meets `end`
// and the result is empty.
QString CockpitViewModel::trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

void CockpitViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT changed();
}

void CockpitViewModel::setFilter(Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT changed();
}

void CockpitViewModel::setSelectedTag(const std::optional<QString> &tag)
{
    if (tag == m_selectedTag)
        return;
    m_selectedTag = tag;
    Q_EMIT changed();
}

void CockpitViewModel::setSelection(const QSet<QUuid> &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT changed();
}

void CockpitViewModel::toggleSelection(const WorkspaceProject &project)
{
    // remove() answers false when the id wasn't selected, which is the case where it must be
    // added.
    if (!m_selection.remove(project.id))
        m_selection.insert(project.id);
    Q_EMIT changed();
}

void CockpitViewModel::dismissBulkResults()
{
    m_bulkResults.clear();
    Q_EMIT changed();
}

void CockpitViewModel::clearFilters()
{
    m_searchQuery.clear();
    m_filter = Filter::all;
    m_selectedTag.reset();
    Q_EMIT changed();
}

void CockpitViewModel::setShowingAddSheet(bool shown)
{
    if (shown == m_showingAddSheet)
        return;
    m_showingAddSheet = shown;
    Q_EMIT changed();
}

// Keeps the text as typed and emits nothing; trimming is left to the methods that read it.
void CockpitViewModel::setAddInputs(const QString &path, const QString &name, const QString &group)
{
    m_addPath = path;
    m_addName = name;
    m_addGroup = group;
}

bool CockpitViewModel::canAddCurrentInput() const
{
    return !trimmedBlanks(m_addPath).isEmpty();
}

// Any state other than ok counts, as do changed files and commits on either side of the upstream.
// In aheadBehind the first number is ahead, the second behind; having no upstream is not a reason
// by itself.
bool CockpitViewModel::needsAttention(const RepoSnapshot &s)
{
    if (s.state != RepoSnapshot::State::ok || s.changedFiles() > 0)
        return true;
    return s.aheadBehind && (s.aheadBehind->first > 0 || s.aheadBehind->second > 0);
}

bool CockpitViewModel::passes(const WorkspaceProject &project, Filter filter) const
{
    if (filter == Filter::all)
        return true;
    const auto it = m_snapshots.constFind(project.path);
    // A project not measured yet passes only the "all" filter, handled above.
    if (it == m_snapshots.cend())
        return false;
    const RepoSnapshot &s = *it;
    switch (filter) {
    case Filter::all: return true;
    case Filter::attention: return needsAttention(s);
    case Filter::dirty: return s.changedFiles() > 0;
    case Filter::behind: return s.aheadBehind && s.aheadBehind->second > 0;
    case Filter::ahead: return s.aheadBehind && s.aheadBehind->first > 0;
    case Filter::noUpstream: return s.state == RepoSnapshot::State::ok && !s.hasUpstream;
    case Filter::errors: return s.failed();
    }
    return false;
}

// Counts over all the store's projects, whatever the filters. The counts overlap: a repository in
// state ok with 3 changed files, 2 commits ahead and none behind adds one each to dirty, ahead and
// attention. Projects without a snapshot count only in the total.
CockpitViewModel::Stats CockpitViewModel::stats() const
{
    Stats st;
    const QList<WorkspaceProject> &projects = m_store.projects();
    st.total = int(projects.size());
    for (const WorkspaceProject &p : projects) {
        const auto it = m_snapshots.constFind(p.path);
        if (it == m_snapshots.cend())
            continue;
        const RepoSnapshot &s = *it;
        st.dirty += s.changedFiles() > 0;
        if (s.aheadBehind) {
            st.behind += s.aheadBehind->second > 0;
            st.ahead += s.aheadBehind->first > 0;
        }
        st.errors += s.failed();
        st.attention += needsAttention(s);
    }
    return st;
}

QStringList CockpitViewModel::allTags() const
{
    QStringList tags;
    QSet<QString> seen;
    for (const WorkspaceProject &p : m_store.projects()) {
        for (const QString &tag : p.tags) {
            if (!seen.contains(tag)) {
                seen.insert(tag);
                tags.append(tag);
            }
        }
    }
    std::sort(tags.begin(), tags.end()); // code units: capitals first
    return tags;
}

// Tag, search text and filter must all match, and the store's order is kept.
QList<WorkspaceProject> CockpitViewModel::filteredProjects() const
{
    const QString needle = m_searchQuery.toLower();
    QList<WorkspaceProject> out;
    for (const WorkspaceProject &p : m_store.orderedProjects()) {
        if (m_selectedTag && !p.tags.contains(*m_selectedTag))
            continue;
        if (!needle.isEmpty()) {
            // The fields are searched as one line, so a search can span two of them: "api /work"
            // finds the project "api" in "/work/api".
            const QString line = (p.name + u' ' + p.path + u' ' + p.group + u' ' + p.tags.join(u' ')).toLower();
            if (!line.contains(needle))
                continue;
        }
        if (!passes(p, m_filter))
            continue;
        out.append(p);
    }
    return out;
}

// Groups come in the order of their first visible project, and a group with no visible project
// doesn't appear. A project whose group is really called "Sem grupo" shares the section of those
// without one.
QList<CockpitViewModel::Group> CockpitViewModel::groupedFiltered() const
{
    QList<Group> groups;
    // Maps a title to its position in the list; a position stays right when append() moves the
    // elements, a pointer would not.
    QHash<QString, qsizetype> index;
    for (const WorkspaceProject &p : filteredProjects()) {
        const QString groupTitle = p.group.isEmpty() ? u"Sem grupo"_s : p.group;
        auto it = index.constFind(groupTitle);
        if (it == index.cend()) {
            it = index.insert(groupTitle, groups.size());
            groups.append(Group{groupTitle, {}});
        }
        groups[*it].projects.append(p);
    }
    return groups;
}

void CockpitViewModel::onAppear()
{
    refreshAll();
    m_timer.start(); // restarts a running one: one timer per model
}

// A refresh already under way still finishes and updates the snapshots.
void CockpitViewModel::onDisappear()
{
    m_timer.stop();
}

// A call during a running refresh can't rely on it, since it may have measured a repository before
// the caller's change. Such a caller waits for the follow-up: three calls during one refresh cause
// one more refresh, after which all three callbacks run.
void CockpitViewModel::refreshAll(std::function<void()> done)
{
    if (m_refreshRunning) {
        m_refreshQueued = true;
        if (done)
            m_queuedDone.push_back(std::move(done));
        return;
    }
    if (done)
        m_runningDone.push_back(std::move(done));
    startRefresh();
}

void CockpitViewModel::startRefresh()
{
    QStringList paths;
    for (const WorkspaceProject &p : m_store.projects())
        paths.append(p.path);
    const quint64 generation = ++m_generation;
    // With no projects there is nothing to wait for, so the callbacks run before this returns.
    if (paths.isEmpty()) {
        m_snapshots.clear();
        Q_EMIT changed();
        // Emptied before the calls, because a callback may call refreshAll() and so add to the
        // list being walked.
        auto done = std::exchange(m_runningDone, {});
        for (auto &callback : done)
            callback();
        return;
    }
    m_refreshRunning = true;
    for (const QString &path : std::as_const(paths))
        m_inFlight.insert(path);
    Q_EMIT changed();
    runThenApply(
        this, [paths] { return WorkspaceSnapshotService::snapshotAll(paths, kSnapshotWindow); },
        [this, paths, generation](QList<RepoSnapshot> answer) {
            if (generation != m_generation)
                return;
            // Keyed by the registered path, so a hand-written spelling still finds its row.
            QHash<QString, RepoSnapshot> fresh;
            // Answers are matched to paths by position, so snapshotAll() must keep the order of
            // `paths`.
            for (qsizetype i = 0; i < answer.size() && i < paths.size(); ++i)
                fresh.insert(paths.at(i), answer.at(i));
            m_snapshots = std::move(fresh);
            m_inFlight.clear();
            // Cleared before the callbacks run, so that one asking for a refresh starts it instead
            // of queueing behind a refresh that is over.
            m_refreshRunning = false;
            // Taken before the queued callbacks move into m_runningDone; otherwise those would be
            // called now, ahead of the refresh they wait for.
            auto done = std::exchange(m_runningDone, {});
            if (m_refreshQueued) {
                m_refreshQueued = false;
                m_runningDone = std::exchange(m_queuedDone, {});
                startRefresh();
            }
            Q_EMIT changed();
            for (auto &callback : done)
                callback();
        });
}

// Measures one project outside the queue of full refreshes, replacing only its own snapshot and
// marking it in flight meanwhile.
void CockpitViewModel::refresh(const WorkspaceProject &project)
{
    m_inFlight.insert(project.path);
    Q_EMIT changed();
    const QString path = project.path;
    runThenApply(
        this, [path] { return WorkspaceSnapshotService::snapshot(path); },
        [this, path](RepoSnapshot answer) {
            m_snapshots.insert(path, answer);
            m_inFlight.remove(path);
            Q_EMIT changed();
        });
}

// Like refresh(), but without marking the project as in flight.
void CockpitViewModel::measureAdded(const WorkspaceProject &project)
{
    const QString path = project.path;
    runThenApply(
        this, [path] { return WorkspaceSnapshotService::snapshot(path); },
        [this, path](RepoSnapshot answer) {
            m_snapshots.insert(path, answer);
            Q_EMIT changed();
        });
}

// An empty selection means every project, including those the filters hide. Selected ids the store
// no longer has are ignored, so a selection of only such ids gives no targets.
QList<WorkspaceProject> CockpitViewModel::bulkTargets() const
{
    if (m_selection.isEmpty())
        return m_store.projects();
    QList<WorkspaceProject> targets;
    for (const WorkspaceProject &p : m_store.projects()) {
        if (m_selection.contains(p.id))
            targets.append(p);
    }
    return targets;
}

// Answers whether the action was started, not how it went: the results arrive later in
// m_bulkResults. It is refused while another runs or when there are no targets.
bool CockpitViewModel::runBulk(BulkAction action)
{
    if (m_bulkRunning)
        return false;
    const QList<WorkspaceProject> targets = bulkTargets();
    if (targets.isEmpty())
        return false;
    m_bulkRunning = true;
    m_lastBulkAction = action;
    m_bulkResults.clear();
    QStringList paths;
    for (const WorkspaceProject &p : targets) {
        paths.append(p.path);
        m_inFlight.insert(p.path);
    }
    Q_EMIT changed();
    runThenApply(
        this, [action, paths] { return WorkspaceSnapshotService::bulk(action, paths, kBulkWindow); },
        [this, paths](QList<BulkResult> answer) {
            m_bulkResults = std::move(answer);
            Q_EMIT changed();
            // The results are shown at once, but the action ends only when fresh snapshots are in.
            // If a refresh was already running, this waits for its follow-up, which measures after
            // the action. The callback may hold `this` because it is stored in the model itself.
            refreshAll([this, paths] {
                for (const QString &path : paths)
                    m_inFlight.remove(path);
                m_bulkRunning = false;
                Q_EMIT changed();
            });
        });
    return true;
}

// `project` is read again after the store has dropped it, so it must not refer to the store's own
// element.
void CockpitViewModel::remove(const WorkspaceProject &project)
{
    m_store.remove(project.id);
    m_snapshots.remove(project.path);
    m_selection.remove(project.id);
    Q_EMIT changed();
}

bool CockpitViewModel::addCurrentInput()
{
    const QString path = trimmedBlanks(m_addPath);
    if (path.isEmpty())
        return false;
    const QString name = trimmedBlanks(m_addName);
    const QString group = trimmedBlanks(m_addGroup);
    // A blank name is passed as no name at all, not as an empty one. If the store refuses the
    // project, the inputs and the sheet stay as they are for another try.
    const auto added = m_store.add(path, name.isEmpty() ? std::nullopt : std::optional(name), group, {});
    if (!added)
        return false;
    m_addPath.clear();
    m_addName.clear();
    m_addGroup.clear();
    m_showingAddSheet = false;
    Q_EMIT changed();
    measureAdded(*added);
    return true;
}

// The path is used as it comes, without trimming, and the sheet's inputs are not touched. A
// refusal by the store is ignored.
void CockpitViewModel::addPathFromDrop(const QString &path)
{
    if (const auto added = m_store.add(path, std::nullopt, QString(), {}))
        measureAdded(*added);
}

} // namespace orv

#include "moc_CockpitViewModel.cpp"
