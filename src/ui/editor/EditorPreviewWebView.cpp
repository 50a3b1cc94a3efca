#include "ui/editor/EditorPreviewWebView.h"

#include "editor/EditorPreviewRenderer.h"
#include "platform/DesktopOpener.h"
#include "ui/editor/PreviewSchemeHandlers.h"
#include "ui/editor/PreviewSchemes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

bool isPreviewScheme(const QString &scheme)
{
    return scheme == QLatin1String(PreviewSchemes::kPageScheme) ||
           scheme == QLatin1String(PreviewSchemes::kImageScheme);
}

// Nothing leaves the preview: no file, no network; inline data only besides our schemes.
class PreviewRequestGate : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (!isPreviewScheme(scheme) && scheme != u"data"_s)
            info.block(true);
    }
};

// A link that would open a window: opened outside (when allowed), never in here.
class PreviewLinkCatcher : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        DesktopOpener::openWebLink(url);
        deleteLater();
        return false;
    }
};

class PreviewPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QUrl current;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Our own page loads, and jumps inside it (#anchors); everything else goes outside.
        if (url.adjusted(QUrl::RemoveFragment) == current && (type != NavigationTypeLinkClicked || url.hasFragment()))
            return true;
        if (!isMainFrame && isPreviewScheme(url.scheme()))
            return true;
        if (type == NavigationTypeLinkClicked)
            DesktopOpener::openWebLink(url);
        return false;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return new PreviewLinkCatcher(profile(), this); }
};

} // namespace

QHash<QString, QString> EditorPreviewWebView::issuedImages(const QString &html)
{
    static const QRegularExpression address(u"orv-preview-image://local/([A-Za-z0-9_-]+)"_s);
    const QSet<QString> &imageExtensions = MarkdownPreviewImageResolver::supportedExtensions();
    QHash<QString, QString> issued;
    for (auto it = address.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const std::optional<QUrl> file = MarkdownPreviewImageURL::fileURL(QUrl(m.captured(0)));
        if (!file || !file->isLocalFile())
            continue;
        const QString path = file->toLocalFile();
        if (imageExtensions.contains(QFileInfo(path).suffix().toLower()))
            issued.insert(m.captured(1), path);
    }
    return issued;
}

EditorPreviewWebView::EditorPreviewWebView(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"editorPreview"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_profile = new QWebEngineProfile(this); // off the record: nothing kept on disk
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setUrlRequestInterceptor(new PreviewRequestGate(m_profile));
    m_images = new PreviewImageSchemeHandler(m_profile);
    m_pages = new PreviewPageSchemeHandler(m_profile);
    m_profile->installUrlSchemeHandler(PreviewSchemes::kImageScheme, m_images);
    m_profile->installUrlSchemeHandler(PreviewSchemes::kPageScheme, m_pages);

    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);

    m_view = new QWebEngineView(this);
    m_view->setPage(new PreviewPage(m_profile, m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    column->addWidget(m_view);
}

EditorPreviewWebView::~EditorPreviewWebView()
{
    // The page goes before its profile.
    delete m_view;
}

void EditorPreviewWebView::setContent(const EditorPreviewRenderer::Output &content, bool issuesImages)
{
    if (m_hasPage && content.html == m_lastHtml)
        return; // the same page with another base folder is not loaded again
    m_hasPage = true;
    m_lastHtml = content.html;
    ++m_loads;
    m_images->setIssued(issuesImages ? issuedImages(content.html) : QHash<QString, QString>());
    const QUrl address(QString::fromLatin1(PreviewSchemes::kPageScheme) + u"://local/"_s + QString::number(m_loads));
    m_pages->setPage(address, content.html.toUtf8());
    static_cast<PreviewPage *>(m_view->page())->current = address;
    m_view->load(address);
}

} // namespace orv
