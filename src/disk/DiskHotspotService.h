#pragma once
// The reclaim probe of one disk tab: measures every catalogue location under the home
// folder (reusing stored sizes while a location's fingerprint is unchanged), learns the
// big files of each finished scan, ranks what holds 50 MiB or more, and sends chosen
// findings to the Trash.
//
// GUI-thread object; each measurement runs on a worker thread, one location at a time.
// A new probe supersedes the running one (its result is never published); destroying
// the service cancels its probe. Acting on a finding uses the finding itself (learnt
// files may share a signatureId), and a location counts as cleaned only once the Trash
// batch has really moved it.
#include "disk/DiskNode.h"
#include "disk/DiskReclaimFinding.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orv {

class DiskInsightStore;
class DiskTrashQueue;

class DiskHotspotService : public QObject {
    Q_OBJECT
public:
    // Whether the Cursor editor runs (the live-database warning); the default reads
    // /proc/*/comm.
    using CursorCheck = std::function<bool()>;

    // `trash` may be null (nothing is sent anywhere).
    DiskHotspotService(DiskInsightStore &store, DiskTrashQueue *trash, QObject *parent = nullptr);
    ~DiskHotspotService() override;

    const QList<DiskReclaimFinding> &findings() const { return m_findings; }
    bool isProbing() const { return m_isProbing; }
    int probedCount() const { return m_probedCount; }
    int cacheHits() const { return m_cacheHits; }
    qint64 lastDurationMs() const { return m_lastDurationMs; }
    qint64 reclaimableTotalBytes() const;
    qint64 reclaimableSafeBytes() const;
    double cacheHitRate() const;
    DiskTrashQueue *trashQueue() const { return m_trash; }

    // Starts a probe of the catalogue under `home`; returns at once.
    void probe(const QString &home);
    void cancel();
    // The scan's 25 largest files of 50 MiB or more that no row covers become findings.
    void learnFromScan(const DiskNode &root, const QString &home);
    // Records the paths as cleaned and drops the findings that cover any of them.
    void recordCleaned(const QStringList &paths);
    // Sends the findings to the Trash as one batch (a Downloads-like row: the entries
    // inside its folder; never the Trash itself, see emptyTrash). The findings leave the
    // list at once; `done` gets the paths that really moved.
    void trash(const QList<DiskReclaimFinding> &findings,
               std::function<void(const QStringList &moved)> done = {});
    // Empties the Trash of a finding whose action is emptyTrash (after the user said yes).
    void emptyTrash(const DiskReclaimFinding &finding, std::function<void(bool ok)> done = {});

    void setCursorCheck(CursorCheck check) { m_cursorRunning = std::move(check); }
    // The warning for the live Cursor database while the editor runs; none otherwise.
    std::optional<QString> warning(const QString &kindId, qint64 bytes) const;

Q_SIGNALS:
    void findingsChanged();
    // isProbing, probedCount, cacheHits or lastDurationMs changed.
    void progressChanged();

private:
    struct Probe;
    void measureNext(const std::shared_ptr<Probe> &probe);
    void publish(const std::shared_ptr<Probe> &probe);
    void setFindings(QList<DiskReclaimFinding> findings);

    DiskInsightStore &m_store;
    DiskTrashQueue *m_trash;
    CursorCheck m_cursorRunning;
    QList<DiskReclaimFinding> m_findings;
    bool m_isProbing = false;
    int m_probedCount = 0;
    int m_cacheHits = 0;
    qint64 m_lastDurationMs = 0;
    int m_generation = 0;
    std::shared_ptr<Probe> m_probe;
};

} // namespace orv
