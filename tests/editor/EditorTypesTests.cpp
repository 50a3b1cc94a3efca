/*
 * Checks the decisions made around a file before and while it is shown: preview kind, language,
 * whether it opens inside the editor, which engine loads it, and how its text is coloured. The
 * name-based tables need no files, while the content and loading tests create real ones in the
 * fixture's folder. The colouring tests look up the role at chosen positions, then compare a long
 * text with its repeated short piece.
 */
#include "editor/BigFileEngine.h"
#include "editor/EditorBufferFactory.h"
#include "editor/EditorLanguage.h"
#include "editor/EditorSyntaxHighlighter.h"
#include "editor/PreviewKind.h"
#include "editor/TextFileTypes.h"
#include "EditorTestSupport.h"

#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::test {

TEST(PreviewKinds, AreJudgedByTheNameAlone)
{
    // The paths need not exist. Case is ignored (photo.PNG), a trailing slash is skipped
    // (photos.png/ still counts as an image), and a name ending in a bare dot has no kind.
    const struct {
        const char *path;
        PreviewKind kind;
    } cases[] = {
        {"/a/photo.PNG", PreviewKind::image},   {"notes.markdown", PreviewKind::markdown},
        {"x.svg", PreviewKind::html},           {"t.tsv", PreviewKind::table},
        {"d.json", PreviewKind::json},          {"Makefile", PreviewKind::none},
        {"name.", PreviewKind::none},           {"/tmp/photos.png/", PreviewKind::image},
        {"a.heic", PreviewKind::image},         {"a.pdf", PreviewKind::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewKinds::from(QString::fromLatin1(c.path)), c.kind) << c.path;
}

TEST(EditorLanguages, ComeFromTheExactLowerCasedExtension)
{
    using L = EditorLanguage;
    // Extensions are given without the dot and matched whole after lower-casing. Near relatives
    // can differ: tsx is TypeScript but jsx is plain text, which is also the answer for an
    // unlisted or empty extension.
    const struct {
        const char *ext;
        L language;
    } cases[] = {{"PY", L::python}, {"Py", L::python}, {"TSX", L::typescript}, {"jsx", L::plainText},
                 {"cpp", L::plainText}, {"", L::plainText}, {"plist", L::xml}, {"command", L::shell},
                 {"sass", L::css}, {"mjs", L::javascript}, {"kts", L::kotlin}};
    for (const auto &c : cases)
        EXPECT_EQ(EditorLanguages::from(QString::fromLatin1(c.ext)), c.language) << c.ext;
    EXPECT_EQ(EditorLanguages::displayName(L::plainText), u"Texto"_s);
}

class TextFileTypesTest : public EditorFiles {};

TEST_F(TextFileTypesTest, BinaryMeansMoreThanOnePercentZeroBytesInTheFirst8KiB)
{
    // One percent of 8192 is 81.92, so 81 zero bytes stay below it and 82 go over. With a step of
    // 100 the last zero sits at 8100, still inside the 8 KiB.
    QByteArray under(8192, 'a'), over(8192, 'a');
    for (int i = 0; i < 81; ++i)
        under[i * 100] = '\0';
    for (int i = 0; i < 82; ++i)
        over[i * 100] = '\0';
    EXPECT_FALSE(TextFileTypes::looksBinary(put(u"under.txt"_s, under)));
    EXPECT_TRUE(TextFileTypes::looksBinary(put(u"over.txt"_s, over)));
    // An empty file has no bytes to judge and a missing one cannot be read; both count as not
    // binary.
    EXPECT_FALSE(TextFileTypes::looksBinary(put(u"empty.txt"_s, "")));
    EXPECT_FALSE(TextFileTypes::looksBinary(path(u"missing.txt"_s)));
}

TEST_F(TextFileTypesTest, DecideByExtensionNameAndContent)
{
    // Known bare names match whole, so Dockerfile passes and Dockerfile.prod does not. Zero bytes
    // overrule a text extension (data.txt) but not an image one (photo.png), and readable text
    // does not rescue an unlisted extension (tool.bin).
    const struct {
        const char *name;
        QByteArray content;
        bool internal;
    } cases[] = {
        {"Dockerfile", "FROM x\n", true},     {"README", "hi\n", true},
        {"LICENSE", "MIT\n", true},           {".env", "A=1\n", true},
        {"Dockerfile.prod", "FROM x\n", false}, {"data.txt", QByteArray(200, '\0'), false},
        {"photo.png", QByteArray(200, '\0'), true}, {"tool.bin", "text\n", false},
        {"main.rs", "fn main() {}\n", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextFileTypes::shouldOpenInternally(put(QString::fromLatin1(c.name), c.content)), c.internal)
            << c.name;
}

TEST_F(TextFileTypesTest, AFifoIsNeverReadAndNeverBlocks)
{
    const QString fifo = path(u"pipe.txt"_s);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
    // calls below must recognise it without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(TextFileTypes::looksBinary(fifo));
    EXPECT_TRUE(TextFileTypes::shouldOpenInternally(fifo)); // by name; opening it is refused below
    auto buffer = EditorBufferFactory::makeBuffer(fifo);
    ASSERT_FALSE(buffer.has_value());
    EXPECT_TRUE(buffer.error().description().startsWith(u"Falha ao ler "_s + fifo + u": "_s));
    EXPECT_LT(timer.elapsed(), 2000);
}

class FactoryTest : public EditorFiles {};

TEST_F(FactoryTest, ChoosesTheEngineAtFiftyMebibytes)
{
    const QString below = put(u"below.log"_s, "");
    const QString at = put(u"at.log"_s, "");
    // truncate extends the empty files with zero bytes, so nothing near 50 MiB has to be written.
    // The two sizes differ by one byte, which pins the threshold itself to the big engine.
    ASSERT_EQ(::truncate(QFile::encodeName(below).constData(), EditorBufferFactory::kBigFileThreshold - 1), 0);
    ASSERT_EQ(::truncate(QFile::encodeName(at).constData(), EditorBufferFactory::kBigFileThreshold), 0);
    auto small = EditorBufferFactory::makeBuffer(below);
    auto big = EditorBufferFactory::makeBuffer(at);
    ASSERT_TRUE(small && big);
    EXPECT_EQ((*small)->engine(), EditorBuffer::Engine::small);
    EXPECT_EQ((*big)->engine(), EditorBuffer::Engine::big);
    (*big)->close();
}

TEST_F(FactoryTest, ErrorsNameThePath)
{
    const auto missing = EditorBufferFactory::makeBuffer(path(u"nope.txt"_s));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), u"Arquivo não encontrado: "_s + path(u"nope.txt"_s));
    // A folder exists, so it is reported as a failed read with a reason after the colon, not as a
    // missing file.
    QDir().mkpath(path(u"folder.txt"_s));
    const auto folder = EditorBufferFactory::makeBuffer(path(u"folder.txt"_s));
    ASSERT_FALSE(folder);
    EXPECT_TRUE(folder.error().description().startsWith(u"Falha ao ler "_s + path(u"folder.txt"_s) + u": "_s));
    // Without a reason the message ends at the path, with no colon left hanging.
    EditorBufferFactory::LoadError bare{EditorBufferFactory::LoadError::Kind::readFailed, u"/x"_s, std::nullopt};
    EXPECT_EQ(bare.description(), u"Falha ao ler /x"_s);
}

TEST(SyntaxColouring, LaterRulesPaintOverEarlierOnes)
{
    using R = EditorColorRole;
    // Returns the role of the first span covering the position, and base when none does, so
    // uncoloured text and base read alike.
    auto roleAt = [](const std::vector<EditorColorSpan> &spans, qsizetype at) {
        for (const auto &s : spans)
            if (at >= s.start && at < s.start + s.length)
                return s.role;
        return R::base;
    };
    // Keywords and types are painted after comments and strings: return turns keyword inside the
    // comment while x after it stays comment, and Hello turns type inside the string while its
    // opening quote stays string.
    const QString swift = u"// return x\nlet s = \"Hello World\""_s;
    const auto spans = EditorSyntaxHighlighter::spans(swift, EditorLanguage::swift);
    EXPECT_EQ(roleAt(spans, 0), R::comment);
    EXPECT_EQ(roleAt(spans, swift.indexOf(u"return")), R::keyword);
    EXPECT_EQ(roleAt(spans, swift.indexOf(u"x\n")), R::comment);
    EXPECT_EQ(roleAt(spans, swift.indexOf(u"Hello")), R::type);
    EXPECT_EQ(roleAt(spans, swift.indexOf(u"\"Hello") ), R::string);

    // The comment marker that counts for SQL here is //, so the line starting with -- stays base.
    const QString sql = u"select 1\n-- not a comment\n// comment"_s;
    const auto sqlSpans = EditorSyntaxHighlighter::spans(sql, EditorLanguage::sql);
    EXPECT_EQ(roleAt(sqlSpans, 0), R::keyword);
    EXPECT_EQ(roleAt(sqlSpans, sql.indexOf(u"--")), R::base);
    EXPECT_EQ(roleAt(sqlSpans, sql.indexOf(u"//")), R::comment);

    // A # makes a heading only at the start of a line: the one at position 2 stays base. Text
    // between the fences takes the string role.
    const QString md = u"a # not heading\n# Heading\n```\ncode\n```"_s;
    const auto mdSpans = EditorSyntaxHighlighter::spans(md, EditorLanguage::markdown);
    EXPECT_EQ(roleAt(mdSpans, 2), R::base);
    EXPECT_EQ(roleAt(mdSpans, md.indexOf(u"# Heading")), R::keyword);
    EXPECT_EQ(roleAt(mdSpans, md.indexOf(u"code")), R::string);

    EXPECT_TRUE(EditorSyntaxHighlighter::spans(u"let x = 1"_s, EditorLanguage::plainText).empty());
    // The length is 2,097,153 characters, one more than 2 × 1024 × 1024; a text this long gets no
    // spans, even in a language that has rules.
    EXPECT_TRUE(EditorSyntaxHighlighter::spans(QString(0x200001, u'a'), EditorLanguage::swift).empty());
    // java uses the shared keyword list: fun is a keyword there too.
    EXPECT_EQ(roleAt(EditorSyntaxHighlighter::spans(u"fun"_s, EditorLanguage::java), 0), R::keyword);
}

// A long text runs its rules side by side: the paint order must still be the rules'
// order, so a long text is coloured as its short pieces are, piece after piece.
TEST(SyntaxColouring, ALongTextIsColouredAsItsPieces)
{
    // Comment, string, number, type and keyword overlap here, so a wrong paint order would show.
    // The block comment is closed and the piece ends with a line feed, so no comment runs into the
    // next copy.
    const QString piece = u"// return \"x\" 42\nlet s = \"Hello\" /* Int */ + 3.5\n"_s;
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += piece;
    // A piece has 49 characters, so 2000 copies make 98,000, above the required 65,536. The
    // assertion stops a shortened piece from quietly turning this into a short-text test.
    ASSERT_GT(text.size(), 64 * 1024);
    const auto small = EditorSyntaxHighlighter::spans(piece, EditorLanguage::swift);
    std::vector<EditorColorSpan> wanted;
    for (int i = 0; i < 2000; ++i)
        for (EditorColorSpan span : small) {
            // Moves the span to its copy's place: in the third copy, i = 2, a start of 0 becomes
            // 98.
            span.start += i * piece.size();
            wanted.push_back(span);
        }
    // Equality covers the order of the spans as well as their starts, lengths and roles, so
    // results from rules run side by side must come out in text order.
    EXPECT_EQ(EditorSyntaxHighlighter::spans(text, EditorLanguage::swift), wanted);
}

} // namespace orv::test
