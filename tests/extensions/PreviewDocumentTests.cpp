/*
 * Reads small files through PreviewDocument and checks the text and the HTML page that come back.
 * The fixture's tests that go to disk write a file into their own temporary folder, hand its path
 * to read() and, for page tests, pass that result on to page(), whose output is searched for
 * markup. The desktop entry test stands apart and hands a file to an external validator.
 */
#include "PreviewDocument.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orv {
namespace {

using PreviewDocument::kReadLimit;

struct PreviewFiles : ::testing::Test {
    QTemporaryDir dir;
    // The QFile closes when this returns, which flushes it, so the caller can read the path at
    // once. An existing file of the same name is overwritten.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(PreviewFiles, ReadsAtMostTheLimitAndSaysWhenItStopped)
{
    struct Case { const char *name; qint64 size; bool truncated; };
    // A file of exactly the limit counts as truncated although nothing was lost: the flag means
    // the read reached the limit. One byte less clears it.
    const Case cases[] = {{"3 MiB", 3 * 1024 * 1024, true}, {"exactly the limit", kReadLimit, true},
                          {"one byte less", kReadLimit - 1, false}, {"empty", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = PreviewDocument::read(write(QStringLiteral("f.txt"), QByteArray(c.size, 'a')));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->truncated, c.truncated);
        // One ASCII letter is one byte and one character, so the text length can be compared with
        // a byte count.
        EXPECT_EQ(text->text.size(), std::min(c.size, kReadLimit));
    }
    // No file gives no value, while the empty file above gives a value with empty text.
    EXPECT_FALSE(PreviewDocument::read(dir.filePath(QStringLiteral("missing.txt"))));
}

// A UTF-8 file cut inside a character used to show wholly as Latin-1.
TEST_F(PreviewFiles, ACutCharacterIsDroppedAndTheRestStaysUtf8)
{
    QByteArray bytes = QString(QStringLiteral("ação ")).toUtf8();
    bytes += "\xe2\x82"; // the first two bytes of "€"
    EXPECT_EQ(PreviewDocument::decode(bytes, true).text, QStringLiteral("ação "));
    // The same kind of broken ending with the flag off is not a cut: 0xE9 alone is invalid UTF-8,
    // so the bytes are read as Latin-1, where it is é.
    EXPECT_EQ(PreviewDocument::decode("caf\xe9", false).text, QStringLiteral("café")) << "Latin-1 file";
}

TEST_F(PreviewFiles, MarkdownBecomesAPageWithoutScriptsOrRemoteLoads)
{
    // The mixed-case extension must still be recognised as Markdown.
    const QString path = write(QStringLiteral("LEIA.MarkDown"),
                               "# Título\n\n<script>alert(1)</script>\n\n![x](https://example.com/x.png)\n");
    const QString page = PreviewDocument::page(path, *PreviewDocument::read(path), false);
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>Título</h1>")));
    // The tag is searched without its closing bracket, so one with attributes would be found too.
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    // This policy makes the browser refuse loads that no other directive allows, which covers the
    // image address in the source.
    EXPECT_TRUE(page.contains(QStringLiteral("default-src 'none'")));
}

TEST_F(PreviewFiles, ATruncatedSourceKeepsItsColoursAndEndsWithTheNotice)
{
    QByteArray source;
    while (source.size() < kReadLimit + 100)
        source += "def f(x):\n    return 42  # answer\n";
    const QString path = write(QStringLiteral("big.py"), source);
    const QString page = PreviewDocument::page(path, *PreviewDocument::read(path), false);
    EXPECT_TRUE(page.contains(QStringLiteral("<span style=\"color:")));
    // The notice comes just before the closing tag, so it sits inside the source block.
    EXPECT_TRUE(page.contains(QStringLiteral("… arquivo truncado para a pré-visualização</pre>")));
}

// The page is written in runs straight into one buffer: with the colour elements taken
// out, what is left must be the file escaped exactly as toHtmlEscaped() does it, at span
// edges too.
TEST_F(PreviewFiles, SourceTextSurvivesEscapingAroundTheColours)
{
    // The source already holds &amp;, which must come out as &amp;amp; and not be taken for
    // finished markup.
    const QString source = QStringLiteral("if a < b && c > \"d\": # <i>&amp;</i>\n"
                                          "    s = '<script>' + \"&\" # \"quoted\" é\n<>&\"");
    const QString path = write(QStringLiteral("tags.py"), source.toUtf8());
    const QString page = PreviewDocument::page(path, *PreviewDocument::read(path), true);
    EXPECT_TRUE(page.contains(QStringLiteral("<span style=\"color:")));
    const qsizetype open = page.indexOf(QStringLiteral("<pre class=\"source\">"));
    const qsizetype close = page.lastIndexOf(QStringLiteral("</pre>"));
    ASSERT_GE(open, 0);
    // 20 is the length of the opening pre tag, so the body starts right after it.
    QString body = page.sliced(open + 20, close - open - 20);
    // A span tag typed in the source would be escaped by now, so this removes generated tags
    // alone.
    body.remove(QRegularExpression(QStringLiteral("<span style=\"color:#[0-9a-f]{6}\">|</span>")));
    EXPECT_EQ(body, source.toHtmlEscaped());
}

TEST(PreviewDesktopEntry, IsAValidOpenerOfText)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess process;
    process.start(validator, {QStringLiteral(ORV_PREVIEW_DESKTOP_FILE)});
    // False here means the validator did not start or ran past ten seconds; the exit code has no
    // meaning then.
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
}

} // namespace
} // namespace orv
