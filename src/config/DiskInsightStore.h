#pragma once
// What the disk analyzer's reclaim probe learnt about each location across runs: the
// last size and fingerprint (so an unchanged folder is not walked again), how often it
// was seen and cleaned, and the big files learnt from scans. disk-insights.json in the
// application's folder, pretty-printed with sorted keys, at most maxPaths records keyed
// by standardised path; past the cap the records seen longest ago go.
//
// A file that cannot be read or decoded is left exactly as it is and never written in
// this run (the store keeps its records in memory only). Writes go through StoreWriter.
// GUI thread.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class DiskInsightStore {
public:
    struct PathInsight {
        QString signatureId = QStringLiteral("learned");
        QString path;
        qint64 lastBytes = 0;
        QString lastFingerprint;
        int timesSeen = 0;
        int timesCleaned = 0;
        int timesIgnored = 0;
        int cacheHits = 0;
        int walks = 0;
        qint64 lastScanMs = 0;
        QDateTime lastSeenAt;
        std::optional<QDateTime> lastCleanedAt;

        bool operator==(const PathInsight &) const = default;
    };

    static constexpr int kDefaultMaxPaths = 250;
    static constexpr int kLeastMaxPaths = 20;

    // Loads `filePath` now; `maxPaths` is at least kLeastMaxPaths.
    DiskInsightStore(const QString &filePath, int maxPaths, StoreWriter &writer);
    ~DiskInsightStore();

    std::optional<PathInsight> insight(const QString &path) const;
    // Stores under the path's standardised key, evicts past the cap, writes.
    void upsert(const PathInsight &insight, const QString &path);
    // Each known path: one more cleaning, size and fingerprint emptied. Writes always.
    void recordCleaned(const QStringList &paths, const QDateTime &now);
    // Hits over hits plus walks, 0 when both are 0.
    double cacheHitRate() const;

    int count() const { return int(m_paths.size()); }
    int maxPaths() const { return m_maxPaths; }
    // An existing file could not be read or decoded: nothing is written in this run.
    bool fileIsUnreadable() const;
    QString filePath() const;

private:
    void load();
    void evictIfNeeded();
    void persist();

    struct File;
    QString m_filePath;
    int m_maxPaths;
    qint64 m_version = 1; // a file's own version is written back unchanged
    QHash<QString, PathInsight> m_paths;
    std::unique_ptr<File> m_file;
};

} // namespace orv
