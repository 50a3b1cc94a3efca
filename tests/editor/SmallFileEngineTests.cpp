/*
 * Exercises the engine that holds a whole text file in a document. Opening decodes the bytes and
 * turns line terminators into line feeds; edits go to the document and, when a stack is passed, to
 * its undo history; saving encodes the text again with the remembered encoding and line ending.
 * Files above a threshold are loaded by a worker, and until that ends the engine answers from the
 * raw bytes. An event log attached partway through a test records only what follows, so where it
 * is created decides which events are compared.
 */
#include "editor/EditorBufferFactory.h"
#include "editor/SmallFileEngine.h"

#include "EditorTestSupport.h"

#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QUndoStack>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace orv::test {

class SmallEngine : public EditorFiles {
protected:
    // The file must already be written, because its size is read here and handed to the engine.
    // EXPECT is used since ASSERT cannot return from a function with a result; a failed open gives
    // null.
    std::unique_ptr<SmallFileEngine> open(const QString &name)
    {
        auto engine = SmallFileEngine::open(path(name), QFileInfo(path(name)).size());
        EXPECT_TRUE(engine.has_value());
        return engine ? std::move(*engine) : nullptr;
    }
};

TEST_F(SmallEngine, DecodesEncodingsAndRestoresThemOnSave)
{
    const QString text = u"olá\r\nmundo\r\n"_s;
    // UTF-16 is recognised by its byte order mark. The Latin-1 case has none: its "á" is a single
    // byte followed by a carriage return, which is not valid UTF-8.
    const struct {
        const char *name;
        QByteArray bytes;
        TextEncoding encoding;
        EditorLineEnding ending;
    } cases[] = {
        {"latin1.txt", iconv(text.toUtf8(), "ISO-8859-1"), TextEncoding::latin1, EditorLineEnding::crlf},
        {"utf16le.txt", QByteArray("\xFF\xFE", 2) + iconv(text.toUtf8(), "UTF-16LE"), TextEncoding::utf16LE,
         EditorLineEnding::crlf},
        {"utf16be.txt", QByteArray("\xFE\xFF", 2) + iconv(text.toUtf8(), "UTF-16BE"), TextEncoding::utf16BE,
         EditorLineEnding::crlf},
        {"utf8.txt", text.toUtf8(), TextEncoding::utf8, EditorLineEnding::crlf},
        {"cr.txt", "a\rb", TextEncoding::utf8, EditorLineEnding::cr},
        {"mixed.txt", "a\rb\nc", TextEncoding::utf8, EditorLineEnding::lf},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        put(name, c.bytes);
        auto engine = open(name);
        ASSERT_TRUE(engine) << c.name;
        EXPECT_EQ(engine->encoding(), c.encoding) << c.name;
        EXPECT_EQ(engine->lineEnding(), c.ending) << c.name;
        // Inside the document lines are separated by line feeds only, whatever the file used.
        EXPECT_FALSE(engine->fullText()->contains(u'\r')) << c.name;
        engine->setLineEnding(c.ending); // marks it modified; the save writes the same bytes back
        ASSERT_TRUE(engine->save()) << c.name;
        // The mixed file cannot come back unchanged, because its lone carriage return is saved as
        // a line feed.
        if (QByteArray(c.name) != "mixed.txt") {
            EXPECT_EQ(read(name), c.bytes) << c.name;
        }
    }
}

TEST_F(SmallEngine, MixedTerminatorsSaveAsTheDetectedOne)
{
    // Two CRLF against one LF make CRLF the detected ending, so the saved "b" gains a carriage
    // return. No edit precedes the save, and the file is rewritten all the same.
    put(u"mixed.txt"_s, "a\r\nb\nc\r\n");
    auto engine = open(u"mixed.txt"_s);
    EXPECT_EQ(engine->lineEnding(), EditorLineEnding::crlf);
    ASSERT_TRUE(engine->save());
    EXPECT_EQ(read(u"mixed.txt"_s), "a\r\nb\r\nc\r\n");
}

TEST_F(SmallEngine, BomIsDroppedAndOutsideLatin1SwitchesToUtf8)
{
    put(u"bom.txt"_s, "\xEF\xBB\xBFhi\n");
    auto bom = open(u"bom.txt"_s);
    EXPECT_EQ(bom->fullText(), u"hi\n"_s);
    // The text after the final line feed counts as a line, even when it is empty.
    EXPECT_EQ(bom->lineCount(), 2);
    ASSERT_TRUE(bom->save());
    EXPECT_EQ(read(u"bom.txt"_s), "hi\n");

    put(u"l1.txt"_s, "caf\xE9");
    auto latin = open(u"l1.txt"_s);
    EventLog log(*latin);
    // The range is an offset and a length: {4, 0} inserts after the fourth character of "café".
    // Latin-1 has no euro sign, so the save moves the whole file to UTF-8 and the old "é" grows
    // from one byte to two.
    latin->replaceRange({4, 0}, u" €"_s, latin->undoStack());
    ASSERT_TRUE(latin->save());
    EXPECT_EQ(latin->encoding(), TextEncoding::utf8);
    EXPECT_EQ(read(u"l1.txt"_s), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(latin->isDirty());
    EXPECT_EQ(log.kinds().back(), EditorBufferEvent::Kind::savedToDisk);
}

TEST_F(SmallEngine, ReplaceAllReplacesEachOriginalMatchOnceAndUndoesAsOneStep)
{
    put(u"a.txt"_s, "aaa");
    auto engine = open(u"a.txt"_s);
    EventLog log(*engine);
    // Matches are taken from the original text. Searching the result again would find new matches
    // in each "aa" and never finish; here 3 matches give 6 letters and a single undo step.
    EXPECT_EQ(engine->replaceAll(u"a"_s, u"aa"_s, false, true, engine->undoStack()), 3);
    EXPECT_EQ(engine->fullText(), u"aaaaaa"_s);
    EXPECT_TRUE(engine->isDirty());
    EXPECT_EQ(engine->undoStack()->count(), 1);
    engine->undoStack()->undo();
    EXPECT_EQ(engine->fullText(), u"aaa"_s);
    engine->undoStack()->redo();
    EXPECT_EQ(engine->fullText(), u"aaaaaa"_s);

    // An empty query would match at every position, so it counts as no match.
    EXPECT_EQ(engine->replaceAll(u""_s, u"x"_s, false, true, nullptr), 0);
    EXPECT_FALSE(engine->replaceFirst(u""_s, u"x"_s, false, true, nullptr));
    // The two flags are regular expression and case sensitivity. "(A)" thus matches each of the 6
    // small letters, and $1 inserts the letter as found, not as typed in the pattern.
    EXPECT_EQ(engine->replaceAll(u"(A)"_s, u"<$1>"_s, true, false, nullptr), 6);
    EXPECT_EQ(engine->fullText(), u"<a><a><a><a><a><a>"_s);
    EXPECT_EQ(engine->replaceAll(u"("_s, u"x"_s, true, true, nullptr), 0); // does not compile: nothing
}

TEST_F(SmallEngine, ColouringInsideTheSuppressionLeavesTheBufferClean)
{
    put(u"c.swift"_s, "let x = 1\n");
    auto engine = open(u"c.swift"_s);
    EventLog log(*engine);
    // Applying a format makes a QTextDocument report a content change although no character
    // differs. Without the suppression, syntax colouring would mark an untouched file as modified.
    engine->withSuppressedDirtyNotifications([&] {
        QTextCursor cursor(engine->document());
        cursor.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setForeground(Qt::red);
        cursor.mergeCharFormat(format);
    });
    EXPECT_FALSE(engine->isDirty());
    EXPECT_TRUE(log.events.empty());
    // Skipping this turn would let the insertions below count as suppressed too.
    QCoreApplication::processEvents(); // the suppression ends on the next turn of the loop
    // Typing in the view's document marks it modified once.
    QTextCursor(engine->document()).insertText(u"// "_s);
    // The buffer is already dirty, so a second insertion adds no event.
    QTextCursor(engine->document()).insertText(u"x"_s);
    EXPECT_TRUE(engine->isDirty());
    EXPECT_EQ(log.kinds(), std::vector{EditorBufferEvent::Kind::dirtyChanged});
}

TEST_F(SmallEngine, LinesCountAndRevert)
{
    put(u"l.txt"_s, "a\n");
    auto engine = open(u"l.txt"_s);
    EXPECT_EQ(engine->lineCount(), 2);
    EXPECT_EQ(engine->lines(1, 5), QStringList({u"a"_s, u""_s}));
    EXPECT_TRUE(engine->lines(0, 5).isEmpty());
    EXPECT_TRUE(engine->lines(1, 0).isEmpty());

    engine->replaceRange({0, 1}, u"b"_s, engine->undoStack());
    // The file differs from both the opened and the edited text, which shows that revert reads the
    // disk and does not undo.
    put(u"l.txt"_s, "other\ntext");
    EventLog log(*engine);
    ASSERT_TRUE(engine->revert());
    EXPECT_EQ(engine->fullText(), u"other\ntext"_s);
    EXPECT_FALSE(engine->isDirty());
    EXPECT_EQ(engine->undoStack()->count(), 0);
    // The reload is announced before the dirty change, so a listener reacting to the second
    // already sees the new text.
    EXPECT_EQ(log.kinds(), (std::vector{EditorBufferEvent::Kind::fullReload, EditorBufferEvent::Kind::dirtyChanged}));
    // A failed revert has to leave the current text alone.
    QFile::remove(path(u"l.txt"_s));
    EXPECT_FALSE(engine->revert());
    EXPECT_EQ(engine->fullText(), u"other\ntext"_s);
}

// A large file is built off the GUI thread; the head shown meanwhile must be the start
// of the text the document gets, and the answers given from the bytes must match it.
TEST_F(SmallEngine, BackgroundLoadMatchesTheWholeFileRead)
{
    // The extra 4096 bytes keep each case over the threshold at which loading moves to the
    // background.
    constexpr qint64 kSize = SmallFileEngine::kBackgroundLoadBytes + 4096;
    const auto repeat = [](const QByteArray &unit) {
        QByteArray out;
        while (out.size() < kSize)
            out += unit;
        return out;
    };
    // In the second case the leading "x" shifts each two-byte "é" to an odd offset, so one
    // occupies bytes 65535 and 65536 and a cut after 64 KiB splits it. In the last case the head
    // is plain ASCII and the only invalid byte comes at the end, so the encoding is settled after
    // the head was shown.
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // A 64 KiB head cut inside "é" (2 bytes) unless a line feed comes first.
    const std::vector<Case> cases = {
        {"utf8 lines with crlf", repeat("olá mundo, linha de texto\r\n")},
        {"one utf8 line with no line feed", "x" + repeat("é")},
        {"lone carriage returns", repeat("abc\rdef\r")},
        {"latin1 bytes", repeat("caf\xE9 au lait\n")},
        {"valid utf8 until the last line", repeat("plain ascii line\n") + "caf\xE9\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = u"big.txt"_s;
        put(name, c.bytes);
        auto engine = open(name);
        ASSERT_TRUE(engine);
        ASSERT_TRUE(engine->isLoading());
        const QString head = engine->loadingHead();
        // Taken while the engine still answers from the bytes, and compared with the document's
        // count after loading.
        const qint64 linesBefore = engine->lineCount();
        EXPECT_FALSE(head.isEmpty());
        // A replacement character would reveal a split character or Latin-1 bytes read as UTF-8.
        EXPECT_FALSE(head.contains(QChar::ReplacementCharacter));

        EventLog log(*engine);
        engine->finishLoading();
        EXPECT_FALSE(engine->isLoading());
        SmallFileEngine::Decoded whole = SmallFileEngine::decode(c.bytes);
        // The ending has to be detected before the next line, which leaves only line feeds.
        const EditorLineEnding ending = SmallFileEngine::detectLineEnding(whole.text);
        // CRLF goes first; replacing lone carriage returns first would turn each pair into two
        // line feeds.
        whole.text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        EXPECT_EQ(engine->fullText(), whole.text);
        EXPECT_TRUE(whole.text.startsWith(head));
        EXPECT_EQ(engine->encoding(), whole.encoding);
        EXPECT_EQ(engine->lineEnding(), ending);
        EXPECT_EQ(engine->lineCount(), linesBefore);
        EXPECT_FALSE(engine->isDirty());
        EXPECT_EQ(log.kinds(), std::vector{EditorBufferEvent::Kind::fullReload});
    }
}

TEST_F(SmallEngine, EditsSavesAndClosingDuringABackgroundLoad)
{
    QByteArray bytes;
    // The text is ASCII, so its byte count can serve as the character offset of "last" further
    // down.
    while (bytes.size() < SmallFileEngine::kBackgroundLoadBytes)
        bytes += "line of text\n";
    put(u"big.txt"_s, bytes + "last");
    {
        auto engine = open(u"big.txt"_s);
        ASSERT_TRUE(engine->isLoading());
        // An edit first completes the load, then lands in the whole document.
        ASSERT_TRUE(engine->replaceRange({qint64(bytes.size()), 4}, u"end"_s, engine->undoStack()));
        EXPECT_FALSE(engine->isLoading());
        EXPECT_TRUE(engine->isDirty());
        ASSERT_TRUE(engine->save());
        EXPECT_EQ(read(u"big.txt"_s), bytes + "end");
        // The undo history survives a save, so the edit can still be taken back.
        engine->undoStack()->undo();
        EXPECT_TRUE(engine->fullText()->endsWith(u"\nlast"_s));
    }
    // Closed while the worker runs: it stops, and nothing touches the dead engine.
    for (int i = 0; i < 3; ++i)
        open(u"big.txt"_s).reset();
    // Gives calls that the workers may have queued a chance to run now that their engines are
    // gone.
    QCoreApplication::processEvents();
}

TEST_F(SmallEngine, SaveKeepsModeOwnerXattrsAndWritesThroughSymlinks)
{
    const QString real = put(u"real.conf"_s, "a=1\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    // Not every file system accepts user attributes. If setting one fails, the check after the
    // save is left out and the rest still runs.
    const bool xattrs = ::setxattr(QFile::encodeName(real).constData(), "user.orv", "kept", 4, 0) == 0;
    ASSERT_TRUE(QFile::link(real, path(u"link.conf"_s)));
    // Something planted under the temporary's name must be neither followed nor emptied.
    const QString victim = put(u"victim"_s, "precious");
    ASSERT_TRUE(QFile::link(victim, path(u".real.conf.orv.tmp"_s)));

    auto engine = open(u"link.conf"_s);
    engine->replaceRange({0, 0}, u"# x\n"_s, nullptr);
    ASSERT_TRUE(engine->save());
    EXPECT_TRUE(QFileInfo(path(u"link.conf"_s)).isSymLink());
    EXPECT_EQ(read(u"real.conf"_s), "# x\na=1\n");
    EXPECT_EQ(read(u"victim"_s), "precious");
    EXPECT_FALSE(QFileInfo::exists(path(u".real.conf.orv.tmp"_s)));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    // A save that creates a new file and renames it would otherwise leave that file with default
    // permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (xattrs) {
        // The attribute is stored without a terminator, so the zeroed array supplies the one the
        // string comparison needs.
        char value[16] = {};
        EXPECT_EQ(::getxattr(QFile::encodeName(real).constData(), "user.orv", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    // The stamp of the own save matches the file, so no outside change is seen.
    EXPECT_EQ(engine->lastKnownStamp(), FileStamp::of(real));
}

TEST_F(SmallEngine, SaveWithoutPathOrIntoAReadOnlyFolderFails)
{
    QDir().mkpath(path(u"ro"_s));
    const QString file = put(u"ro/f.txt"_s, "x");
    // The file itself stays writable; without write permission on the folder the temporary beside
    // it cannot be created.
    ASSERT_EQ(::chmod(QFile::encodeName(path(u"ro"_s)).constData(), 0500), 0);
    auto engine = open(u"ro/f.txt"_s);
    engine->replaceRange({0, 0}, u"y"_s, nullptr);
    // The result is kept and the mode restored before any assertion, since an early return would
    // leave a folder that cleanup cannot empty.
    const auto saved = engine->save();
    ::chmod(QFile::encodeName(path(u"ro"_s)).constData(), 0700);
    // Root ignores permission bits, so the save would succeed and there is nothing to check.
    if (::geteuid() != 0) {
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), u"Falha ao abrir arquivo temporário"_s);
        EXPECT_TRUE(engine->isDirty());
        EXPECT_EQ(read(u"ro/f.txt"_s), "x");
    }
    Q_UNUSED(file);
}

} // namespace orv::test
