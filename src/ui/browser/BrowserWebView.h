#pragma once
// The embedded browser's page: a web view on the browser's own profile (its user agent,
// cookies and cache kept across runs), JavaScript on, every load cut after 60 seconds.
// Only web, file, about, data and blob addresses load; any other scheme (orvaneterm:,
// mailto:, a desktop handler) is refused, so no page hands an address to the desktop.
// No new windows open. The page's state reaches the owner through pageStateChanged,
// queued, so a burst of changes ends with the latest values. GUI thread.
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QWebEngineProfile;

namespace orv {

class BrowserWebView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserWebView(QWidget *parent = nullptr);
    ~BrowserWebView() override;

    static constexpr int kLoadTimeoutMs = 60'000;
    static QString userAgent();
    // Whether a page may go to this address.
    static bool allowsScheme(const QString &scheme);
    // The profile every browser page shares; made on first use.
    static QWebEngineProfile *profile();

    QWebEngineView *view() const { return m_view; }

    // The page's state, as last reported.
    QString currentURL() const;
    QString title() const;
    bool isLoading() const { return m_loading; }
    bool canGoBack() const;
    bool canGoForward() const;

public Q_SLOTS:
    // Loads `url` as given (no scheme added); the load stops after 60 seconds.
    void load(const QUrl &url);
    void goBack();
    void goForward();
    void reload();

Q_SIGNALS:
    void pageStateChanged();

private:
    void notePageChange();

    QWebEngineView *m_view = nullptr;
    QTimer m_loadTimeout;
    bool m_loading = false;
    bool m_notePending = false;
};

} // namespace orv
