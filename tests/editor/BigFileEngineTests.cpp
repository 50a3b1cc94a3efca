#include "editor/BigFileEngine.h"
#include "editor/ByteScan.h"

#include "EditorTestSupport.h"

#include <QCoreApplication>
#include <QUndoStack>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv::test {

// The piece table over files of any size (the factory only picks it from 50 MiB on).
class BigEngine : public EditorFiles {
protected:
    std::shared_ptr<BigFileEngine> open(const QString &name, bool index = true)
    {
        auto engine = BigFileEngine::open(path(name), QFileInfo(path(name)).size());
        EXPECT_TRUE(engine.has_value());
        if (!engine)
            return nullptr;
        if (index)
            (*engine)->waitForIndex();
        return *engine;
    }
    static QString text(BigFileEngine &e) { return e.lines(1, e.lineCount()).join(u'\n'); }
    // A small chunk cuts a small file in many places, spread over several scanners.
    std::shared_ptr<BigFileEngine> openChunked(const QString &name, qint64 chunk, int threads)
    {
        auto engine = BigFileEngine::open(path(name), QFileInfo(path(name)).size(), {chunk, threads});
        EXPECT_TRUE(engine.has_value());
        if (!engine)
            return nullptr;
        (*engine)->waitForIndex();
        return *engine;
    }
    static std::vector<qint64> plainFeeds(const QByteArray &bytes)
    {
        std::vector<qint64> out;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n')
                out.push_back(i);
        return out;
    }
};

TEST_F(BigEngine, LinesFollowTheLineFeeds)
{
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 lines;
        QStringList first;
        EditorLineEnding ending;
    } cases[] = {
        {"a.txt", "a\nb\n", 2, {u"a"_s, u"b"_s, u""_s}, EditorLineEnding::lf},
        {"b.txt", "a\nb", 2, {u"a"_s, u"b"_s}, EditorLineEnding::lf},
        {"crlf.txt", "a\r\nb\r\n", 2, {u"a"_s, u"b"_s, u""_s}, EditorLineEnding::crlf},
        {"cr.txt", "a\rb\rc", 1, {u"abc"_s}, EditorLineEnding::cr},
        {"empty.txt", "", 1, {u""_s}, EditorLineEnding::lf},
    };
    for (const auto &c : cases) {
        put(QString::fromLatin1(c.name), c.bytes);
        auto e = open(QString::fromLatin1(c.name));
        EXPECT_EQ(e->lineCount(), c.lines) << c.name;
        EXPECT_EQ(e->lines(1, 10), c.first) << c.name;
        EXPECT_EQ(e->lineEnding(), c.ending) << c.name;
        EXPECT_FALSE(e->line(qint64(c.first.size()) + 1)) << c.name;
        EXPECT_TRUE(e->lines(0, 3).isEmpty());
    }
    put(u"r.txt"_s, "ab\r\ncd");
    EXPECT_EQ(open(u"r.txt"_s)->lineByteRange(1), (EditorRange{0, 3})); // the CR belongs to the line
}

TEST_F(BigEngine, FirstLinesAreReadableWhileIndexing)
{
    QByteArray content;
    for (int i = 0; i < 1000; ++i)
        content += "line " + QByteArray::number(i) + "\n";
    put(u"i.txt"_s, content);
    auto e = open(u"i.txt"_s, false);
    EXPECT_EQ(e->lines(1, 3), QStringList({u"line 0"_s, u"line 1"_s, u"line 2"_s}));
    e->waitForIndex();
    EXPECT_FALSE(e->isIndexing());
    EXPECT_EQ(e->lineCount(), 1000);
    EXPECT_EQ(e->line(1000), u"line 999"_s);
}

TEST_F(BigEngine, EditsSplitPiecesKeepTheIndexAndUndo)
{
    put(u"e.txt"_s, "one\ntwo\nthree\n");
    auto e = open(u"e.txt"_s);
    EventLog log(*e);
    QUndoStack *undo = e->undoStack();
    ASSERT_TRUE(e->replaceRange({0, 0}, u"zero\n"_s, undo));          // at the start
    ASSERT_TRUE(e->replaceRange({e->byteSize(), 0}, u"four"_s, undo)); // at the end
    ASSERT_TRUE(e->replaceRange({6, 2}, u"W\nX"_s, undo));             // inside the original piece
    EXPECT_EQ(text(*e), u"zero\noW\nX\ntwo\nthree\nfour"_s);
    EXPECT_EQ(e->lineCount(), 6);
    ASSERT_TRUE(e->replaceRange({2, 12}, u""_s, undo)); // a deletion across four pieces
    EXPECT_EQ(text(*e), u"zethree\nfour"_s);
    EXPECT_EQ(e->lineCount(), 2);
    EXPECT_EQ(e->byteSize(), 12);
    ASSERT_TRUE(e->replaceRange({100, 5}, u"!"_s, undo)); // past the end: clamped
    EXPECT_EQ(text(*e), u"zethree\nfour!"_s);

    while (undo->canUndo())
        undo->undo();
    EXPECT_EQ(text(*e), u"one\ntwo\nthree"_s);
    EXPECT_EQ(e->lineCount(), 3);
    undo->redo();
    EXPECT_EQ(e->line(1), u"zero"_s);
    EXPECT_EQ(log.events.front().kind, EditorBufferEvent::Kind::textReplaced);
    EXPECT_EQ(log.events.back().kind, EditorBufferEvent::Kind::dirtyChanged);
}

TEST_F(BigEngine, ReplaceAllReplacesEachOriginalMatchOnce)
{
    put(u"a.txt"_s, "a a a\nb A");
    auto e = open(u"a.txt"_s);
    EXPECT_EQ(e->replaceAll(u"a"_s, u"ab"_s, false, true, e->undoStack()), 3);
    EXPECT_EQ(text(*e), u"ab ab ab\nb A"_s);
    EXPECT_EQ(e->lineCount(), 2);
    EXPECT_EQ(e->replaceAll(u"a"_s, u"x"_s, false, false, e->undoStack()), 4);
    EXPECT_EQ(text(*e), u"xb xb xb\nb x"_s);
    EXPECT_EQ(e->replaceAll(u"(x)b"_s, u"[$1]"_s, true, true, e->undoStack()), 3);
    EXPECT_EQ(text(*e), u"[x] [x] [x]\nb x"_s);
    e->undoStack()->undo();
    e->undoStack()->undo();
    EXPECT_EQ(text(*e), u"ab ab ab\nb A"_s);
    EXPECT_EQ(e->replaceFirst(u"b A"_s, u"-"_s, false, true, nullptr), (EditorRange{9, 1}));
    EXPECT_FALSE(e->replaceFirst(u"zzz"_s, u"-"_s, false, false, nullptr));
}

TEST_F(BigEngine, SearchFindsMatchesAcrossTheWindowEdge)
{
    // Decoded windows are 2 MiB here (several side by side after the first), byte
    // windows 1 MiB within 4 MiB chunks: put matches across both, and two in later
    // decoded windows.
    QByteArray content(34 * 1024 * 1024, 'x');
    const qint64 at8 = 8 * 1024 * 1024 - 3, atCut = 2 * 1024 * 1024 - 2, at25 = 25 * 1024 * 1024;
    content.replace(at8, 6, "NeEdLe");
    content.replace(1024 * 1024 - 1, 4, "pinO");
    content.replace(at25, 5, "\xC3\xA9gua");
    content.replace(33 * 1024 * 1024, 5, "\xC3\xA9gua");
    content.replace(atCut, 5, "olá!");
    put(u"w.txt"_s, content);
    auto e = open(u"w.txt"_s);
    EXPECT_EQ(e->find(u"needle"_s, false, false, 0), (EditorRange{at8, 6}));
    EXPECT_EQ(e->find(u"NeEdLe"_s, false, true, 0), (EditorRange{at8, 6}));
    EXPECT_FALSE(e->find(u"needle"_s, false, true, 0));
    EXPECT_EQ(e->find(u"OLÁ"_s, false, false, 0), (EditorRange{atCut, 4})); // non-ASCII: decoded path
    EXPECT_EQ(e->find(u"o.á"_s, true, true, 0), (EditorRange{atCut, 4}));
    EXPECT_EQ(e->find(u"needle"_s, false, false, at8 + 1), (EditorRange{at8, 6})); // wraps once
    EXPECT_EQ(e->find(u"PINO"_s, false, false, 0), (EditorRange{1024 * 1024 - 1, 4}));
    EXPECT_EQ(e->find(u"ÉGUA"_s, false, false, 0), (EditorRange{at25, 5})); // the earlier of two windows
    EXPECT_EQ(e->find(u"é.ua"_s, true, true, atCut), (EditorRange{at25, 5}));
    EXPECT_EQ(e->find(u"pinO"_s, false, true, 0), (EditorRange{1024 * 1024 - 1, 4}));
}

// Finds without case with accented needles look for the needle's ASCII in the bytes
// and compare only around it, or decode everything once that ASCII stands too often:
// both against a search of the whole decoded text, in UTF-8 and ISO Latin 1.
TEST_F(BigEngine, AccentedFindsWithoutCaseAgreeWithTheDecodedText)
{
    const QStringList words = {u"de"_s,    u"ação"_s, u"Ação"_s, u"coração"_s, u"água"_s, u"ÁGUA"_s, u"não"_s,
                               u"está"_s,  u"rua"_s,  u"Gatos"_s, u"straße"_s, u"lá"_s,   u"\n"_s,   u"Não"_s};
    quint32 seed = 11;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (const bool latin1 : {false, true}) {
        for (const qsizetype size : {qsizetype(40'000), qsizetype(1'600'000)}) {
            SCOPED_TRACE(QString(u"latin1 %1, %2 characters"_s).arg(latin1).arg(size).toStdString());
            QString text;
            while (text.size() < size)
                text += words[next() % words.size()] + u' ';
            put(u"a.txt"_s, latin1 ? text.toLatin1() : text.toUtf8());
            auto e = open(u"a.txt"_s);
            const auto bytesOf = [&](QStringView t) { return qint64(latin1 ? t.size() : t.toUtf8().size()); };
            for (int round = 0; round < 60; ++round) {
                const qsizetype at = qsizetype(next() % quint32(text.size() - 12));
                QString needle = text.mid(at, 4 + qsizetype(next() % 8));
                if (!needle.contains(u'ã') && !needle.contains(u'á') && !needle.contains(u'ç'))
                    continue;
                const QString changed = round % 3 == 0 ? needle.toUpper() : needle.toLower();
                if (round % 3 != 2 && changed.size() == needle.size()) // "ß" upper-cases to "SS"
                    needle = changed;
                const qsizetype fromChar = qsizetype(next() % quint32(text.size()));
                qsizetype expected = text.indexOf(needle, fromChar, Qt::CaseInsensitive);
                if (expected < 0)
                    expected = text.indexOf(needle, 0, Qt::CaseInsensitive);
                ASSERT_GE(expected, 0);
                const auto found = e->find(needle, false, false, bytesOf(QStringView(text).left(fromChar)));
                ASSERT_TRUE(found) << needle.toStdString();
                EXPECT_EQ(*found, (EditorRange{bytesOf(QStringView(text).left(expected)),
                                               bytesOf(QStringView(text).mid(expected, needle.size()))}))
                    << needle.toStdString() << " from " << fromChar;
            }
        }
    }
}

// The index and the byte search step sixteen bytes at a time: against a plain reading
// of the same bytes, at every alignment, the first and last bytes included.
TEST_F(BigEngine, IndexAndByteSearchAgreeWithAPlainReading)
{
    QByteArray content;
    quint32 seed = 7;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const char alphabet[] = "abcABC-\n";
    for (int i = 0; i < 3000; ++i)
        content += alphabet[next() % 8];
    content[0] = '\n';
    content[content.size() - 1] = '\n';
    put(u"s.txt"_s, content);
    auto e = open(u"s.txt"_s);
    ASSERT_EQ(e->lineCount(), content.count('\n'));
    qint64 start = 0;
    for (qint64 n = 1; n <= e->lineCount(); ++n) {
        const qint64 feed = content.indexOf('\n', start);
        ASSERT_EQ(e->lineByteRange(n), (EditorRange{start, feed - start})) << n;
        start = feed + 1;
    }
    const QByteArray lower = content.toLower();
    for (int round = 0; round < 400; ++round) {
        const qsizetype length = 1 + qsizetype(next() % 6);
        const qsizetype at = qsizetype(next() % quint32(content.size() - length));
        QByteArray needle = content.mid(at, length);
        if (needle.contains('\n'))
            continue;
        const qint64 from = qint64(next() % quint32(content.size()));
        const bool caseSensitive = round % 2 == 0;
        if (!caseSensitive)
            needle = round % 4 == 1 ? needle.toUpper() : needle.toLower();
        const QByteArray &hay = caseSensitive ? content : lower;
        const QByteArray wanted = caseSensitive ? needle : needle.toLower();
        qsizetype expected = hay.indexOf(wanted, from);
        if (expected < 0)
            expected = hay.indexOf(wanted, 0);
        const auto found = e->find(QString::fromLatin1(needle), false, caseSensitive, from);
        ASSERT_TRUE(found) << needle.constData();
        EXPECT_EQ(*found, (EditorRange{expected, length})) << needle.constData() << " from " << from;
    }
}

// A file of several 4 MiB chunks is indexed in parts side by side, each read in 64 KiB
// stretches: line feeds on both sides of each cut come back once, in order, and a CR LF
// cut in two still ends its line.
TEST_F(BigEngine, IndexJoinsThePartsInOrder)
{
    constexpr qint64 kChunk = 4 * 1024 * 1024, kStretch = 64 * 1024;
    QByteArray content(3 * kChunk + 100, 'x');
    const QList<qint64> feeds{0,          kStretch - 1,   kStretch,       5 * kStretch,   kChunk,
                              kChunk + 1, 2 * kChunk + 5, 3 * kChunk - 1, 3 * kChunk + 99};
    for (qint64 at : feeds)
        content[at] = '\n';
    content[5 * kStretch - 1] = '\r';
    content[kChunk - 1] = '\r';
    put(u"parts.txt"_s, content);
    auto e = open(u"parts.txt"_s);
    ASSERT_EQ(e->lineCount(), feeds.size());
    qint64 start = 0;
    for (qsizetype k = 0; k < feeds.size(); ++k) {
        EXPECT_EQ(e->lineByteRange(k + 1), (EditorRange{start, feeds[k] - start})) << k;
        start = feeds[k] + 1;
    }
    EXPECT_EQ(e->line(4)->size(), 4 * kStretch - 2); // the CR before the cut is not text
}

// The vector scans against a byte-by-byte reading, at every level this processor runs:
// hays that end inside a vector, needles longer than one, letters beside the ASCII
// letters ('@' and '`', '[' and '{' differ by the case bit too) and UTF-8 bytes, which
// compare as they are.
TEST(ByteScans, AgreeWithAPlainReadingAtEveryLevel)
{
    quint32 seed = 11;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const char alphabet[] = "aAzZ@`[{\n\xC3\xA9\x89";
    const int letters = int(sizeof alphabet) - 1;
    QByteArray hay;
    for (int i = 0; i < 4099; ++i)
        hay += alphabet[next() % letters];
    const auto fold = [](QByteArray b) {
        for (char &c : b)
            c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        return b;
    };
    const QByteArray folded = fold(hay);
    for (const ByteScan::Level level : {ByteScan::Level::portable, ByteScan::Level::sse2, ByteScan::Level::avx2}) {
        if (!ByteScan::supports(level))
            continue;
        SCOPED_TRACE(int(level));
        for (qint64 from : {0, 1, 15, 31, 63, 100}) {
            for (qint64 to : {qint64(hay.size()), qint64(hay.size()) - 1, from + 64, from + 65, from + 3}) {
                std::vector<qint64> out(size_t(to - from));
                out.resize(size_t(ByteScan::newlines(hay.constData(), from, to, out.data(), level)));
                std::vector<qint64> wanted;
                for (qint64 i = from; i < to; ++i)
                    if (hay[i] == '\n')
                        wanted.push_back(i);
                ASSERT_EQ(out, wanted) << from << ".." << to;
            }
        }
        for (int round = 0; round < 600; ++round) {
            const qsizetype m = 1 + qsizetype(next() % 40);
            const qsizetype at = qsizetype(next() % quint32(hay.size() - m));
            const qsizetype size = at + m + qsizetype(next() % 70);
            const bool caseless = round % 2 == 1;
            QByteArray needle = hay.mid(at, m);
            if (round % 5 == 0)
                needle[needle.size() - 1] = '\xC3'; // often absent
            if (caseless)
                needle = fold(needle);
            const QByteArray &text = caseless ? folded : hay;
            const qint64 wanted = text.left(std::min(size, hay.size())).indexOf(needle);
            ASSERT_EQ(ByteScan::find(hay.constData(), std::min(size, hay.size()), needle.constData(), m, caseless, level),
                      wanted)
                << "round " << round;
        }
    }
}

TEST_F(BigEngine, RefusesTextTheEncodingCannotHold)
{
    put(u"l.txt"_s, "caf\xE9\n");
    auto e = open(u"l.txt"_s);
    ASSERT_EQ(e->encoding(), TextEncoding::latin1);
    const auto refused = e->replaceRange({0, 0}, u"€"_s, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(u"Latin-1"_s));
    EXPECT_FALSE(e->isDirty());
    ASSERT_TRUE(e->replaceRange({0, 0}, u"é"_s, nullptr));
    EXPECT_EQ(e->line(1), u"écafé"_s);
}

TEST_F(BigEngine, Utf16IsIndexedByCodeUnit)
{
    // U+010A has the byte 0x0A in it; only real line feeds count.
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) + iconv(u"Ċa\nb\nĊ"_s.toUtf8(), "UTF-16LE");
    put(u"u.txt"_s, bytes);
    auto e = open(u"u.txt"_s);
    EXPECT_EQ(e->encoding(), TextEncoding::utf16LE);
    EXPECT_EQ(e->lineCount(), 3);
    EXPECT_EQ(e->lines(1, 3), QStringList({u"Ċa"_s, u"b"_s, u"Ċ"_s}));
    const auto range = e->lineByteRange(2);
    ASSERT_TRUE(range);
    ASSERT_TRUE(e->replaceRange(*range, u"x\ny"_s, nullptr));
    EXPECT_EQ(e->lines(1, 4), QStringList({u"Ċa"_s, u"x"_s, u"y"_s, u"Ċ"_s}));
}

TEST_F(BigEngine, SaveStreamsThroughTheHiddenTemporaryAndKeepsTheFile)
{
    const QString file = put(u"big.log"_s, "one\ntwo\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0604), 0);
    auto e = open(u"big.log"_s);
    EventLog log(*e);
    ASSERT_TRUE(e->replaceRange({0, 3}, u"ONE"_s, e->undoStack()));
    ASSERT_TRUE(e->save());
    e->waitForSave();
    EXPECT_EQ(read(u"big.log"_s), "ONE\ntwo\n");
    EXPECT_FALSE(QFileInfo::exists(path(u".big.log.orv.tmp"_s)));
    EXPECT_FALSE(e->isDirty());
    EXPECT_EQ(log.kinds().back(), EditorBufferEvent::Kind::savedToDisk);
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(e->lastKnownStamp(), FileStamp::of(file));
    // Undo still works after the save moved the buffer onto the new file.
    e->undoStack()->undo();
    EXPECT_EQ(e->line(1), u"one"_s);

    // An edit while the save runs: the file gets the state at save(), the buffer stays modified.
    ASSERT_TRUE(e->save());
    ASSERT_TRUE(e->replaceRange({0, 0}, u"+"_s, nullptr));
    e->waitForSave();
    EXPECT_EQ(read(u"big.log"_s), "one\ntwo\n");
    EXPECT_TRUE(e->isDirty());
}

TEST_F(BigEngine, ANewLineEndingIsWritten)
{
    put(u"le.txt"_s, "a\nb\nc");
    auto e = open(u"le.txt"_s);
    e->setLineEnding(EditorLineEnding::crlf);
    ASSERT_TRUE(e->save());
    e->waitForSave();
    EXPECT_EQ(read(u"le.txt"_s), "a\r\nb\r\nc");
    EXPECT_EQ(e->lines(1, 3), QStringList({u"a"_s, u"b"_s, u"c"_s}));
}

TEST_F(BigEngine, SaveFailureIsReportedAndTheBufferStaysModified)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir().mkpath(path(u"ro"_s));
    put(u"ro/f.log"_s, "x\n");
    auto e = open(u"ro/f.log"_s);
    EventLog log(*e);
    ::chmod(QFile::encodeName(path(u"ro"_s)).constData(), 0500);
    ASSERT_TRUE(e->replaceRange({0, 0}, u"y"_s, nullptr));
    ASSERT_TRUE(e->save());
    e->waitForSave();
    ::chmod(QFile::encodeName(path(u"ro"_s)).constData(), 0700);
    ASSERT_EQ(log.kinds().back(), EditorBufferEvent::Kind::saveFailed);
    EXPECT_EQ(log.events.back().message, u"Falha ao abrir arquivo temporário"_s);
    EXPECT_TRUE(e->isDirty());
}

TEST_F(BigEngine, RevertDropsEditsAndUndo)
{
    put(u"r.txt"_s, "a\nb\n");
    auto e = open(u"r.txt"_s);
    ASSERT_TRUE(e->replaceRange({0, 1}, u"z"_s, e->undoStack()));
    put(u"r.txt"_s, "1\n2\n3\n");
    EventLog log(*e);
    ASSERT_TRUE(e->revert());
    EXPECT_EQ(e->lineCount(), 3);
    EXPECT_FALSE(e->isDirty());
    EXPECT_EQ(e->undoStack()->count(), 0);
    EXPECT_EQ(log.kinds(), (std::vector{EditorBufferEvent::Kind::fullReload, EditorBufferEvent::Kind::dirtyChanged}));
}

TEST_F(BigEngine, OutsideTruncationOfTheMappedFileDoesNotCrash)
{
    const QString file = put(u"t.txt"_s, QByteArray(64 * 1024, 'q') + "\nend\n");
    auto e = open(u"t.txt"_s);
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 10), 0);
    // Searches read through the descriptor: the lost bytes read as zeros there too.
    EXPECT_FALSE(e->find(u"end"_s, false, true, 0));
    EXPECT_TRUE(e->mappingDamaged());
    const auto last = e->line(2); // its page is past the new end of the file
    ASSERT_TRUE(last);
    EXPECT_TRUE(e->mappingDamaged());
}

} // namespace orv::test

namespace orv::test {

// The index built in chunks on several scanners against a plain reading of the bytes,
// for every cut of small chunks: CR LF endings (one chunk ending on the CR of a CR LF),
// no final line feed, empty lines and seeded random content.
TEST_F(BigEngine, ChunkedIndexEqualsAPlainReading)
{
    struct Case {
        QByteArray bytes;
        std::vector<qint64> chunks;
    };
    std::vector<Case> cases{
        {"abc\r\nxy\r\n\r\nlast\r\n", {4, 2, 6}}, // with 4 the first chunk ends on a CR
        {"one\ntwo\nthree", {2, 4, 8}},
        {"\n\n\n\na\n\n", {2, 4}},
        {"no line feed at all", {2, 6}},
    };
    quint32 seed = 2026;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 6; ++round) {
        QByteArray random;
        const char alphabet[] = "ab \r\n\n\xC3\xA9";
        for (quint32 i = 0, n = 500 + next() % 4000; i < n; ++i)
            random += alphabet[next() % 8];
        cases.push_back({random, {qint64(2 * (1 + next() % 40)), qint64(2 * (1 + next() % 400))}});
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case &k = cases[c];
        put(u"c.txt"_s, k.bytes);
        const std::vector<qint64> wanted = plainFeeds(k.bytes);
        const QList<QByteArray> lines = k.bytes.split('\n');
        for (qint64 chunk : k.chunks) {
            for (int threads : {1, 3, 8}) {
                SCOPED_TRACE(testing::Message() << "case " << c << ", chunk " << chunk << ", " << threads << " scanners");
                auto e = openChunked(u"c.txt"_s, chunk, threads);
                ASSERT_FALSE(e->isIndexing());
                EXPECT_EQ(e->indexedNewlines(), wanted);
                const qint64 count = k.bytes.endsWith('\n') ? qint64(wanted.size()) : qint64(wanted.size()) + 1;
                ASSERT_EQ(e->lineCount(), count);
                qint64 start = 0;
                for (qint64 n = 1; n <= count; ++n) {
                    const QByteArray &line = lines[qsizetype(n - 1)];
                    ASSERT_EQ(e->lineByteRange(n), (EditorRange{start, line.size()})) << n;
                    EXPECT_EQ(e->lineOfOffset(start), n);
                    start += line.size() + 1;
                }
            }
        }
    }
    put(u"crlf.txt"_s, "abc\r\nxy\r\n");
    auto e = openChunked(u"crlf.txt"_s, 4, 2);
    EXPECT_EQ(e->line(1), u"abc"_s);
    EXPECT_EQ(e->lineEnding(), EditorLineEnding::crlf);
}

// Finds and counts of a snapshot, spread over chunks of 64 bytes: needles across chunk
// cuts, at both ends, a needle that overlaps itself across a cut, forward and backward
// with wrap-around, and a cancelled search.
TEST_F(BigEngine, SnapshotFindsAndCountsAcrossChunks)
{
    QByteArray content;
    for (int i = 0; content.size() < 4096; ++i)
        content += "line " + QByteArray::number(i) + " of text\n";
    const QList<qsizetype> places{0, 61, 126, 640 - 3, 2000, 4096 - 6};
    for (qsizetype at : places)
        content.replace(at, 6, at % 2 ? "NeEdLe" : "needle");
    content.replace(1280 - 5, 10, "aaaaaaaaaa"); // 5 of "aa" without overlap, across the cut at 1280
    put(u"f.txt"_s, content);
    auto e = openChunked(u"f.txt"_s, 64, 4);
    const auto snapshot = e->snapshot();
    const BigFileFindQuery needle{u"needle"_s, false, false};
    EXPECT_EQ(snapshot->count(needle), places.size());
    EXPECT_EQ(snapshot->count({u"NeEdLe"_s, false, true}), 2); // at the odd places
    EXPECT_EQ(snapshot->count({u"aa"_s, false, true}), 5);
    EXPECT_EQ(snapshot->count({u"n[e]+dle"_s, true, false}), places.size()); // on the decoded text
    EXPECT_EQ(snapshot->count({u"("_s, true, false}), 0);

    const QByteArray lower = content.toLower();
    for (qint64 from = 0; from <= content.size(); from += 37) {
        qsizetype next = lower.indexOf("needle", from);
        if (next < 0)
            next = lower.indexOf("needle");
        EXPECT_EQ(snapshot->findNext(needle, from), (EditorRange{next, 6})) << from;
        qsizetype previous = from >= 6 ? lower.lastIndexOf("needle", from - 6) : -1;
        if (previous < 0)
            previous = lower.lastIndexOf("needle");
        EXPECT_EQ(snapshot->findPrevious(needle, from), (EditorRange{previous, 6})) << from;
    }
    EXPECT_EQ(snapshot->findNext({u"ne+dle"_s, true, false}, 3000), (EditorRange{4090, 6}));
    EXPECT_FALSE(snapshot->findNext({u"absent"_s, false, false}, 100));

    BigFileSearchControl control;
    control.cancelled = true;
    EXPECT_FALSE(snapshot->findNext(needle, 0, &control));
    EXPECT_FALSE(snapshot->findPrevious(needle, 0, &control));
    EXPECT_EQ(snapshot->count(needle, &control), 0);

    // The snapshot keeps the document as it was taken; the engine goes on.
    ASSERT_TRUE(e->replaceRange({2000, 6}, u"NEEDLE!"_s, nullptr));
    EXPECT_EQ(snapshot->count({u"NEEDLE!"_s, false, true}), 0);
    EXPECT_EQ(e->snapshot()->count({u"NEEDLE!"_s, false, true}), 1);
}

// Before the index is in place the head of the file reads and nothing is edited.
TEST_F(BigEngine, EditsWaitForTheFirstIndex)
{
    put(u"w.txt"_s, "a\nb\nc\n");
    auto opened = BigFileEngine::open(path(u"w.txt"_s), 6);
    ASSERT_TRUE(opened);
    auto e = *opened;
    ASSERT_TRUE(e->isIndexing()); // installed on the GUI thread, which has not run
    EXPECT_EQ(e->lines(1, 5), QStringList({u"a"_s, u"b"_s, u"c"_s, u""_s}));
    EXPECT_EQ(e->lineOfOffset(2), 2);
    const auto refused = e->replaceRange({0, 1}, u"x"_s, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), BigFileEngine::editsWaitForIndexText());
    EXPECT_EQ(e->replaceAll(u"a"_s, u"x"_s, false, true, nullptr), 0);
    EXPECT_FALSE(e->isDirty());
    e->waitForIndex();
    EXPECT_TRUE(e->replaceRange({0, 1}, u"x"_s, nullptr));
    EXPECT_EQ(e->line(1), u"x"_s);
}

} // namespace orv::test
