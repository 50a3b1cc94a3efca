/*
 * Wraps a page of the web engine in a widget, or shows a label when the engine is absent. In that
 * case m_page stays null, and the methods that need it return an empty value or do nothing. Page
 * events come in through one callback, which tracks loading, stops the load timer and passes
 * changes on as a queued pageStateChanged().
 */
#include "ui/browser/BrowserWebView.h"

#include "ui/webengine/WebEngineModule.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

QString BrowserWebView::userAgent()
{
    return u"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15"_s;
}

bool BrowserWebView::allowsScheme(const QString &scheme)
{
    static const QStringList allowed{u"http"_s, u"https"_s, u"file"_s, u"about"_s, u"data"_s, u"blob"_s};
    // Lower-cased first, so "HTTPS" passes like "https". A scheme outside the list, such as "ftp",
    // or an empty one is refused.
    return allowed.contains(scheme.toLower());
}

BrowserWebView::BrowserWebView(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"browserWebView"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(kLoadTimeoutMs);

    // The early return below leaves the timer unconnected, which is harmless because load() and
    // reload() do not start it without a page.
    web::Module *engine = web::module();
    if (!engine) {
        auto *label = new QLabel(u"O navegador embutido não está disponível nesta instalação."_s, this);
        label->setObjectName(u"browserUnavailable"_s);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        m_unavailable = label;
        column->addWidget(label);
        return;
    }
    // The callbacks must be in place before createBrowserPage(), which takes the setup by move.
    // They capture this object, hence the order in the destructor.
    web::BrowserPageSetup setup;
    setup.userAgent = userAgent();
    setup.mayNavigate = [](const QUrl &url) { return allowsScheme(url.scheme()); };
    setup.changed = [this](web::PageEvent event) {
        switch (event) {
        case web::PageEvent::LoadStarted:
            // Sets the flag only; the timer is started by load() and reload().
            m_loading = true;
            break;
        case web::PageEvent::LoadSucceeded:
        // Success and failure both stop the timer, which would otherwise fire later and stop
        // whatever the page was then loading.
        case web::PageEvent::LoadFailed:
            m_loading = false;
            m_loadTimeout.stop();
            Q_EMIT loadFinished(event == web::PageEvent::LoadSucceeded);
            break;
        case web::PageEvent::UrlChanged:
        case web::PageEvent::TitleChanged:
            break;
        }
        // Runs after the switch, so listeners to the queued signal find the loading flag already
        // updated. loadFinished() is emitted directly and so comes before it.
        notePageChange();
    };
    m_page = engine->createBrowserPage(this, std::move(setup));
    column->addWidget(m_page->widget());
    // Running out of time only asks the page to stop; the loading flag changes when the page
    // reports the end of the load.
    connect(&m_loadTimeout, &QTimer::timeout, this, [this] { m_page->stop(); });
}

BrowserWebView::~BrowserWebView()
{
    // The page goes first, while its callbacks still reach a whole object.
    if (m_page)
        delete m_page->widget();
}

QString BrowserWebView::currentURL() const
{
    if (!m_page)
        return {};
    const QUrl url = m_page->url();
    return url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
}

QString BrowserWebView::title() const
{
    if (!m_page)
        return {};
    // An untitled page reports its address as the title; that is no title.
    const QString t = m_page->title();
    // Both spellings of the address are compared, since they can differ: a path with "é" reads so
    // in the plain form and as "%C3%A9" in the encoded one.
    return t == m_page->url().toString() || t == currentURL() ? QString() : t;
}

bool BrowserWebView::canGoBack() const
{
    return m_page && m_page->canGoBack();
}

bool BrowserWebView::canGoForward() const
{
    return m_page && m_page->canGoForward();
}

void BrowserWebView::runJavaScript(const QString &script, bool pageWorld, std::function<void(const QVariant &)> done)
{
    // Without a page the callback still runs, at once and with an invalid value, so a caller
    // waiting for the result is not left hanging. It must therefore not be empty.
    if (!m_page) {
        done(QVariant());
        return;
    }
    m_page->runJavaScript(script, pageWorld, std::move(done));
}

QWidget *BrowserWebView::pageWidget() const
{
    return m_page ? m_page->widget() : m_unavailable;
}

void BrowserWebView::load(const QUrl &url)
{
    if (!m_page)
        return;
    // Started before the load, so a load that ends during the call still finds the timer running
    // and stops it. A second load starts the time over.
    m_loadTimeout.start();
    m_page->load(url);
}

void BrowserWebView::goBack()
{
    if (m_page)
        m_page->back();
}

void BrowserWebView::goForward()
{
    if (m_page)
        m_page->forward();
}

void BrowserWebView::reload()
{
    if (!m_page)
        return;
    m_loadTimeout.start();
    m_page->reload();
}

void BrowserWebView::notePageChange()
{
    // Three events in one turn of the event loop give one signal: the first queues it and the
    // other two return here.
    if (m_notePending)
        return;
    m_notePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a change caused by a listener queues a new one instead
            // of being lost.
            m_notePending = false;
            Q_EMIT pageStateChanged();
        },
        Qt::QueuedConnection);
}

} // namespace orv

#include "moc_BrowserWebView.cpp"
