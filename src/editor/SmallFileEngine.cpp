/*
 * Keeps one text file as a QTextDocument: reads and decodes it, runs searches and edits on it, and
 * writes it back. open() builds small or marked files on the spot; larger ones are decoded on a
 * worker thread, which hands a finished document to install() through a future. Calls that need
 * the document go through finishLoading() first, so they may block until the worker is done. The
 * text holds line feeds, while encoding and line ending are kept beside it and applied in save().
 * Document signals, connected in wireDocument(), drive the mirrored undo stack, the dirty flag and
 * the cached line count.
 */
#include "editor/SmallFileEngine.h"

#include "editor/EditorFileIO.h"
#include "editor/RegexTemplate.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QThread>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstring>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// QTextDocument puts this character between blocks in its raw text; fullText() turns it back into
// a line feed.
constexpr char16_t kParagraphSeparator = 0x2029;

QString normalise(QString text)
{
    // The pairs must go first: replacing lone carriage returns before them would turn one "\r\n"
    // into two line feeds. "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// Encodes without substituting characters: text the encoding cannot hold gives nullopt, which lets
// save() choose another encoding instead of writing question marks.
std::optional<QByteArray> encodeWholeTextStrict(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::latin1:
    case TextEncoding::ascii: {
        // First code unit that no longer fits. "é" is 0xE9: below 0x100, so Latin-1 takes it, but
        // not below 0x80, so ASCII refuses it.
        const char16_t limit = encoding == TextEncoding::ascii ? 0x80 : 0x100;
        for (QChar c : text)
            if (c.unicode() >= limit)
                return std::nullopt;
        return text.toLatin1();
    }
    case TextEncoding::utf8:
    case TextEncoding::utf16:
    case TextEncoding::utf16BE:
    case TextEncoding::utf16LE: {
        QStringEncoder::Encoding e = QStringEncoder::Utf8;
        QStringEncoder::Flags flags = QStringEncoder::Flag::Stateless;
        if (encoding == TextEncoding::utf16BE || encoding == TextEncoding::utf16)
            e = QStringEncoder::Utf16BE;
        else if (encoding == TextEncoding::utf16LE)
            e = QStringEncoder::Utf16LE;
        // Plain utf16 is written big-endian with a mark from the encoder. The BE and LE variants
        // come out bare here, and save() puts their mark in front.
        if (encoding == TextEncoding::utf16)
            flags |= QStringEncoder::Flag::WriteBom;
        QStringEncoder encoder(e, flags);
        QByteArray bytes = encoder.encode(text);
        // An unpaired surrogate ends up here, since no UTF encoding can represent it.
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
    }
    return std::nullopt;
}

// Mirrors one step of the document's own history on the buffer's undo stack.
class DocumentStep final : public QUndoCommand {
public:
    explicit DocumentStep(QTextDocument *document) : QUndoCommand(u"Edit Text"_s), m_document(document) {}
    void undo() override
    {
        if (m_document)
            m_document->undo();
    }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once, but the document already contains the edit when
        // the step is created. The first call is therefore swallowed; passing it on would redo
        // something else or nothing.
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_document)
            m_document->redo();
    }

private:
    // Becomes null when the document is destroyed, which turns a leftover step into a no-op
    // instead of a dangling access.
    QPointer<QTextDocument> m_document;
    bool m_first = true;
};

// The editing font and the document's content as a freshly opened file has them.
void fillDocument(QTextDocument &document, const QString &text, const std::optional<QFont> &font)
{
    // With history off, filling the document leaves no undo step, so undoing cannot take a freshly
    // opened file back to empty text.
    document.setUndoRedoEnabled(false);
    if (font)
        document.setDefaultFont(*font);
    document.setPlainText(text);
    // The views' margin set here: set later, it is a format change that marks the file
    // modified and lands on its undo stack.
    document.setDocumentMargin(8);
    document.setUndoRedoEnabled(true);
    document.setModified(false);
}

std::optional<QFont> editingFont(const EditorDocumentLook &look)
{
    // Font lookups need a QGuiApplication. Under a plain core application the result is nullopt,
    // and fillDocument() then leaves the document's default font alone.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    if (look.font)
        return look.font();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    return font;
}

// Where the shown head ends: after the last line feed of the first `limit` bytes, else
// at `limit` moved back off UTF-8 continuation bytes (a line feed is never inside a
// character, and a carriage return cut from its line feed still normalises to one).
qsizetype headLength(QByteArrayView bytes, qsizetype limit, bool utf8)
{
    if (bytes.size() <= limit)
        return bytes.size();
    const void *lastFeed = ::memrchr(bytes.data(), '\n', size_t(limit));
    // The line feed itself stays in the head, hence the plus one: with a limit of 8, "ab\ncdefghi"
    // gives 3.
    if (lastFeed)
        return static_cast<const char *>(lastFeed) - bytes.data() + 1;
    qsizetype end = limit;
    // bytes[end] is the first byte left out; if it continues a character, the cut is inside that
    // character. With a limit of 65536 and "é" (C3 A9) at offsets 65535 and 65536, end steps back
    // to 65535 and the whole character is left out. The size check above keeps the first index in
    // range.
    while (utf8 && end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

// Lines as the document will have them: one per line feed and per carriage return
// not followed by one, plus one.
qint64 linesFromBytes(QByteArrayView bytes)
{
    // The last line has no terminator of its own, so counting starts at one. "a\r\nb\rc\n" has two
    // line feeds and one lone carriage return, which makes 4, the same as the blocks of
    // "a\nb\nc\n".
    qint64 count = 1;
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    for (const char *at = p; (at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)))); ++at)
        ++count;
    // A carriage return followed by a line feed was counted in the first loop. The end test comes
    // before at[1], so a file ending in a carriage return is not read past its last byte.
    for (const char *at = p; (at = static_cast<const char *>(std::memchr(at, '\r', size_t(end - at)))); ++at)
        if (at + 1 == end || at[1] != '\n')
            ++count;
    return count;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF), eight
// ASCII bytes a step; the background decoding has the last word.
bool looksUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // The mask picks the top bit of each of the eight bytes, so the test does not depend
            // on byte order. If one is set, the bytes are handled singly until a later step finds
            // eight ASCII bytes again.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        // Bounds for the second byte only; later bytes just have to be continuation bytes. The
        // special cases below narrow them: E0 80 is overlong, ED A0 would start a surrogate, and
        // F4 90 would pass U+10FFFF.
        uchar low = 0x80, high = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The length test has to come first, as it guards the reads of p[1] and beyond. A lone C3
        // at the end has one byte left and needs one more, so 1 <= 1 rejects it.
        if (end - p <= more || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += more + 1;
    }
    return true;
}


} // namespace

// What the worker hands back. The future returns copies of it, so the document is a raw pointer
// and exactly one receiver may take it; a null document means the worker stopped early.
struct SmallFileEngine::Built {
    QTextDocument *document = nullptr; // owned by whoever takes it
    TextEncoding encoding = TextEncoding::utf8;
    EditorLineEnding lineEnding = EditorLineEnding::lf;
};

struct SmallFileEngine::Private {
    QString path;
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<QUndoStack> undo;
    TextEncoding encoding = TextEncoding::utf8;
    EditorLineEnding lineEnding = EditorLineEnding::lf;
    qint64 byteSize = 0;
    EditorDocumentLook look;
    // Kept apart from the document's own modified flag, because changing the encoding or line
    // ending also makes the buffer dirty without touching the text.
    bool dirty = false;
    bool suppress = false;
    bool replaying = false; // undo stack driving the document
    // Empty means unknown; lineCount() fills it on demand and a content change clears it.
    mutable std::optional<qint64> lineCountCache;
    std::optional<FileStamp> stamp;
    // The background load: its result, the flag that tells it to stop, the head shown
    // meanwhile and the line count read from the bytes.
    bool loading = false;
    QFuture<Built> load;
    // Shared with the worker, which may still be reading the flag after the engine has gone.
    std::shared_ptr<std::atomic<bool>> abandoned;
    QString head;
    qint64 linesWhileLoading = 1;
};

// Touches no disk and connects no signals: open() fills and wires the document, or install()
// replaces it later.
SmallFileEngine::SmallFileEngine(const QString &path, qint64 byteSize) : d(std::make_unique<Private>())
{
    d->path = path;
    d->byteSize = byteSize;
    d->document = std::make_unique<QTextDocument>();
    d->undo = std::make_unique<QUndoStack>();
}

SmallFileEngine::~SmallFileEngine()
{
    if (d->loading) {
        // The worker stops at its next check; a document it already handed over is
        // deleted on its own (GUI) thread.
        d->abandoned->store(true);
        // The lambda captures nothing of the engine, since it may run after the destructor has
        // returned. The destructor does not wait for the worker.
        d->load.then(QtFuture::Launch::Sync, [](const Built &built) {
            if (built.document)
                built.document->deleteLater();
        });
    }
    // The stack's steps point at the document: drop them first.
    d->undo.reset();
}

// Tries byte-order marks, then strict UTF-8, then Latin-1, which accepts whatever bytes it gets,
// so decoding cannot fail. The bytes 63 61 66 E9 are not UTF-8, because E9 needs two more bytes,
// and come out as Latin-1 "café". A marked file whose remainder is invalid falls through to the
// later attempts.
SmallFileEngine::Decoded SmallFileEngine::decode(const QByteArray &bytes)
{
    auto strict = [](QStringDecoder::Encoding e, QByteArrayView data, QStringDecoder::Flags flags = {}) {
        // Stateless makes a sequence cut off at the end of the data count as an error instead of
        // being held back for a next call.
        QStringDecoder decoder(e, flags | QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(data);
        return decoder.hasError() ? std::optional<QString>() : std::optional<QString>(text);
    };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (auto text = strict(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(3)))
            return {*text, TextEncoding::utf8};
    }
    if (bytes.startsWith("\xFE\xFF")) {
        if (auto text = strict(QStringDecoder::Utf16BE, QByteArrayView(bytes).sliced(2)))
            return {*text, TextEncoding::utf16BE};
    }
    if (bytes.startsWith("\xFF\xFE")) {
        if (auto text = strict(QStringDecoder::Utf16LE, QByteArrayView(bytes).sliced(2)))
            return {*text, TextEncoding::utf16LE};
    }
    if (auto text = strict(QStringDecoder::Utf8, bytes, QStringDecoder::Flag::ConvertInitialBom))
        return {*text, TextEncoding::utf8};
    return {QString::fromLatin1(bytes), TextEncoding::latin1};
}

// Has to see the text before normalise(), which removes the evidence. A single "\r\n" is enough
// for crlf; lone carriage returns mixed with line feeds give lf.
EditorLineEnding SmallFileEngine::detectLineEnding(const QString &text)
{
    if (text.contains(u"\r\n"_s))
        return EditorLineEnding::crlf;
    if (text.contains(u'\r'))
        return text.contains(u'\n') ? EditorLineEnding::lf : EditorLineEnding::cr;
    return EditorLineEnding::lf;
}

qint64 SmallFileEngine::countLines(const QString &text)
{
    if (text.isEmpty())
        return 1;
    qint64 count = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' && !(i > 0 && text.at(i - 1) == u'\r'))
            ++count;
        else if (c == kParagraphSeparator)
            ++count;
    }
    return count;
}

std::expected<std::unique_ptr<SmallFileEngine>, QString> SmallFileEngine::open(const QString &path, qint64 byteSize,
                                                                                EditorDocumentLook look)
{
    auto read = EditorFileIO::readRegularFile(path);
    if (!read)
        return std::unexpected(read.error());
    std::unique_ptr<SmallFileEngine> engine(new SmallFileEngine(path, byteSize));
    Private &p = *engine->d;
    p.stamp = read->stamp;
    p.look = look;
    // Looked up here, on the calling thread, and copied into the worker's lambda so that the
    // worker makes no font database query.
    const std::optional<QFont> font = editingFont(look);
    const QByteArrayView bytes(read->bytes);
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE");
    // Marked files are decoded at once whatever their size, because the shortcuts further down
    // work on raw bytes and assume there is no mark. An unmarked file of exactly 1048576 bytes
    // already takes the background path.
    if (bytes.size() < kBackgroundLoadBytes || marked) {
        const Decoded decoded = decode(read->bytes);
        p.encoding = decoded.encoding;
        p.lineEnding = detectLineEnding(decoded.text);
        fillDocument(*p.document, normalise(decoded.text), font);
        engine->wireDocument();
        return engine;
    }

    // Without a byte-order mark the encoding is UTF-8 exactly when the bytes are valid
    // UTF-8, and the terminators read the same in the bytes as in the text.
    const bool utf8 = looksUtf8(bytes);
    p.encoding = utf8 ? TextEncoding::utf8 : TextEncoding::latin1;
    // The same order of tests as detectLineEnding(), so the value reported while loading agrees
    // with the one install() sets.
    p.lineEnding = !bytes.contains('\r')      ? EditorLineEnding::lf
                   : bytes.contains("\r\n") ? EditorLineEnding::crlf
                   : bytes.contains('\n')    ? EditorLineEnding::lf
                                             : EditorLineEnding::cr;
    // The head and the line count must be worked out before the worker starts: both read the
    // buffer that is then moved into the lambda and released there.
    const QByteArrayView head = bytes.first(headLength(bytes, kLoadingHeadBytes, utf8));
    p.head = normalise(utf8 ? QString::fromUtf8(head) : QString::fromLatin1(head));
    p.linesWhileLoading = linesFromBytes(bytes);
    p.loading = true;
    p.abandoned = std::make_shared<std::atomic<bool>>(false);
    p.load = QtConcurrent::run([data = std::move(read->bytes), font, home = engine->thread(),
                                abandoned = p.abandoned, addLayout = look.addLayout]() mutable {
        Built built;
        Decoded decoded = decode(data);
        // Drops the file's bytes before the document is built, so that the two are not held in
        // memory together.
        data = QByteArray();
        built.encoding = decoded.encoding;
        built.lineEnding = detectLineEnding(decoded.text);
        if (abandoned->load())
            return built;
        auto document = std::make_unique<QTextDocument>();
        fillDocument(*document, normalise(std::move(decoded.text)), font);
        decoded.text = QString();
        // Called on the worker thread, while the document still belongs to that thread.
        if (addLayout)
            addLayout(document.get());
        // Every block's layout object made here: the view's width passes over the whole
        // document then only reset them instead of allocating one per line.
        int step = 0;
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
            // Looks at the flag once in 65536 blocks to keep the loop cheap. Returning here
            // destroys the half-prepared document on the thread that made it.
            if (++step % 65536 == 0 && abandoned->load())
                return built;
            (void)block.layout();
        }
        if (abandoned->load())
            return built;
        // A QObject can only be pushed to another thread from the one it lives in, so the worker
        // makes this move itself, as its last use of the document.
        document->moveToThread(home);
        built.document = document.release();
        return built;
    });
    QPointer<SmallFileEngine> weak(engine.get());
    // With the engine as context this runs on the engine's thread. finishLoading() may have
    // installed the same result already; the loading flag lets just one of them take the document.
    p.load.then(engine.get(), [weak](const Built &built) {
        if (weak && weak->d->loading)
            weak->install(built);
    });
    return engine;
}

// Has to run again whenever d->document is replaced, because the connections go away with the old
// document. It follows the filling, so loading the text is not seen as an edit.
void SmallFileEngine::wireDocument()
{
    Private &p = *d;
    SmallFileEngine *self = this;
    QObject::connect(p.document.get(), &QTextDocument::undoCommandAdded, self, [self] {
        if (!self->d->replaying)
            self->d->undo->push(new DocumentStep(self->d->document.get()));
    });
    QObject::connect(p.document.get(), &QTextDocument::contentsChange, self, [self](int, int removed, int added) {
        if (removed != 0 || added != 0)
            self->d->lineCountCache.reset();
    });
    QObject::connect(p.document.get(), &QTextDocument::modificationChanged, self, [self](bool modified) {
        Private &q = *self->d;
        if (!modified)
            return;
        if (q.suppress) {
            // Clearing the flag arms the signal again: it fires only on a change, so a document
            // left modified would stay silent on the next real edit. The nested signal this causes
            // returns at the first test.
            if (!q.dirty)
                q.document->setModified(false);
            return;
        }
        if (!q.dirty) {
            q.dirty = true;
            Q_EMIT self->eventPublished(EditorBufferEvent::dirtyChanged(true));
        }
    });
}

void SmallFileEngine::install(Built built)
{
    // Cleared before anything is emitted: a slot that calls document() would otherwise enter
    // finishLoading() and install a second time.
    d->loading = false;
    d->head.clear();
    d->abandoned.reset();
    if (!built.document) {
        // Only an abandoned load ends without a document; build it here rather than lose it.
        auto read = EditorFileIO::readRegularFile(d->path);
        const Decoded decoded = decode(read ? read->bytes : QByteArray());
        built.document = new QTextDocument;
        fillDocument(*built.document, normalise(decoded.text), editingFont(d->look));
        built.encoding = decoded.encoding;
        built.lineEnding = detectLineEnding(decoded.text);
    }
    // The engine takes ownership here, and the empty placeholder from the constructor is deleted.
    d->document.reset(built.document);
    d->encoding = built.encoding;
    d->lineEnding = built.lineEnding;
    d->lineCountCache.reset();
    wireDocument();
    Q_EMIT loaded();
    Q_EMIT eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::fullReload));
}

bool SmallFileEngine::isLoading() const
{
    return d->loading;
}

QString SmallFileEngine::loadingHead() const
{
    return d->head;
}

void SmallFileEngine::finishLoading()
{
    if (!d->loading)
        return;
    // A load not yet started runs here, and its continuation may then install it already.
    d->load.waitForFinished();
    if (d->loading)
        install(d->load.result());
}

QTextDocument *SmallFileEngine::document() const
{
    ensureLoaded();
    return d->document.get();
}

void SmallFileEngine::withSuppressedDirtyNotifications(const std::function<void()> &change)
{
    const bool previous = d->suppress;
    d->suppress = true;
    change();
    QTimer::singleShot(0, this, [this, previous] { d->suppress = previous; });
}

QString SmallFileEngine::filePath() const
{
    return d->path;
}

TextEncoding SmallFileEngine::encoding() const
{
    return d->encoding;
}

void SmallFileEngine::setEncoding(TextEncoding encoding)
{
    // Loading first matters, because install() would overwrite the new value with the detected
    // one. The text is not decoded again; the encoding takes effect in save().
    ensureLoaded();
    d->encoding = encoding;
    if (!d->suppress) {
        d->dirty = true;
        Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(true));
    }
}

EditorLineEnding SmallFileEngine::lineEnding() const
{
    return d->lineEnding;
}

void SmallFileEngine::setLineEnding(EditorLineEnding ending)
{
    ensureLoaded();
    // The document keeps its line feeds; save() applies the new ending.
    d->lineEnding = ending;
    if (!d->suppress) {
        d->dirty = true;
        Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(true));
    }
}

qint64 SmallFileEngine::byteSize() const
{
    return d->byteSize;
}

qint64 SmallFileEngine::lineCount() const
{
    // Answered from the byte count, so asking for the number of lines does not force the load to
    // finish.
    if (d->loading)
        return d->linesWhileLoading;
    if (!d->lineCountCache)
        d->lineCountCache = d->document->isEmpty() ? 1 : qint64(d->document->blockCount());
    return *d->lineCountCache;
}

bool SmallFileEngine::isDirty() const
{
    return d->dirty;
}

QStringList SmallFileEngine::lines(qint64 from, qint64 count) const
{
    ensureLoaded();
    QStringList out;
    if (from < 1 || count < 1 || d->document->isEmpty())
        return out;
    for (QTextBlock block = d->document->findBlockByNumber(int(from - 1)); block.isValid() && out.size() < count;
         block = block.next()) {
        QString text = block.text();
        while (!text.isEmpty() && (text.back() == u'\r' || text.back() == u'\n'))
            text.chop(1);
        while (!text.isEmpty() && (text.front() == u'\r' || text.front() == u'\n'))
            text.remove(0, 1);
        out.append(text);
    }
    return out;
}

std::optional<QString> SmallFileEngine::fullText() const
{
    ensureLoaded();
    // toPlainText() would turn non-breaking spaces into ordinary ones. The replacement below is
    // one character for one, so offsets in this string are also document positions.
    QString text = d->document->toRawText();
    text.replace(QChar(kParagraphSeparator), u'\n');
    return text;
}

std::expected<EditorRange, QString> SmallFileEngine::replaceRange(EditorRange range, const QString &text, QUndoStack *)
{
    ensureLoaded();
    // The document's own history records the step (mirrored on undoStack()).
    const qint64 length = d->document->characterCount() - 1;
    // Out-of-range input is pulled in rather than refused: in a text of 10, location 8 with length
    // 5 removes 2, and location 12 becomes an insertion at 10.
    const qint64 location = std::clamp<qint64>(range.location, 0, length);
    const qint64 removed = std::clamp<qint64>(range.length, 0, length - location);
    // A QTextDocument holds line feeds only: inserted terminators are normalised.
    const QString inserted = normalise(text);
    QTextCursor cursor(d->document.get());
    cursor.setPosition(int(location));
    cursor.setPosition(int(location + removed), QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    Q_EMIT eventPublished(EditorBufferEvent::textReplaced({location, removed}, inserted));
    // The length is that of the normalised text: inserting "a\r\nb" reports 3, not 4.
    return EditorRange{location, inserted.size()};
}

namespace {

struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
    QString replacement;
};

// Collects matches in ascending order without changing the text. An empty or invalid pattern gives
// the same empty result as a pattern that is not found.
std::vector<Match> findMatches(const QString &text, const QString &pattern, const QString &replacement, bool regex,
                               bool caseSensitive, bool firstOnly, qsizetype from = 0)
{
    std::vector<Match> out;
    if (pattern.isEmpty())
        return out;
    if (!regex) {
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // Continues after the whole match, so hits do not overlap: "aa" in "aaaa" is found at 0
        // and 2, not at 1.
        for (qsizetype at = text.indexOf(pattern, from, cs); at >= 0; at = text.indexOf(pattern, at + pattern.size(), cs)) {
            out.push_back({at, pattern.size(), replacement});
            if (firstOnly)
                break;
        }
        return out;
    }
    // Makes classes such as \w and \d follow Unicode properties instead of ASCII alone.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression re(pattern, options);
    if (!re.isValid())
        return out;
    auto it = re.globalMatch(text, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({m.capturedStart(0), m.capturedLength(0), RegexTemplate::expand(replacement, m)});
        if (firstOnly)
            break;
    }
    return out;
}

} // namespace

std::optional<EditorRange> SmallFileEngine::replaceFirst(const QString &pattern, const QString &replacement,
                                                         bool regex, bool caseSensitive, QUndoStack *undo)
{
    // Searches from the start of the document, not from a cursor position.
    const auto matches = findMatches(*fullText(), pattern, replacement, regex, caseSensitive, true);
    if (matches.empty())
        return std::nullopt;
    const Match &m = matches.front();
    const auto range = replaceRange({m.start, m.length}, m.replacement, undo);
    return range ? std::optional<EditorRange>(*range) : std::nullopt;
}

int SmallFileEngine::replaceAll(const QString &pattern, const QString &replacement, bool regex, bool caseSensitive,
                                QUndoStack *undo)
{
    const auto matches = findMatches(*fullText(), pattern, replacement, regex, caseSensitive, false);
    if (matches.empty())
        return 0;
    // One edit block: one step of the document's history, so one undo.
    QTextCursor block(d->document.get());
    block.beginEditBlock();
    // The offsets belong to the text before the first change, so the last match goes first.
    // Replacing "a" with "bb" in "a a" changes offset 2, then 0; the other way round, offset 2
    // would have shifted to 3.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        (void)replaceRange({it->start, it->length}, it->replacement, undo);
    block.endEditBlock();
    return int(matches.size());
}

std::optional<EditorRange> SmallFileEngine::find(const QString &pattern, bool regex, bool caseSensitive,
                                                 qint64 from) const
{
    const QString text = *fullText();
    const qsizetype start = std::clamp<qint64>(from, 0, text.size());
    // Looks from the given position on, then wraps to the start, so the result may lie before
    // from.
    auto matches = findMatches(text, pattern, {}, regex, caseSensitive, true, start);
    if (matches.empty() && start > 0)
        matches = findMatches(text, pattern, {}, regex, caseSensitive, true, 0);
    if (matches.empty())
        return std::nullopt;
    return EditorRange{matches.front().start, matches.front().length};
}

std::expected<void, QString> SmallFileEngine::save()
{
    if (d->path.isEmpty())
        return std::unexpected(u"Buffer sem caminho de arquivo"_s);
    ensureLoaded();
    QString text = *fullText();
    // The text holds line feeds alone, so this one replacement is enough, and a file that mixed
    // terminators is written with a single kind.
    if (d->lineEnding == EditorLineEnding::crlf)
        text.replace(u'\n', u"\r\n"_s);
    else if (d->lineEnding == EditorLineEnding::cr)
        text.replace(u'\n', u'\r');
    // If the file's encoding cannot hold the text, UTF-8 is used. A "€" typed into a Latin-1 file
    // is 0x20AC, above the limit of 0x100, so the file is written as UTF-8.
    std::optional<QByteArray> bytes = encodeWholeTextStrict(text, d->encoding);
    const bool fellBack = !bytes;
    if (fellBack)
        bytes = encodeWholeTextStrict(text, TextEncoding::utf8);
    if (!bytes)
        return std::unexpected(u"O texto tem caracteres inválidos e não pode ser salvo."_s);
    if (d->encoding == TextEncoding::utf16BE || d->encoding == TextEncoding::utf16LE) {
        // The file's byte-order mark was read off when opening: write it back.
        if (!fellBack)
            bytes->prepend(d->encoding == TextEncoding::utf16BE ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2));
    }
    const QByteArray data = *bytes;
    auto written = EditorFileIO::writeAtomically(
        d->path, [&data](int fd) { return EditorFileIO::writeAll(fd, data.constData(), data.size()); });
    // Returning here leaves the stamp, encoding and dirty flag as they were, so the buffer still
    // counts as unsaved.
    if (!written)
        return std::unexpected(written.error().message);
    // Done after the write has succeeded, and before dirty is cleared below, because setEncoding()
    // may set it.
    if (fellBack)
        setEncoding(TextEncoding::utf8);
    d->stamp = written->stamp;
    d->byteSize = written->stamp.size;
    d->dirty = false;
    d->document->setModified(false);
    Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(false));
    Q_EMIT eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::savedToDisk));
    return {};
}

std::expected<void, QString> SmallFileEngine::revert()
{
    if (d->path.isEmpty())
        return {};
    ensureLoaded();
    auto read = EditorFileIO::readRegularFile(d->path);
    // Read before anything is cleared: if the file cannot be read, the text and its history stay
    // as they are.
    if (!read)
        return std::unexpected(read.error());
    const Decoded decoded = decode(read->bytes);
    const bool previous = d->suppress;
    d->suppress = true;
    // Switching the document's history off below discards it, so the mirrored steps must go too;
    // they would have nothing left to undo.
    d->undo->clear();
    d->document->setUndoRedoEnabled(false);
    d->document->setPlainText(normalise(decoded.text));
    d->document->setUndoRedoEnabled(true);
    d->encoding = decoded.encoding;
    d->lineEnding = detectLineEnding(decoded.text);
    QTimer::singleShot(0, this, [this, previous] { d->suppress = previous; });
    d->byteSize = read->bytes.size();
    d->stamp = read->stamp;
    d->dirty = false;
    d->document->setModified(false);
    d->lineCountCache.reset();
    Q_EMIT eventPublished(EditorBufferEvent::simple(EditorBufferEvent::Kind::fullReload));
    Q_EMIT eventPublished(EditorBufferEvent::dirtyChanged(false));
    return {};
}

QUndoStack *SmallFileEngine::undoStack() const
{
    return d->undo.get();
}

std::optional<FileStamp> SmallFileEngine::lastKnownStamp() const
{
    // Set by open(), save() and revert().
    return d->stamp;
}

} // namespace orv

#include "moc_SmallFileEngine.cpp"
