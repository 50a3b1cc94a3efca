#include "editor/BigFileEngine.h"

#include "editor/ByteScan.h"
#include "editor/EditorFileIO.h"
#include "editor/NewlineIndex.h"
#include "editor/RegexTemplate.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr qint64 kIndexChunk = 4 * 1024 * 1024;
constexpr qint64 kScanStep = 64 * 1024; // line feeds gathered a stretch at a time, then stored
constexpr qint64 kSearchWindow = 10 * 1024 * 1024;
// Decoded windows are as small as their overlap allows: each lane holds a window's bytes
// and twice as many bytes of text, so four lanes stay within a few tens of MB.
constexpr qint64 kDecodedWindow = 2 * 1024 * 1024;
constexpr qint64 kByteWindow = 1024 * 1024; // small enough to stay in the cache while searched
// A plain find or count spreads the document's chunks over the cores; each reads its
// chunk a window that stays in its core's cache at a time.
constexpr qint64 kLaneWindow = 256 * 1024;
// An anchor shorter than this stands too often in text for the check around it to pay.
constexpr qint64 kMinAnchorBytes = 3;
// More than one anchor per this many bytes: the decoded search is cheaper.
constexpr qint64 kDenseAnchorBytes = 4096;
constexpr qint64 kMaxDecodedLine = 1024 * 1024;
constexpr qint64 kLinesScannedWhileIndexing = 100'000;
constexpr int kReplaceLimit = 100'001;

struct Piece {
    bool add = false;
    qint64 offset = 0;
    qint64 length = 0;
};

QStringDecoder::Encoding decoderEncoding(TextEncoding e)
{
    switch (e) {
    case TextEncoding::utf16:
    case TextEncoding::utf16BE:
        return QStringDecoder::Utf16BE;
    case TextEncoding::utf16LE:
        return QStringDecoder::Utf16LE;
    case TextEncoding::latin1:
    case TextEncoding::ascii:
        return QStringDecoder::Latin1;
    case TextEncoding::utf8:
        break;
    }
    return QStringDecoder::Utf8;
}

QString decodeBytes(const char *data, qint64 size, TextEncoding encoding, bool keepBom = false)
{
    if (encoding == TextEncoding::latin1 || encoding == TextEncoding::ascii)
        return QString::fromLatin1(data, qsizetype(size));
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (keepBom)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(decoderEncoding(encoding), flags);
    return decoder.decode(QByteArrayView(data, qsizetype(size)));
}

// A search's scratch, taken straight from the kernel and given back when it goes: malloc
// would keep the large blocks that worker threads freed resident for the next search.
class ScratchPages {
public:
    ScratchPages() = default;
    ScratchPages(const ScratchPages &) = delete;
    ScratchPages &operator=(const ScratchPages &) = delete;
    ~ScratchPages() { release(); }
    // Room for at least `bytes`; earlier contents are not kept.
    char *reserve(qint64 bytes)
    {
        if (size_t(bytes) > m_size) {
            release();
            const size_t page = 4096;
            const size_t size = (size_t(bytes) + page - 1) / page * page;
            void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            m_data = static_cast<char *>(p);
            m_size = size;
        }
        return m_data;
    }

private:
    void release()
    {
        if (m_data)
            ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
    char *m_data = nullptr;
    size_t m_size = 0;
};

// decodeBytes into `pages`; the text lives there until the next call.
QStringView decodeInto(ScratchPages &pages, const char *data, qint64 size, TextEncoding encoding, bool keepBom)
{
    // Every byte gives at most one UTF-16 unit (a four-byte sequence gives two).
    QChar *out = reinterpret_cast<QChar *>(pages.reserve((size + 1) * qint64(sizeof(QChar))));
    if (encoding == TextEncoding::latin1 || encoding == TextEncoding::ascii) {
        for (qint64 i = 0; i < size; ++i)
            out[i] = QChar(uchar(data[i]));
        return QStringView(out, qsizetype(size));
    }
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (keepBom)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder decoder(decoderEncoding(encoding), flags);
    const QChar *end = decoder.appendToBuffer(out, QByteArrayView(data, qsizetype(size)));
    return QStringView(out, end - out);
}

std::optional<QByteArray> encodeStrict(const QString &text, TextEncoding encoding)
{
    if (encoding == TextEncoding::latin1 || encoding == TextEncoding::ascii) {
        const char16_t limit = encoding == TextEncoding::ascii ? 0x80 : 0x100;
        for (QChar c : text)
            if (c.unicode() >= limit)
                return std::nullopt;
        return text.toLatin1();
    }
    QStringEncoder encoder(QStringEncoder::Encoding(decoderEncoding(encoding)), QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

// Bytes a piece of decoded text takes in the encoding.
qint64 encodedLength(QStringView text, TextEncoding encoding)
{
    if (encoding == TextEncoding::latin1 || encoding == TextEncoding::ascii)
        return text.size();
    if (encoding != TextEncoding::utf8)
        return text.size() * 2;
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

inline unsigned char foldAscii(unsigned char c)
{
    return c + (unsigned char)((unsigned char)(c - 'A') < 26u) * 32;
}

// Lets go of a mapping on a pool thread: when a save or an outside program replaced its
// file, the last close frees the old file's blocks and drops its cached pages, a third
// of a second for 1 GiB that the GUI thread need not wait for.
void releaseOffThread(std::shared_ptr<EditorFileIO::MappedFile> map)
{
    if (map && map.use_count() == 1)
        QThreadPool::globalInstance()->start([map = std::move(map)]() mutable { map.reset(); });
}

// The longest stretch of a needle's ASCII that only the same ASCII, in either case, can
// match without case: k, s and i are left out (the Kelvin sign, the long s and the
// dotted capital I fold to them). Folded, with the count of needle units before it.
struct AsciiAnchor {
    QByteArray bytes;
    qsizetype before = 0;
};
AsciiAnchor asciiAnchor(const QString &pattern)
{
    AsciiAnchor best;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        const char16_t c = i < pattern.size() ? pattern[i].unicode() : 0;
        const char16_t lower = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
        const bool usable = c != 0 && c < 0x80 && lower != 'k' && lower != 's' && lower != 'i';
        if (usable)
            continue;
        if (i - start > best.bytes.size()) {
            best.bytes = pattern.mid(start, i - start).toLatin1();
            best.before = start;
        }
        start = i + 1;
    }
    for (char &c : best.bytes)
        c = char(foldAscii((unsigned char)c));
    return best;
}

// Calls found(o) for each line feed byte at base[o], o in [from, to), in order, until it
// answers false; whether it never did. Sixteen bytes a step: a memchr per line costs
// more than the scan on files of short lines.
template <typename F>
bool forEachFeed(const char *base, qint64 from, qint64 to, F &&found)
{
    qint64 i = from;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    for (; i + 16 <= to; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + i));
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed))); mask; mask &= mask - 1) {
            if (!found(i + std::countr_zero(mask)))
                return false;
        }
    }
#endif
    for (; i < to; ++i) {
        if (base[i] == '\n' && !found(i))
            return false;
    }
    return true;
}

// Runs scan(k, lane, past) for the segments k = 0 … n − 1 on up to `lanes` threads side
// by side (lane: which of them, for its own buffers), each taking the next segment in
// order, and answers the lowest k whose scan answered true (-1 for none). A segment
// after one that answered is given up: scan is told through `past(k)` between its steps.
// Threads a scan of the whole file spreads over: every core but the GUI thread's.
int busyLanes()
{
    return std::max(1, QThread::idealThreadCount() - 1);
}

template <typename Scan>
qint64 firstAnsweringSegment(qint64 n, int lanes, Scan &&scan)
{
    std::atomic<qint64> next{0};
    std::atomic<qint64> best{std::numeric_limits<qint64>::max()};
    const auto past = [&best](qint64 k) { return k > best.load(std::memory_order_relaxed); };
    const auto lane = [&](int id) {
        for (qint64 k; (k = next.fetch_add(1)) < n && !past(k);) {
            if (!scan(k, id, past))
                continue;
            for (qint64 b = best.load(); k < b && !best.compare_exchange_weak(b, k);) {
            }
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min<qint64>(lanes, n); ++i)
        helpers.emplace_back(lane, i);
    lane(0);
    for (std::thread &helper : helpers)
        helper.join();
    const qint64 found = best.load();
    return found == std::numeric_limits<qint64>::max() ? -1 : found;
}

// Receives the indexer's deliveries on the GUI thread: a child of the engine, so it
// goes with it. Workers post to it only through the gate, which the engine closes
// before it goes.
class IndexRelay : public QObject {
public:
    explicit IndexRelay(BigFileEngine *owner) : QObject(owner), engine(owner) {}
    BigFileEngine *engine;
};

struct RelayGate {
    std::mutex mutex;
    IndexRelay *relay = nullptr;
    // Runs `f(relay)` on the GUI thread, unless the engine is already gone.
    template <typename F>
    void post(F f)
    {
        std::lock_guard lock(mutex);
        if (relay)
            QMetaObject::invokeMethod(relay, [r = relay, f = std::move(f)] { f(r); }, Qt::QueuedConnection);
    }
};

struct Found {
    EditorRange range;
    QString replacement;
};

// One indexing of the mapped file: its chunks are taken in order by scanners on the
// pool, each into its own list; the scanner that ends the last chunk joins the lists.
struct IndexJob {
    std::shared_ptr<EditorFileIO::MappedFile> map;
    int unit = 1;
    bool bigEndian = false;
    qint64 chunk = kIndexChunk;
    qint64 chunks = 0;
    std::vector<NewlineIndex::Collector> parts;
    std::atomic<qint64> nextChunk{0};
    std::atomic<qint64> chunksDone{0};
    std::atomic<qint64> scanned{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    bool installed = false;
    NewlineIndex::Collector result;
    std::shared_ptr<RelayGate> gate;
    std::mutex mutex; // the progress posted, and the scanners still at work
    double posted = 0;
    int working = 0;
    std::condition_variable idle;
};

} // namespace

// The document's bytes: the mapping, the add buffer and the pieces over both. A copy
// of it is what a search on another thread reads while the engine goes on editing.
struct BigDocumentState {
    std::shared_ptr<EditorFileIO::MappedFile> map;
    std::string add;
    std::vector<Piece> pieces;
    std::vector<qint64> pieceStarts;
    int unit = 1;
    bool bigEndian = false;
    TextEncoding encoding = TextEncoding::utf8;
    qint64 byteSize = 0;
    // The unit of work spread over the cores (index chunks, plain-search segments), even.
    qint64 chunk = kIndexChunk;

    const char *source(const Piece &p) const { return p.add ? add.data() + p.offset : map->data() + p.offset; }
    void rebuildStarts()
    {
        pieceStarts.resize(pieces.size());
        qint64 at = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            pieceStarts[i] = at;
            at += pieces[i].length;
        }
        byteSize = at;
    }
    size_t pieceAt(qint64 offset) const
    {
        const auto it = std::upper_bound(pieceStarts.begin(), pieceStarts.end(), offset);
        return size_t(it - pieceStarts.begin()) - 1;
    }
    unsigned char byteAt(qint64 offset) const
    {
        const size_t i = pieceAt(offset);
        return (unsigned char)source(pieces[i])[offset - pieceStarts[i]];
    }
    QByteArray copy(qint64 from, qint64 to) const
    {
        QByteArray out;
        if (from >= to)
            return out;
        out.reserve(qsizetype(to - from));
        for (size_t i = pieceAt(from); i < pieces.size() && pieceStarts[i] < to; ++i) {
            const qint64 s = std::max(from, pieceStarts[i]);
            const qint64 e = std::min(to, pieceStarts[i] + pieces[i].length);
            out.append(source(pieces[i]) + (s - pieceStarts[i]), qsizetype(e - s));
        }
        return out;
    }
    // Copies [from, to) into out, the file's bytes through its descriptor: for scans
    // that cover much of the file, where walking the mapping costs more.
    void read(qint64 from, qint64 to, char *out) const
    {
        for (size_t i = from < to ? pieceAt(from) : pieces.size(); i < pieces.size() && pieceStarts[i] < to; ++i) {
            const qint64 s = std::max(from, pieceStarts[i]);
            const qint64 e = std::min(to, pieceStarts[i] + pieces[i].length);
            if (pieces[i].add)
                std::memcpy(out, add.data() + pieces[i].offset + (s - pieceStarts[i]), size_t(e - s));
            else
                map->copy(pieces[i].offset + (s - pieceStarts[i]), out, e - s);
            out += e - s;
        }
    }
    // The document offset of the newline unit whose 0x0A byte is at `o`, or -1.
    qint64 newlineUnitAt(qint64 o) const
    {
        if (unit == 1)
            return o;
        if (!bigEndian)
            return (o % 2 == 0 && o + 1 < byteSize && byteAt(o + 1) == 0) ? o : -1;
        return (o % 2 == 1 && byteAt(o - 1) == 0) ? o - 1 : -1;
    }
    // Line feeds of the document in [from, to), in order, until `limit` were found.
    // Calls sink(offset) for the line feeds of the document in [from, to), in order,
    // until it answers false.
    template <typename Sink>
    void eachNewline(qint64 from, qint64 to, Sink &&sink) const
    {
        if (from >= to || pieces.empty())
            return;
        for (size_t i = pieceAt(from); i < pieces.size() && pieceStarts[i] < to; ++i) {
            const qint64 s = std::max(from, pieceStarts[i]);
            const qint64 e = std::min(to, pieceStarts[i] + pieces[i].length);
            const char *base = source(pieces[i]) - pieceStarts[i];
            const bool more = forEachFeed(base, s, e, [&](qint64 o) {
                const qint64 u = newlineUnitAt(o);
                return u < 0 || sink(u);
            });
            if (!more)
                return;
        }
    }
    // Line feeds of the document in [from, to), in order, until `limit` were found.
    void collectNewlines(qint64 from, qint64 to, std::vector<qint64> &out, qint64 limit = -1) const
    {
        eachNewline(from, to, [&](qint64 u) {
            out.push_back(u);
            return limit < 0 || qint64(out.size()) < limit;
        });
    }
    EditorLineEnding detectLineEnding() const
    {
        const QByteArray head = copy(0, std::min<qint64>(byteSize, 4096));
        bool cr = false, lf = false;
        for (qsizetype i = 0; i + unit <= head.size(); i += unit) {
            const unsigned char c = unit == 1 ? (unsigned char)head[i]
                                  : bigEndian ? ((unsigned char)head[i] == 0 ? (unsigned char)head[i + 1] : 0xFF)
                                              : ((unsigned char)head[i + 1] == 0 ? (unsigned char)head[i] : 0xFF);
            cr |= c == '\r';
            lf |= c == '\n';
        }
        if (cr && lf)
            return EditorLineEnding::crlf;
        return cr ? EditorLineEnding::cr : EditorLineEnding::lf;
    }
    void setEncodingUnit()
    {
        unit = (encoding == TextEncoding::utf16BE || encoding == TextEncoding::utf16LE) ? 2 : 1;
        bigEndian = encoding == TextEncoding::utf16BE;
    }
    // Offset moved back to the start of a character.
    qint64 charBoundary(qint64 o) const
    {
        if (unit == 2)
            return o & ~qint64(1);
        if (encoding != TextEncoding::utf8)
            return o;
        int steps = 0;
        while (o > 0 && o < byteSize && steps < 3 && (byteAt(o) & 0xC0) == 0x80) {
            --o;
            ++steps;
        }
        return o;
    }
};

struct BigFileEngine::Private : BigDocumentState {
    QString path;
    NewlineIndex newlines;
    // While the first index is built: the line feeds of the head, found on demand.
    mutable std::vector<qint64> headFeeds;
    mutable bool headComplete = false; // headFeeds holds every line feed of the document
    EditorLineEnding lineEnding = EditorLineEnding::lf;
    EditorLineEnding fileLineEnding = EditorLineEnding::lf; // what the bytes use
    bool dirty = false;
    bool indexing = true;
    bool indexStale = false;
    qint64 editGeneration = 0;
    BigFileEngine::Options options;
    std::shared_ptr<IndexJob> job;
    std::unique_ptr<QUndoStack> undo = std::make_unique<QUndoStack>();
    std::optional<FileStamp> stamp;
    bool saving = false;
    bool saveQueued = false;
    QFuture<void> saveFuture;
    std::shared_ptr<BigFileEngine> selfWhileSaving;
    bool deleteLaterOnRelease = false;
    std::shared_ptr<RelayGate> gate = std::make_shared<RelayGate>();

    // After every change of the pieces: their starts, and the head read while indexing.
    void piecesChanged()
    {
        rebuildStarts();
        headFeeds.clear();
        headComplete = false;
    }
    void rebuildNewlineIndex()
    {
        NewlineIndex::Collector collected;
        eachNewline(0, byteSize, [&](qint64 u) {
            collected.push(u);
            return true;
        });
        newlines.assign(std::move(collected));
    }
    // The first `count` line feeds (fewer at the end of the document), while indexing.
    const std::vector<qint64> &headNewlines(qint64 count) const
    {
        if (qint64(headFeeds.size()) >= count || headComplete)
            return headFeeds;
        // Doubling what is known, so a screen further down costs one more scan, not one
        // scan per row.
        const qint64 want = std::max<qint64>(count, std::max<qint64>(1024, 2 * qint64(headFeeds.size())));
        const qint64 from = headFeeds.empty() ? 0 : headFeeds.back() + unit;
        collectNewlines(from, byteSize, headFeeds, want);
        if (qint64(headFeeds.size()) < want)
            headComplete = true;
        return headFeeds;
    }
};

// ---- Undo steps ---------------------------------------------------------------------------

struct BigFileEngineAccess {
    using P = BigFileEngine::Private;
    static P &d(BigFileEngine &e) { return *e.d; }
    static void applyBytes(BigFileEngine &e, qint64 start, qint64 end, const QByteArray &bytes, QUndoStack *undo);
    static void installPieces(BigFileEngine &e, const std::vector<Piece> &pieces,
                              const std::shared_ptr<EditorFileIO::MappedFile> &map);
    static void replaceBytes(BigFileEngine &e, qint64 start, qint64 end, const QByteArray &bytes)
    {
        applyBytes(e, start, end, bytes, nullptr);
    }
    static void setPieces(BigFileEngine &e, const std::vector<Piece> &pieces,
                          const std::shared_ptr<EditorFileIO::MappedFile> &map)
    {
        installPieces(e, pieces, map);
    }
    static void startIndexing(BigFileEngine &e);
    static void installIndex(BigFileEngine &e, const std::shared_ptr<IndexJob> &job);
    static void cancelIndexing(BigFileEngine &e);
    static void finishSave(BigFileEngine &e, qint64 generation, EditorLineEnding written,
                           std::expected<EditorFileIO::WriteResult, EditorFileIO::WriteError> result);
    static void startSave(BigFileEngine &e);
    // The first match at or after `from` that starts before `to` (-1: the end).
    static std::optional<Found> search(const BigDocumentState &p, const QString &pattern, const QString &replacement,
                                       bool regex, bool caseSensitive, qint64 from, qint64 to = -1,
                                       BigFileSearchControl *control = nullptr);
};

namespace {

class ByteEdit final : public QUndoCommand {
public:
    ByteEdit(BigFileEngine *engine, qint64 start, QByteArray removed, QByteArray inserted)
        : QUndoCommand(u"Edit Text"_s), m_engine(engine), m_start(start), m_removed(std::move(removed)),
          m_inserted(std::move(inserted))
    {
    }
    void undo() override
    {
        if (m_engine)
            BigFileEngineAccess::replaceBytes(*m_engine, m_start, m_start + m_inserted.size(), m_removed);
    }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_engine)
            BigFileEngineAccess::replaceBytes(*m_engine, m_start, m_start + m_removed.size(), m_inserted);
    }

private:
    QPointer<BigFileEngine> m_engine;
    qint64 m_start;
    QByteArray m_removed;
    QByteArray m_inserted;
    bool m_first = true;
};

class PieceSwap final : public QUndoCommand {
public:
    using Map = std::shared_ptr<EditorFileIO::MappedFile>;
    PieceSwap(BigFileEngine *engine, std::vector<Piece> before, std::vector<Piece> after, Map map)
        : QUndoCommand(u"Edit Text"_s), m_engine(engine), m_before(std::move(before)), m_after(std::move(after)),
          m_map(std::move(map))
    {
    }
    void undo() override
    {
        if (m_engine)
            BigFileEngineAccess::setPieces(*m_engine, m_before, m_map);
    }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_engine)
            BigFileEngineAccess::setPieces(*m_engine, m_after, m_map);
    }

private:
    QPointer<BigFileEngine> m_engine;
    std::vector<Piece> m_before;
    std::vector<Piece> m_after;
    Map m_map; // the mapping both piece lists refer to, kept across a save
    bool m_first = true;
};

} // namespace

// ---- Editing ------------------------------------------------------------------------------

void BigFileEngineAccess::applyBytes(BigFileEngine &e, qint64 start, qint64 end, const QByteArray &bytes,
                                     QUndoStack *undo)
{
    P &p = *e.d;
    const qint64 length = p.byteSize;
    start = std::clamp<qint64>(start, 0, length);
    end = std::clamp<qint64>(end, start, length);
    if (p.unit == 2) {
        start &= ~qint64(1);
        end = std::min<qint64>((end + 1) & ~qint64(1), length);
    }
    const QByteArray removed = p.copy(start, end);
    const qint64 inserted = bytes.size();
    if (undo)
        undo->push(new ByteEdit(&e, start, removed, bytes));

    Piece fresh{true, qint64(p.add.size()), inserted};
    if (inserted > 0)
        p.add.append(bytes.constData(), size_t(inserted));
    std::vector<Piece> next;
    next.reserve(p.pieces.size() + 2);
    bool placed = inserted == 0;
    qint64 pos = 0;
    for (const Piece &piece : p.pieces) {
        const qint64 ps = pos, pe = pos + piece.length;
        pos = pe;
        if (piece.length == 0)
            continue;
        if (pe <= start) {
            next.push_back(piece);
            continue;
        }
        if (ps < start)
            next.push_back({piece.add, piece.offset, start - ps});
        if (!placed) {
            next.push_back(fresh);
            placed = true;
        }
        if (pe > end) {
            const qint64 cut = std::max(end, ps);
            next.push_back({piece.add, piece.offset + (cut - ps), pe - cut});
        }
    }
    if (!placed)
        next.push_back(fresh);
    p.pieces = std::move(next);
    p.piecesChanged();

    if (p.indexing) {
        p.indexStale = true;
    } else {
        std::vector<qint64> newOffsets;
        p.collectNewlines(start, start + inserted, newOffsets);
        p.newlines.replace(start, end, newOffsets, inserted - (end - start));
    }
    ++p.editGeneration;
    p.dirty = true;
    Q_EMIT e.eventPublished(
        EditorBufferEvent::textReplaced({start, end - start}, decodeBytes(bytes.constData(), inserted, p.encoding)));
    Q_EMIT e.eventPublished(EditorBufferEvent::dirtyChanged(true));
}

void BigFileEngineAccess::installPieces(BigFileEngine &e, const std::vector<Piece> &pieces,
                                        const std::shared_ptr<EditorFileIO::MappedFile> &map)
{
    P &p = *e.d;
    p.map = map;
    p.pieces = pieces;
    p.piecesChanged();
    if (p.indexing)
        p.indexStale = true;
    else
        p.rebuildNewlineIndex();
    ++p.editGeneration;
    p.dirty = true;
    Q_EMIT e.eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::fullReload));
    Q_EMIT e.eventPublished(EditorBufferEvent::dirtyChanged(true));
}

// ---- Indexing -----------------------------------------------------------------------------

namespace {

// Scans chunks of the job until none is left; the scanner that ends the last one joins
// the lists and hands them to the GUI thread.
void scanIndexChunks(const std::shared_ptr<IndexJob> &job)
{
    const qint64 size = job->map->size();
    const qint64 step = std::min(kScanStep, job->chunk);
    // The bytes come through the descriptor a stretch at a time into a buffer that stays
    // in the cache; walking the mapping cost several times more.
    std::vector<char> bytes(static_cast<size_t>(step));
    std::vector<qint64> found(static_cast<size_t>(step));
    for (;;) {
        if (job->cancelled.load())
            break;
        const qint64 k = job->nextChunk.fetch_add(1);
        if (k >= job->chunks)
            break;
        const qint64 from = k * job->chunk;
        const qint64 to = std::min(size, from + job->chunk);
        NewlineIndex::Collector &out = job->parts[size_t(k)];
        for (qint64 at = from; at < to; at += step) {
            const qint64 length = std::min(to, at + step) - at;
            job->map->copy(at, bytes.data(), length);
            if (job->unit == 1) {
                const qint64 n = ByteScan::newlines(bytes.data(), 0, length, found.data());
                for (qint64 i = 0; i < n; ++i)
                    found[size_t(i)] += at;
                out.push(found.data(), size_t(n));
                continue;
            }
            // Stretches start at even offsets, so both bytes of a code unit are in one.
            const char *b = bytes.data();
            forEachFeed(b, 0, length, [&](qint64 o) {
                if (!job->bigEndian && o % 2 == 0 && o + 1 < length && b[o + 1] == 0)
                    out.push(at + o);
                else if (job->bigEndian && o % 2 == 1 && b[o - 1] == 0)
                    out.push(at + o - 1);
                return true;
            });
        }
        out.shrinkLast();
        const double progress = double(job->scanned += to - from) / double(size);
        {
            // Posted under the lock, so the bar only moves forward.
            std::lock_guard lock(job->mutex);
            if (progress > job->posted) {
                job->posted = progress;
                job->gate->post([progress](IndexRelay *relay) {
                    if (BigFileEngineAccess::d(*relay->engine).indexing)
                        Q_EMIT relay->engine->eventPublished(EditorBufferEvent::indexingProgress(progress));
                });
            }
        }
        if (job->chunksDone.fetch_add(1) + 1 < job->chunks)
            continue;
        for (NewlineIndex::Collector &part : job->parts)
            job->result.append(std::move(part));
        job->parts.clear();
        job->finished.store(true);
        // Only a weak reference travels in the event, so that nothing of the engine is
        // released while Qt discards an undelivered event.
        std::weak_ptr<IndexJob> weak = job;
        job->gate->post([weak](IndexRelay *relay) {
            if (const std::shared_ptr<IndexJob> job = weak.lock())
                BigFileEngineAccess::installIndex(*relay->engine, job);
        });
    }
    std::lock_guard lock(job->mutex);
    if (--job->working == 0)
        job->idle.notify_all();
}

} // namespace

void BigFileEngineAccess::startIndexing(BigFileEngine &e)
{
    P &p = *e.d;
    auto job = std::make_shared<IndexJob>();
    job->map = p.map;
    job->unit = p.unit;
    job->bigEndian = p.bigEndian;
    job->chunk = p.chunk;
    const qint64 size = job->map->size();
    job->chunks = (size + job->chunk - 1) / job->chunk;
    job->parts.resize(size_t(job->chunks));
    if (!p.gate->relay)
        p.gate->relay = new IndexRelay(&e);
    job->gate = p.gate;
    p.job = job;
    p.indexing = true;
    p.indexStale = false;
    if (size == 0) {
        job->finished.store(true);
        std::weak_ptr<IndexJob> weak = job;
        job->gate->post([weak](IndexRelay *relay) {
            if (const std::shared_ptr<IndexJob> job = weak.lock())
                BigFileEngineAccess::installIndex(*relay->engine, job);
        });
        return;
    }
    // Every core but one: the GUI thread paints the head of the file meanwhile.
    const int cores = p.options.indexThreads > 0 ? p.options.indexThreads : busyLanes();
    const int scanners = int(std::clamp<qint64>(job->chunks, 1, std::max(1, cores)));
    job->working = scanners;
    std::weak_ptr<IndexJob> weak = job;
    for (int i = 0; i < scanners; ++i) {
        QThreadPool::globalInstance()->start([weak] {
            if (const std::shared_ptr<IndexJob> job = weak.lock()) {
                scanIndexChunks(job);
                return;
            }
        });
    }
}

void BigFileEngineAccess::installIndex(BigFileEngine &e, const std::shared_ptr<IndexJob> &job)
{
    P &p = *e.d;
    if (job != p.job || job->installed || job->cancelled.load() || !job->finished.load())
        return;
    job->installed = true;
    if (p.indexStale)
        p.rebuildNewlineIndex(); // edits or a reload came in meanwhile: index what is there now
    else
        p.newlines.assign(std::move(job->result));
    p.fileLineEnding = p.detectLineEnding();
    p.lineEnding = p.fileLineEnding;
    p.indexing = false;
    p.job.reset();
    Q_EMIT e.eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::indexingComplete));
}

void BigFileEngineAccess::cancelIndexing(BigFileEngine &e)
{
    P &p = *e.d;
    if (p.job)
        p.job->cancelled.store(true);
}

// ---- Opening ------------------------------------------------------------------------------

BigFileEngine::BigFileEngine() : d(std::make_unique<Private>()) {}

BigFileEngine::~BigFileEngine()
{
    BigFileEngineAccess::cancelIndexing(*this);
    {
        std::lock_guard lock(d->gate->mutex);
        d->gate->relay = nullptr; // deleted with this object, its pending deliveries with it
    }
    d->undo.reset();
}

QString BigFileEngine::editsWaitForIndexText()
{
    return u"O arquivo ainda está sendo indexado; a edição fica disponível quando a indexação terminar."_s;
}

TextEncoding BigFileEngine::detectEncoding(const char *data, qint64 size)
{
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        return TextEncoding::utf8;
    if (size >= 2 && std::memcmp(data, "\xFE\xFF", 2) == 0)
        return TextEncoding::utf16BE;
    if (size >= 2 && std::memcmp(data, "\xFF\xFE", 2) == 0)
        return TextEncoding::utf16LE;
    const qint64 sample = std::min<qint64>(size, 65'536);
    if (sample == 0)
        return TextEncoding::utf8;
    // Bytes are dropped from the end only where the sample cut the file: a whole file
    // whose last bytes are not UTF-8 is not UTF-8.
    const qint64 maxCut = sample < size ? 3 : 0;
    for (qint64 cut = 0; cut <= maxCut; ++cut) {
        if (cut > sample)
            break;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(QByteArrayView(data, qsizetype(sample - cut)));
        if (!decoder.hasError())
            return TextEncoding::utf8;
    }
    return TextEncoding::latin1;
}

std::expected<std::shared_ptr<BigFileEngine>, QString> BigFileEngine::open(const QString &path, qint64 byteSize,
                                                                          Options options)
{
    auto mapped = EditorFileIO::MappedFile::open(path);
    if (!mapped)
        return std::unexpected(mapped.error());
    // The last owner may let go inside a delivery to the engine itself: then the engine
    // is deleted on the next turn of the loop rather than under its own event.
    std::shared_ptr<BigFileEngine> engine(new BigFileEngine, [](BigFileEngine *e) {
        if (e->d->deleteLaterOnRelease)
            e->deleteLater();
        else
            delete e;
    });
    Private &p = *engine->d;
    p.path = path;
    p.options = options;
    p.chunk = std::max<qint64>(2, options.indexChunk & ~qint64(1));
    p.map = *mapped;
    p.stamp = p.map->stamp();
    p.encoding = detectEncoding(p.map->data(), p.map->size());
    p.setEncodingUnit();
    p.pieces = {Piece{false, 0, p.map->size()}};
    p.piecesChanged();
    Q_UNUSED(byteSize);
    BigFileEngineAccess::startIndexing(*engine);
    return engine;
}

// ---- Reading ------------------------------------------------------------------------------

QString BigFileEngine::filePath() const
{
    return d->path;
}

TextEncoding BigFileEngine::encoding() const
{
    return d->encoding;
}

EditorLineEnding BigFileEngine::lineEnding() const
{
    return d->lineEnding;
}

void BigFileEngine::setLineEnding(EditorLineEnding ending)
{
    d->lineEnding = ending;
    d->dirty = true;
    Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(true));
}

qint64 BigFileEngine::byteSize() const
{
    return d->byteSize;
}

bool BigFileEngine::isDirty() const
{
    return d->dirty;
}

bool BigFileEngine::isIndexing() const
{
    return d->indexing;
}

bool BigFileEngine::mappingDamaged() const
{
    return d->map && d->map->damaged();
}

bool BigFileEngine::isSaving() const
{
    return d->saving;
}

qint64 BigFileEngine::lineCount() const
{
    if (d->byteSize == 0)
        return 1;
    const qint64 feeds = d->newlines.count();
    const bool endsWithFeed = d->unit == 1 ? d->byteAt(d->byteSize - 1) == '\n'
                                           : (feeds > 0 && d->newlines.last() == d->byteSize - 2);
    return feeds + (endsWithFeed ? 0 : 1);
}

std::optional<EditorRange> BigFileEngine::lineByteRange(qint64 n) const
{
    if (n < 1)
        return std::nullopt;
    const Private &p = *d;
    if (p.indexing) {
        // Before the index exists the first lines are found by scanning from the start.
        if (n > kLinesScannedWhileIndexing)
            return std::nullopt;
        const std::vector<qint64> &feeds = p.headNewlines(n);
        const qint64 count = qint64(feeds.size());
        if (n - 2 >= count)
            return std::nullopt;
        const qint64 start = n == 1 ? 0 : feeds[size_t(n - 2)] + p.unit;
        const qint64 end = n <= count ? feeds[size_t(n - 1)] : p.byteSize;
        if (end < start || start > p.byteSize)
            return std::nullopt;
        return EditorRange{start, end - start};
    }
    const qint64 count = p.newlines.count();
    qint64 start = 0;
    if (n > 1) {
        if (n - 2 >= count)
            return std::nullopt;
        start = p.newlines.at(n - 2) + p.unit;
    }
    const qint64 end = n <= count ? p.newlines.at(n - 1) : p.byteSize;
    if (end < start || start > p.byteSize)
        return std::nullopt;
    return EditorRange{start, end - start};
}

std::optional<qint64> BigFileEngine::lineOfOffset(qint64 offset) const
{
    const Private &p = *d;
    offset = std::clamp<qint64>(offset, 0, p.byteSize);
    if (!p.indexing)
        return p.newlines.countBelow(offset) + 1;
    const std::vector<qint64> &head = p.headNewlines(0);
    if (!p.headComplete && (head.empty() || head.back() < offset))
        return std::nullopt;
    return qint64(std::lower_bound(head.begin(), head.end(), offset) - head.begin()) + 1;
}

QString BigFileEngine::text(qint64 from, qint64 to) const
{
    const Private &p = *d;
    from = std::clamp<qint64>(from, 0, p.byteSize);
    to = std::clamp<qint64>(to, from, p.byteSize);
    if (to < p.byteSize)
        to = std::max(from, p.charBoundary(to));
    const QByteArray bytes = p.copy(from, to);
    return decodeBytes(bytes.constData(), bytes.size(), p.encoding);
}

std::vector<qint64> BigFileEngine::indexedNewlines() const
{
    return d->newlines.toVector();
}

std::optional<QString> BigFileEngine::line(qint64 n) const
{
    const auto range = lineByteRange(n);
    if (!range)
        return std::nullopt;
    // A single enormous line is shown cut, never decoded whole.
    qint64 end = range->end();
    if (range->length > kMaxDecodedLine)
        end = d->charBoundary(range->location + kMaxDecodedLine);
    const QByteArray bytes = d->copy(range->location, end);
    QString text = decodeBytes(bytes.constData(), bytes.size(), d->encoding);
    text.remove(u'\r');
    return text;
}

QStringList BigFileEngine::lines(qint64 from, qint64 count) const
{
    QStringList out;
    if (from < 1 || count < 1)
        return out;
    for (qint64 n = from; n < from + count; ++n) {
        auto text = line(n);
        if (!text)
            break;
        out.append(*text);
    }
    return out;
}

// ---- Find and replace ---------------------------------------------------------------------

namespace {

qint64 decodedWindow(qint64 overlap)
{
    return std::clamp<qint64>(2 * overlap, kDecodedWindow, kSearchWindow);
}

} // namespace

std::optional<Found> BigFileEngineAccess::search(const BigDocumentState &p, const QString &pattern,
                                                 const QString &replacement, bool regex, bool caseSensitive,
                                                 qint64 from, qint64 to, BigFileSearchControl *control)
{
    const qint64 limit = to < 0 ? p.byteSize : std::min(to, p.byteSize);
    if (p.byteSize == 0 || pattern.isEmpty() || from >= limit)
        return std::nullopt;
    from = std::max<qint64>(from, 0);
    // Between windows: stop when asked, and tell how far the search got.
    const auto goOn = [control](qint64 bytes) {
        if (!control)
            return true;
        control->scanned += bytes;
        return !control->cancelled.load();
    };
    const bool asciiCompatible = p.encoding == TextEncoding::utf8 || p.encoding == TextEncoding::latin1
                                 || p.encoding == TextEncoding::ascii;
    // Plain searches run on the bytes: no decoding, ASCII letters of a case-insensitive
    // pattern compared folded.
    if (!regex && ((asciiCompatible && (caseSensitive || isAscii(pattern))) || (p.unit == 2 && caseSensitive))) {
        const auto needle = encodeStrict(pattern, p.encoding);
        if (!needle || needle->isEmpty())
            return std::nullopt;
        QByteArray folded = *needle;
        if (!caseSensitive)
            for (char &c : folded)
                c = char(foldAscii((unsigned char)c));
        const qint64 m = folded.size();
        // The first match starting in [s, e), window by window.
        const qint64 window = std::min(kLaneWindow, p.chunk);
        const auto scanStretch = [&](qint64 s, qint64 e, char *scratch, auto &&givenUp) -> qint64 {
            for (qint64 pos = s; pos < e; pos += window) {
                const qint64 starts = std::min(e, pos + window);
                const qint64 end = std::min(p.byteSize, starts + m - 1);
                if (!goOn(0) || givenUp())
                    return -1;
                p.read(pos, end, scratch);
                goOn(starts - pos);
                const char *window = scratch;
                const qint64 size = end - pos;
                for (qint64 offset = 0; offset + m <= size && pos + offset < starts;) {
                    const qint64 hit =
                        ByteScan::find(window + offset, size - offset, folded.constData(), m, !caseSensitive);
                    if (hit < 0 || pos + offset + hit >= starts)
                        break;
                    const qint64 at = pos + offset + hit;
                    if (p.unit == 1 || at % 2 == 0)
                        return at;
                    offset += hit + 1;
                }
            }
            return -1;
        };
        const qint64 segments = (limit - from + p.chunk - 1) / p.chunk;
        std::vector<qint64> hits(size_t(segments), -1);
        const int lanes = busyLanes();
        std::vector<ScratchPages> scratch{size_t(lanes)};
        const qint64 k = firstAnsweringSegment(segments, lanes, [&](qint64 k, int lane, auto &&past) {
            const qint64 s = from + k * p.chunk;
            hits[size_t(k)] = scanStretch(s, std::min(limit, s + p.chunk), scratch[size_t(lane)].reserve(window + m - 1),
                                          [&] { return past(k); });
            return hits[size_t(k)] >= 0;
        });
        if (k < 0 || (control && control->cancelled.load()))
            return std::nullopt;
        return Found{{hits[size_t(k)], m}, replacement};
    }

    // Without case, a needle with other letters: its ASCII anchor is found in the bytes
    // as above and only the text around each place is decoded and compared. A match
    // holds its anchor; each needle unit takes at most three bytes, so the text from
    // 3 × length before an anchor to 3 × length after it holds every match through it,
    // and anchors come in order, so the first match found is the first in the file.
    if (!regex && !caseSensitive && p.unit == 1 && asciiCompatible) {
        const AsciiAnchor anchor = asciiAnchor(pattern);
        if (anchor.bytes.size() >= kMinAnchorBytes) {
            const qint64 m = anchor.bytes.size();
            const qint64 reach = 3 * qint64(pattern.size()) + 4;
            std::vector<char> scratch(size_t(kByteWindow + m - 1));
            std::vector<char> around;
            qint64 checks = 0;
            qint64 pos = from;
            for (; pos < limit; pos += kByteWindow) {
                // An anchor that stands everywhere (" de") costs more checked around
                // each place than decoding the rest: the decoded search takes over.
                if (checks > 64 + (pos - from) / kDenseAnchorBytes)
                    break;
                const qint64 end = std::min(p.byteSize, pos + kByteWindow + m - 1);
                if (!goOn(0))
                    return std::nullopt;
                p.read(pos, end, scratch.data());
                goOn(std::min(end, pos + kByteWindow) - pos);
                for (qint64 offset = 0; offset + m <= end - pos;) {
                    const qint64 hit = ByteScan::find(scratch.data() + offset, end - pos - offset,
                                                      anchor.bytes.constData(), m, true);
                    if (hit < 0)
                        break;
                    const qint64 at = pos + offset + hit;
                    offset += hit + 1;
                    ++checks;
                    const qint64 lo = p.charBoundary(std::max(from, at - reach));
                    const qint64 hi = std::min(p.byteSize, p.charBoundary(std::min(p.byteSize, at + m + reach)));
                    if (hi <= lo)
                        continue;
                    around.resize(size_t(hi - lo));
                    p.read(lo, hi, around.data());
                    const QString text = decodeBytes(around.data(), hi - lo, p.encoding, lo == 0);
                    const qsizetype found = text.indexOf(pattern, 0, Qt::CaseInsensitive);
                    if (found >= 0) {
                        const qint64 location = lo + encodedLength(QStringView(text).left(found), p.encoding);
                        return Found{{location, encodedLength(QStringView(text).mid(found, pattern.size()), p.encoding)},
                                     replacement};
                    }
                }
            }
            if (pos >= limit)
                return std::nullopt;
            // Every match starting before pos − reach was found above.
            from = std::max(from, pos - reach);
        }
    }

    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (regex && !QRegularExpression(pattern, options).isValid())
        return std::nullopt;
    const qint64 patternBytes = encodedLength(pattern, p.encoding);
    const qint64 overlap = 4 * patternBytes <= 1024 ? 1024 : std::min<qint64>(4 * patternBytes, 5 * 1024 * 1024);
    const qint64 window = decodedWindow(overlap);
    struct Window {
        qint64 start = 0;
        qint64 end = 0;
    };
    const auto windowAt = [&](qint64 start) {
        qint64 end = std::min(p.byteSize, start + window);
        if (end < p.byteSize)
            end = std::max(p.charBoundary(end), start + 1);
        return Window{start, end};
    };
    const auto after = [&](const Window &w) {
        qint64 next = w.end - overlap;
        next = next < w.start + 1 ? w.end : p.charBoundary(next);
        return windowAt(next <= w.start ? w.end : next);
    };
    // Each lane has its own buffers (kept from one window to the next: a fresh 20 MiB
    // string each time cost more than the search) and its own compiled expression.
    struct Lane {
        ScratchPages bytes;
        ScratchPages text;
        QRegularExpression re;
    };
    const auto scan = [&](const Window &w, Lane &lane) -> std::optional<Found> {
        char *bytes = lane.bytes.reserve(w.end - w.start);
        p.read(w.start, w.end, bytes);
        const QStringView text = decodeInto(lane.text, bytes, w.end - w.start, p.encoding, w.start == 0);
        qsizetype at = -1, length = 0;
        QString expanded = replacement;
        if (regex) {
            const QRegularExpressionMatch match = lane.re.match(text);
            if (match.hasMatch()) {
                at = match.capturedStart(0);
                length = match.capturedLength(0);
                expanded = RegexTemplate::expand(replacement, match);
            }
        } else {
            at = text.indexOf(pattern, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
            length = pattern.size();
        }
        if (at < 0)
            return std::nullopt;
        const qint64 location = w.start + encodedLength(text.left(at), p.encoding);
        return Found{{location, encodedLength(text.mid(at, length), p.encoding)}, expanded};
    };
    // The first window alone (most finds end there), then a few windows side by side;
    // the earliest window with a match answers, as it would one window after another.
    std::vector<Lane> lanes(size_t(std::clamp(QThread::idealThreadCount() / 2, 1, 4)));
    for (Lane &lane : lanes)
        if (regex)
            lane.re = QRegularExpression(pattern, options);
    Window next = windowAt(p.charBoundary(from));
    for (size_t batch = 1;; batch = lanes.size()) {
        if (!goOn(0))
            return std::nullopt;
        std::vector<Window> windows{next};
        while (windows.size() < batch && windows.back().end < limit)
            windows.push_back(after(windows.back()));
        std::vector<std::optional<Found>> found(windows.size());
        std::vector<std::thread> helpers;
        for (size_t k = 1; k < windows.size(); ++k)
            helpers.emplace_back([&, k] { found[k] = scan(windows[k], lanes[k]); });
        found[0] = scan(windows[0], lanes[0]);
        for (std::thread &helper : helpers)
            helper.join();
        for (std::optional<Found> &f : found)
            if (f)
                return std::move(f);
        goOn(std::min(windows.back().end, limit) - windows.front().start);
        if (windows.back().end >= limit)
            return std::nullopt;
        next = after(windows.back());
    }
}

// ---- Searching a snapshot -----------------------------------------------------------------

namespace {

// Every match of one pattern in a stretch of the document, left to right without
// overlap: on the bytes for a plain pattern they can hold (as the first find does), else
// on the decoded text. Stretches are cut `window()` bytes long and overlap by
// `overlap()`, so a match up to that long lies whole in one of them.
class StretchMatcher {
public:
    StretchMatcher(const BigDocumentState &doc, const BigFileFindQuery &query) : m_doc(doc), m_query(query)
    {
        const bool asciiCompatible = doc.encoding == TextEncoding::utf8 || doc.encoding == TextEncoding::latin1
                                     || doc.encoding == TextEncoding::ascii;
        m_bytes = !query.regex && ((asciiCompatible && (query.caseSensitive || isAscii(query.pattern)))
                                   || (doc.unit == 2 && query.caseSensitive));
        if (m_bytes) {
            const auto needle = encodeStrict(query.pattern, doc.encoding);
            m_valid = needle && !needle->isEmpty();
            if (m_valid) {
                m_needle = *needle;
                if (!query.caseSensitive)
                    for (char &c : m_needle)
                        c = char(foldAscii((unsigned char)c));
            }
            return;
        }
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (!query.caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        if (query.regex) {
            m_re = QRegularExpression(query.pattern, options);
            m_valid = m_re.isValid();
        } else {
            m_valid = !query.pattern.isEmpty();
        }
        const qint64 patternBytes = encodedLength(query.pattern, doc.encoding);
        m_overlap = 4 * patternBytes <= 1024 ? 1024 : std::min<qint64>(4 * patternBytes, 5 * 1024 * 1024);
    }
    bool valid() const { return m_valid; }
    bool onBytes() const { return m_bytes; }
    qint64 window() const { return m_bytes ? kByteWindow : decodedWindow(m_overlap); }
    qint64 overlap() const { return m_bytes ? m_needle.size() - 1 : m_overlap; }
    // A cut moved back to the start of a character.
    qint64 boundary(qint64 o) const { return m_bytes ? o : m_doc.charBoundary(o); }

    // Calls found(range) for the matches lying wholly in [lo, hi) until it answers false.
    template <typename F>
    void each(qint64 lo, qint64 hi, F &&found)
    {
        if (hi <= lo)
            return;
        char *scratch = m_scratch.reserve(hi - lo);
        m_doc.read(lo, hi, scratch);
        if (m_bytes) {
            const qint64 m = m_needle.size();
            const qint64 size = hi - lo;
            for (qint64 offset = 0; offset + m <= size;) {
                const qint64 hit = ByteScan::find(scratch + offset, size - offset, m_needle.constData(), m,
                                                  !m_query.caseSensitive);
                if (hit < 0)
                    return;
                const qint64 at = lo + offset + hit;
                if (m_doc.unit == 2 && at % 2 != 0) {
                    offset += hit + 1;
                    continue;
                }
                if (!found(EditorRange{at, m}))
                    return;
                offset += hit + m;
            }
            return;
        }
        const QStringView text = decodeInto(m_text, scratch, hi - lo, m_doc.encoding, lo == 0);
        // Units of the text turned into bytes as the matches come, from the last one on.
        qsizetype unitAt = 0;
        qint64 byteAt = lo;
        const auto toBytes = [&](qsizetype at, qsizetype length) {
            byteAt += encodedLength(text.mid(unitAt, at - unitAt), m_doc.encoding);
            unitAt = at;
            return EditorRange{byteAt, encodedLength(text.mid(at, length), m_doc.encoding)};
        };
        if (m_query.regex) {
            QRegularExpressionMatchIterator it = m_re.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                if (!found(toBytes(match.capturedStart(0), match.capturedLength(0))))
                    return;
            }
            return;
        }
        const Qt::CaseSensitivity cs = m_query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (qsizetype at = 0; (at = text.indexOf(m_query.pattern, at, cs)) >= 0;) {
            if (!found(toBytes(at, m_query.pattern.size())))
                return;
            at += std::max<qsizetype>(m_query.pattern.size(), 1);
        }
    }

private:
    const BigDocumentState &m_doc;
    const BigFileFindQuery &m_query;
    bool m_bytes = false;
    bool m_valid = false;
    QByteArray m_needle;
    QRegularExpression m_re;
    qint64 m_overlap = 0;
    ScratchPages m_scratch;
    ScratchPages m_text;
};

bool searchGoesOn(BigFileSearchControl *control, qint64 bytes)
{
    if (!control)
        return true;
    control->scanned += bytes;
    return !control->cancelled.load();
}

// The last match in [floor, hi) that `accept` takes, stretch by stretch from the end.
template <typename Accept>
std::optional<EditorRange> lastMatchBefore(const BigDocumentState &doc, StretchMatcher &matcher, qint64 floor,
                                           qint64 hi, BigFileSearchControl *control, Accept &&accept)
{
    while (hi > floor) {
        if (!searchGoesOn(control, 0))
            return std::nullopt;
        const qint64 lo = matcher.boundary(std::max(floor, hi - matcher.window()));
        std::optional<EditorRange> last;
        matcher.each(lo, hi, [&](EditorRange r) {
            if (accept(r))
                last = r;
            return true;
        });
        searchGoesOn(control, hi - lo);
        if (last || lo <= floor)
            return last;
        // The next stretch back keeps whole a match that the cut at `lo` went through.
        hi = matcher.boundary(std::min(hi - 1, lo + matcher.overlap()));
        if (hi <= lo)
            hi = lo;
    }
    return std::nullopt;
}

// Plain matches without overlap that start in [s, e), from `cursor` on (matches before
// it belong to the stretch before); how many, the first one's start and where the last
// one ends.
struct StretchCount {
    qint64 n = 0;
    qint64 first = -1;
    qint64 cursor = 0;
};
StretchCount countPlainStretch(const BigDocumentState &doc, StretchMatcher &matcher, qint64 s, qint64 e,
                               qint64 cursor, BigFileSearchControl *control)
{
    StretchCount out;
    out.cursor = std::max(s, cursor);
    const qint64 window = std::min(kLaneWindow, doc.chunk);
    for (qint64 pos = s; pos < e; pos += window) {
        if (!searchGoesOn(control, 0))
            return out;
        const qint64 starts = std::min(e, pos + window);
        const qint64 lo = std::max(pos, out.cursor);
        if (lo < starts) {
            matcher.each(lo, std::min(doc.byteSize, starts + matcher.overlap()), [&](EditorRange r) {
                if (r.location >= starts)
                    return false;
                ++out.n;
                if (out.first < 0)
                    out.first = r.location;
                out.cursor = r.end();
                return true;
            });
        }
        searchGoesOn(control, starts - pos);
    }
    return out;
}

} // namespace

BigFileSnapshot::BigFileSnapshot(std::unique_ptr<const BigDocumentState> state) : m_state(std::move(state)) {}

BigFileSnapshot::~BigFileSnapshot() = default;

qint64 BigFileSnapshot::byteSize() const
{
    return m_state->byteSize;
}

std::optional<EditorRange> BigFileSnapshot::findNext(const BigFileFindQuery &query, qint64 from,
                                                     BigFileSearchControl *control) const
{
    const BigDocumentState &doc = *m_state;
    from = std::clamp<qint64>(from, 0, doc.byteSize);
    auto found = BigFileEngineAccess::search(doc, query.pattern, {}, query.regex, query.caseSensitive, from, -1, control);
    if (!found && from > 0 && !(control && control->cancelled.load()))
        found = BigFileEngineAccess::search(doc, query.pattern, {}, query.regex, query.caseSensitive, 0, from, control);
    if (control && control->cancelled.load())
        return std::nullopt;
    return found ? std::optional<EditorRange>(found->range) : std::nullopt;
}

std::optional<EditorRange> BigFileSnapshot::findPrevious(const BigFileFindQuery &query, qint64 before,
                                                         BigFileSearchControl *control) const
{
    const BigDocumentState &doc = *m_state;
    StretchMatcher matcher(doc, query);
    if (doc.byteSize == 0 || !matcher.valid())
        return std::nullopt;
    before = std::clamp<qint64>(before, 0, doc.byteSize);
    // A literal match ends by `before`; a regex match starts before it and may run on.
    const qint64 hi = query.regex ? std::min(doc.byteSize, before + matcher.overlap()) : before;
    auto found = lastMatchBefore(doc, matcher, 0, hi, control, [&](EditorRange r) {
        return query.regex ? r.location < before : r.end() <= before;
    });
    if (!found && !(control && control->cancelled.load())) {
        // Wrapped: the last match of the document, which lies after what was searched.
        const qint64 floor = std::max<qint64>(0, hi - matcher.overlap());
        found = lastMatchBefore(doc, matcher, matcher.boundary(floor), doc.byteSize, control,
                                [](EditorRange) { return true; });
    }
    if (control && control->cancelled.load())
        return std::nullopt;
    return found;
}

qint64 BigFileSnapshot::count(const BigFileFindQuery &query, BigFileSearchControl *control) const
{
    const BigDocumentState &doc = *m_state;
    StretchMatcher matcher(doc, query);
    if (doc.byteSize == 0 || !matcher.valid())
        return 0;
    if (matcher.onBytes()) {
        // Segments counted side by side; one whose first match a match of the segment
        // before runs into is counted again from where that one ends.
        const qint64 segments = (doc.byteSize + doc.chunk - 1) / doc.chunk;
        std::vector<StretchCount> parts{size_t(segments), StretchCount{}};
        const int lanes = busyLanes();
        std::vector<std::unique_ptr<StretchMatcher>> matchers;
        for (int i = 0; i < lanes; ++i)
            matchers.push_back(std::make_unique<StretchMatcher>(doc, query));
        firstAnsweringSegment(segments, lanes, [&](qint64 k, int lane, auto &&) {
            const qint64 s = k * doc.chunk;
            parts[size_t(k)] =
                countPlainStretch(doc, *matchers[size_t(lane)], s, std::min(doc.byteSize, s + doc.chunk), s, control);
            return false;
        });
        qint64 total = 0, cursor = 0;
        for (qint64 k = 0; k < segments; ++k) {
            StretchCount part = parts[size_t(k)];
            if (part.first >= 0 && part.first < cursor) {
                const qint64 s = k * doc.chunk;
                part = countPlainStretch(doc, matcher, s, std::min(doc.byteSize, s + doc.chunk), cursor, control);
            }
            total += part.n;
            cursor = std::max(cursor, part.cursor);
        }
        return control && control->cancelled.load() ? 0 : total;
    }
    qint64 n = 0;
    qint64 cursor = 0;     // where the next counted match may start
    qint64 lastStart = -1; // an empty match is counted once, though two stretches see it
    for (qint64 lo = 0;;) {
        if (!searchGoesOn(control, 0))
            return 0;
        qint64 hi = std::min(doc.byteSize, lo + matcher.window());
        if (hi < doc.byteSize)
            hi = std::max(matcher.boundary(hi), lo + 1);
        const bool last = hi >= doc.byteSize;
        // A match that starts within the overlap is left to the next stretch, which
        // holds it whole.
        const qint64 acceptBelow = last ? doc.byteSize + 1 : hi - matcher.overlap();
        matcher.each(lo, hi, [&](EditorRange r) {
            if (r.location >= acceptBelow)
                return false;
            if (r.location < cursor || r.location == lastStart)
                return true;
            ++n;
            lastStart = r.location;
            cursor = r.end();
            return true;
        });
        searchGoesOn(control, hi - lo);
        if (last)
            break;
        const qint64 next = matcher.boundary(std::max(cursor, acceptBelow));
        lo = next > lo ? next : hi;
    }
    return n;
}

std::shared_ptr<const BigFileSnapshot> BigFileEngine::snapshot() const
{
    return std::make_shared<const BigFileSnapshot>(
        std::make_unique<const BigDocumentState>(static_cast<const BigDocumentState &>(*d)));
}

std::optional<EditorRange> BigFileEngine::find(const QString &pattern, bool regex, bool caseSensitive,
                                               qint64 from) const
{
    auto found = BigFileEngineAccess::search(*d, pattern, {}, regex, caseSensitive, from);
    if (!found && from > 0)
        found = BigFileEngineAccess::search(*d, pattern, {}, regex, caseSensitive, 0);
    return found ? std::optional<EditorRange>(found->range) : std::nullopt;
}

std::expected<EditorRange, QString> BigFileEngine::replaceRange(EditorRange range, const QString &text,
                                                                QUndoStack *undo)
{
    if (d->indexing)
        return std::unexpected(editsWaitForIndexText());
    const auto bytes = encodeStrict(text, d->encoding);
    if (!bytes)
        return std::unexpected(u"O texto tem caracteres que a codificação do arquivo (%1) não representa."_s.arg(
            TextEncodings::label(d->encoding)));
    const qint64 start = std::clamp<qint64>(range.location, 0, d->byteSize);
    const qint64 end = std::clamp<qint64>(range.location + std::max<qint64>(range.length, 0), start, d->byteSize);
    BigFileEngineAccess::applyBytes(*this, start, end, *bytes, undo);
    return EditorRange{d->unit == 2 ? start & ~qint64(1) : start, bytes->size()};
}

std::optional<EditorRange> BigFileEngine::replaceFirst(const QString &pattern, const QString &replacement, bool regex,
                                                       bool caseSensitive, QUndoStack *undo)
{
    if (d->indexing)
        return std::nullopt;
    const auto found = BigFileEngineAccess::search(*d, pattern, replacement, regex, caseSensitive, 0);
    if (!found)
        return std::nullopt;
    const auto range = replaceRange(found->range, found->replacement, undo);
    if (!range)
        return std::nullopt;
    return *range;
}

int BigFileEngine::replaceAll(const QString &pattern, const QString &replacement, bool regex, bool caseSensitive,
                              QUndoStack *undo)
{
    if (d->indexing)
        return 0;
    // Every match of the text as it is now, each replaced once; the search resumes
    // after each match, so a replacement that contains the pattern is not found again.
    std::vector<Found> matches;
    for (qint64 pos = 0; qint64(matches.size()) < kReplaceLimit;) {
        auto found = BigFileEngineAccess::search(*d, pattern, replacement, regex, caseSensitive, pos);
        if (!found)
            break;
        pos = found->range.end() + (found->range.length == 0 ? d->unit : 0);
        matches.push_back(std::move(*found));
        if (pos >= d->byteSize)
            break;
    }
    if (matches.empty())
        return 0;
    std::vector<QByteArray> encoded;
    encoded.reserve(matches.size());
    for (const Found &m : matches) {
        auto bytes = encodeStrict(m.replacement, d->encoding);
        if (!bytes)
            return 0; // the file's encoding cannot hold the replacement: nothing is changed
        encoded.push_back(std::move(*bytes));
    }
    // One pass builds the new piece list; one undo step swaps it back.
    Private &p = *d;
    const std::vector<Piece> before = p.pieces;
    std::vector<Piece> next;
    size_t pieceIndex = 0;
    auto appendRange = [&](qint64 from, qint64 to) {
        while (from < to) {
            while (p.pieceStarts[pieceIndex] + p.pieces[pieceIndex].length <= from)
                ++pieceIndex;
            const Piece &piece = p.pieces[pieceIndex];
            const qint64 s = from - p.pieceStarts[pieceIndex];
            const qint64 e = std::min(to - p.pieceStarts[pieceIndex], piece.length);
            next.push_back({piece.add, piece.offset + s, e - s});
            from = p.pieceStarts[pieceIndex] + e;
        }
    };
    qint64 cursor = 0;
    std::vector<std::pair<EditorRange, QString>> events;
    qint64 shift = 0;
    for (size_t i = 0; i < matches.size(); ++i) {
        const EditorRange r = matches[i].range;
        appendRange(cursor, r.location);
        if (!encoded[i].isEmpty()) {
            next.push_back({true, qint64(p.add.size()), encoded[i].size()});
            p.add.append(encoded[i].constData(), size_t(encoded[i].size()));
        }
        events.push_back({{r.location + shift, r.length}, matches[i].replacement});
        shift += encoded[i].size() - r.length;
        cursor = r.end();
    }
    appendRange(cursor, p.byteSize);
    p.pieces = std::move(next);
    p.piecesChanged();
    if (p.indexing)
        p.indexStale = true;
    else
        p.rebuildNewlineIndex();
    ++p.editGeneration;
    p.dirty = true;
    if (undo)
        undo->push(new PieceSwap(this, before, p.pieces, p.map));
    for (const auto &[range, text] : events)
        Q_EMIT eventPublished(EditorBufferEvent::textReplaced(range, text));
    Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(true));
    return int(matches.size());
}

// ---- Saving, reverting, closing -----------------------------------------------------------

namespace {

struct SaveSnapshot {
    QString path;
    std::shared_ptr<EditorFileIO::MappedFile> map;
    std::string add;
    std::vector<Piece> pieces;
    int unit = 1;
    bool bigEndian = false;
    std::optional<EditorLineEnding> convertTo;
};

class ConvertingWriter {
public:
    ConvertingWriter(int fd, const SaveSnapshot &s) : m_fd(fd), m_unit(s.unit), m_bigEndian(s.bigEndian)
    {
        const char *ascii = *s.convertTo == EditorLineEnding::crlf ? "\r\n" : *s.convertTo == EditorLineEnding::cr ? "\r" : "\n";
        for (const char *c = ascii; *c; ++c) {
            if (m_unit == 1)
                m_terminator.append(*c);
            else if (m_bigEndian)
                m_terminator.append('\0').append(*c);
            else
                m_terminator.append(*c).append('\0');
        }
        m_out.reserve(1 << 22);
    }
    std::optional<QString> feed(const char *data, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i) {
            m_unitBytes[m_have++] = data[i];
            if (m_have < m_unit)
                continue;
            m_have = 0;
            const int value = m_unit == 1 ? (unsigned char)m_unitBytes[0]
                            : m_bigEndian ? ((unsigned char)m_unitBytes[0] << 8 | (unsigned char)m_unitBytes[1])
                                          : ((unsigned char)m_unitBytes[1] << 8 | (unsigned char)m_unitBytes[0]);
            if (m_pendingCR) {
                m_pendingCR = false;
                m_out.append(m_terminator);
                if (value == '\n')
                    continue;
            }
            if (value == '\r')
                m_pendingCR = true;
            else if (value == '\n')
                m_out.append(m_terminator);
            else
                m_out.append(m_unitBytes, m_unit);
            if (m_out.size() >= (1 << 22))
                if (auto error = flush())
                    return error;
        }
        return std::nullopt;
    }
    std::optional<QString> finish()
    {
        if (m_pendingCR)
            m_out.append(m_terminator);
        if (m_have)
            m_out.append(m_unitBytes, m_have);
        return flush();
    }

private:
    std::optional<QString> flush()
    {
        auto error = EditorFileIO::writeAll(m_fd, m_out.constData(), m_out.size());
        m_out.clear();
        return error;
    }
    int m_fd;
    int m_unit;
    bool m_bigEndian;
    QByteArray m_terminator;
    QByteArray m_out;
    char m_unitBytes[2] = {};
    int m_have = 0;
    bool m_pendingCR = false;
};

std::optional<QString> writeSnapshot(int fd, const SaveSnapshot &s)
{
    if (s.convertTo) {
        ConvertingWriter writer(fd, s);
        for (const Piece &piece : s.pieces) {
            const char *data = piece.add ? s.add.data() + piece.offset : s.map->data() + piece.offset;
            if (auto error = writer.feed(data, piece.length))
                return error;
        }
        return writer.finish();
    }
    for (const Piece &piece : s.pieces) {
        if (piece.add) {
            if (auto error = EditorFileIO::writeAll(fd, s.add.data() + piece.offset, piece.length))
                return error;
            continue;
        }
        // The kernel copies the unchanged stretches (or shares their blocks).
        loff_t offset = piece.offset;
        qint64 left = piece.length;
        while (left > 0) {
            const ssize_t n = ::copy_file_range(s.map->descriptor(), &offset, fd, nullptr, size_t(left), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            left -= n;
        }
        if (left > 0) {
            if (auto error = EditorFileIO::writeAll(fd, s.map->data() + offset, left))
                return error;
        }
    }
    return std::nullopt;
}

} // namespace

void BigFileEngineAccess::startSave(BigFileEngine &e)
{
    P &p = *e.d;
    auto snapshot = std::make_shared<SaveSnapshot>();
    snapshot->path = p.path;
    snapshot->map = p.map;
    snapshot->add = p.add;
    snapshot->pieces = p.pieces;
    snapshot->unit = p.unit;
    snapshot->bigEndian = p.bigEndian;
    if (p.lineEnding != p.fileLineEnding && !p.indexing)
        snapshot->convertTo = p.lineEnding;
    const EditorLineEnding written = snapshot->convertTo.value_or(p.fileLineEnding);
    const qint64 generation = p.editGeneration;
    p.saving = true;
    // The engine keeps itself alive until the outcome is delivered on the GUI thread
    // (a closed tab's save still ends and reports).
    p.selfWhileSaving = e.shared_from_this();
    BigFileEngine *engine = &e;
    p.saveFuture = QtConcurrent::run([engine, snapshot, generation, written] {
        auto result = EditorFileIO::writeAtomically(
            snapshot->path, [&snapshot](int fd) { return writeSnapshot(fd, *snapshot); }, true);
        QMetaObject::invokeMethod(engine, [engine, generation, written, result]() mutable {
            BigFileEngineAccess::finishSave(*engine, generation, written, std::move(result));
        }, Qt::QueuedConnection);
    });
}

void BigFileEngineAccess::finishSave(BigFileEngine &e, qint64 generation, EditorLineEnding written,
                                     std::expected<EditorFileIO::WriteResult, EditorFileIO::WriteError> result)
{
    P &p = *e.d;
    if (!p.saving)
        return; // already delivered (waitForSave)
    p.saving = false;
    std::shared_ptr<BigFileEngine> keepAlive = std::move(p.selfWhileSaving);
    p.deleteLaterOnRelease = keepAlive.use_count() == 1; // the tab went away meanwhile
    if (!result) {
        p.saveQueued = false;
        Q_EMIT e.eventPublished(EditorBufferEvent::saveFailed(result.error().message));
        return;
    }
    p.stamp = result->stamp;
    if (generation != p.editGeneration) {
        // Edited while writing: the file holds the snapshot, the buffer stays modified.
        ::close(result->fd);
        if (p.saveQueued) {
            p.saveQueued = false;
            startSave(e);
        }
        return;
    }
    auto remapped = EditorFileIO::MappedFile::fromDescriptor(result->fd);
    if (remapped) {
        const bool converted = written != p.fileLineEnding;
        releaseOffThread(std::exchange(p.map, *remapped));
        p.pieces = {Piece{false, 0, p.map->size()}};
        p.piecesChanged();
        const TextEncoding detected = BigFileEngine::detectEncoding(p.map->data(), p.map->size());
        bool reindex = converted;
        if (detected != p.encoding) {
            p.encoding = detected;
            p.setEncodingUnit();
            reindex = true;
            p.dirty = true;
            Q_EMIT e.eventPublished(EditorBufferEvent::dirtyChanged(true));
        }
        if (p.indexing)
            p.indexStale = true;
        else if (reindex)
            p.rebuildNewlineIndex();
        p.fileLineEnding = written;
    }
    p.dirty = false;
    Q_EMIT e.eventPublished(EditorBufferEvent::dirtyChanged(false));
    Q_EMIT e.eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::savedToDisk));
    if (p.saveQueued) {
        p.saveQueued = false;
        startSave(e);
    }
}

std::expected<void, QString> BigFileEngine::save()
{
    if (d->path.isEmpty())
        return std::unexpected(u"Buffer sem caminho de arquivo"_s);
    if (d->saving) {
        // One save at a time: the newest state is written once this one has ended.
        d->saveQueued = true;
        return {};
    }
    BigFileEngineAccess::startSave(*this);
    return {};
}

std::expected<void, QString> BigFileEngine::revert()
{
    if (d->path.isEmpty())
        return {};
    auto mapped = EditorFileIO::MappedFile::open(d->path);
    if (!mapped)
        return std::unexpected(mapped.error());
    Private &p = *d;
    const bool wasIndexing = p.indexing;
    BigFileEngineAccess::cancelIndexing(*this);
    p.job.reset();
    releaseOffThread(std::exchange(p.map, *mapped));
    p.stamp = p.map->stamp();
    p.add.clear();
    p.undo->clear();
    p.pieces = {Piece{false, 0, p.map->size()}};
    p.piecesChanged();
    const TextEncoding detected = detectEncoding(p.map->data(), p.map->size());
    if (detected != p.encoding) {
        p.encoding = detected;
        p.setEncodingUnit();
        p.dirty = true;
        Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(true));
    }
    p.rebuildNewlineIndex();
    p.fileLineEnding = p.detectLineEnding();
    p.lineEnding = p.fileLineEnding;
    p.indexing = false;
    p.indexStale = false;
    if (wasIndexing)
        Q_EMIT eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::indexingComplete));
    p.dirty = false;
    Q_EMIT eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::fullReload));
    Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(false));
    return {};
}

void BigFileEngine::close()
{
    BigFileEngineAccess::cancelIndexing(*this);
}

QUndoStack *BigFileEngine::undoStack() const
{
    return d->undo.get();
}

std::optional<FileStamp> BigFileEngine::lastKnownStamp() const
{
    return d->stamp;
}

void BigFileEngine::waitForIndex()
{
    if (auto job = d->job) {
        {
            std::unique_lock lock(job->mutex);
            job->idle.wait(lock, [&] { return job->working == 0 || job->finished.load(); });
        }
        BigFileEngineAccess::installIndex(*this, job);
    }
}

void BigFileEngine::waitForSave()
{
    while (d->saving) {
        d->saveFuture.waitForFinished();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

} // namespace orv

#include "moc_BigFileEngine.cpp"
