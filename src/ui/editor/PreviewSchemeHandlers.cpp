/*
 * Answers the preview pages' requests for images and for the page itself. An image address is
 * resolved to a file on the calling thread, then a pool worker takes the payload from the shared
 * cache or loads it, and the answer is queued back to the application's thread. The page handler
 * answers at once from the HTML last set. Issued tokens and the page have to be set before their
 * addresses are requested.
 */
#include "ui/editor/PreviewSchemeHandlers.h"

#include "editor/EditorPreviewRenderer.h"
#include "ui/editor/PreviewImageCache.h"
#include "ui/editor/PreviewImageDecoding.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr qint64 kPreviewCacheBytes = 64LL * 1024 * 1024;
constexpr qint64 kPreviewCacheEntries = 80;

QString previewCacheKey(const QString &path)
{
    const QFileInfo info(path);
    // Size and time are part of the key, so an edited file misses its old entry, which stays until
    // the cache evicts it.
    return path + u'|' + QString::number(info.size()) + u'|' +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

std::expected<PreviewImageDecoding::Payload, QString> loadCached(PreviewImageCache *cache, const QString &path)
{
    if (!cache)
        return PreviewImageDecoding::loadForPage(path);
    // Taken before loading: if the file changes meanwhile, the result sits under the old stamp and
    // the next request loads again.
    const QString key = previewCacheKey(path);
    if (auto hit = cache->find(key))
        return *hit;
    auto loaded = PreviewImageDecoding::loadForPage(path);
    // Failures are not kept, so the next request tries the file again.
    if (loaded)
        cache->insert(key, *loaded);
    return loaded;
}

} // namespace

// Each entry costs at least a 1/80 share, so no more than 80 entries fit whatever their
// size.
PreviewImageCache::PreviewImageCache()
{
    m_cache.setMaxCost(kPreviewCacheBytes);
}

std::optional<PreviewImageDecoding::Payload> PreviewImageCache::find(const QString &key)
{
    // Lookups lock too, because object() also updates the order of use. The payload is copied out
    // under the lock, since a later insert may delete the entry.
    QMutexLocker lock(&m_mutex);
    if (const auto *hit = m_cache.object(key))
        return *hit;
    return std::nullopt;
}

void PreviewImageCache::insert(const QString &key, const PreviewImageDecoding::Payload &payload)
{
    QMutexLocker lock(&m_mutex);
    // The minimum is 67108864 / 80 = 838860, so a 10 KB picture is charged that much and an 81st
    // entry forces an eviction.
    const qint64 cost = std::max<qint64>(payload.data.size(), kPreviewCacheBytes / kPreviewCacheEntries);
    m_cache.insert(key, new PreviewImageDecoding::Payload(payload), cost);
}

PreviewImageSchemeHandler::PreviewImageSchemeHandler(std::shared_ptr<PreviewImageCache> cache)
    : m_cache(std::move(cache))
{
}

std::expected<QString, QString> PreviewImageSchemeHandler::resolve(const QUrl &url) const
{
    const QString invalid = u"URL de imagem inválida."_s;
    if (url.scheme() != QLatin1String(web::kPreviewImageScheme) || url.host() != u"local"_s)
        return std::unexpected(invalid);
    // Only the last path segment counts, and it is just a lookup key: the file path comes from the
    // issued table, never from the address.
    const QString token = url.path().section(u'/', -1);
    const auto issued = m_issued.constFind(token);
    if (issued == m_issued.cend())
        return std::unexpected(invalid);
    return *issued;
}

void PreviewImageSchemeHandler::serve(const QUrl &url, const web::SchemeAnswer &answer) const
{
    const auto path = resolve(url);
    if (!path) {
        answer({web::SchemeReply::Failure::denied, {}, {}});
        return;
    }
    // The worker keeps the cache alive should the view go first.
    QThreadPool::globalInstance()->start([answer, file = *path, cache = m_cache] {
        // Runs on the worker with its own copies of path, cache and answer, so it touches no
        // member of the handler.
        auto payload = loadCached(cache.get(), file);
        // The answer goes out on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer, payload = std::move(payload)] {
                if (!payload)
                    answer({web::SchemeReply::Failure::failed, {}, {}});
                else
                    answer({web::SchemeReply::Failure::none, payload->mimeType, payload->data});
            },
            Qt::QueuedConnection);
    });
}

void PreviewPageSchemeHandler::setPage(const QUrl &url, const QByteArray &html)
{
    m_url = url;
    m_html = html;
}

void PreviewPageSchemeHandler::serve(const QUrl &url, const web::SchemeAnswer &answer) const
{
    // Only the request loses its fragment, so "page#part" matches a stored "page"; the address
    // given to setPage must carry none.
    if (url.adjusted(QUrl::RemoveFragment) != m_url) {
        answer({web::SchemeReply::Failure::notFound, {}, {}});
        return;
    }
    answer({web::SchemeReply::Failure::none, "text/html;charset=utf-8", m_html});
}

} // namespace orv
