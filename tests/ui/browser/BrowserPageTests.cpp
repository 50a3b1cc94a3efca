// The browser agent on small pages served from loopback: the page snapshot, the page
// actions and their result texts, the files they write, and the texts and names they
// are built from.
#include "agent/BrowserPageScripts.h"
#include "ui/browser/BrowserTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace orv::test {

namespace S = BrowserPageScripts;

TEST(BrowserPageTexts, LiteralsNamesAndErrorObjects)
{
    // The result is the inside of a script string only, with no surrounding quotes. Backslash,
    // single quote, line feed and carriage return each become a two-character escape.
    EXPECT_EQ(S::quoted(u"a\\b'c\nd\re"_s), u"a\\\\b\\'c\\nd\\re"_s);

    // A message with quotes and line breaks still makes one valid object.
    const QString message = u"bad \"x\"\n\\ end"_s;
    const QJsonDocument doc = QJsonDocument::fromJson(S::errorObject(message).toUtf8());
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(doc.object().value(u"error"_s).toString(), message);
    // Compared as exact text, including the blank after the colon; the closed-page test expects
    // the same string from the agent.
    EXPECT_EQ(S::errorObject(u"Browser not attached"_s), uR"({"error": "Browser not attached"})"_s);

    // The index is always 3, so only the suffix varies. It is taken after the last dot of the file
    // name, ignoring the query: a.tar.gz gives gz, x.jpeg?w=1 gives jpeg. No suffix, an
    // eight-letter one, one with a character such as %2F or a dash, or a path ending in a slash
    // all fall back to jpg.
    const std::pair<const char *, const char *> names[] = {
        {"http://h/a/pic.png", "img_3.png"},     {"http://h/pic", "img_3.jpg"},
        {"http://h/x.jpeg?w=1", "img_3.jpeg"},   {"http://h/a.tar.gz", "img_3.gz"},
        {"http://h/a.toolongx", "img_3.jpg"},    {"http://h/a.p%2Fng", "img_3.jpg"},
        {"http://h/a.-png", "img_3.jpg"},        {"http://h/dir.d/", "img_3.jpg"},
    };
    for (const auto &[url, name] : names)
        EXPECT_EQ(S::imageFileName(3, QUrl(QString::fromLatin1(url))), QString::fromLatin1(name)) << url;
    EXPECT_EQ(S::screenshotFileName(1700000000), u"screenshot_1700000000.png"_s);
}

// Each test gets its own loopback server, web view and agent, with the home folder redirected to a
// temporary directory, so files the agent writes under ~ can be checked there and vanish
// afterwards. Tests register pages through open() and then drive the agent.
class BrowserPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The old values are saved before they are overwritten, because TearDown puts them back
        // for the tests that follow in the same process.
        oldHome = qgetenv("HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Both variables are set before the view and agent exist, so a path taken from them during
        // construction already points into the temporary folder.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
        // The handler looks pages up at request time, so a test can add a page after the server is
        // set up. A path that was never added gets status 200 with an empty HTML body, not a 404.
        server.setHandler([this](const HttpRequest &r) {
            const QByteArray path = r.path();
            // /pic serves the same image without a suffix in its URL, which forces the fallback
            // file name in the download test.
            if (path == "/img.png" || path == "/pic")
                return HttpReply{200, {{"Content-Type", "image/png"}}, QByteArray("PNGDATA"), {}, true, false, false, {}};
            if (path == "/missing.png")
                return HttpReply::text(404, "no");
            return HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, pages.value(path), {}, true, false, false, {}};
        });
        web = std::make_unique<BrowserWebView>();
        web->resize(400, 300);
        web->show();
        // The agent is given a raw pointer; the fixture keeps ownership of the view.
        agent = std::make_shared<WebEngineBrowserAgent>(web.get());
    }
    void TearDown() override
    {
        // The agent goes first, so it does not outlive the view it was given. Resetting a view
        // that a test already destroyed does nothing.
        agent.reset();
        web.reset();
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    // Wraps the body in a UTF-8 page titled T, registers it, then loads it and waits. The insert
    // must come before the load, or the server would answer with an empty page.
    void open(const QByteArray &path, const QByteArray &body)
    {
        pages.insert(path, "<!DOCTYPE html><html><head><meta charset=utf-8><title>T</title></head><body>" + body +
                               "</body></html>");
        ASSERT_TRUE(loadAndWait(*web, server.url(QString::fromLatin1(path))));
    }
    QJsonObject snapshot()
    {
        const QString text = pageInfo(*agent);
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. Text that does not parse yields an empty object, and the raw text is
        // printed.
        EXPECT_TRUE(doc.isObject()) << text.toStdString();
        return doc.object();
    }

    QTemporaryDir home;
    QByteArray oldHome, oldConfig;
    LoopbackHttpServer server;
    QHash<QByteArray, QByteArray> pages;
    std::unique_ptr<BrowserWebView> web;
    std::shared_ptr<WebEngineBrowserAgent> agent;
};

TEST_F(BrowserPage, SnapshotListsTheFormsFieldsAndLimits)
{
    QByteArray body = "<form action='/send' id=f><input type=hidden name=token value=s3>"
                      "<input id=email value='a@b'><input type=password name=pw value=secret>"
                      "<input name=q><textarea></textarea><input id='a.b'><input name='x\"y'>"
                      "<button>  Enviar  </button><input type=submit value=Ok></form>";
    // 100 letters between blanks: trimming first and then cutting leaves exactly 80 letters, while
    // cutting first would leave fewer.
    body += "<a href='/long'>   " + QByteArray(100, 'x') + "   </a>";
    // Together with the long link this makes 121 links, well over the 50 that are listed. The 45
    // images and 5000 letters below exceed their limits in the same way.
    for (int i = 0; i < 120; ++i)
        body += "<a href='/l" + QByteArray::number(i) + "'>link " + QByteArray::number(i) + "</a>";
    for (int i = 0; i < 45; ++i)
        body += "<img src='/none" + QByteArray::number(i) + ".png' alt=a" + QByteArray::number(i) + ">";
    body += "<p>" + QByteArray(5000, 'w') + "</p>";
    open("/form", body);
    // What the user typed into the password field is never read.
    ASSERT_EQ(perform(*agent, u"fill"_s, u"[name=pw]"_s, u"typed"_s).success, true);

    const QJsonObject page = snapshot();
    EXPECT_EQ(page.value(u"url"_s).toString(), server.url(u"/form"_s).toString());
    EXPECT_EQ(page.value(u"title"_s).toString(), u"T"_s);
    // The keys are url, title, forms, inputs, links, images, buttons and bodyText; adding one to
    // the snapshot means changing this count.
    EXPECT_EQ(page.keys().size(), 8);

    const QJsonObject form = page.value(u"forms"_s).toArray().at(0).toObject();
    EXPECT_EQ(form.value(u"method"_s).toString(), u"get"_s);
    EXPECT_EQ(form.value(u"action"_s).toString(), server.url(u"/send"_s).toString());
    const QJsonArray fields = form.value(u"fields"_s).toArray();
    // Seven visible inputs and textareas plus the hidden one. The submit input counts as a field,
    // the button element does not.
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields.at(0).toObject().value(u"type"_s).toString(), u"hidden"_s) << "hidden inputs are form fields";
    EXPECT_EQ(fields.at(2).toObject().value(u"value"_s).toString(), QString());

    const QJsonArray inputs = page.value(u"inputs"_s).toArray();
    QStringList selectors;
    for (const QJsonValue &v : inputs)
        selectors << v.toObject().value(u"cssSelector"_s).toString();
    // An id gives #id, otherwise a name gives [name="..."], otherwise the bare tag is used, which
    // need not be unique. The dot in a.b and the quote in x"y must be escaped to keep the
    // selectors valid. The hidden input is absent from this list.
    EXPECT_EQ(selectors, (QStringList{u"#email"_s, u"[name=\"pw\"]"_s, u"[name=\"q\"]"_s, u"textarea"_s,
                                      u"#a\\.b"_s, u"[name=\"x\\\"y\"]"_s, u"input"_s}));
    EXPECT_EQ(inputs.at(0).toObject().value(u"value"_s).toString(), u"a@b"_s);
    EXPECT_EQ(inputs.at(1).toObject().value(u"value"_s).toString(), QString()) << "password stays empty";

    const QJsonArray links = page.value(u"links"_s).toArray();
    ASSERT_EQ(links.size(), 50);
    EXPECT_EQ(links.at(0).toObject().value(u"text"_s).toString(), QString(80, u'x')) << "trimmed, then cut";
    // The long link takes index 0, so index 49 holds link 48.
    EXPECT_EQ(links.at(49).toObject().value(u"text"_s).toString(), u"link 48"_s);
    const QJsonArray images = page.value(u"images"_s).toArray();
    ASSERT_EQ(images.size(), 30);
    // The default of -1 tells a missing width apart from a real 0.
    EXPECT_EQ(images.at(0).toObject().value(u"width"_s).toInt(-1), 0) << "an image that did not load";
    const QJsonArray buttons = page.value(u"buttons"_s).toArray();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0).toObject().value(u"text"_s).toString(), u"Enviar"_s);
    // In the DOM a button without a type attribute is of type submit, yet the snapshot is expected
    // to say button.
    EXPECT_EQ(buttons.at(0).toObject().value(u"type"_s).toString(), u"button"_s);
    EXPECT_EQ(buttons.at(1).toObject().value(u"text"_s).toString(), u"Ok"_s);
    EXPECT_EQ(page.value(u"bodyText"_s).toString().size(), 3000);
}

TEST_F(BrowserPage, ActionsAnswerWithTheirTexts)
{
    // The click handler changes the title, so the later runJS row that reads document.title proves
    // the click reached the page.
    QByteArray body = "<button id=b onclick=\"document.title='clicked'\">Go</button>"
                      "<textarea name=note></textarea><input type=password id=pw value=secret>";
    for (int i = 0; i < 35; ++i)
        body += "<p class=p>para " + QByteArray::number(i) + "</p>";
    body += "<div style='height:5000px'></div>";
    open("/actions", body);

    // An absent selector or value is kept distinct from an empty one, so both can be tried.
    struct Case {
        QString action;
        std::optional<QString> selector, value;
        QString output;
        bool success;
    };
    // The apostrophe would end a single-quoted script string if it were not escaped; the answer
    // must repeat the selector unchanged.
    const QString apostrophe = u"[title=\"it's\"]"_s;
    // The rows run in order on one page, so the click on #b must stay ahead of the title check. An
    // element that is not found still counts as success; an unknown action or a missing argument
    // does not. Action names and scroll values are case-sensitive: Click is unknown, and UP
    // scrolls down like no value at all. An element without text is reported by its tag name.
    const Case cases[] = {
        {u"Click"_s, u"#b"_s, {}, u"Ação desconhecida: Click"_s, false},
        {u"click"_s, {}, {}, u"Selector não fornecido"_s, false},
        {u"click"_s, apostrophe, {}, u"Elemento não encontrado: "_s + apostrophe, true},
        {u"click"_s, u"#b"_s, {}, u"Clicado: Go"_s, true},
        {u"click"_s, u"#pw"_s, {}, u"Clicado: INPUT"_s, true},
        {u"fill"_s, u"[name=note]"_s, {}, u"Selector ou value não fornecido"_s, false},
        {u"fill"_s, u"[name=note]"_s, u"one\ntwo 'q' \\"_s, u"Preenchido: note = one\ntwo 'q' \\"_s, true},
        {u"extract"_s, u"#pw"_s, {}, u"[\"\"]"_s, true},
        {u"extract"_s, u"h6"_s, {}, u"Nenhum elemento encontrado: h6"_s, true},
        {u"scroll"_s, {}, {}, u"Scroll para baixo"_s, true},
        {u"scroll"_s, {}, u"UP"_s, u"Scroll para baixo"_s, true},
        {u"scroll"_s, {}, u"up"_s, u"Scroll para cima"_s, true},
        {u"scroll"_s, {}, u"bottom"_s, u"Scroll para o final"_s, true},
        {u"scroll"_s, {}, u"top"_s, u"Scroll para o topo"_s, true},
        {u"runJS"_s, {}, {}, u"Código JS não fornecido"_s, false},
        {u"runJS"_s, {}, u"var z = 1;"_s, u"undefined"_s, true},
        {u"runJS"_s, {}, u"document.title"_s, u"clicked"_s, true},
        {u"runJS"_s, {}, u"1 + 1"_s, u"2"_s, true},
        {u"runJS"_s, {}, u"({a: [1, true]})"_s, u"{\"a\":[1,true]}"_s, true},
        {u"navigate"_s, {}, u""_s, u"URL inválida"_s, false},
        {u"navigate"_s, {}, {}, u"URL inválida"_s, false},
    };
    for (const Case &c : cases) {
        const BrowserActionResult r = perform(*agent, c.action, c.selector, c.value);
        EXPECT_EQ(r.output, c.output) << c.action.toStdString() << " " << c.selector.value_or(u"-"_s).toStdString();
        EXPECT_EQ(r.success, c.success) << c.action.toStdString();
        EXPECT_EQ(r.action.action, c.action);
    }

    // An unclosed bracket is not a valid selector, so the lookup throws. Unlike a valid selector
    // that matches nothing, this is a failure.
    const BrowserActionResult invalid = perform(*agent, u"click"_s, u"a["_s);
    EXPECT_FALSE(invalid.success);
    EXPECT_TRUE(invalid.output.startsWith(u"Erro: "_s)) << invalid.output.toStdString();
    const BrowserActionResult thrown = perform(*agent, u"runJS"_s, {}, u"throw new Error('boom')"_s);
    EXPECT_EQ(thrown.output, u"Erro: boom"_s);
    EXPECT_FALSE(thrown.success);
    EXPECT_EQ(perform(*agent, u"runJS"_s, {}, u"'x'.repeat(12000)"_s).output.size(), 5000);

    const QJsonArray paragraphs =
        QJsonDocument::fromJson(perform(*agent, u"extract"_s, u".p"_s).output.toUtf8()).array();
    // Of 35 matches the first 20 are returned, ending with para 19.
    ASSERT_EQ(paragraphs.size(), 20);
    EXPECT_EQ(paragraphs.at(19).toString(), u"para 19"_s);

    const BrowserActionResult info = perform(*agent, u"getPageInfo"_s);
    EXPECT_TRUE(info.success);
    // Checked on the raw text, because a parsed QJsonObject sorts its keys and would hide that url
    // comes first.
    EXPECT_TRUE(info.output.startsWith(u"{\"url\":"_s));
}

TEST_F(BrowserPage, DownloadsWebImagesOnlyAndTakesAScreenshot)
{
    const QByteArray base = server.baseUrl().toString().toUtf8();
    open("/images", "<img src='/img.png'><img src='data:image/png;base64,AA=='><img src='/missing.png'>"
                    "<img src='/pic'><img src='file:///etc/hostname'><img src='" + base + "/img.png?x'>");
    const BrowserActionResult r = perform(*agent, u"downloadImages"_s);
    // data: is not listed; file: is listed but never fetched; the 404 body is fetched as is.
    EXPECT_EQ(r.output, u"4 imagens baixadas em ~/Downloads/OrvOperator-Images/ (de 5 encontradas)"_s);
    EXPECT_TRUE(r.success);
    const QDir folder(home.filePath(u"Downloads/OrvOperator-Images"_s));
    // Files are numbered by their place in the list of five, not by successful downloads: the
    // file: image is fourth, so img_4 is missing. The third comes from /pic and takes the jpg
    // fallback despite its image/png content type.
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              (QStringList{u"img_1.png"_s, u"img_2.png"_s, u"img_3.jpg"_s, u"img_5.png"_s}));
    QFile first(folder.filePath(u"img_1.png"_s));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("PNGDATA"));

    open("/noimages", "<img src='data:image/png;base64,AA=='>");
    const BrowserActionResult none = perform(*agent, u"downloadImages"_s);
    EXPECT_EQ(none.output, u"0 imagens baixadas em ~/Downloads/OrvOperator-Images/ (de 0 encontradas)"_s);
    // Saving nothing counts as a failure, even when the page had no images to fetch.
    EXPECT_FALSE(none.success);

    const BrowserActionResult shot = perform(*agent, u"screenshot"_s);
    ASSERT_TRUE(shot.success) << shot.output.toStdString();
    // The rest of the message is the full path, unlike the download text, which shows the folder
    // with ~.
    const QString path = shot.output.mid(QStringLiteral("Screenshot salvo: ").size());
    EXPECT_TRUE(path.startsWith(folder.path()));
    QFile png(path);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // A PNG file starts with one non-ASCII byte followed by the letters PNG, hence four bytes read
    // and only the end compared.
    EXPECT_TRUE(png.read(4).endsWith("PNG"));
}

TEST_F(BrowserPage, NavigateAndAClosedPage)
{
    open("/a", "<p>a</p>");
    // Added directly instead of through open(), so that the navigate action is what loads it.
    pages.insert("/b", "<title>B</title><p>b</p>");
    const QString target = server.url(u"/b"_s).toString();
    EXPECT_EQ(perform(*agent, u"navigate"_s, {}, target).output, u"Navegado para: "_s + target);
    // Reading title B right after the action shows that navigate answers only once the new page is
    // in place.
    EXPECT_EQ(QJsonDocument::fromJson(pageInfo(*agent).toUtf8()).object().value(u"title"_s).toString(), u"B"_s);
    // Every request carries the browser's user agent.
    EXPECT_EQ(server.requests().last().header("User-Agent"), BrowserWebView::userAgent().toUtf8());

    // A page gone: the driver answers, it never waits.
    web.reset();
    // The snapshot call reports the lost view as a JSON error object, while the getPageInfo action
    // below turns it into a plain message with success false.
    EXPECT_EQ(pageInfo(*agent), uR"({"error": "Browser not attached"})"_s);
    const BrowserActionResult r = perform(*agent, u"getPageInfo"_s);
    EXPECT_EQ(r.output, u"Browser não está aberto"_s);
    EXPECT_FALSE(r.success);
}

} // namespace orv::test
