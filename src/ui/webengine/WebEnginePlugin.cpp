// The web engine module: the engine's views, pages, profiles and scheme handlers behind
// the interfaces of WebEngineModule.h. Only Qt's libraries are linked here; what a page may
// do is decided by the program through the setup's callbacks.
#include "ui/webengine/WebEngineModule.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace orv::web {

namespace {

// Exact comparison is enough: QUrl keeps the scheme in lower case, as both constants are written.
bool isPreviewScheme(const QString &scheme)
{
    return scheme == QLatin1String(kPreviewPageScheme) || scheme == QLatin1String(kPreviewImageScheme);
}

// The page both kinds of view show. It decides nothing itself: a navigation goes to one callback
// and a request for a new window to the other.
class Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile *profile, QObject *parent, std::function<bool(const NavigationRequest &)> mayNavigate,
         std::function<void(const QUrl &)> openedWindow)
        : QWebEnginePage(profile, parent), m_mayNavigate(std::move(mayNavigate)), m_openedWindow(std::move(openedWindow))
    {
    }

protected:
    // The engine asks before it follows an address, in the main frame and in frames within the
    // page.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Without a callback the answer is no, so a page set up without mayNavigate goes nowhere,
        // not even to the address given to load().
        return m_mayNavigate && m_mayNavigate({url, type == NavigationTypeLinkClicked, isMainFrame});
    }
    // Defined further down, since it makes a WindowCatcher, which has to be a complete type by
    // then.
    QWebEnginePage *createWindow(WebWindowType) override;

private:
    std::function<bool(const NavigationRequest &)> m_mayNavigate;
    std::function<void(const QUrl &)> m_openedWindow;
};

// The page a link that asks for a new window gets: its first address goes to the
// program, and the page is gone.
class WindowCatcher final : public QWebEnginePage {
public:
    // The parent is the page that asked for the window, so a catcher that never gets an address
    // goes with that page.
    WindowCatcher(QWebEngineProfile *profile, QObject *parent, std::function<void(const QUrl &)> opened)
        : QWebEnginePage(profile, parent), m_opened(std::move(opened))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // Called without a check: createWindow() makes a catcher only when there is a callback.
        m_opened(url);
        // Not a plain delete, because the engine is still inside a call on this page. Returning
        // false then keeps the address from being loaded here.
        deleteLater();
        return false;
    }

private:
    std::function<void(const QUrl &)> m_opened;
};

QWebEnginePage *Page::createWindow(WebWindowType)
{
    // Browser pages take this way out: createBrowserPage() passes an empty callback.
    if (!m_openedWindow)
        return nullptr; // no new windows
    return new WindowCatcher(profile(), this, m_openedWindow);
}

// Turns the engine's request for a preview address into a call of the program's callback, and the
// SchemeReply that comes back into an answer to the engine. createPreviewPage() installs one per
// scheme.
class SchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(std::function<void(const QUrl &, SchemeAnswer)> serve, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent), m_serve(std::move(serve))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // The answer may come long after this method has returned, and the engine deletes a job
        // whose request was dropped. The QPointer is null by then, so a late answer does nothing
        // instead of touching a deleted job.
        QPointer<QWebEngineUrlRequestJob> request(job);
        m_serve(job->requestUrl(), [request](const SchemeReply &reply) {
            if (!request)
                return;
            // Each failure ends the request with the engine's matching error and returns; none
            // alone goes on to the body below.
            switch (reply.failure) {
            case SchemeReply::Failure::notFound:
                request->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            case SchemeReply::Failure::denied:
                request->fail(QWebEngineUrlRequestJob::RequestDenied);
                return;
            case SchemeReply::Failure::failed:
                request->fail(QWebEngineUrlRequestJob::RequestFailed);
                return;
            case SchemeReply::Failure::none:
                break;
            }
            // The engine reads the body after this callback has returned, so the buffer has to
            // outlive it. As a child of the job it lasts as long as the request and is deleted
            // with it.
            auto *body = new QBuffer(request);
            body->setData(reply.body);
            request->reply(reply.mimeType, body);
        });
    }

private:
    // Has to be set: requestStarted() calls it without a check.
    std::function<void(const QUrl &, SchemeAnswer)> m_serve;
};

// Nothing leaves a preview: no file, no network; inline data only besides its schemes.
class PreviewRequestGate final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // The scheme alone decides: a picture at an https: address is blocked, one written into
        // the page as data: goes through.
        const QString scheme = info.requestUrl().scheme();
        if (!isPreviewScheme(scheme) && scheme != u"data"_s)
            info.block(true);
    }
};

// The engine's view in a frame of ours, so that the view (and its page) can go before the
// profile a preview owns: a profile released while a page still uses it breaks the page.
class View final : public QWidget, public PageView {
public:
    View(QWidget *parent, std::function<void(PageEvent)> changed) : QWidget(parent), m_changed(std::move(changed)) {}

    // Children are otherwise deleted in the order they were added, and createPreviewPage() adds
    // the profile first.
    ~View() override
    {
        // The page goes before its profile (a child made before the view).
        delete m_view;
    }

    // Has to run once, before the view is handed out: the PageView methods below use m_view
    // without a check.
    void attach(QWebEnginePage *page)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(this);
        // The page arrives without a parent. From here the engine's view owns it, which is what
        // makes deleting the view delete the page as well.
        page->setParent(m_view);
        m_view->setPage(page);
        column->addWidget(m_view);
        // Copied into each connection below. They are made after setPage(), so what the view
        // signals while it takes the page is not passed on, and with this as their context they
        // end with the frame.
        const auto tell = [this](PageEvent event) {
            if (m_changed)
                m_changed(event);
        };
        connect(m_view, &QWebEngineView::loadStarted, this, [tell] { tell(PageEvent::LoadStarted); });
        connect(m_view, &QWebEngineView::loadFinished, this,
                [tell](bool ok) { tell(ok ? PageEvent::LoadSucceeded : PageEvent::LoadFailed); });
        connect(m_view, &QWebEngineView::urlChanged, this, [tell] { tell(PageEvent::UrlChanged); });
        connect(m_view, &QWebEngineView::titleChanged, this, [tell] { tell(PageEvent::TitleChanged); });
    }

    // Null until attach() has run.
    QWebEngineView *engineView() const { return m_view; }

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override { m_view->load(url); }
    void stop() override { m_view->stop(); }
    void back() override { m_view->back(); }
    void forward() override { m_view->forward(); }
    void reload() override { m_view->reload(); }
    QUrl url() const override { return m_view->url(); }
    QString title() const override { return m_view->title(); }
    bool canGoBack() const override { return m_view->history()->canGoBack(); }
    bool canGoForward() const override { return m_view->history()->canGoForward(); }
    void runJavaScript(const QString &script, bool pageWorld, std::function<void(const QVariant &)> done) override
    {
        // The result comes later through the callback, which has to be set, as it is called
        // without a check. If the page is deleted first, the callback gets an invalid value and
        // must not use the page or the view.
        m_view->page()->runJavaScript(script,
                                      pageWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld,
                                      [done = std::move(done)](const QVariant &result) { done(result); });
    }

private:
    std::function<void(PageEvent)> m_changed;
    // Set by attach(); a child of this frame, but deleted by hand in the destructor for the
    // order's sake.
    QWebEngineView *m_view = nullptr;
};

QWebEngineProfile *browserProfile(const QString &userAgent)
{
    // The application object owns the profile. The QPointer turns null when it is deleted, so the
    // static does not keep a dangling pointer.
    static QPointer<QWebEngineProfile> shared;
    if (!shared) {
        shared = new QWebEngineProfile(u"browser"_s, QCoreApplication::instance());
        // Runs only when the profile is made: a later page's user agent is ignored while the
        // profile exists.
        shared->setHttpUserAgent(userAgent);
        QWebEngineSettings *s = shared->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    }
    return shared;
}

} // namespace

// Qt's plugin loader makes the one object, and the program reaches it by a cast to Module. That
// cast goes by the interface id, so a module built with another id yields null there.
class WebEnginePlugin final : public QObject, public Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvWebEngineModule_iid)
    Q_INTERFACES(orv::web::Module)

public:
    WebEnginePlugin()
    {
        // Schemes count only when known before the engine starts, which is now.
        for (const char *name : {kPreviewImageScheme, kPreviewPageScheme}) {
            QWebEngineUrlScheme scheme(name);
            scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
            // Local to the previews: a web page may not load them, and they reach no file.
            scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::SecureScheme);
            QWebEngineUrlScheme::registerScheme(scheme);
        }
    }

    PageView *createBrowserPage(QWidget *parent, BrowserPageSetup setup) override
    {
        auto *view = new View(parent, std::move(setup.changed));
        // Narrows the request to its address: the program's callback for browser pages does not
        // learn whether a link was clicked or which frame asks. An empty callback refuses, as in
        // Page.
        auto mayNavigate = [allows = std::move(setup.mayNavigate)](const NavigationRequest &request) {
            return allows && allows(request.url);
        };
        view->attach(new Page(browserProfile(setup.userAgent), nullptr, std::move(mayNavigate), {}));
        return view;
    }

    PageView *createPreviewPage(QWidget *parent, PreviewPageSetup setup) override
    {
        auto *view = new View(parent, std::move(setup.changed));
        // Made before attach() and as a child of the view, so each preview has its own profile and
        // the destructor of View can rely on the order.
        auto *profile = new QWebEngineProfile(view); // off the record: nothing kept on disk
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Gate and handlers are children of the profile, so they last as long as it can call them.
        // They are in place before the page is made, so its first request already meets them.
        profile->setUrlRequestInterceptor(new PreviewRequestGate(profile));
        profile->installUrlSchemeHandler(kPreviewImageScheme, new SchemeHandler(std::move(setup.serveImage), profile));
        profile->installUrlSchemeHandler(kPreviewPageScheme, new SchemeHandler(std::move(setup.servePage), profile));

        // Set on the profile, these are the defaults its page starts with.
        QWebEngineSettings *settings = profile->settings();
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

        view->attach(new Page(profile, nullptr, std::move(setup.mayNavigate), std::move(setup.openedWindow)));
        // Only possible after attach(), which makes the engine's view.
        view->engineView()->setContextMenuPolicy(Qt::NoContextMenu);
        return view;
    }
};

} // namespace orv::web

#include "WebEnginePlugin.moc"
