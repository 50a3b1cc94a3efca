#pragma once
// What answers the preview pages' two schemes, one pair per preview web view. The image
// handler serves an address only when it was issued for the page shown and names a file
// with an image extension; it reads and reduces the picture on the thread pool and
// answers on the GUI thread (a request dropped meanwhile, by a new page, gets nothing).
// Decoded pictures are kept in the cache it is given. The page handler serves the current page's HTML
// at its current address only. GUI thread.
#include "ui/webengine/WebEngineModule.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>

namespace orv {

class PreviewImageCache;

class PreviewImageSchemeHandler {
public:
    // `cache`: where decoded pictures are kept; none: each is decoded when asked.
    explicit PreviewImageSchemeHandler(std::shared_ptr<PreviewImageCache> cache);

    // Token → file of the shown page; replaces the earlier page's.
    void setIssued(QHash<QString, QString> issued) { m_issued = std::move(issued); }
    // The file an address may be served from, or the page's error text.
    std::expected<QString, QString> resolve(const QUrl &url) const;

    void serve(const QUrl &url, const web::SchemeAnswer &answer) const;

private:
    std::shared_ptr<PreviewImageCache> m_cache;
    QHash<QString, QString> m_issued;
};

class PreviewPageSchemeHandler {
public:
    // The page now shown and its address.
    void setPage(const QUrl &url, const QByteArray &html);
    void serve(const QUrl &url, const web::SchemeAnswer &answer) const;

private:
    QUrl m_url;
    QByteArray m_html;
};

} // namespace orv
