#pragma once
// The preview pane's page: a web view on a profile of its own (nothing stored) that
// runs no JavaScript, reaches neither files nor the network, and loads only its own
// page and the pictures issued for it. A page is loaded again only when its text
// changed. A clicked link opens outside, and only for http, https and mailto. GUI thread.
#include "editor/EditorPreviewRenderer.h"

#include <QHash>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace orv {

class PreviewImageSchemeHandler;
class PreviewPageSchemeHandler;

class EditorPreviewWebView : public QWidget {
    Q_OBJECT
public:
    explicit EditorPreviewWebView(QWidget *parent = nullptr);
    ~EditorPreviewWebView() override;

    // Loads the page unless it is the one shown. `issuesImages`: the page's
    // orv-preview-image addresses may be served (a Markdown page the renderer built);
    // otherwise none is.
    void setContent(const EditorPreviewRenderer::Output &content, bool issuesImages);
    // How many times a page was loaded (for tests).
    int loads() const { return m_loads; }
    QWebEngineView *webView() const { return m_view; }

    // The image addresses of a page and their files: only those of image extensions.
    static QHash<QString, QString> issuedImages(const QString &html);

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    PreviewImageSchemeHandler *m_images = nullptr;
    PreviewPageSchemeHandler *m_pages = nullptr;
    QString m_lastHtml;
    bool m_hasPage = false;
    int m_loads = 0;
};

} // namespace orv
