/*
 * Keeps decoded pictures in a hash paired with a recency list, and decodes missing ones on a
 * two-thread pool. requestThumbnail() looks in the cache, then claims the key in the in-flight set
 * and starts generateThumbnail(); the finished handler releases the key, stores the picture
 * through set() and emits the signal. One mutex guards the hash, list, cost total and in-flight
 * set. It is not recursive, so no method may call another locking one while holding it.
 */
#include "ui/explorer/ThumbnailCache.h"

#include <QFutureWatcher>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <list>
#include <mutex>

namespace orv {

// Each entry's `order` points at its own key in `recency`, and `totalCost` is the sum of the
// entries' costs; every change must keep the three in step. touch() and evict() expect the caller
// to hold `lock`.
struct ThumbnailCache::Private {
    struct Entry {
        QImage image;
        qint64 cost = 0;
        std::list<QString>::iterator order;
    };
    mutable std::mutex lock;
    QHash<QString, Entry> entries;
    std::list<QString> recency; // most recently used first
    qint64 totalCost = 0;
    QSet<QString> inFlight;
    QThreadPool pool;

    void touch(Entry &entry)
    {
        // Splicing relinks the node without copying it, so the stored iterator stays valid.
        recency.splice(recency.begin(), recency, entry.order);
    }
    void evict()
    {
        // Six 2048x2048 pictures cost 100,663,296 bytes and fit; a seventh makes 117,440,512, so
        // the oldest goes. A single picture above the cost limit is dropped as soon as it is
        // inserted.
        while (!recency.empty() && (entries.size() > kCountLimit || totalCost > kCostLimit)) {
            const QString oldest = recency.back();
            recency.pop_back();
            totalCost -= entries.value(oldest).cost;
            entries.remove(oldest);
        }
    }
};

ThumbnailCache::ThumbnailCache(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // A few decodes at a time: a folder of thousands of images must not take every core.
    d->pool.setMaxThreadCount(2);
}

ThumbnailCache::~ThumbnailCache()
{
    d->pool.waitForDone();
}

QString ThumbnailCache::key(const QString &path, int pixelSize)
{
    return path + u'_' + QString::number(pixelSize);
}

qint64 ThumbnailCache::cost(const QImage &image)
{
    return qint64(image.width()) * image.height() * 4;
}

std::optional<QImage> ThumbnailCache::image(const QString &path, int pixelSize) const
{
    std::lock_guard guard(d->lock);
    const auto found = d->entries.find(key(path, pixelSize));
    if (found == d->entries.end())
        return std::nullopt;
    // A lookup counts as a use, so even this const method reorders the list.
    d->touch(*found);
    return found->image;
}

void ThumbnailCache::set(const QImage &image, const QString &path, int pixelSize)
{
    if (image.isNull())
        return;
    std::lock_guard guard(d->lock);
    const QString k = key(path, pixelSize);
    // The old entry goes first, otherwise its cost would be counted twice and its key would stay
    // in the list a second time.
    if (auto found = d->entries.find(k); found != d->entries.end()) {
        d->totalCost -= found->cost;
        d->recency.erase(found->order);
        d->entries.erase(found);
    }
    d->recency.push_front(k);
    const qint64 c = cost(image);
    d->entries.insert(k, Private::Entry{image, c, d->recency.begin()});
    d->totalCost += c;
    d->evict();
}

qsizetype ThumbnailCache::count() const
{
    std::lock_guard guard(d->lock);
    return d->entries.size();
}

qint64 ThumbnailCache::totalCost() const
{
    std::lock_guard guard(d->lock);
    return d->totalCost;
}

std::optional<QImage> ThumbnailCache::generateThumbnail(const QString &path, int maxDimension)
{
    if (maxDimension <= 0)
        return std::nullopt;
    // This limit is global to QImageReader, not specific to this reader.
    QImageReader::setAllocationLimit(kAllocationLimitMB);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid()) {
        // Read already downsampled where the format allows it; never enlarged.
        if (size.width() > maxDimension || size.height() > maxDimension)
            size.scale(maxDimension, maxDimension, Qt::KeepAspectRatio);
        // At a maximum of 240, 4000x3000 is read as 240x180. A very thin 10000x1 would round to a
        // height of 0, hence the floor of one pixel.
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches pictures whose size was not known before reading.
    if (image.width() > maxDimension || image.height() > maxDimension)
        image = image.scaled(maxDimension, maxDimension, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> ThumbnailCache::requestThumbnail(const QString &path, int pixelSize)
{
    if (auto cached = image(path, pixelSize))
        return cached;
    const QString k = key(path, pixelSize);
    {
        std::lock_guard guard(d->lock);
        // The second caller starts nothing and learns of the result from the same signal.
        if (d->inFlight.contains(k))
            return std::nullopt;
        d->inFlight.insert(k);
    }
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path, pixelSize, k] {
        watcher->deleteLater();
        const std::optional<QImage> result = watcher->result();
        {
            std::lock_guard guard(d->lock);
            d->inFlight.remove(k);
        }
        if (result)
            set(*result, path, pixelSize);
        // Emitted after the store and outside the lock, so a slot can call back into the cache.
        Q_EMIT thumbnailReady(k, result.value_or(QImage()));
    });
    watcher->setFuture(QtConcurrent::run(&d->pool, &ThumbnailCache::generateThumbnail, path, pixelSize));
    return std::nullopt;
}

} // namespace orv

#include "moc_ThumbnailCache.cpp"
