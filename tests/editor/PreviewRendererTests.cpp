/*
 * Checks how text becomes a preview page and how images are found and decoded for it. Markdown
 * conversion is tested alone against exact HTML; the renderer is then tested by kind, as it wraps
 * converted content in a page, picks the base address and applies a size limit. Local images in
 * Markdown are rewritten to a private scheme whose addresses must turn back into the same file
 * address. The remaining tests list the images of a folder and decode one within a maximum side
 * length.
 */
#include "editor/EditorPreviewRenderer.h"
#include "editor/ImageFolderSequence.h"
#include "editor/MarkdownToHTML.h"

#include "EditorTestSupport.h"

#include <QImage>

using namespace Qt::StringLiterals;

namespace orv::test {

// Several results differ from CommonMark and are fixed here on purpose by exact text: closing
// hashes stay in a heading, a single line break becomes a br, a blank line ends a list so that two
// lists result, and an ordered list drops its starting number. "***" is a rule while "* * *" is a
// list item. A fence that is never closed runs to the end of the text.
TEST(MarkdownToHTMLTest, BlocksAndInlineMarkup)
{
    // Inline rules worth knowing before a change: underscores inside a word do not emphasise,
    // nothing inside a code span is marked up, and a link target with a bare space is left as text
    // unless angle brackets enclose it. A table row keeps cells beyond the header, so 1, 2 and 3
    // all appear under two headings.
    const struct {
        const char *markdown;
        const char *html;
    } cases[] = {
        {"", ""},
        {"\n\n", ""},
        {"# Title #", "<h1>Title #</h1>\n"},
        {"#Title", "<p>#Title</p>\n"},
        {"####### seven", "<p>####### seven</p>\n"},
        {"a\r\nb\rc", "<p>a<br>\nb<br>\nc</p>\n"},
        {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"- a\n\n- b", "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"},
        {"- a\n1. b", "<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>\n"},
        {"7. x", "<ol>\n<li>x</li>\n</ol>\n"},
        {"1.x", "<p>1.x</p>\n"},
        {"***", "<hr>\n"},
        {"* * *", "<ul>\n<li><em> </em></li>\n</ul>\n"},
        {"```a<&\"\n  x < y\n```", "<pre><code class=\"language-a&lt;&amp;&quot;\">  x &lt; y\n</code></pre>\n"},
        {"```\nopen", "<pre><code>open\n</code></pre>\n"},
        {"> one\n>> two", "<blockquote>one<br>\n&gt; two<br>\n</blockquote>\n"},
        {"| a | b |\n|:-:|---|\n| 1 | 2 | 3 |",
         "<table>\n<thead>\n<tr><th>a</th><th>b</th></tr>\n</thead>\n<tbody>\n<tr><td>1</td><td>2</td><td>3</td></tr>\n"
         "</tbody>\n</table>\n"},
        {"a | b\n|   |", "<p>a | b<br>\n|   |</p>\n"},
        {"`**x** <`", "<p><code>**x** &lt;</code></p>\n"},
        {"a & b < c", "<p>a &amp; b &lt; c</p>\n"},
        {"snake_case_name __s__ **t** *e* ~~d~~",
         "<p>snake_case_name <strong>s</strong> <strong>t</strong> <em>e</em> <del>d</del></p>\n"},
        {"[x](http://a?b&c) [y](a b)", "<p><a href=\"http://a?b&amp;c\">x</a> [y](a b)</p>\n"},
        {"![p](<my pic.png> \"T\")", "<p><img alt=\"p\" src=\"my pic.png\"></p>\n"},
        {"![p](   )", "<p>![p](   )</p>\n"},
        {"`a` and `b`", "<p><code>a</code> and <code>b</code></p>\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownToHTML::convert(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html)) << c.markdown;
}

class PreviewRenderer : public EditorFiles {};

TEST_F(PreviewRenderer, PagesByKind)
{
    using R = EditorPreviewRenderer::Output;
    // Only the address matters to the renderer here; p.html is never written.
    const auto file = [&](const char *name) { return std::optional(QUrl::fromLocalFile(path(QString::fromLatin1(name)))); };
    const R html = EditorPreviewRenderer::render(u"<b>x</b>"_s, PreviewKind::html, file("p.html"), false, 100);
    EXPECT_EQ(html.html, u"<b>x</b>"_s);
    // The base is the containing folder with its trailing slash. Without the slash, relative links
    // would resolve one level higher.
    EXPECT_EQ(html.baseURL, QUrl::fromLocalFile(tmp.path() + u'/'));

    EXPECT_TRUE(EditorPreviewRenderer::render(u"abc"_s, PreviewKind::json, std::nullopt, false, 2)
                    .html.contains(u"Arquivo grande demais para preview."_s));
    // The text is 3 UTF-16 units but 4 bytes in UTF-8. It passes a limit of 3, so the limit counts
    // QString units.
    EXPECT_FALSE(EditorPreviewRenderer::render(u"\"é\""_s, PreviewKind::json, std::nullopt, false, 3)
                     .html.contains(u"Arquivo grande"_s));
    // The fourth argument selects the dark page, and a missing document address leaves the base
    // address unset.
    const R image = EditorPreviewRenderer::render(u"x"_s, PreviewKind::image, std::nullopt, true, 10);
    EXPECT_TRUE(image.html.contains(u"<div class=\"notice\">Sem preview para este tipo.</div>"_s));
    EXPECT_TRUE(image.html.contains(u"color-scheme: dark"_s));
    EXPECT_TRUE(image.html.startsWith(u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"_s));
    EXPECT_TRUE(image.html.endsWith(u"</body>\n</html>"_s));
    EXPECT_FALSE(image.baseURL);
}

TEST_F(PreviewRenderer, JsonIsSortedAndKeepsNumbersAsWritten)
{
    auto body = [](const QString &json) {
        const QString page = EditorPreviewRenderer::render(json, PreviewKind::json, std::nullopt, false, 1000).html;
        // Skips the 6 characters of the opening tag and cuts the 15 of "</body>", a line feed and
        // "</html>", so the page must end exactly like that.
        return page.mid(page.indexOf(u"<body>"_s) + 6).chopped(15);
    };
    // Reading the numbers as doubles would print 1.1 and lose digits of the 20-digit integer, so
    // they have to travel as text. The keys arrive as b, a and leave as a, b.
    EXPECT_EQ(body(u"{\"b\": 1.10, \"a\": [12345678901234567890, true]}"_s),
              u"<pre class=\"json\">{\n  &quot;a&quot; : [\n    12345678901234567890,\n    true\n  ],\n  &quot;b&quot; : 1.10\n}</pre>"_s);
    EXPECT_EQ(body(u"42"_s), u"<pre class=\"json\">42</pre>"_s);
    EXPECT_EQ(body(u"\"s\""_s), u"<pre class=\"json\">&quot;s&quot;</pre>"_s);
    // The source is still shown below the notice, and it must be escaped there too or its "<"
    // would open a tag.
    const QString invalid = body(u"{\"a\": <}"_s);
    EXPECT_TRUE(invalid.startsWith(u"<div class=\"notice\">JSON inválido: "_s));
    EXPECT_TRUE(invalid.endsWith(u"</div><pre class=\"json\">{&quot;a&quot;: &lt;}</pre>"_s));
}

TEST_F(PreviewRenderer, TablesFromCsvAndTsv)
{
    auto page = [&](const QString &text, const char *name) {
        return EditorPreviewRenderer::render(text, PreviewKind::table,
                                             QUrl::fromLocalFile(path(QString::fromLatin1(name))), false, 1000)
            .html;
    };
    // A doubled quote stands for one quote, and a line feed inside quotes belongs to the cell. The
    // blank line is a row with one empty cell, so header, quoted row, blank row and x make 4 rows.
    // The widest has 2 cells, and the short ones are not padded.
    const QString csv = page(u"h1,\"h,2\"\n\"a\"\"b\",\"l1\nl2\"\n\nx"_s, "t.csv");
    EXPECT_TRUE(csv.contains(u"<tr><th>h1</th><th>h,2</th></tr>"_s));
    EXPECT_TRUE(csv.contains(u"<tr><td>a&quot;b</td><td>l1\nl2</td></tr>\n<tr><td></td></tr>\n<tr><td>x</td></tr>"_s));
    EXPECT_TRUE(csv.contains(u"<p class=\"meta\">4 linha(s) · 2 coluna(s)</p>"_s));
    // The separator follows the file extension regardless of case, so the comma stays inside the
    // second cell.
    EXPECT_TRUE(page(u"a\tb,c\n"_s, "t.TSV").contains(u"<th>a</th><th>b,c</th>"_s));
    EXPECT_TRUE(page(u""_s, "t.csv").contains(u"CSV vazio."_s));
}

TEST_F(PreviewRenderer, LocalImagesGoThroughTheImageScheme)
{
    const auto md = QUrl::fromLocalFile(path(u"doc.md"_s));
    // The first target loses its query and fragment and has %20 decoded, which leads to "my
    // pic.png" beside the document. A web address, a file without an image extension and an
    // address already in the scheme pass through unchanged.
    const QString page = EditorPreviewRenderer::render(
        u"![a](my%20pic.png?x#y) ![b](http://h/x.png) ![c](file.pdf) ![d](orv-preview-image://local/QQ)"_s,
        PreviewKind::markdown, md, false, 1000).html;
    const QString expected = MarkdownPreviewImageURL::make(QUrl::fromLocalFile(path(u"my pic.png"_s)))->toString();
    EXPECT_TRUE(page.contains(u"src=\""_s + expected + u'"')) << qPrintable(page);
    EXPECT_TRUE(page.contains(u"src=\"http://h/x.png\""_s));
    EXPECT_TRUE(page.contains(u"src=\"file.pdf\""_s));
    EXPECT_TRUE(page.contains(u"src=\"orv-preview-image://local/QQ\""_s));
    // With no document address there is no folder to resolve against, so the relative source stays
    // as written.
    const QString unresolved =
        EditorPreviewRenderer::render(u"![a](x.png)"_s, PreviewKind::markdown, std::nullopt, false, 100).html;
    EXPECT_TRUE(unresolved.contains(u"src=\"x.png\""_s));

    // The first three paths are 2, 3 and 4 bytes long, which covers each remainder modulo 3 and so
    // each way an unpadded base64 text can end. The last adds a non-ASCII letter and a space.
    for (const char *p : {"/a", "/ab", "/abc", "/dir/ç x.png"}) {
        const QUrl file = QUrl::fromLocalFile(QString::fromUtf8(p));
        EXPECT_EQ(MarkdownPreviewImageURL::fileURL(*MarkdownPreviewImageURL::make(file)), file) << p;
    }
    // Both refusals keep the scheme narrow: the host has to be "local" and the decoded path has to
    // be absolute.
    EXPECT_FALSE(MarkdownPreviewImageURL::fileURL(QUrl(u"orv-preview-image://other/L2E"_s)));
    EXPECT_FALSE(MarkdownPreviewImageURL::fileURL(QUrl(u"orv-preview-image://local/YQ"_s))); // "a": relative
}

TEST_F(PreviewRenderer, ImageSequenceIsInNameOrderWithTheShownFile)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    // The format is given explicitly, so each file holds PNG data whatever its name. What the list
    // includes therefore depends on the extension, not on the content.
    for (const char *name : {"img10.png", "img2.png", "Img1.PNG", "a.jpg", "logo.svg", "notes.txt"})
        pixel.save(path(QString::fromLatin1(name)), "PNG");
    // A folder with an image name must not be listed.
    QDir().mkpath(path(u"b.png"_s));
    const QString hidden = path(u".hidden.png"_s);
    pixel.save(hidden, "PNG");
    QStringList names;
    for (const QString &p : ImageFolderSequence::paths(hidden))
        names << QFileInfo(p).fileName();
    // Removed by name because its position in the list is not part of what is tested.
    EXPECT_TRUE(names.removeOne(u".hidden.png"_s)); // hidden, yet the shown file is in the list
    // Digits compare as numbers and case is ignored. Plain byte order would put Img1.PNG first and
    // img10.png before img2.png.
    EXPECT_EQ(names, QStringList({u"a.jpg"_s, u"Img1.PNG"_s, u"img2.png"_s, u"img10.png"_s}));
    // When the folder cannot be listed, the asked file alone is returned, so the caller still has
    // an entry to show.
    EXPECT_EQ(ImageFolderSequence::paths(u"/no/such/folder/x.png"_s), QStringList({u"/no/such/folder/x.png"_s}));
}

TEST_F(PreviewRenderer, DecodingIsBoundedAndReportsTheStoredSize)
{
    QImage wide(5000, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    wide.save(path(u"wide.png"_s), "PNG");
    const auto decoded = ImagePreviewDecoder::decode(path(u"wide.png"_s), 4096);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image.width(), 4096);
    // 100 * 4096 / 5000 is 81.92; the tolerance of 1 leaves the rounding to the scaler.
    EXPECT_NEAR(decoded->image.height(), 82, 1);
    // The stored size is reported, not the reduced one, so the interface can state the real
    // dimensions.
    EXPECT_EQ(decoded->pixelSize, QSizeF(5000, 100));
    put(u"broken.png"_s, "not an image");
    EXPECT_FALSE(ImagePreviewDecoder::decode(path(u"broken.png"_s), 4096));
    put(u"empty.jpg"_s, "");
    EXPECT_FALSE(ImagePreviewDecoder::decode(path(u"empty.jpg"_s), 4096));
}

} // namespace orv::test
