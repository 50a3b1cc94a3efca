/*
 * Measures catalogue locations one after another and turns the results into a ranked list of
 * findings that can be sent to the Trash. probe() queues measureNext(), which picks a location and
 * hands it to a pool thread; the result returns to the application's thread, is stored, and leads
 * to the next measureNext() call until publish() ends the run. A generation number and a cancel
 * flag stop a run that was replaced. The list changes only through setFindings(), which announces
 * it. The store carries sizes, sightings and cleanings per path from one probe to the next.
 */
#include "disk/DiskHotspotService.h"

#include "config/DiskInsightStore.h"
#include "disk/DiskAllocatedSize.h"
#include "disk/DiskReclaimCatalog.h"
#include "disk/DiskTrashQueue.h"
#include "platform/ByteCount.h"
#include "platform/PathText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <atomic>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Applied before the filters in learnFromScan(): a file that is too small, covered by a row or
// already listed still uses one of the 25 places.
constexpr qsizetype kLearntFiles = 25;

bool cursorProcessRuns()
{
    const QDir proc(u"/proc"_s);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Process folders are named by number. A process may end between the listing and the open,
        // so a comm that cannot be read is passed over.
        if (entry.isEmpty() || !entry.at(0).isDigit())
            continue;
        QFile comm(proc.filePath(entry) + u"/comm"_s);
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends comm with a newline, which would defeat the comparison below.
        const QByteArray name = comm.readAll().trimmed();
        if (name == "Cursor" || name == "cursor")
            return true;
    }
    return false;
}

DiskInsightStore::PathInsight freshRecord(const QString &id, const QString &path, const QDateTime &now)
{
    // The counters keep their defaults; the callers add the current sighting themselves.
    DiskInsightStore::PathInsight r;
    r.signatureId = id;
    r.path = path;
    r.lastSeenAt = now;
    return r;
}

// What a finding sends to the Trash for one of its locations.
QStringList trashPathsOf(const DiskReclaimFinding &finding, const QString &location)
{
    if (finding.action != DiskReclaimAction::trashContents)
        return {location};
    // Hidden and System bring in dot files, sockets and broken links, which the listing would
    // otherwise leave out. An empty folder gives an empty list.
    const QDir dir(location);
    QStringList inside;
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        inside.append(dir.filePath(name));
    return inside;
}

} // namespace

// One probe: the catalogue walked row by row, one location at a time.
struct DiskHotspotService::Probe {
    // Compared with m_generation: a different number there means a newer probe has started.
    int generation = 0;
    QString home;
    QElapsedTimer clock;
    // Handed to the worker thread, hence atomic. The other fields are used only by code that runs
    // on the GUI thread.
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    // Starts before the first row: with no locations yet, the first measureNext() call steps to
    // row 0.
    qsizetype row = -1;
    QStringList locations;
    qsizetype location = 0;
    // The current row's sums.
    qint64 total = 0;
    // Sum of the stored sizes of the row's locations; hadPrevious tells a missing record from a
    // stored 0.
    qint64 previous = 0;
    qint64 milliseconds = 0;
    qsizetype reused = 0;
    bool hadPrevious = false;
    // Record of the location measured last, from which the finding takes timesSeen and
    // timesCleaned.
    DiskInsightStore::PathInsight lastRecord;
    QList<DiskReclaimFinding> findings;
};

DiskHotspotService::DiskHotspotService(DiskInsightStore &store, DiskTrashQueue *trash, QObject *parent)
    : QObject(parent), m_store(store), m_trash(trash), m_cursorRunning(cursorProcessRuns)
{
}

DiskHotspotService::~DiskHotspotService()
{
    // A measurement may still be on the pool. Its reply finds the QPointer empty and returns.
    if (m_probe)
        *m_probe->cancelled = true;
}

qint64 DiskHotspotService::reclaimableTotalBytes() const
{
    qint64 total = 0;
    for (const DiskReclaimFinding &f : m_findings)
        total += f.bytes;
    return total;
}

qint64 DiskHotspotService::reclaimableSafeBytes() const
{
    qint64 total = 0;
    for (const DiskReclaimFinding &f : m_findings) {
        if (f.safety == DiskReclaimSafety::safe)
            total += f.bytes;
    }
    return total;
}

// The store's own rate, not m_cacheHits over m_probedCount of the current probe.
double DiskHotspotService::cacheHitRate() const { return m_store.cacheHitRate(); }

void DiskHotspotService::setFindings(QList<DiskReclaimFinding> findings)
{
    // Assigned before the signal, so a slot that reads findings() sees the new list.
    m_findings = std::move(findings);
    Q_EMIT findingsChanged();
}

std::optional<QString> DiskHotspotService::warning(const QString &kindId, qint64 bytes) const
{
    // The id is compared first, so the process check, which by default walks /proc, runs for that
    // one kind alone. An unset check means no warning, since calling an empty std::function would
    // throw.
    if (kindId != u"cursor.state.live" || !m_cursorRunning || !m_cursorRunning())
        return std::nullopt;
    return u"Cursor está aberto. Feche o app (Ctrl+Q) antes de apagar este arquivo ("_s + formattedByteCount(bytes) +
           u")."_s;
}

void DiskHotspotService::cancel()
{
    // The generation stays as it is, so the flag is what stops the next measureNext() call. Work
    // on the pool holds its own reference to the Probe, which therefore outlives the reset.
    if (m_probe) {
        *m_probe->cancelled = true;
        m_probe.reset();
    }
    if (m_isProbing) {
        m_isProbing = false;
        Q_EMIT progressChanged();
    }
}

void DiskHotspotService::probe(const QString &home)
{
    cancel();
    auto probe = std::make_shared<Probe>();
    // Raised for each probe, so late replies of an older one can be told apart.
    probe->generation = ++m_generation;
    probe->home = home;
    probe->clock.start();
    m_probe = probe;
    m_isProbing = true;
    m_probedCount = 0;
    m_cacheHits = 0;
    Q_EMIT progressChanged();
    // On the next turn: the caller finishes what it was doing first.
    QMetaObject::invokeMethod(this, [this, probe] { measureNext(probe); }, Qt::QueuedConnection);
}

void DiskHotspotService::measureNext(const std::shared_ptr<Probe> &probe)
{
    const QList<DiskReclaimKind> &kinds = DiskReclaimCatalog::kinds();
    while (true) {
        // Tested on each entry: a slot on progressChanged, or a caller between two turns, may have
        // cancelled or replaced the probe.
        if (*probe->cancelled || probe->generation != m_generation)
            return;
        // With two locations, the reply to the second raises location to 2, the size of the list,
        // and the row closes. The test on row keeps the initial -1 away from kinds.at().
        if (probe->row >= 0 && probe->location >= probe->locations.size()) {
            // The row is measured: a finding when it holds enough.
            const DiskReclaimKind &kind = kinds.at(probe->row);
            if (probe->total >= DiskReclaimFinding::kMinimumBytes) {
                DiskReclaimFinding f;
                f.signatureId = kind.id;
                f.title = kind.title;
                f.reason = kind.reason;
                f.safety = kind.safety;
                f.paths = probe->locations;
                f.bytes = probe->total;
                f.timesSeen = probe->lastRecord.timesSeen;
                f.timesCleaned = probe->lastRecord.timesCleaned;
                // A stored 100 MiB and a new total of 130 MiB give 30 MiB. Once one location of
                // the row has a record, a location without one adds its whole size to the
                // difference.
                f.lastDeltaBytes = probe->hadPrevious ? probe->total - probe->previous : 0;
                f.scanMilliseconds = probe->milliseconds;
                // True only when the stored size was reused for every location of the row.
                f.cacheHit = probe->reused == probe->locations.size();
                f.warning = warning(kind.id, probe->total);
                f.action = kind.action;
                probe->findings.append(f);
            }
            // Makes the next test true, so control moves on to another row.
            probe->locations.clear();
        }
        if (probe->location >= probe->locations.size()) {
            // The next row with locations, or the end.
            ++probe->row;
            // Rows that expand to no location under this home are passed over and give no finding.
            while (probe->row < kinds.size()) {
                probe->locations = DiskReclaimCatalog::expand(kinds.at(probe->row), probe->home);
                if (!probe->locations.isEmpty())
                    break;
                ++probe->row;
            }
            if (probe->row >= kinds.size()) {
                publish(probe);
                return;
            }
            probe->location = 0;
            // The sums belong to one row; without the restart a row would inherit the bytes of the
            // one before.
            probe->total = probe->previous = probe->milliseconds = 0;
            probe->reused = 0;
            probe->hadPrevious = false;
        }
        break;
    }

    const QString path = probe->locations.at(probe->location);
    // Read on the GUI thread and captured by value, so the worker itself does not touch the store.
    const std::optional<DiskInsightStore::PathInsight> previous = m_store.insight(path);
    if (previous) {
        probe->hadPrevious = true;
        probe->previous += previous->lastBytes;
    }
    QPointer<DiskHotspotService> self(this);
    const auto cancelled = probe->cancelled;
    QThreadPool::globalInstance()->start([self, probe, path, previous, cancelled] {
        const DiskAllocatedSize::Measurement m = DiskAllocatedSize::measure(path, previous, cancelled.get());
        // Posted to the application object rather than to the service, which may be destroyed
        // while the worker runs. self is tested only once control is back on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, probe, path, previous, m] {
                if (!self)
                    return;
                // The sighting is recorded even for a superseded probe: it was measured.
                const QString kindId = DiskReclaimCatalog::kinds().at(probe->row).id;
                const QDateTime now = QDateTime::currentDateTimeUtc();
                // A known path keeps its history, but its signatureId is set to the current row's
                // just below.
                DiskInsightStore::PathInsight r = previous.value_or(freshRecord(kindId, path, now));
                r.signatureId = kindId;
                r.path = path;
                r.timesSeen += 1;
                if (m.cacheHit)
                    r.cacheHits += 1;
                else
                    r.walks += 1;
                r.lastScanMs = m.milliseconds;
                r.lastFingerprint = m.fingerprint;
                r.lastBytes = m.bytes;
                r.lastSeenAt = now;
                self->m_store.upsert(r, path);
                probe->lastRecord = r;
                probe->total += m.bytes;
                probe->milliseconds += m.milliseconds;
                if (m.cacheHit)
                    probe->reused += 1;
                probe->location += 1;
                // A superseded probe stops here: the counters below already belong to the newer
                // one.
                if (probe->generation != self->m_generation)
                    return;
                self->m_probedCount += 1;
                if (m.cacheHit)
                    self->m_cacheHits += 1;
                Q_EMIT self->progressChanged();
                // The next measurement starts only from this reply, so row and location stay put
                // while a worker is busy.
                self->measureNext(probe);
            },
            Qt::QueuedConnection);
    });
}

void DiskHotspotService::publish(const std::shared_ptr<Probe> &probe)
{
    if (probe->generation != m_generation)
        return;
    m_probe.reset();
    setFindings(DiskReclaimFinding::ranked(probe->findings));
    m_lastDurationMs = probe->clock.elapsed();
    m_isProbing = false;
    Q_EMIT progressChanged();
}

void DiskHotspotService::learnFromScan(const DiskNode &root, const QString &home)
{
    QList<DiskReclaimFinding> learnt;
    for (const DiskNodePtr &node : root.collectLargestFiles(kLearntFiles)) {
        if (node->size < DiskReclaimFinding::kMinimumBytes)
            continue;
        const QString path = node->path();
        // Listing a file that a row already covers could count its bytes twice in the reclaimable
        // totals.
        if (DiskReclaimCatalog::match(path, home))
            continue;
        const bool listed = std::any_of(m_findings.cbegin(), m_findings.cend(),
                                        [&path](const DiskReclaimFinding &f) { return f.paths.contains(path); });
        if (listed)
            continue;
        // Made from the file name alone: /data/big.iso gives learned.big.iso.
        const QString id = u"learned."_s + path.mid(path.lastIndexOf(u'/') + 1);
        const QString fingerprint = DiskAllocatedSize::fingerprint(path);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        DiskInsightStore::PathInsight r = m_store.insight(path).value_or(freshRecord(id, path, now));
        r.signatureId = id;
        r.path = path;
        r.timesSeen += 1;
        // The size comes from the finished scan, so no walk is counted and the scan time is 0.
        r.cacheHits += 1;
        r.lastScanMs = 0;
        r.lastFingerprint = fingerprint;
        r.lastBytes = node->size;
        r.lastSeenAt = now;
        m_store.upsert(r, path);

        DiskReclaimFinding f;
        f.signatureId = id;
        f.title = u"Arquivo grande: "_s + node->name();
        f.reason = u"Aprendido nesta varredura. Confira antes de apagar."_s;
        f.safety = DiskReclaimSafety::review;
        f.paths = {path};
        f.bytes = node->size;
        f.timesSeen = r.timesSeen;
        f.timesCleaned = r.timesCleaned;
        f.cacheHit = true;
        learnt.append(f);
    }
    // Spares listeners a findingsChanged when the list stays the same.
    if (learnt.isEmpty())
        return;
    setFindings(DiskReclaimFinding::ranked(m_findings + learnt));
}

void DiskHotspotService::recordCleaned(const QStringList &paths)
{
    m_store.recordCleaned(paths, QDateTime::currentDateTimeUtc());
    // Both sides are standardized, so two spellings of one path still meet.
    QSet<QString> cleaned;
    for (const QString &path : paths)
        cleaned.insert(PathText::standardized(path));
    QList<DiskReclaimFinding> kept;
    for (const DiskReclaimFinding &f : std::as_const(m_findings)) {
        // One cleaned path is enough: a finding over /a and /b goes even when only /a was cleaned.
        const bool covered = std::any_of(f.paths.cbegin(), f.paths.cend(), [&cleaned](const QString &p) {
            return cleaned.contains(PathText::standardized(p));
        });
        if (!covered)
            kept.append(f);
    }
    if (kept.size() != m_findings.size())
        setFindings(kept);
}

void DiskHotspotService::trash(const QList<DiskReclaimFinding> &findings,
                               std::function<void(const QStringList &moved)> done)
{
    // Each location with what it sends; the Trash itself is emptied, never moved.
    QList<std::pair<QString, QStringList>> locations;
    QStringList sources;
    // Worked on as a copy, so listeners get one signal for the whole batch.
    QList<DiskReclaimFinding> remaining = m_findings;
    for (const DiskReclaimFinding &finding : findings) {
        if (finding.action == DiskReclaimAction::emptyTrash)
            continue;
        // Matched by equality. A finding that is no longer listed removes nothing here, yet its
        // paths are still sent.
        remaining.removeOne(finding);
        for (const QString &location : finding.paths) {
            const QStringList paths = trashPathsOf(finding, location);
            locations.append({location, paths});
            sources += paths;
        }
    }
    if (remaining.size() != m_findings.size())
        setFindings(remaining);
    // Also reached when the chosen folders were all empty. done then runs before trash() returns.
    if (sources.isEmpty() || !m_trash) {
        if (done)
            done({});
        return;
    }
    QPointer<DiskHotspotService> self(this);
    // done is captured apart from self, so the caller hears the outcome even if the service is
    // gone by then; the store is left alone in that case.
    m_trash->moveToTrash(sources, [self, locations, done](const QStringList &moved) {
        if (self) {
            // A location counts as cleaned only when all it sent really went.
            const QSet<QString> went(moved.cbegin(), moved.cend());
            QStringList cleaned;
            for (const auto &[location, paths] : locations) {
                // If a folder sent a and b and only a moved, it does not count. all_of is true for
                // an empty list, so a location that sent nothing needs its own test. Paths must
                // come back spelled as they were sent.
                if (!paths.isEmpty() && std::all_of(paths.cbegin(), paths.cend(), [&went](const QString &p) {
                        return went.contains(p);
                    }))
                    cleaned.append(location);
            }
            if (!cleaned.isEmpty())
                self->m_store.recordCleaned(cleaned, QDateTime::currentDateTimeUtc());
        }
        if (done)
            done(moved);
    });
}

void DiskHotspotService::emptyTrash(const DiskReclaimFinding &finding, std::function<void(bool ok)> done)
{
    if (finding.action != DiskReclaimAction::emptyTrash || !m_trash) {
        if (done)
            done(false);
        return;
    }
    QPointer<DiskHotspotService> self(this);
    m_trash->emptyTrash([self, finding, done](bool ok) {
        if (self && ok) {
            self->m_store.recordCleaned(finding.paths, QDateTime::currentDateTimeUtc());
            // Unlike in trash(), the finding leaves the list only after success. The list may have
            // been replaced meanwhile; if the finding is not in it, no signal is sent.
            QList<DiskReclaimFinding> kept = self->m_findings;
            if (kept.removeOne(finding))
                self->setFindings(kept);
        }
        if (done)
            done(ok);
    });
}

} // namespace orv

#include "moc_DiskHotspotService.cpp"
