#pragma once
// The page driver of the browser agent: reads the page open in a tab's embedded browser
// and performs one page action on it. The embedded browser implements it over the web
// view on screen; the browser-agent loop is its caller.
//
// GUI thread only. Each call answers exactly once, on the GUI thread, possibly before
// it returns. Neither call fails: a page that cannot be read answers with an error
// object as JSON text ({"error": "Browser not attached"}), an action that cannot be
// performed with a result whose `success` is false.
#include "agent/BrowserActionResult.h"

#include <QString>

#include <functional>

namespace orv {

class BrowserAgent {
public:
    virtual ~BrowserAgent() = default;

    // The page snapshot as one compact JSON text: url, title, forms, links, buttons,
    // images, inputs and the first 3000 characters of the body text.
    virtual void getPageInfo(std::function<void(const QString &pageInfo)> done) = 0;
    // Performs `action`; the result carries a copy of it.
    virtual void executeAction(const BrowserAction &action,
                               std::function<void(const BrowserActionResult &result)> done) = 0;
};

} // namespace orv
