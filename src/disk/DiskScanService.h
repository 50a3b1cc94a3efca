#pragma once
// The disk analyzer's scanner, one per disk tab: walks a folder on walker threads into
// a DiskNode tree of allocated sizes (st_blocks × 512), publishing coalesced progress,
// the folders it left out and finally the tree or a failure.
//
// The walk never follows a symbolic link (a link counts with its own blocks), counts a
// file with several names (hard links) once, under the name met first, and stays on
// the scanned folder's file system: a mount below it is a skipped folder. Folders named on the skip list are not entered;
// folders at maxDepth are totalled without keeping nodes, by an iterative walk, so a
// chain of any depth is fine, and a folder met again below itself (a bind-mount loop)
// is not entered twice.
//
// Up to maxConcurrency walkers share the folders of the tree (not only the top-level
// entries), so a skewed tree still keeps every walker busy; children always appear in
// listing order, whichever walker listed them.
//
// A GUI-thread object: scan(), cancel(), the setters and every change of state() and
// skippedPaths() happen there. A new scan or cancel() supersedes the running scan;
// whatever the superseded scan still delivers is dropped (generation numbers).
// Destroying the scanner cancels its scan.
#include "disk/DiskNode.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orv {

struct ScanDelivery;

class DiskScanService : public QObject {
    Q_OBJECT
public:
    // Nanoseconds of a monotonic clock (progress coalescing).
    using Clock = std::function<quint64()>;

    static constexpr int kMaxSkippedPaths = 200;
    static const QStringList &systemSkips();
    static const QStringList &devSkips();

    explicit DiskScanService(QObject *parent = nullptr);
    ~DiskScanService() override;

    const DiskScanState &state() const { return m_state; }
    const QStringList &skippedPaths() const { return m_skippedPaths; }
    int scanGeneration() const { return m_generation; }
    // Scans whose threads have not ended, superseded ones included (they end on their
    // own, soon after); once none, whatever they delivered is queued to this thread.
    int runningScans() const;

    // Starts a scan of the folder (or file) at `path`, superseding any running scan.
    void scan(const QString &path);
    // Stops the running scan; a scanning state becomes idle.
    void cancel();
    // Stops any scan and drops a finished tree or a failure: the state becomes idle
    // (the scanned folder is gone).
    void forgetResult();

    bool skipDevDirectories() const { return m_skipDevDirectories; }
    // From the next scan on.
    void setSkipDevDirectories(bool skip);
    const QSet<QString> &activeSkipSet() const { return m_activeSkipSet; }

    int maxDepth() const { return m_maxDepth; }
    void setMaxDepth(int depth) { m_maxDepth = depth; }
    int maxConcurrency() const { return m_maxConcurrency; }
    void setMaxConcurrency(int walkers) { m_maxConcurrency = walkers; }
    // Tests move time on by hand; the default is the steady clock.
    void setClock(Clock clock);

    // A progress delivery of scan `generation`, on the GUI thread: dropped for another
    // scan; the counters only while scanning; the skipped folders appended up to
    // kMaxSkippedPaths whatever the state.
    void applyDelivery(int generation, const ScanDelivery &delivery);

Q_SIGNALS:
    void stateChanged();
    void skippedPathsChanged();

private:
    struct Run;
    struct Sink;
    void finish(int generation, DiskNodePtr root, bool cancelled, const QString &failure);
    void setState(DiskScanState state);

    DiskScanState m_state;
    QStringList m_skippedPaths;
    int m_generation = 0;
    int m_maxDepth = 12;
    int m_maxConcurrency = 2;
    bool m_skipDevDirectories = true;
    QSet<QString> m_activeSkipSet;
    Clock m_clock;
    std::shared_ptr<Run> m_run;
    std::shared_ptr<Sink> m_sink;
};

} // namespace orv
