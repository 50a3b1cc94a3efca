#pragma once
// The web engine (the browser pane's pages, the editor's and the runs' HTML previews) is
// built as a module of its own and loaded when the first web view is made. Linked into the
// program, it loaded Chromium and Qt Quick at start and made the OpenGL context its views
// share before the first window (with no graphics card: Mesa's software renderer and
// LLVM, about 60 MB and most of a second), whether or not a page was ever shown.
//
// This header is all the program and the module share: interfaces without QObject and
// callbacks, so no code of the program is linked into the module twice. Every call and
// every callback runs on the GUI thread.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace orv::web {

// The editor's preview pages: "orv-preview-page" serves the page itself (no size limit,
// unlike an inline page), "orv-preview-image" the local pictures it shows. The module
// makes them known to the engine when it loads, before any page exists.
inline constexpr const char kPreviewPageScheme[] = "orv-preview-page";
inline constexpr const char kPreviewImageScheme[] = "orv-preview-image";

enum class PageEvent { LoadStarted, LoadSucceeded, LoadFailed, UrlChanged, TitleChanged };

// A page and the view that shows it. The view is a QWidget (widget()) owned by the parent
// it was made with; deleting the widget deletes the page.
class PageView {
public:
    virtual ~PageView() = default;
    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
    virtual void back() = 0;
    virtual void forward() = 0;
    virtual void reload() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // `pageWorld`: among the page's own scripts; otherwise in a world of its own, which the
    // page's scripts cannot see or change.
    virtual void runJavaScript(const QString &script, bool pageWorld, std::function<void(const QVariant &)> done) = 0;
};

// A page of the embedded browser, on the profile every browser page shares ("browser":
// cookies and cache kept across runs), JavaScript on, no new windows.
struct BrowserPageSetup {
    QString userAgent;                                 // taken by the first browser page
    std::function<bool(const QUrl &)> mayNavigate;     // whether a page may go to an address
    std::function<void(PageEvent)> changed;
};

struct NavigationRequest {
    QUrl url;
    bool linkClicked = false;
    bool mainFrame = true;
};

// An answer to a request for one of the preview schemes: a body, or why there is none.
struct SchemeReply {
    enum class Failure { none, notFound, denied, failed };
    Failure failure = Failure::none;
    QByteArray mimeType;
    QByteArray body;
};
// Answers a request once; harmless when the request was dropped meanwhile (a new page).
using SchemeAnswer = std::function<void(const SchemeReply &)>;

// A preview page on a profile of its own that keeps nothing: no JavaScript, no storage,
// no plug-ins; requests other than the preview schemes and inline data are blocked.
struct PreviewPageSetup {
    std::function<bool(const NavigationRequest &)> mayNavigate;
    std::function<void(const QUrl &)> openedWindow;   // a link that asked for a new window
    std::function<void(const QUrl &, SchemeAnswer)> servePage;
    std::function<void(const QUrl &, SchemeAnswer)> serveImage;
    std::function<void(PageEvent)> changed;
};

class Module {
public:
    virtual ~Module() = default;
    virtual PageView *createBrowserPage(QWidget *parent, BrowserPageSetup setup) = 0;
    virtual PageView *createPreviewPage(QWidget *parent, PreviewPageSetup setup) = 0;
};

// The module, loaded on the first call together with the OpenGL context its views share;
// none (after a warning in the log) when it cannot be found or loaded.
Module *module();
// Whether module() has loaded it.
bool isLoaded();

} // namespace orv::web

#define OrvWebEngineModule_iid "org.orvaneterm.WebEngineModule/1"
Q_DECLARE_INTERFACE(orv::web::Module, OrvWebEngineModule_iid)
