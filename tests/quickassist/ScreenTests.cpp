/*
 * Checks the two ways text is taken from a screen: recognising pictures and walking an
 * accessibility tree. The OCR tests go from pure functions on made-up observations, through
 * flat-row banding, to pictures drawn with QPainter and read back by the real recogniser. The
 * context tests use plain strings for cutting and paragraph finding, and an in-memory tree for
 * window text, page addresses and the bounded page search. Limits are pinned by inputs just inside
 * and just outside them. A flag filled before main() records whether the OCR library was already
 * mapped, so that its late loading can be proved whatever order the tests run in.
 */
#include "quickassist/ContextScreenshot.h"
#include "quickassist/ScreenOCR.h"
#include "quickassist/SurroundingContext.h"
#include "support/MappedLibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace orv {
namespace {

using ScreenOCR::Observation;

// An accessibility tree held in memory: elements by path, roles in the bus's words.
class TreeReader : public AtSpiReader {
public:
    // The parent path is stored beside the child list so that both upward and downward walks are
    // plain lookups. An empty parent marks the root, and an empty text or url means the element
    // has none.
    struct Node {
        QString role;
        QString text;
        QString parent;
        QStringList children;
        QString url;
    };

    // The root has to exist before the first add(), which hangs children under it. Its empty
    // parent makes parent() answer nullopt, which is where an upward walk ends.
    TreeReader() { nodes.insert(QStringLiteral("app"), {QStringLiteral("application"), {}, {}, {}, {}}); }

    // Builds the path from the parent's path and its child count so far: the first child of app is
    // app/0, and that one's second child is app/0/1. Children are only ever appended, so paths
    // stay unique and the list keeps the order of the calls. The parent must be a path returned
    // earlier, because operator[] would quietly create an unconnected node for an unknown one.
    QString add(const QString &parent, const QString &role, const QString &text = {}, const QString &url = {})
    {
        const QString path = parent + u'/' + QString::number(nodes[parent].children.size());
        nodes.insert(path, {role, text, parent, {}, url});
        nodes[parent].children.append(path);
        return path;
    }
    // The bus name is the same for every element, since the reader looks elements up by path
    // alone.
    static Element at(const QString &path) { return {QStringLiteral(":1.5"), path}; }

    std::optional<QString> roleName(const Element &e) override
    {
        return nodes.contains(e.path) ? std::optional(nodes[e.path].role) : std::nullopt;
    }
    // No element has an accessible name here, so the strings that tests find must have come
    // through text().
    std::optional<QString> name(const Element &) override { return std::nullopt; }
    std::optional<QString> text(const Element &e) override
    {
        // value() yields a default Node for an unknown path, so a missing element and one without
        // text give the same nullopt.
        const QString t = nodes.value(e.path).text;
        return t.isEmpty() ? std::nullopt : std::optional(t);
    }
    std::optional<QList<Element>> children(const Element &e) override
    {
        // An unknown path answers nullopt, while a known leaf answers an empty list; a caller can
        // tell a failed read from an element without children.
        if (!nodes.contains(e.path))
            return std::nullopt;
        QList<Element> out;
        for (const QString &child : nodes[e.path].children)
            out.append(at(child));
        return out;
    }
    std::optional<Element> parent(const Element &e) override
    {
        const QString p = nodes.value(e.path).parent;
        return p.isEmpty() ? std::nullopt : std::optional(at(p));
    }
    bool isActive(const Element &) override { return true; }
    std::optional<QString> documentAttribute(const Element &e, const QString &attribute) override
    {
        // Only the DocURL attribute is known, and only nodes added with a url answer it; in
        // BrowserWindow that is the page alone.
        const QString url = nodes.value(e.path).url;
        return attribute == u"DocURL" && !url.isEmpty() ? std::optional(url) : std::nullopt;
    }

    QHash<QString, Node> nodes;
};

// A browser window: a toolbar with its address field, and the page four levels down.
struct BrowserWindow {
    TreeReader tree;
    QString field;
    QString page;

    // Lays out frame app/0, toolbar app/0/0 with its label and entry, and then panel app/0/1,
    // filler, internal frame and document web, ending at app/0/1/0/0/0. The toolbar is added
    // first, so a walk in child order meets its texts before the page's. The entry shows the
    // address without its scheme, which lets a test tell it from the document's own url.
    explicit BrowserWindow(const QString &pageText, const QString &url = QStringLiteral("https://exemplo.com.br/a"))
    {
        const QString frame = tree.add(QStringLiteral("app"), QStringLiteral("frame"));
        const QString toolbar = tree.add(frame, QStringLiteral("tool bar"));
        tree.add(toolbar, QStringLiteral("label"), QStringLiteral("Barra de ferramentas"));
        field = tree.add(toolbar, QStringLiteral("entry"), QStringLiteral("exemplo.com.br/a"));
        QString holder = tree.add(frame, QStringLiteral("panel"));
        holder = tree.add(holder, QStringLiteral("filler"));
        page = tree.add(tree.add(holder, QStringLiteral("internal frame")), QStringLiteral("document web"), {}, url);
        tree.add(page, QStringLiteral("heading"), QStringLiteral("Notícia"));
        tree.add(page, QStringLiteral("paragraph"), pageText);
    }
};
// Before main(): whatever the program links is mapped by now.
const bool kTesseractLinked = test::isLibraryMapped("libtesseract");

// Makes a box 0.1 wide and 0.02 high centred on midY. Coordinates are fractions of the picture
// with y growing upwards, so the larger midY belongs to the higher row.
Observation piece(const char *text, double x, double midY)
{
    return {QRectF(x, midY - 0.01, 0.1, 0.02), QString::fromLatin1(text), 0.9f};
}

TEST(ScreenOCR, AssemblesRowsComparingEachPieceWithThePreviousOne)
{
    // The middles differ by 0.0119, which still counts as one row, so x decides the order and a at
    // 0.1 precedes b at 0.5.
    EXPECT_EQ(ScreenOCR::assemble({piece("b", 0.5, 0.5), piece("a", 0.1, 0.5119)}), QStringLiteral("a b"));
    // At a difference of 0.0121 the pieces fall into two rows, and the one with the larger midY
    // comes first although it lies further right.
    EXPECT_EQ(ScreenOCR::assemble({piece("low", 0.1, 0.5), piece("high", 0.5, 0.5121)}), QStringLiteral("high\nlow"));
    // The first and last middles are 0.020 apart, too far for one row if compared directly. Each
    // step is only 0.010, so the chain of neighbours holds together.
    EXPECT_EQ(ScreenOCR::assemble({piece("one", 0.1, 0.800), piece("two", 0.3, 0.790), piece("three", 0.5, 0.780)}),
              QStringLiteral("one two three"));
    Observation blank = piece("x", 0.3, 0.2);
    // An observation without text must vanish: at y 0.2 it would otherwise add a row of its own
    // below the other two.
    blank.text.reset();
    EXPECT_EQ(ScreenOCR::assemble({piece("a", 0.1, 0.5), blank, piece("b", 0.5, 0.5)}), QStringLiteral("a b"));
}

TEST(ScreenOCR, StripsAgentChatterLines)
{
    // A line goes only when the whole of it fits a known pattern, with indentation and a trailing
    // carriage return ignored. "Thinking about it" and a bare "thought" therefore stay. Empty
    // lines are dropped as well, and the lines kept retain their indentation.
    EXPECT_EQ(ScreenOCR::stripPeripheralNoise(QStringLiteral("Thinking\n  thought for 12s\r\nPlanning next steps\n"
                                                             "Thinking about it\n  thought\n\n  keep")),
              QStringLiteral("Thinking about it\n  thought\n  keep"));
}

TEST(ScreenOCR, UsefulnessThresholds)
{
    using F = ScreenOCRTextQuality::Fragment;
    // Only the number of characters matters to these cases, so the text is one letter repeated;
    // the fragments carry the two numbers being weighed.
    const auto useful = [](int characters, QList<F> fragments) {
        return ScreenOCRTextQuality::isUseful(QString(characters, u'a'), fragments);
    };
    EXPECT_TRUE(useful(60, {F{{}, 0.4f, 0.01}}));
    // High fragment values do not rescue 30 characters that come from a single fragment.
    EXPECT_FALSE(useful(30, {F{{}, 0.9f, 0.5}}));
    // From here pairs of cases straddle a limit. With two equal fragments, 15 characters fail and
    // 16 pass; lowering the last value from 0.025 to 0.0195 in both makes 16 fail again.
    EXPECT_FALSE(useful(15, {F{{}, 0.6f, 0.025}, F{{}, 0.6f, 0.025}}));
    EXPECT_TRUE(useful(16, {F{{}, 0.6f, 0.025}, F{{}, 0.6f, 0.025}}));
    EXPECT_FALSE(useful(16, {F{{}, 0.6f, 0.0195}, F{{}, 0.6f, 0.0195}}));
    // At 48 characters a value of 0.35 is enough even with a zero beside it, while at 47 a higher
    // 0.49 is not.
    EXPECT_TRUE(useful(48, {F{{}, 0.35f, 0}}));
    EXPECT_FALSE(useful(47, {F{{}, 0.49f, 0}}));
    EXPECT_FALSE(useful(0, {F{{}, 1.0f, 1.0}}));
}

// A rendered page of Portuguese and English text, read back; the recognizer (6 MB of
// libraries) is loaded for it, not with the program.
TEST(ScreenOCR, ReadsARenderedRegion)
{
    // Uses the value taken before main(), because another test in this process may already have
    // loaded the recogniser by now.
    EXPECT_FALSE(kTesseractLinked);
    QImage image(900, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(30, 70), QStringLiteral("Reunião adiada para sexta-feira"));
    painter.drawText(QPoint(30, 140), QStringLiteral("The build failed at step three"));
    painter.drawText(QPoint(30, 210), QStringLiteral("Erro 42: conexão recusada"));
    // Drawing has to be finished before the picture is handed on for reading.
    painter.end();

    const auto recognisers = ScreenOCR::makeRecogniserPool();
    const auto result = ScreenOCR::resultFor(recognisers, image);
    // The library must be mapped after the first recognition, which together with the check at the
    // top shows that using the pool is what loaded it.
    EXPECT_TRUE(test::isLibraryMapped("libtesseract"));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->textIsUseful);
    const QStringList lines = result->text.split(u'\n');
    // Stops the test on a wrong line count, since the checks below index three lines. They look
    // for part of each line, so a misread character elsewhere in it does not fail them.
    ASSERT_EQ(lines.size(), 3) << result->text.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Reunião adiada"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("build failed"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("conexão"))) << lines[2].toStdString();
    EXPECT_EQ(result->region.mime, QStringLiteral("image/jpeg"));
    EXPECT_FALSE(result->region.base64JPEG.isEmpty());

    // A blank region reads nothing and is kept as the picture alone.
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const auto empty = ScreenOCR::resultFor(recognisers, blank);
    // Finding no text is not a failure: the result still has a value, with empty text that is
    // marked as not useful.
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->textIsUseful);
    EXPECT_TRUE(empty->text.isEmpty());
}

// A page long enough to be read in bands: each band is read on its own, and the
// lines must still come back whole and in page order, also light on dark.
TEST(ScreenOCR, ReadsATallRegionInBandsWithoutCuttingLines)
{
    const auto recognisers = ScreenOCR::makeRecogniserPool();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark theme" : "light theme");
        QImage image(700, 560, QImage::Format_RGB32);
        image.fill(dark ? QColor(30, 30, 30) : QColor(Qt::white));
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(dark ? QColor(220, 220, 220) : QColor(Qt::black));
        // Baselines run from 34 to 34 + 13 * 38 = 528, inside the 560 rows. A pitch of 38 for a
        // 22-pixel font leaves plain rows between the lines where a cut can fall.
        for (int line = 0; line < 14; ++line)
            painter.drawText(QPoint(20, 34 + line * 38), QStringLiteral("Linha %1 do relatório mensal").arg(line + 1));
        painter.end();

        const auto bands = ScreenOCR::bands(image, 3);
        ASSERT_EQ(bands.size(), 3);
        // The bands must tile the picture: the first starts at 0, each next one starts where the
        // last ended, and the final end equals the height. The end is thus exclusive, and no row
        // is lost or read twice.
        EXPECT_EQ(bands.front().first, 0);
        EXPECT_EQ(bands.back().second, image.height());
        for (qsizetype i = 1; i < bands.size(); ++i) {
            ASSERT_EQ(bands[i].first, bands[i - 1].second);
            // A cut row is acceptable only if each of its pixels equals the row's first one.
            // Comparing with that pixel instead of white makes the same check work on the dark
            // theme.
            const int cut = bands[i].first;
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, cut), image.pixel(0, cut)) << "cut through ink at row " << cut;
        }

        // A line cut by a band edge or read in two bands would change the count of 14, so this is
        // checked before the lines are indexed.
        const QStringList lines = ScreenOCR::recognize(recognisers, image).text.split(u'\n');
        ASSERT_EQ(lines.size(), 14) << lines.join(u'|').toStdString();
        // The space after the number matters: without it "Linha 1" would also match the lines
        // numbered 10 to 14.
        for (int line = 0; line < 14; ++line)
            EXPECT_TRUE(lines[line].contains(QStringLiteral("Linha %1 ").arg(line + 1))) << lines[line].toStdString();
    }
}

// The owner may let go while the warm-up's workers still load into the pool: they keep
// it (under the address sanitizer a pool freed beneath them fails here), and the last
// one lets it go.
TEST(ScreenOCR, WarmUpWorkersHoldThePoolTheyLoadInto)
{
    auto recognisers = ScreenOCR::makeRecogniserPool();
    // A weak pointer watches the pool without extending its life, so expired() reports only on the
    // real owners.
    const std::weak_ptr<ScreenOCR::RecogniserPool> watched = recognisers;
    ScreenOCR::warmUp(recognisers);
    // Drops the test's own reference while workers may still be running; from here only they can
    // keep the pool alive.
    recognisers.reset();
    // The tasks must have ended before the expiry check, or a worker still holding the pool would
    // make it fail.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(watched.expired());
}

TEST(ScreenOCR, KeepsOneBandWhereNoFlatRowSeparatesTheText)
{
    QImage blank(600, 400, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // Every row of a blank picture is flat, yet it stays whole: flat rows alone are no reason to
    // cut. The single band covers rows 0 up to, but not including, 400.
    EXPECT_EQ(ScreenOCR::bands(blank, 3), (QList<std::pair<int, int>>{{0, 400}}));
    // A pane divider crossing every row leaves no row to cut across.
    QImage panes = blank;
    QPainter painter(&panes);
    painter.setPen(Qt::black);
    // Covers rows 0 to 399 at x 200, so each row holds at least one black pixel on white and none
    // is flat, not even between the lines of text.
    painter.drawLine(200, 0, 200, 399);
    for (int line = 0; line < 10; ++line)
        painter.drawText(QPoint(220, 30 + line * 36), QStringLiteral("texto"));
    painter.end();
    EXPECT_EQ(ScreenOCR::bands(panes, 3), (QList<std::pair<int, int>>{{0, 400}}));
}

TEST(ContextScreenshot, ScalesOnlyWidePictures)
{
    // A width of 1400 is the largest left alone. One pixel more is brought down to 1400, and
    // halving 2800 by 1001 gives a height of 500.5, rounded to 501. Height by itself never
    // triggers scaling here, as the 1000 by 3000 picture shows. The pixels are left unset because
    // only sizes are compared.
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(1400, 900, QImage::Format_RGB32)).size(), QSize(1400, 900));
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(1401, 900, QImage::Format_RGB32)).width(), 1400);
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(2800, 1001, QImage::Format_RGB32)).size(), QSize(1400, 501));
    EXPECT_EQ(ContextScreenshot::scaledDown(QImage(1000, 3000, QImage::Format_RGB32)).size(), QSize(1000, 3000));
}

TEST(SurroundingContext, CutsAroundTheSelectionWithinTheBudget)
{
    QString before;
    for (int i = 0; i < 1000; ++i)
        before += QStringLiteral("palavra%1 ").arg(i % 10);
    const QString after(100, u'x');
    // The text before is 1000 words of 9 characters, 9000 in all, and the text after is 100. The
    // short side is kept whole and the other gets the remaining 5900 characters plus one for the
    // ellipsis, hence the bound of 5901.
    const auto [b, a] = SurroundingContext::window(before, after, 6000);
    EXPECT_EQ(a, after);
    EXPECT_TRUE(b.startsWith(QStringLiteral("…")));
    EXPECT_LE(b.size(), 5901);
    // Without its ellipsis the kept part must be an exact tail of the original, so the cut takes
    // from the far end and leaves the text next to the selection intact.
    EXPECT_TRUE(before.endsWith(b.mid(1)));

    // Both trims cut at a space. The first nine characters are "um dois t", so the broken word
    // goes. The last nine are "dois tres", and the head trim drops everything up to the first
    // space there, even though "dois" happens to be whole.
    EXPECT_EQ(SurroundingContext::trimTail(QStringLiteral("um dois tres"), 9), QStringLiteral("um dois…"));
    EXPECT_EQ(SurroundingContext::trimHead(QStringLiteral("um dois tres"), 9), QStringLiteral("…tres"));

    // A selection range past the end keeps the whole value before it.
    const auto field = SurroundingContext::fromValue(QStringLiteral("abc"), {10, 2}, 100);
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->before, QStringLiteral("abc"));
    EXPECT_TRUE(field->after.isEmpty());

    // The probe finds a long selection whose line breaks differ after its first 40.
    const QString selection = QString(40, u's') + QStringLiteral(" fim da linha");
    const auto found = SurroundingContext::around(QStringLiteral("antes ") + QString(40, u's') +
                                                      QStringLiteral("\nfim\nda linha depois"),
                                                  selection, 1000, QuickAssistContext::Kind::document);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->before, QStringLiteral("antes "));
    // A composer text of two characters is left where it is. The longer "oi!" is removed once, at
    // its last occurrence, and the earlier one stays.
    EXPECT_EQ(SurroundingContext::removingComposer(QStringLiteral("ok"), QStringLiteral("ok ok")),
              QStringLiteral("ok ok"));
    EXPECT_EQ(SurroundingContext::removingComposer(QStringLiteral("oi!"), QStringLiteral("oi! e oi!")),
              QStringLiteral("oi! e "));
}

TEST(SurroundingContext, ParagraphAtTheCaret)
{
    const QString value = QStringLiteral("um\ndois tres\nquatro");
    // Offset 5 lies inside "dois". The line breaks go to the neighbouring parts, so joining
    // before, paragraph and after gives back the whole value.
    EXPECT_EQ(SurroundingContext::paragraphAt(value, {5, 0}),
              (SurroundingContext::Paragraph{QStringLiteral("um\n"), QStringLiteral("dois tres"), QStringLiteral("\nquatro")}));
    EXPECT_EQ(SurroundingContext::paragraphAt(value, {value.size(), 0})->after, QString());
    // The caret stands after the final line break, on an empty paragraph, and there is nothing to
    // return. The next case gives none either, because a range of length 2 is a selection and not
    // a caret.
    EXPECT_FALSE(SurroundingContext::paragraphAt(QStringLiteral("texto\n"), {6, 0}).has_value());
    EXPECT_FALSE(SurroundingContext::paragraphAt(value, {0, 2}).has_value());
}

} // namespace
} // namespace orv

namespace orv {
namespace {

TEST(SurroundingContext, WindowTextOfABrowserReadsItsPageAndTheWholeWindowOnlyWhenThePageIsShort)
{
    const QString longText = QString(130, u'x');
    const auto app = TreeReader::at(QStringLiteral("app"));
    {
        BrowserWindow browser(longText);
        // The 130-character page is long enough to stand alone, so no toolbar text appears. A
        // heading is written with a leading "## ".
        EXPECT_EQ(SurroundingContext::windowText(browser.tree, app, 6000, true), QStringLiteral("## Notícia\n") + longText);
        // Not a web host: the whole window, toolbar first.
        EXPECT_EQ(SurroundingContext::windowText(browser.tree, app, 6000, false),
                  QStringLiteral("Barra de ferramentas\nexemplo.com.br/a\n## Notícia\n") + longText);
    }
    BrowserWindow shortPage(QStringLiteral("pouco"));
    // A page this short is followed by the text of the whole window. That text includes the page
    // again, which is why the heading and paragraph appear twice.
    EXPECT_EQ(SurroundingContext::windowText(shortPage.tree, app, 6000, true),
              QStringLiteral("## Notícia\npouco\nBarra de ferramentas\nexemplo.com.br/a\n## Notícia\npouco"));
}

TEST(SurroundingContext, PageAddressIsSearchedInTheWindowWhenTheFocusIsOutsideThePage)
{
    const auto app = TreeReader::at(QStringLiteral("app"));
    BrowserWindow browser(QStringLiteral("texto"));
    const auto field = TreeReader::at(browser.field);
    // None of the address field's ancestors is a web document, so the url can only come from a
    // search through the window. With the web host flag off the same tree yields nothing, and a
    // missing focus is no obstacle.
    EXPECT_EQ(SurroundingContext::pageURL(browser.tree, field, app, true), QStringLiteral("https://exemplo.com.br/a"));
    EXPECT_EQ(SurroundingContext::pageURL(browser.tree, field, app, false), std::nullopt);
    EXPECT_EQ(SurroundingContext::pageURL(browser.tree, std::nullopt, app, true),
              QStringLiteral("https://exemplo.com.br/a"));
    // A local file address is not reported, although the page carries it in the same attribute.
    BrowserWindow local(QStringLiteral("texto"), QStringLiteral("file:///home/u/a.html"));
    EXPECT_EQ(SurroundingContext::pageURL(local.tree, std::nullopt, app, true), std::nullopt);
}

TEST(SurroundingContext, WebAreaSearchStaysWithinItsLevelsAndElements)
{
    struct Case {
        const char *name;
        int depth;    // levels of panels above the page
        int siblings; // panels beside the first one, searched before the page
        bool found;
    };
    for (const Case &c : {Case{"page at level 10", 9, 0, true}, Case{"page at level 11", 10, 0, false},
                          Case{"page behind 200 elements", 1, 200, true},
                          Case{"page behind 230 elements", 1, 230, false}}) {
        SCOPED_TRACE(c.name);
        TreeReader tree;
        const QString frame = tree.add(QStringLiteral("app"), QStringLiteral("frame"));
        QString holder = frame;
        for (int i = 0; i < c.depth; ++i)
            holder = tree.add(holder, QStringLiteral("panel"));
        for (int i = 0; i < c.siblings; ++i)
            tree.add(frame, QStringLiteral("panel"));
        // The page sits one level below the last holder, so a depth of 9 puts it at level 10. With
        // one holder and 200 siblings, a level-by-level search meets the frame and 201 panels
        // first, making the page the 203rd element; with 230 siblings it is the 233rd and out of
        // reach.
        const QString page = tree.add(holder, QStringLiteral("document web"));
        const auto found = SurroundingContext::webArea(tree, TreeReader::at(frame), true);
        EXPECT_EQ(found.has_value(), c.found);
        // A miss is the expected answer in half of the cases, so the path is compared only when
        // something was found.
        if (found) {
            EXPECT_EQ(found->path, page);
        }
    }
}

TEST(SurroundingContext, WebContentHostsAreBrowsersByNameOrElectronBuilds)
{
    // The test's own process serves as a live host without web content, so the name alone decides
    // the first three answers. With process 0 even a browser's name is refused.
    const qint64 self = QCoreApplication::applicationPid();
    EXPECT_TRUE(SurroundingContext::hostExposesWebContent(QStringLiteral("org.mozilla.Firefox"), self));
    // The name is matched as a substring, so "bravery" counts because it contains "brave".
    EXPECT_TRUE(SurroundingContext::hostExposesWebContent(QStringLiteral("com.example.bravery"), self));
    EXPECT_FALSE(SurroundingContext::hostExposesWebContent(QStringLiteral("org.gnome.TextEditor"), self));
    EXPECT_FALSE(SurroundingContext::hostExposesWebContent(QStringLiteral("firefox"), 0));

    QTemporaryDir program;
    EXPECT_FALSE(SurroundingContext::isElectronLike(program.path()));
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("resources")));
    // The archive stays empty: its presence under resources is what marks the program, not its
    // content.
    QFile archive(program.filePath(QStringLiteral("resources/app.asar")));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.close();
    EXPECT_TRUE(SurroundingContext::isElectronLike(program.path()));
}

} // namespace
} // namespace orv
