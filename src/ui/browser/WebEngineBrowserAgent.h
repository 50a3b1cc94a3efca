#pragma once
// The browser agent's page driver over the embedded browser's web view: snapshots and
// actions run as scripts in the page (an isolated script world, so the page's own
// scripts cannot change what they see; "runJS" runs in the page's world), downloads
// and screenshots go to the images folder in Downloads. The web view is held weakly:
// once it is gone every call answers that no browser is there. GUI thread.
#include "agent/BrowserAgent.h"

#include <QPointer>

#include <memory>

class QNetworkAccessManager;
class QUrl;

namespace orv {

class BrowserWebView;
struct ImageDownloads;

class WebEngineBrowserAgent final : public BrowserAgent, public std::enable_shared_from_this<WebEngineBrowserAgent> {
public:
    explicit WebEngineBrowserAgent(BrowserWebView *view);
    ~WebEngineBrowserAgent() override;

    void getPageInfo(std::function<void(const QString &pageInfo)> done) override;
    void executeAction(const BrowserAction &action,
                       std::function<void(const BrowserActionResult &result)> done) override;

    BrowserWebView *view() const;

private:
    using Done = std::function<void(const BrowserActionResult &)>;
    // Runs `script`; a text goes out as it is, nothing as `fallback`, a throw as "Erro: ".
    void runScript(const BrowserAction &action, const QString &script, bool pageWorld, const QString &fallback,
                   Done done);
    void downloadImages(const BrowserAction &action, Done done);
    void downloadNext(std::shared_ptr<ImageDownloads> job);
    void screenshot(const BrowserAction &action, Done done);

    QPointer<BrowserWebView> m_view;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace orv
