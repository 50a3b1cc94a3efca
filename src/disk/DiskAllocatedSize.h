#pragma once
// How the reclaim probe sizes one location: a full walk of allocated bytes, a cheap
// fingerprint of the location and its direct entries, and the measurement that reuses
// a stored size while the fingerprint is unchanged. Read-only, stateless, any thread.
#include "config/DiskInsightStore.h"

#include <QString>

#include <atomic>
#include <optional>

namespace orv {

namespace DiskAllocatedSize {

struct Measurement {
    qint64 bytes = 0;
    QString fingerprint;
    qint64 milliseconds = 0;
    bool cacheHit = false;

    bool operator==(const Measurement &) const = default;
};

// Bytes below `path`: each regular file counts the larger of its length and its
// allocated blocks (a sparse file its length); links add nothing below the top (a
// link given as `path` counts its own blocks); a file with several names below it
// counts once; other file systems are not entered. Iterative. Returns the partial total once `cancelled` is set.
qint64 walkAllocated(const QString &path, const std::atomic_bool *cancelled = nullptr);
// "d:N:M:C" for a folder (direct entries, own mtime, latest entry mtime), "f:S:M"
// otherwise, "f:0:0.0" when nothing can be read. Times in seconds as the shortest
// text that reads back as the same double.
QString fingerprint(const QString &path);
// The fingerprint, then the previous record's bytes when its fingerprint is the same
// and its bytes are not negative, else a walk.
Measurement measure(const QString &path, const std::optional<DiskInsightStore::PathInsight> &previous,
                    const std::atomic_bool *cancelled = nullptr);

} // namespace DiskAllocatedSize

} // namespace orv
