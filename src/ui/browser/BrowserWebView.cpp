#include "ui/browser/BrowserWebView.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

class BrowserPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return BrowserWebView::allowsScheme(url.scheme());
    }
};

} // namespace

QString BrowserWebView::userAgent()
{
    return u"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15"_s;
}

bool BrowserWebView::allowsScheme(const QString &scheme)
{
    static const QStringList allowed{u"http"_s, u"https"_s, u"file"_s, u"about"_s, u"data"_s, u"blob"_s};
    return allowed.contains(scheme.toLower());
}

QWebEngineProfile *BrowserWebView::profile()
{
    static QPointer<QWebEngineProfile> shared;
    if (!shared) {
        shared = new QWebEngineProfile(u"browser"_s, QCoreApplication::instance());
        shared->setHttpUserAgent(userAgent());
        QWebEngineSettings *s = shared->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    }
    return shared;
}

BrowserWebView::BrowserWebView(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"browserWebView"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    m_view->setPage(new BrowserPage(profile(), m_view));
    column->addWidget(m_view);

    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(kLoadTimeoutMs);
    connect(&m_loadTimeout, &QTimer::timeout, m_view, &QWebEngineView::stop);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        notePageChange();
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        m_loading = false;
        m_loadTimeout.stop();
        notePageChange();
    });
    connect(m_view, &QWebEngineView::urlChanged, this, &BrowserWebView::notePageChange);
    connect(m_view, &QWebEngineView::titleChanged, this, &BrowserWebView::notePageChange);
}

BrowserWebView::~BrowserWebView()
{
    // The page goes before the view that shows it.
    delete m_view;
}

QString BrowserWebView::currentURL() const
{
    return m_view->url().isEmpty() ? QString() : m_view->url().toString(QUrl::FullyEncoded);
}

QString BrowserWebView::title() const
{
    // An untitled page reports its address as the title; that is no title.
    const QString t = m_view->title();
    return t == m_view->url().toString() || t == currentURL() ? QString() : t;
}

bool BrowserWebView::canGoBack() const
{
    return m_view->history()->canGoBack();
}

bool BrowserWebView::canGoForward() const
{
    return m_view->history()->canGoForward();
}

void BrowserWebView::load(const QUrl &url)
{
    m_loadTimeout.start();
    m_view->load(url);
}

void BrowserWebView::goBack()
{
    m_view->back();
}

void BrowserWebView::goForward()
{
    m_view->forward();
}

void BrowserWebView::reload()
{
    m_loadTimeout.start();
    m_view->reload();
}

void BrowserWebView::notePageChange()
{
    if (m_notePending)
        return;
    m_notePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_notePending = false;
            Q_EMIT pageStateChanged();
        },
        Qt::QueuedConnection);
}

} // namespace orv
