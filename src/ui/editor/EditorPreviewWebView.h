#pragma once
// The preview pane's page: a web view on a profile of its own (nothing stored) that
// runs no JavaScript, reaches neither files nor the network, and loads only its own
// page and the pictures issued for it. A page is loaded again only when its text
// changed. A clicked link opens outside, and only for http, https and mailto. The web
// engine is loaded with the first web view; where it cannot be, the pane says so.
// GUI thread.
#include "editor/EditorPreviewRenderer.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace orv {

namespace web {
class PageView;
}
class PreviewImageCache;
class PreviewImageSchemeHandler;
class PreviewPageSchemeHandler;

class EditorPreviewWebView : public QWidget {
    Q_OBJECT
public:
    // `images`: where the pages' decoded pictures are kept; none for a view whose pages
    // issue no pictures.
    explicit EditorPreviewWebView(std::shared_ptr<PreviewImageCache> images, QWidget *parent = nullptr);
    ~EditorPreviewWebView() override;

    // Loads the page unless it is the one shown. `issuesImages`: the page's
    // orv-preview-image addresses may be served (a Markdown page the renderer built);
    // otherwise none is.
    void setContent(const EditorPreviewRenderer::Output &content, bool issuesImages);
    // How many times a page was loaded (for tests).
    int loads() const { return m_loads; }
    // The title of the page shown, as the engine reports it.
    QString title() const;

    // The image addresses of a page and their files: only those of image extensions.
    static QHash<QString, QString> issuedImages(const QString &html);

Q_SIGNALS:
    void loadFinished(bool ok);

private:
    std::unique_ptr<PreviewImageSchemeHandler> m_images;
    std::unique_ptr<PreviewPageSchemeHandler> m_pages;
    web::PageView *m_page = nullptr;
    QUrl m_current;
    QString m_lastHtml;
    bool m_hasPage = false;
    int m_loads = 0;
};

} // namespace orv
