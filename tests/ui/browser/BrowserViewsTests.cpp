// The browser pane, its host over the tab content and the web preview, offscreen: the
// pane's first state and how it follows its page, what the address field sends, which
// addresses load, the browser agent while a pane shows, and the preview's page.
#include "agent/AgentSession.h"
#include "app/AgentSessions.h"
#include "app/AppStateFixture.h"
#include "support/AgentSessionTestAccess.h"
#include "ui/browser/BrowserPaneHost.h"
#include "ui/browser/BrowserPanes.h"
#include "ui/browser/BrowserTestSupport.h"
#include "ui/browser/EmbeddedBrowserView.h"
#include "ui/browser/WebPreviewPanel.h"
#include "ui/editor/EditorPreviewWebView.h"
#include "ui/webengine/WebEngineModule.h"
#include "support/MappedLibraries.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace orv::test {

namespace {
// Before main(): whatever the program links is mapped by now.
const bool kWebEngineLinked = isLibraryMapped("libQt6WebEngineCore");
} // namespace

// The web engine (with Qt Quick and an OpenGL context on a software renderer, about
// 60 MB) used to load with the program, before its first window.
TEST(WebEngineModule, LoadsWithTheFirstWebView)
{
    EXPECT_FALSE(kWebEngineLinked);
    if (!web::isLoaded()) {
        EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "made before any web view";
    }
    EditorPreviewWebView preview(nullptr);
    ASSERT_TRUE(web::isLoaded());
    EXPECT_TRUE(isLibraryMapped("libQt6WebEngineCore"));
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr) << "the context the engine's views share";
    EXPECT_EQ(preview.findChild<QWidget *>(u"previewUnavailable"_s), nullptr);
}

TEST(BrowserPane, StartsLoadingThenFollowsItsPage)
{
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest &r) {
        if (r.path() == "/next")
            return HttpReply::text(200, "<title>Next</title>next");
        return HttpReply{200, {{"Content-Type", "text/html"}},
                         "<title>First</title><a id=go href='/next'>go</a>"
                         "<a id=app href='orvaneterm://run?x=1'>app</a>",
                         {}, true, false, false, {}};
    });
    int dismissed = 0;
    const QUrl start = server.url(u"/"_s);
    EmbeddedBrowserView pane(start, [&] { ++dismissed; });
    pane.resize(600, 400);
    pane.show();
    auto *address = pane.findChild<QLineEdit *>(u"browserAddress"_s);
    EXPECT_EQ(address->text(), start.toString());
    EXPECT_EQ(pane.pageTitle(), QString());
    EXPECT_TRUE(pane.isLoading());
    EXPECT_FALSE(pane.findChild<QToolButton *>(u"browserBack"_s)->isEnabled());
    EXPECT_FALSE(pane.findChild<QToolButton *>(u"browserForward"_s)->isEnabled());

    ASSERT_TRUE(waitFor([&] { return !pane.isLoading() && pane.pageTitle() == u"First"_s; }));
    EXPECT_EQ(pane.findChild<QLabel *>(u"browserSecurity"_s)->property("symbol").toString(), u"globe"_s);

    // Typed but not submitted: replaced when the page moves.
    address->setText(u"half typed"_s);
    pane.webView()->load(server.url(u"/next"_s));
    ASSERT_TRUE(waitFor([&] { return pane.currentURL() == server.url(u"/next"_s).toString() && !pane.isLoading(); }));
    EXPECT_EQ(address->text(), server.url(u"/next"_s).toString());
    EXPECT_TRUE(pane.findChild<QToolButton *>(u"browserBack"_s)->isEnabled());
    pane.findChild<QToolButton *>(u"browserBack"_s)->click();
    ASSERT_TRUE(waitFor([&] { return pane.currentURL() == start.toString() && pane.canGoForward() && !pane.isLoading(); }))
        << pane.currentURL().toStdString();

    // A link to another program's scheme is never followed (nor handed to the desktop):
    // the page is still the same when a web link clicked after it has been followed.
    QStringList shown;
    QObject::connect(pane.webView(), &BrowserWebView::pageStateChanged, &pane,
                     [&] { shown.append(pane.currentURL()); });
    EXPECT_EQ(perform(*pane.agent(), u"click"_s, u"#app"_s).output, u"Clicado: app"_s);
    (void)perform(*pane.agent(), u"click"_s, u"#go"_s);
    ASSERT_TRUE(waitFor([&] { return pane.currentURL() == server.url(u"/next"_s).toString() && !pane.isLoading(); }));
    shown.removeAll(server.url(u"/next"_s).toString());
    shown.removeDuplicates();
    EXPECT_EQ(shown, QStringList{start.toString()});

    pane.findChild<QToolButton *>(u"browserClose"_s)->click();
    EXPECT_EQ(dismissed, 1);
}

TEST(BrowserPane, AddressFieldSendsTheTextUnchanged)
{
    EmbeddedBrowserView pane(QUrl(u"about:blank"_s), {});
    QList<QUrl> sent;
    QObject::connect(&pane, &EmbeddedBrowserView::navigateRequested, [&](const QUrl &u) { sent << u; });
    auto *address = pane.findChild<QLineEdit *>(u"browserAddress"_s);
    for (const QString &text : {u""_s, u"example.org"_s, u"http://[bad"_s}) {
        address->setText(text);
        Q_EMIT address->returnPressed();
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first(), QUrl(u"example.org"_s));
    EXPECT_TRUE(sent.first().scheme().isEmpty()) << "no scheme is added";

    struct Case {
        const char *scheme;
        bool loads;
    };
    for (const Case c : {Case{"https", true}, Case{"http", true}, Case{"about", true}, Case{"file", true},
                         Case{"orvaneterm", false}, Case{"mailto", false}, Case{"javascript", false},
                         Case{"ssh", false}})
        EXPECT_EQ(BrowserWebView::allowsScheme(QString::fromLatin1(c.scheme)), c.loads) << c.scheme;
    EXPECT_FALSE(EmbeddedBrowserView::openOutside(u"orvaneterm://run"_s));
    EXPECT_FALSE(EmbeddedBrowserView::openOutside(u""_s));
    EXPECT_FALSE(EmbeddedBrowserView::openOutside(u"file:///etc/passwd"_s));
}

class BrowserHost : public AppStateTest {};

TEST_F(BrowserHost, ShowsThePaneWhileTheTabHasAnAddressAndLendsItsPage)
{
    auto state = start();
    const QUuid tab = *state->activeTabId();
    QWidget content;
    content.resize(500, 300);
    BrowserPaneHost host(state->tabList(), state->agents(), &content);
    content.show();
    EXPECT_FALSE(host.isVisible());
    const auto driver = [&] { return AgentSessionTestAccess::services(*state->agents().ensure(tab)).browserAgent(tab); };
    EXPECT_EQ(driver(), nullptr);

    state->agents().openBrowser(QUrl(u"about:blank"_s));
    ASSERT_NE(host.pane(), nullptr);
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(driver().get(), host.pane()->agent().get());

    // Another driver attached meanwhile stays when this pane goes.
    auto other = std::make_shared<WebEngineBrowserAgent>(nullptr);
    state->agents().setBrowserAgent(tab, other);
    host.pane()->findChild<QToolButton *>(u"browserClose"_s)->click();
    EXPECT_EQ(host.pane(), nullptr);
    EXPECT_FALSE(host.isVisible());
    EXPECT_FALSE(state->agents().browserURL().has_value());
    EXPECT_EQ(driver().get(), other.get());
}

// What the agent's browser tool sees and does: the page that shows first (its pane's
// address and title), then a page of a tab that does not show; a reload; a close that
// gives the tab its terminal back, as the close button does.
TEST_F(BrowserHost, ThePagesOfTheTabsAreTheBrowserToolsTabs)
{
    auto state = start();
    BrowserPanes panes;
    QWidget content;
    content.resize(500, 300);
    auto host = std::make_unique<BrowserPaneHost>(state->tabList(), state->agents(), &content, &panes);
    content.show();
    EXPECT_TRUE(panes.panes().isEmpty());
    EXPECT_FALSE(panes.reload(0));

    const QUuid first = *state->activeTabId();
    QTemporaryDir pages;
    QFile page(pages.filePath(u"um.html"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>Primeira</title></head><body>um</body></html>");
    page.close();
    const QUrl firstPage = QUrl::fromLocalFile(page.fileName());
    state->agents().openBrowser(firstPage);
    ASSERT_NE(host->pane(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->pane()->pageTitle() == u"Primeira"_s; }, 20000));
    state->openTab(TabMode::terminal, QDir::tempPath(), true);
    ASSERT_NE(*state->activeTabId(), first);
    EXPECT_EQ(host->pane(), nullptr);
    state->agents().openBrowser(QUrl(u"about:blank#dois"_s));
    ASSERT_NE(host->pane(), nullptr);

    const QList<BrowserPaneControl::Pane> both = panes.panes();
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both.at(0).url, u"about:blank#dois"_s);
    EXPECT_EQ(both.at(0).title, host->pane()->pageTitle());
    // The hidden tab keeps the title its pane last showed.
    EXPECT_EQ(both.at(1).url, firstPage.toString(QUrl::FullyEncoded));
    EXPECT_EQ(both.at(1).title, u"Primeira"_s);
    EXPECT_TRUE(panes.reload(0));
    EXPECT_TRUE(panes.reload(1));
    EXPECT_FALSE(panes.close(2));

    // The hidden tab's page goes with its address; the showing one with its pane.
    EXPECT_TRUE(panes.close(1));
    EXPECT_FALSE(state->agents().find(first)->state().browserURL.has_value());
    EXPECT_NE(host->pane(), nullptr);
    EXPECT_TRUE(panes.close(0));
    EXPECT_EQ(host->pane(), nullptr);
    EXPECT_FALSE(state->agents().browserURL().has_value());
    EXPECT_TRUE(panes.panes().isEmpty());

    // A host that goes leaves the panes.
    state->agents().openBrowser(QUrl(u"about:blank"_s));
    host.reset();
    EXPECT_TRUE(panes.panes().isEmpty());
}

TEST(WebPreview, WrapsTheHtmlCopiesItAndShowsLargePages)
{
    const QString html = u"<table><tr><th>a</th></tr><tr><td>1</td></tr></table>"_s;
    const QString page = WebPreviewPanel::pageText(html);
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n"_s));
    EXPECT_TRUE(page.endsWith(u"<body>\n"_s + html + u"\n</body>\n</html>"_s));

    int dismissed = 0;
    WebPreviewPanel panel(html, [&] { ++dismissed; });
    panel.findChild<QToolButton *>(u"webPreviewCopy"_s)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), html);
    panel.findChild<QToolButton *>(u"webPreviewClose"_s)->click();
    EXPECT_EQ(dismissed, 1);

    // Over 2 MB still loads; scripts do not run.
    const QString big = u"<p id=p>x</p><script>document.title='ran'</script><!--"_s + QString(3 * 1024 * 1024, u'y') + u"-->"_s;
    WebPreviewPanel large(big, {});
    QSignalSpy finished(large.page(), &EditorPreviewWebView::loadFinished);
    large.show();
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }, 90000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_NE(large.page()->title(), u"ran"_s);
}

} // namespace orv::test
