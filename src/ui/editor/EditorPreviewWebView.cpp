/*
 * Shows rendered HTML in an engine page whose requests are all answered by callbacks set up in the
 * constructor. setContent stores the HTML and the pictures it may use in the two scheme handlers,
 * then loads a fresh address that the page handler answers. m_current ties these together: the
 * navigation check compares requests with it. Without an engine m_page stays null and only a
 * notice is shown.
 */
#include "ui/editor/EditorPreviewWebView.h"

#include "editor/EditorPreviewRenderer.h"
#include "platform/DesktopOpener.h"
#include "ui/editor/PreviewSchemeHandlers.h"
#include "ui/webengine/WebEngineModule.h"

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

bool isPreviewScheme(const QString &scheme)
{
    return scheme == QLatin1String(web::kPreviewPageScheme) || scheme == QLatin1String(web::kPreviewImageScheme);
}

} // namespace

QHash<QString, QString> EditorPreviewWebView::issuedImages(const QString &html)
{
    // The captured token becomes the key and the decoded local path the value; a token found twice
    // in the page yields one entry.
    static const QRegularExpression address(u"orv-preview-image://local/([A-Za-z0-9_-]+)"_s);
    const QSet<QString> &imageExtensions = MarkdownPreviewImageResolver::supportedExtensions();
    QHash<QString, QString> issued;
    for (auto it = address.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const std::optional<QUrl> file = MarkdownPreviewImageURL::fileURL(QUrl(m.captured(0)));
        if (!file || !file->isLocalFile())
            continue;
        const QString path = file->toLocalFile();
        // The suffix is lowered before the lookup, so "foto.PNG" is looked up as "png".
        if (imageExtensions.contains(QFileInfo(path).suffix().toLower()))
            issued.insert(m.captured(1), path);
    }
    return issued;
}

EditorPreviewWebView::EditorPreviewWebView(std::shared_ptr<PreviewImageCache> images, QWidget *parent)
    : QWidget(parent), m_images(std::make_unique<PreviewImageSchemeHandler>(std::move(images))),
      m_pages(std::make_unique<PreviewPageSchemeHandler>())
{
    setObjectName(u"editorPreview"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    web::Module *engine = web::module();
    if (!engine) {
        auto *label = new QLabel(u"A pré-visualização não está disponível nesta instalação."_s, this);
        label->setObjectName(u"previewUnavailable"_s);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
        // m_page stays null from here on, which is why its other uses test it first.
        return;
    }
    web::PreviewPageSetup setup;
    // The checks run in order: the current page passes, then preview schemes in subframes. A
    // clicked link that got past both is handed to the desktop and refused here. A click on the
    // page's own address without a fragment also takes that last path.
    setup.mayNavigate = [this](const web::NavigationRequest &request) {
        // Our own page loads, and jumps inside it (#anchors); everything else goes outside.
        if (request.url.adjusted(QUrl::RemoveFragment) == m_current && (!request.linkClicked || request.url.hasFragment()))
            return true;
        if (!request.mainFrame && isPreviewScheme(request.url.scheme()))
            return true;
        if (request.linkClicked)
            DesktopOpener::openWebLink(request.url);
        return false;
    };
    // A link that would open a window: opened outside (when allowed), never in here.
    setup.openedWindow = [](const QUrl &url) { DesktopOpener::openWebLink(url); };
    setup.servePage = [this](const QUrl &url, web::SchemeAnswer answer) { m_pages->serve(url, answer); };
    setup.serveImage = [this](const QUrl &url, web::SchemeAnswer answer) { m_images->serve(url, answer); };
    setup.changed = [this](web::PageEvent event) {
        if (event == web::PageEvent::LoadSucceeded || event == web::PageEvent::LoadFailed)
            Q_EMIT loadFinished(event == web::PageEvent::LoadSucceeded);
    };
    m_page = engine->createPreviewPage(this, std::move(setup));
    column->addWidget(m_page->widget());
}

EditorPreviewWebView::~EditorPreviewWebView()
{
    // The page goes first, while the handlers its callbacks reach are still here.
    if (m_page)
        delete m_page->widget();
}

QString EditorPreviewWebView::title() const
{
    return m_page ? m_page->title() : QString();
}

void EditorPreviewWebView::setContent(const EditorPreviewRenderer::Output &content, bool issuesImages)
{
    // m_hasPage lets an empty first page load, as its HTML equals the initial m_lastHtml.
    if (m_hasPage && content.html == m_lastHtml)
        return; // the same page with another base folder is not loaded again
    m_hasPage = true;
    m_lastHtml = content.html;
    ++m_loads;
    // Pictures, address and page bytes must be in place before load(), because the engine's
    // requests are answered from them.
    m_images->setIssued(issuesImages ? issuedImages(content.html) : QHash<QString, QString>());
    // The load counter makes each address new: the third load ends in "://local/3", so it differs
    // from the page before it.
    m_current = QUrl(QString::fromLatin1(web::kPreviewPageScheme) + u"://local/"_s + QString::number(m_loads));
    m_pages->setPage(m_current, content.html.toUtf8());
    if (m_page)
        m_page->load(m_current);
}

} // namespace orv

#include "moc_EditorPreviewWebView.cpp"
