#pragma once
// The in-app browser pane shown in place of a tab's terminal: a toolbar (back to the
// terminal, back, forward, reload, the address field, open in the desktop's browser,
// the page title) over the page. The page loads `initialURL` once; its address, title,
// loading and history state flow back into the toolbar, and the address field follows
// the page. The pane lends its page to the browser agent through agent(). GUI thread.
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orv {

class BrowserWebView;
class MiniSpinner;
class WebEngineBrowserAgent;

class EmbeddedBrowserView : public QWidget {
    Q_OBJECT
public:
    EmbeddedBrowserView(const QUrl &initialURL, std::function<void()> onDismiss, QWidget *parent = nullptr);
    ~EmbeddedBrowserView() override;

    // The pane's state, as the toolbar shows it.
    QString currentURL() const { return m_currentURL; }
    QString pageTitle() const { return m_pageTitle; }
    bool isLoading() const { return m_isLoading; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    QString urlInput() const;

    BrowserWebView *webView() const { return m_web; }
    const std::shared_ptr<WebEngineBrowserAgent> &agent() const { return m_agent; }

    // The address field's text as an address, unchanged (no scheme added); none when
    // it does not parse.
    static std::optional<QUrl> parseAddress(const QString &text);
    // Opens the page outside, in the desktop's browser: web addresses only.
    static bool openOutside(const QString &address);

Q_SIGNALS:
    // The address field was submitted with an address (what the page is asked to load).
    void navigateRequested(const QUrl &url);

private:
    void submitAddress();
    void followPage();
    void restyle();

    std::function<void()> m_onDismiss;
    BrowserWebView *m_web = nullptr;
    std::shared_ptr<WebEngineBrowserAgent> m_agent;
    QToolButton *m_close = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_reload = nullptr;
    QToolButton *m_outside = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QLabel *m_security = nullptr;
    QLineEdit *m_address = nullptr;
    QLabel *m_title = nullptr;
    QString m_currentURL;
    QString m_pageTitle;
    bool m_isLoading = true;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
};

} // namespace orv
