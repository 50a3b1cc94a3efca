#pragma once
// The decoded pictures of preview pages (80 entries, 64 MiB), keyed by path, size and
// modification time. One is shared by the pages of every editor tab; the workers that
// decode hold it while they run. Any thread.
#include "ui/editor/PreviewImageDecoding.h"

#include <QCache>
#include <QMutex>
#include <QString>

#include <optional>

namespace orv {

class PreviewImageCache {
public:
    PreviewImageCache();
    PreviewImageCache(const PreviewImageCache &) = delete;
    PreviewImageCache &operator=(const PreviewImageCache &) = delete;

    std::optional<PreviewImageDecoding::Payload> find(const QString &key);
    void insert(const QString &key, const PreviewImageDecoding::Payload &payload);

private:
    QMutex m_mutex;
    QCache<QString, PreviewImageDecoding::Payload> m_cache;
};

} // namespace orv
