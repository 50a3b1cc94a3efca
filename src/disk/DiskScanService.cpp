/*
 * Scans a folder on background threads into a DiskNode tree and publishes progress, skipped paths
 * and the result on the service's own thread. scan() sets up a Run and starts a detached thread,
 * which looks at the path, walks it together with further walkers over a shared queue, then totals
 * the tree. Progress travels through the coalescer, a mailbox and the Sink to applyDelivery(); the
 * finished root takes the same Sink to finish(). Each scan has a generation number, and both
 * receivers drop what belongs to an earlier one. The service's members are touched only on its own
 * thread; the threads share the Run and the Sink.
 */
#include "disk/DiskScanService.h"

#include "disk/DiskHardLinkSet.h"
#include "disk/DiskWalk.h"
#include "disk/ScanProgressCoalescer.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace orv {

// Where a scan's walkers post what they have for the scanner: cut off when the
// scanner goes, under a lock, so a post never reaches a scanner being destroyed.
struct DiskScanService::Sink {
    std::mutex lock;
    DiskScanService *service = nullptr;
    // Scan threads not ended yet, superseded ones included; each ends after its last post.
    std::atomic<int> running{0};

    // Callable from any thread; `work` runs later on the service's thread, when its event loop
    // takes the queued call.
    void post(std::function<void(DiskScanService &)> work)
    {
        // Held until the call is queued, so the destructor, which clears `service` under the same
        // lock, cannot pass in between. Calls still queued when the service dies are discarded by
        // Qt, since it is their context object.
        std::lock_guard guard(lock);
        if (!service)
            return;
        DiskScanService *target = service;
        QMetaObject::invokeMethod(target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
    }
};

namespace {

using DiskWalk::Entry;
using DiskWalk::FolderPtr;
using DiskWalk::Type;

// A monotonic clock: a change of the system time cannot make progress intervals jump or run
// backwards.
quint64 steadyNanos()
{
    return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

// A folder node still to be listed, with the open folder it lies in.
struct Job {
    // Not owning: the node is held by its parent's children, or by the scan thread's `root` for
    // the top one.
    DiskNode *node = nullptr;
    FolderPtr parent; // null: `name` is the scanned folder's path
    // The raw bytes from the listing, because a name that is not valid text might not survive
    // decoding and encoding again.
    QByteArray name;
    int depth = 0;
};

DiskNode::Fields fileFields(qint64 bytes, bool link)
{
    DiskNode::Fields f;
    f.size = bytes;
    f.isSymlink = link;
    return f;
}

DiskNode::Fields folderFields(DiskSkipReason reason = DiskSkipReason::none, bool truncated = false)
{
    DiskNode::Fields f;
    f.isDirectory = true;
    f.skipReason = reason;
    f.truncated = truncated;
    return f;
}

} // namespace

// One scan: its parameters, its walkers and their shared queue of folders.
struct DiskScanService::Run {
    QSet<QString> skipNames;
    int maxDepth = 12;
    int walkers = 2;
    // Written before the first walker starts and only read afterwards, so it needs no lock.
    dev_t device = 0;
    std::atomic_bool cancelled{false};
    std::unique_ptr<ScanProgressCoalescer> coalescer;
    // The first name of every file with several that this scan met: a node of its tree
    // (which outlives the walk) or a place inside a folder totalled without nodes.
    DiskHardLinkSet hardLinks;

    // Guards `queue`, `idle` and `finished`.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> queue;
    int idle = 0;
    bool finished = false;
    // A copy of `idle` that list() reads without the lock. A stale value only decides which walker
    // gets a folder, not whether it gets listed.
    std::atomic_int idleHint{0};

    // Relaxed is enough, as the flag only says stop and no other data is read on the strength of
    // it.
    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }

    // A walker's counts, handed to the coalescer in small batches.
    struct Tally {
        Run &run;
        qint64 items = 0;
        qint64 bytes = 0;
        QByteArray last;
        // The coalescer is called once per 256 entries instead of for each, which also means one
        // name decoded per batch.
        void visit(qint64 b, const QByteArray &name)
        {
            ++items;
            bytes += b;
            last = name;
            if (items >= 256)
                hand();
        }
        void hand()
        {
            if (items == 0)
                return;
            run.coalescer->recordVisits(items, bytes, DiskWalk::decodeName(last));
            items = 0;
            bytes = 0;
        }
    };

    // A file with other names: the first name met keeps its blocks, a later one counts
    // 0 and says where the first lies.
    void countOnce(DiskNode &file, const Entry &e)
    {
        // claim() decides which name came first, across all walkers. For a 4096-byte file with two
        // names the first node keeps 4096 and the second becomes 0, so the folders above add up to
        // 4096.
        DiskHardLinkSet::Name first;
        if (hardLinks.claim(e.device, e.inode, {&file, {}, {}}, &first))
            return;
        file.size = 0;
        // There is no node when the first name lies in a folder past the depth limit, which is
        // totalled without nodes; its path is stored instead.
        if (DiskNodePtr node = first.node ? first.node->shared() : nullptr)
            file.setHardLinkOf(node);
        else
            file.setHardLinkOf(first.path());
    }

    void share(Job job)
    {
        {
            std::lock_guard guard(lock);
            queue.push_back(std::move(job));
        }
        // Notified after the lock is released, so the woken walker does not run straight into it.
        wake.notify_one();
    }

    // Lists one folder into its node; its subfolders go to `local` or, when a walker
    // waits for work, to the shared queue.
    void list(Job &job, std::vector<Job> &local, Tally &tally, std::vector<Entry> &entries)
    {
        DiskNode &node = *job.node;
        const int fd = DiskWalk::openFolder(job.parent ? job.parent->fd() : -1, job.name);
        if (fd < 0) {
            node.skipReason = DiskSkipReason::unreadable;
            coalescer->recordSkipped(node.path());
            return;
        }
        const auto folder = std::make_shared<DiskWalk::Folder>(fd);
        if (!DiskWalk::list(fd, entries)) {
            // Nothing has been appended yet, so a listing that fails halfway leaves the folder
            // without children rather than with some of them.
            node.skipReason = DiskSkipReason::unreadable;
            coalescer->recordSkipped(node.path());
            return;
        }
        node.reserveChildren(entries.size());
        const int childDepth = job.depth + 1;
        for (const Entry &e : entries) {
            // The half-filled node does no harm: finish() does not publish the tree of a cancelled
            // scan.
            if (isCancelled())
                return;
            const QString name = DiskWalk::decodeName(e.name);
            if (e.type != Type::directory) {
                DiskNodePtr child = DiskNode::makeChild(name, fileFields(e.allocated, e.type == Type::symlink));
                // Appended before countOnce(), which lets other walkers refer to this node as a
                // first name; by then the tree owns it and its path can be worked out.
                node.appendChild(child);
                if (e.linkCount > 1)
                    countOnce(*child, e);
                // Uses the node's size, not e.allocated, because countOnce() may have set it to 0;
                // the bytes in the progress then agree with the tree.
                tally.visit(child->size, e.name);
                continue;
            }
            tally.visit(0, e.name);
            DiskSkipReason reason = DiskSkipReason::none;
            // The skip list is asked first, so a listed name that is also a mount is reported as
            // skipList. Names are compared exactly and at any depth, for folders only: a file
            // called "build" is still counted.
            if (skipNames.contains(name))
                reason = DiskSkipReason::skipList;
            else if (e.device != device || e.mountRoot)
                reason = DiskSkipReason::otherFileSystem;
            if (reason != DiskSkipReason::none) {
                DiskNodePtr child = DiskNode::makeChild(name, folderFields(reason));
                node.appendChild(child);
                coalescer->recordSkipped(child->path());
                continue;
            }
            // The scanned folder has depth 0. With a limit of 12, folders at depths 0 to 11 get
            // nodes for their entries and one at depth 12 gets totals only.
            if (childDepth >= maxDepth) {
                DiskNodePtr child = DiskNode::makeChild(name, folderFields(DiskSkipReason::none, true));
                node.appendChild(child);
                const int sub = DiskWalk::openFolder(fd, e.name);
                if (sub >= 0) {
                    DiskWalk::Folder hold(sub);
                    DiskWalk::SubtreeRules rules;
                    // The subtree gets this scan's skip names, device, cancel flag and hard link
                    // set, so a folder past the limit is counted by the same rules as the rest.
                    rules.skipNames = &skipNames;
                    rules.device = device;
                    rules.cancelled = &cancelled;
                    rules.hardLinks = &hardLinks;
                    rules.visited = [&tally](qint64 b, const QByteArray &n) { tally.visit(b, n); };
                    rules.skipped = [this](const QString &path) { coalescer->recordSkipped(path); };
                    const DiskWalk::Totals totals = DiskWalk::subtree(sub, child->path(), rules);
                    // These totals are final: propagateSizes() and propagateCounts() leave a
                    // truncated folder's own values alone.
                    child->size = totals.bytes;
                    child->fileCount = totals.files;
                    child->folderCount = totals.folders;
                } else {
                    child->folderCount = 0;
                }
                continue;
            }
            DiskNodePtr child = DiskNode::makeChild(name, folderFields());
            node.appendChild(child);
            Job next{child.get(), folder, e.name, childDepth};
            // Work is shared only while some walker waits; otherwise it stays in `local`, which
            // costs no lock.
            if (idleHint.load(std::memory_order_relaxed) > 0)
                share(std::move(next));
            else
                local.push_back(std::move(next));
        }
    }

    void walk()
    {
        Tally tally{*this, 0, 0, {}};
        std::vector<Job> local;
        std::vector<Entry> entries;
        for (;;) {
            Job job;
            {
                std::unique_lock guard(lock);
                // Checked again after each wake-up, since a wait can end without cause and another
                // walker may have taken the job.
                while (queue.empty() && !finished && !isCancelled()) {
                    ++idle;
                    idleHint.store(idle, std::memory_order_relaxed);
                    // Only a walker that is listing can add jobs. When all of them are here and
                    // the queue is empty no more can come, so the last to arrive ends the walk for
                    // everyone.
                    if (idle == walkers) {
                        finished = true;
                        wake.notify_all();
                    } else {
                        wake.wait(guard);
                    }
                    --idle;
                    idleHint.store(idle, std::memory_order_relaxed);
                }
                if (finished || isCancelled()) {
                    // Setting `cancelled` does not signal `wake`, so a walker that notices it has
                    // to rouse the waiting ones. There is one to notice, because before `finished`
                    // is set at least one walker is not waiting.
                    wake.notify_all();
                    break;
                }
                job = std::move(queue.front());
                queue.pop_front();
            }
            local.push_back(std::move(job));
            while (!local.empty() && !isCancelled()) {
                // Newest first, so a walker goes down one branch before the next and keeps few
                // folders pending.
                Job current = std::move(local.back());
                local.pop_back();
                list(current, local, tally, entries);
            }
            local.clear();
        }
        // Hands over the remainder of fewer than 256 entries, without which the final counts would
        // fall short.
        tally.hand();
    }
};

const QStringList &DiskScanService::systemSkips()
{
    static const QStringList names{u".fseventsd"_s, u".Spotlight-V100"_s, u".DocumentRevisions-V100"_s,
                                   u".Trashes"_s,    u".vol"_s,            u".TemporaryItems"_s};
    return names;
}

const QStringList &DiskScanService::devSkips()
{
    static const QStringList names{
        u"node_modules"_s, u".git"_s,         u".svn"_s,          u".hg"_s,          u"Pods"_s,
        u"Carthage"_s,     u".bundle"_s,      u"vendor"_s,        u"target"_s,       u"build"_s,
        u"dist"_s,         u"out"_s,          u".next"_s,         u".nuxt"_s,        u".turbo"_s,
        u"DerivedData"_s,  u".swiftpm"_s,     u".build"_s,        u"__pycache__"_s,  u".venv"_s,
        u"venv"_s,         u".tox"_s,         u".pytest_cache"_s, u".mypy_cache"_s,  u".gradle"_s,
        u".idea"_s,        u".vscode"_s,      u".cache"_s,        u".parcel-cache"_s, u".yarn"_s};
    return names;
}

// Allows at least two walkers even where Qt reports a single core. The Sink is shared with the
// scan threads, which are detached and may outlive the service.
DiskScanService::DiskScanService(QObject *parent)
    : QObject(parent), m_maxConcurrency(std::max(2, QThread::idealThreadCount())), m_clock(steadyNanos),
      m_sink(std::make_shared<Sink>())
{
    m_sink->service = this;
    setSkipDevDirectories(true);
}

// Does not wait for scan threads. Each holds its own reference to the Run and the Sink, sees the
// cancel flag and ends by itself, its posts going nowhere.
DiskScanService::~DiskScanService()
{
    {
        std::lock_guard guard(m_sink->lock);
        m_sink->service = nullptr;
    }
    // A closed tab's scan has no one left to tell.
    if (m_run)
        m_run->cancelled = true;
}

int DiskScanService::runningScans() const
{
    return m_sink->running.load();
}

// Takes effect with the next scan(), as a running one works on its own copy of the set. The system
// names are skipped either way.
void DiskScanService::setSkipDevDirectories(bool skip)
{
    m_skipDevDirectories = skip;
    QStringList names = systemSkips();
    if (skip)
        names += devSkips();
    m_activeSkipSet = QSet<QString>(names.cbegin(), names.cend());
}

void DiskScanService::setClock(Clock clock) { m_clock = std::move(clock); }

void DiskScanService::setState(DiskScanState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// Letting go of m_run does not end the Run: its threads keep it alive until they have stopped. A
// done or error state stays as it is; forgetResult() clears that as well.
void DiskScanService::cancel()
{
    if (m_run) {
        m_run->cancelled = true;
        m_run.reset();
    }
    if (m_state.isScanning())
        setState(DiskScanState::idle());
}

void DiskScanService::forgetResult()
{
    cancel();
    if (m_state.kind != DiskScanState::Kind::idle)
        setState(DiskScanState::idle());
}

void DiskScanService::scan(const QString &path)
{
    cancel();
    // Raised after cancel(), so whatever the previous scan still posts carries an older number and
    // is ignored.
    const int generation = ++m_generation;
    m_skippedPaths.clear();
    Q_EMIT skippedPathsChanged();
    setState(DiskScanState::scanning({0, path, 0}));

    auto run = std::make_shared<Run>();
    run->skipNames = m_activeSkipSet;
    run->maxDepth = m_maxDepth;
    run->walkers = std::max(1, m_maxConcurrency);
    std::shared_ptr<Sink> sink = m_sink;
    auto mailbox = std::make_shared<ScanDeliveryMailbox>();
    // The callback captures the sink and the mailbox but not `run`: the Run owns the coalescer,
    // and a reference back would keep both alive for good.
    run->coalescer = std::make_unique<ScanProgressCoalescer>(
        [sink, generation, mailbox](ScanDelivery delivery) {
            if (!mailbox->put(std::move(delivery)))
                return; // joined the one still waiting for the GUI thread
            sink->post([generation, mailbox](DiskScanService &service) {
                service.applyDelivery(generation, mailbox->take());
            });
        },
        m_clock);
    m_run = run;

    const QByteArray encoded = QFile::encodeName(path);
    // Counted before the thread exists, so runningScans() includes the scan as soon as scan()
    // returns.
    ++sink->running;
    std::thread([run, sink, generation, path, encoded] {
        DiskNodePtr root;
        QString failure;
        try {
            Entry self;
            const bool readable = DiskWalk::stat(-1, encoded, self);
            ScanProgressCoalescer &progress = *run->coalescer;
            if (readable && self.type == Type::directory) {
                run->device = self.device;
                root = DiskNode::make(path, folderFields());
                progress.recordVisit(0, root->name());
                if (run->skipNames.contains(root->name())) {
                    root->skipReason = DiskSkipReason::skipList;
                    progress.recordSkipped(path);
                } else {
                    // No lock needed, as no walker has started. The null parent makes list() open
                    // the name as a full path.
                    run->queue.push_back(Job{root.get(), nullptr, encoded, 0});
                    std::vector<std::thread> walkers;
                    // Starts at 1 because this thread is a walker too. The number of walk() calls
                    // must equal run->walkers, or `idle` would never reach it and the walk would
                    // not end.
                    for (int i = 1; i < run->walkers; ++i)
                        walkers.emplace_back([run] { run->walk(); });
                    run->walk();
                    // The totals below need the whole tree with no thread still writing to it.
                    for (std::thread &walker : walkers)
                        walker.join();
                }
                root->propagateSizes();
                root->propagateCounts();
                // Read here, off the GUI thread: the finished tree's largest files and
                // extensions, which the tab's views and its prompt block need at once.
                root->cacheFileSummary(DiskNode::kCachedLargestFiles);
            } else {
                // A file, a link, or an entry that cannot be read (a file of 0 bytes).
                const bool link = readable && self.type == Type::symlink;
                root = DiskNode::make(path, fileFields(readable ? self.allocated : 0, link));
                progress.recordVisit(root->size, root->name());
            }
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
            // An empty `failure` means success further down, so an exception without text needs
            // one.
            if (failure.isEmpty())
                failure = u"Falha ao analisar"_s;
        }
        // Read once, so the flush below and finish() act on the same answer.
        const bool cancelled = run->isCancelled();
        // Flushed before the final post: queued calls arrive in order, so the last progress and
        // skipped paths reach the service while it is still scanning.
        if (!cancelled && failure.isEmpty())
            run->coalescer->flush();
        sink->post([generation, root, cancelled, failure](DiskScanService &service) {
            service.finish(generation, root, cancelled, failure);
        });
        --sink->running;
    }).detach();
}

void DiskScanService::finish(int generation, DiskNodePtr root, bool cancelled, const QString &failure)
{
    if (generation != m_generation)
        return;
    m_run.reset();
    // Usually cancel() has already set idle; the check keeps a late message from overwriting
    // another state.
    if (cancelled) {
        if (m_state.isScanning())
            setState(DiskScanState::idle());
        return;
    }
    if (!failure.isEmpty()) {
        setState(DiskScanState::error(failure));
        return;
    }
    setState(DiskScanState::done(std::move(root)));
}

void DiskScanService::applyDelivery(int generation, const ScanDelivery &delivery)
{
    if (generation != m_generation)
        return;
    // A delivery that arrives after cancel() must not turn the idle state back into scanning.
    if (m_state.isScanning())
        setState(DiskScanState::scanning({delivery.items, delivery.path, delivery.bytes}));
    if (delivery.skipped.isEmpty())
        return;
    bool grew = false;
    for (const QString &path : delivery.skipped) {
        // Paths beyond kMaxSkippedPaths are dropped, so the list can be shorter than the number of
        // folders skipped.
        if (m_skippedPaths.size() >= kMaxSkippedPaths)
            break;
        m_skippedPaths.append(path);
        grew = true;
    }
    if (grew)
        Q_EMIT skippedPathsChanged();
}

} // namespace orv

#include "moc_DiskScanService.cpp"
