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
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

QString normalise(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

std::optional<QByteArray> encodeStrict(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::latin1:
    case TextEncoding::ascii: {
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
        if (encoding == TextEncoding::utf16)
            flags |= QStringEncoder::Flag::WriteBom;
        QStringEncoder encoder(e, flags);
        QByteArray bytes = encoder.encode(text);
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
        if (m_first) {
            m_first = false;
            return;
        }
        if (m_document)
            m_document->redo();
    }

private:
    QPointer<QTextDocument> m_document;
    bool m_first = true;
};

} // namespace

struct SmallFileEngine::Private {
    QString path;
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<QUndoStack> undo;
    TextEncoding encoding = TextEncoding::utf8;
    EditorLineEnding lineEnding = EditorLineEnding::lf;
    qint64 byteSize = 0;
    bool dirty = false;
    bool suppress = false;
    bool replaying = false; // undo stack driving the document
    mutable std::optional<qint64> lineCountCache;
    std::optional<FileStamp> stamp;
};

SmallFileEngine::SmallFileEngine(const QString &path, qint64 byteSize) : d(std::make_unique<Private>())
{
    d->path = path;
    d->byteSize = byteSize;
    d->document = std::make_unique<QTextDocument>();
    d->undo = std::make_unique<QUndoStack>();
}

SmallFileEngine::~SmallFileEngine()
{
    // The stack's steps point at the document: drop them first.
    d->undo.reset();
}

SmallFileEngine::Decoded SmallFileEngine::decode(const QByteArray &bytes)
{
    auto strict = [](QStringDecoder::Encoding e, QByteArrayView data, QStringDecoder::Flags flags = {}) {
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

std::expected<std::unique_ptr<SmallFileEngine>, QString> SmallFileEngine::open(const QString &path, qint64 byteSize)
{
    auto read = EditorFileIO::readRegularFile(path);
    if (!read)
        return std::unexpected(read.error());
    std::unique_ptr<SmallFileEngine> engine(new SmallFileEngine(path, byteSize));
    Private &p = *engine->d;
    const Decoded decoded = decode(read->bytes);
    p.encoding = decoded.encoding;
    p.lineEnding = detectLineEnding(decoded.text);
    p.stamp = read->stamp;
    p.document->setUndoRedoEnabled(false);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(13);
        p.document->setDefaultFont(font);
    }
    p.document->setPlainText(normalise(decoded.text));
    // The views' margin set here: set later, it is a format change that marks the file
    // modified and lands on its undo stack.
    p.document->setDocumentMargin(8);
    p.document->setUndoRedoEnabled(true);
    p.document->setModified(false);

    SmallFileEngine *self = engine.get();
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
            if (!q.dirty)
                q.document->setModified(false);
            return;
        }
        if (!q.dirty) {
            q.dirty = true;
            Q_EMIT self->eventPublished(EditorBufferEvent::dirtyChanged(true));
        }
    });
    return engine;
}

QTextDocument *SmallFileEngine::document() const
{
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
    QString text = d->document->toRawText();
    text.replace(QChar(kParagraphSeparator), u'\n');
    return text;
}

std::expected<EditorRange, QString> SmallFileEngine::replaceRange(EditorRange range, const QString &text, QUndoStack *)
{
    // The document's own history records the step (mirrored on undoStack()).
    const qint64 length = d->document->characterCount() - 1;
    const qint64 location = std::clamp<qint64>(range.location, 0, length);
    const qint64 removed = std::clamp<qint64>(range.length, 0, length - location);
    // A QTextDocument holds line feeds only: inserted terminators are normalised.
    const QString inserted = normalise(text);
    QTextCursor cursor(d->document.get());
    cursor.setPosition(int(location));
    cursor.setPosition(int(location + removed), QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    Q_EMIT eventPublished(EditorBufferEvent::textReplaced({location, removed}, inserted));
    return EditorRange{location, inserted.size()};
}

namespace {

struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
    QString replacement;
};

std::vector<Match> findMatches(const QString &text, const QString &pattern, const QString &replacement, bool regex,
                               bool caseSensitive, bool firstOnly, qsizetype from = 0)
{
    std::vector<Match> out;
    if (pattern.isEmpty())
        return out;
    if (!regex) {
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (qsizetype at = text.indexOf(pattern, from, cs); at >= 0; at = text.indexOf(pattern, at + pattern.size(), cs)) {
            out.push_back({at, pattern.size(), replacement});
            if (firstOnly)
                break;
        }
        return out;
    }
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
    QString text = *fullText();
    if (d->lineEnding == EditorLineEnding::crlf)
        text.replace(u'\n', u"\r\n"_s);
    else if (d->lineEnding == EditorLineEnding::cr)
        text.replace(u'\n', u'\r');
    std::optional<QByteArray> bytes = encodeStrict(text, d->encoding);
    const bool fellBack = !bytes;
    if (fellBack)
        bytes = encodeStrict(text, TextEncoding::utf8);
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
    if (!written)
        return std::unexpected(written.error().message);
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
    auto read = EditorFileIO::readRegularFile(d->path);
    if (!read)
        return std::unexpected(read.error());
    const Decoded decoded = decode(read->bytes);
    const bool previous = d->suppress;
    d->suppress = true;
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
    return d->stamp;
}

} // namespace orv
