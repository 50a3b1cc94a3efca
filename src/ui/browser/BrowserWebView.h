#pragma once
// The embedded browser's page: a web view on the browser's own profile (its user agent,
// cookies and cache kept across runs), JavaScript on, every load cut after 60 seconds.
// Only web, file, about, data and blob addresses load; any other scheme (orvaneterm:,
// mailto:, a desktop handler) is refused, so no page hands an address to the desktop.
// No new windows open. The page's state reaches the owner through pageStateChanged,
// queued, so a burst of changes ends with the latest values. The web engine is loaded
// with the first such view; where it cannot be, the view says so in place of the page.
// GUI thread.
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace orv {

namespace web {
class PageView;
}

class BrowserWebView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserWebView(QWidget *parent = nullptr);
    ~BrowserWebView() override;

    static constexpr int kLoadTimeoutMs = 60'000;
    static QString userAgent();
    // Whether a page may go to this address.
    static bool allowsScheme(const QString &scheme);

    // The page's state, as last reported.
    QString currentURL() const;
    QString title() const;
    bool isLoading() const { return m_loading; }
    bool canGoBack() const;
    bool canGoForward() const;

    // Runs a script in the page (`pageWorld`) or in a world of its own; `done` gets the
    // result, or nothing where no page could be made.
    void runJavaScript(const QString &script, bool pageWorld, std::function<void(const QVariant &)> done);
    // The widget that shows the page (for a picture of it).
    QWidget *pageWidget() const;

public Q_SLOTS:
    // Loads `url` as given (no scheme added); the load stops after 60 seconds.
    void load(const QUrl &url);
    void goBack();
    void goForward();
    void reload();

Q_SIGNALS:
    void pageStateChanged();
    void loadFinished(bool ok);

private:
    void notePageChange();

    web::PageView *m_page = nullptr;
    QWidget *m_unavailable = nullptr;
    QTimer m_loadTimeout;
    bool m_loading = false;
    bool m_notePending = false;
};

} // namespace orv
