/*
 * Turns the asynchronous answers of a web view and its agent into blocking calls: the helpers
 * start the work, then turn the Qt event loop in a shared polling wait until the answer or a time
 * limit comes.
 */
#pragma once
// A page served from the loopback server into a browser web view, and waiting for the
// browser agent's answers.
#include "support/LoopbackHttpServer.h"
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/WebEngineBrowserAgent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orv::test {

template <typename Pred>
bool waitFor(Pred pred, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, since the last pass of events may have made it true just as the time ran
    // out.
    return pred();
}

inline bool loadAndWait(BrowserWebView &web, const QUrl &url)
{
    // Listens before load(), so a finish signalled early is not missed.
    QSignalSpy finished(&web, &BrowserWebView::loadFinished);
    web.load(url);
    return waitFor([&] { return !finished.isEmpty(); }) && finished.first().first().toBool();
}

inline QString pageInfo(BrowserAgent &agent)
{
    std::optional<QString> out;
    agent.getPageInfo([&](const QString &text) { out = text; });
    waitFor([&] { return out.has_value(); });
    return out.value_or(QStringLiteral("<no answer>"));
}

inline BrowserActionResult perform(BrowserAgent &agent, const QString &name, std::optional<QString> selector = {},
                                   std::optional<QString> value = {})
{
    std::optional<BrowserActionResult> out;
    agent.executeAction(BrowserAction{name, selector, value, QStringLiteral("r")},
                        [&](const BrowserActionResult &r) { out = r; });
    // After 30 s without an answer the caller gets the "<no answer>" result instead of a hang.
    waitFor([&] { return out.has_value(); }, 30000);
    return out.value_or(BrowserActionResult{{}, QStringLiteral("<no answer>"), false});
}

} // namespace orv::test
