/*
 * Turns a path into a FileAttachment, choosing one of three routes by the lower-cased extension.
 * The extract method first requires a regular file and applies the route's size limit before any
 * content is read. Images then keep just their path, documents go through the injected reader, and
 * the rest goes to readAsText, which tries UTF-16, turns away content with zero bytes and settles
 * on UTF-8 or Latin-1. An oversized or unreadable file gives nothing, whereas a failed document
 * extraction or a binary file still gives an attachment, whose text explains the failure.
 */
#include "models/FileAttachmentExtractor.h"

#include "platform/OrvLog.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace orv {

namespace {

using Type = FileAttachment::AttachmentType;

// Sets the label alone; readAsText decodes the same way whatever it returns. The comparison needs
// lower case, and an unlisted or empty extension counts as code, so a file named Makefile does
// too.
Type textTypeFor(const QString &extension)
{
    if (extension == u"pdf")
        return Type::pdf;
    if (extension == u"md" || extension == u"markdown")
        return Type::markdown;
    if (extension == u"json")
        return Type::json;
    if (extension == u"yaml" || extension == u"yml")
        return Type::yaml;
    if (extension == u"txt" || extension == u"log" || extension == u"csv" || extension == u"tsv")
        return Type::text;
    return Type::code;
}

void logTooLarge(const QString &fileName, qint64 size)
{
    qCWarning(OrvLog::ai, "File too large to attach: %s (%lld bytes)", qUtf8Printable(fileName),
               static_cast<long long>(size));
}

std::optional<QString> decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end of the input an error, where a stateful
    // decoder would hold it back for a next call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeUtf16(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    // UTF-16 units are two bytes long, so an odd length cannot be whole text.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    return decodeStrict(encoding, bytes);
}

// UTF-16 without a byte-order mark shows as a zero in one byte of most pairs: ASCII
// text has its zero high byte first in big-endian and second in little-endian.
std::optional<QStringConverter::Encoding> sniffUtf16(QByteArrayView bytes)
{
    // Sixteen bytes give eight pairs; with fewer, a single zero byte would weigh too much in the
    // shares below.
    if (bytes.size() < 16 || bytes.size() % 2 != 0)
        return std::nullopt;
    // Both the size and 4096 are even, so the head splits into whole pairs, and there are at least
    // eight of them to divide by.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 4096));
    const qsizetype pairs = head.size() / 2;
    qsizetype firstZero = 0;
    qsizetype secondZero = 0;
    for (qsizetype i = 0; i + 1 < head.size(); i += 2) {
        firstZero += head[i] == 0;
        secondZero += head[i + 1] == 0;
    }
    const double first = double(firstZero) / double(pairs);
    const double second = double(secondZero) / double(pairs);
    // One side must be mostly zero and the other almost free of zeros, which keeps out binary data
    // with zeros on both sides. Twelve ASCII letters in little-endian give first = 0/12 and second
    // = 12/12, hence Utf16LE.
    if (first >= 0.6 && second <= 0.05)
        return QStringConverter::Utf16BE;
    if (first <= 0.05 && second >= 0.6)
        return QStringConverter::Utf16LE;
    return std::nullopt;
}

std::optional<FileAttachment> readAsText(const QString &path, const QString &fileName, const QString &extension,
                                         qint64 size)
{
    FileAttachment attachment{fileName, textTypeFor(extension), {}, path, size};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(OrvLog::ai, "Could not read: %s", qUtf8Printable(fileName));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no error result of its own: a failed read may look like an empty or shorter
    // file, so the error state has to be asked for.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(OrvLog::ai, "Could not read: %s", qUtf8Printable(fileName));
        return std::nullopt;
    }

    const QByteArrayView view(bytes);
    std::optional<QString> text;
    // UTF-16 is tried before the zero-byte test below, because ASCII text in UTF-16 is half zeros
    // and would pass for binary. The mark is sliced off before decoding, and a marked file that
    // does not decode goes on to the later tests.
    if (view.startsWith("\xFE\xFF"))
        text = decodeUtf16(QStringConverter::Utf16BE, view.sliced(2));
    else if (view.startsWith("\xFF\xFE"))
        text = decodeUtf16(QStringConverter::Utf16LE, view.sliced(2));
    if (!text) {
        if (const auto encoding = sniffUtf16(view))
            text = decodeUtf16(*encoding, view);
    }
    if (text) {
        attachment.textContent = std::move(*text);
        return attachment;
    }

    // Looks at the first 4096 bytes alone, so a zero byte further on does not count as binary. An
    // empty file passes and becomes an attachment with empty text.
    if (view.first(std::min<qsizetype>(view.size(), 4096)).contains('\0')) {
        qCWarning(OrvLog::ai, "Refusing to attach binary file as text: %s", qUtf8Printable(fileName));
        attachment.fileType = Type::unknown;
        attachment.textContent = QStringLiteral("[Não foi possível anexar \"") + fileName +
                                 QStringLiteral("\" como texto — o arquivo parece ser binário (ex: .zip, executável). "
                                                "Anexos binários não são suportados; apenas texto, PDF e imagens.]");
        return attachment;
    }

    // Latin-1 gives a character for every byte, so it is the last resort and never fails.
    attachment.textContent = decodeStrict(QStringConverter::Utf8, view).value_or(QString::fromLatin1(bytes));
    return attachment;
}

} // namespace

FileAttachmentExtractor::FileAttachmentExtractor(DocumentReader readDocument) : m_readDocument(std::move(readDocument))
{
}

bool FileAttachmentExtractor::isImageExtension(const QString &extension)
{
    static const QStringList images = {
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("webp"), QStringLiteral("ico")};
    return images.contains(extension);
}

// An extension listed here does not reach readAsText, so an HTML file arrives as the reader's
// Markdown and not as raw tags.
bool FileAttachmentExtractor::isDocumentExtension(const QString &extension)
{
    static const QStringList documents = {
        QStringLiteral("pdf"),  QStringLiteral("docx"), QStringLiteral("docm"), QStringLiteral("dotx"),
        QStringLiteral("doc"),  QStringLiteral("pptx"), QStringLiteral("pptm"), QStringLiteral("potx"),
        QStringLiteral("ppt"),  QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xls"),
        QStringLiteral("rtf"),  QStringLiteral("odt"),  QStringLiteral("html"), QStringLiteral("htm")};
    return documents.contains(extension);
}

std::optional<FileAttachment> FileAttachmentExtractor::extract(const QString &path) const
{
    const QFileInfo info(path);
    // The suffix is what follows the last dot, so a.tar.GZ gives gz. Both extension tests compare
    // exactly and depend on the lower-casing.
    const QString extension = info.suffix().toLower();
    const QString fileName = info.fileName();
    // Only regular files: a FIFO would block the read and a device such as /dev/zero
    // would never end it.
    if (!info.isFile())
        return std::nullopt;
    const qint64 size = info.size();

    if (isImageExtension(extension)) {
        // The limit itself is still accepted: 10,000,000 bytes pass and 10,000,001 are refused.
        // The other two routes compare the same way.
        if (size > kMaxImageBytes) {
            logTooLarge(fileName, size);
            return std::nullopt;
        }
        return FileAttachment{fileName, Type::image, {}, path, size};
    }

    if (isDocumentExtension(extension)) {
        if (size > kMaxDocumentBytes) {
            logTooLarge(fileName, size);
            return std::nullopt;
        }
        const bool isPdf = extension == u"pdf";
        // Calling an empty std::function would throw, so a missing reader becomes an ordinary
        // failure with its own message and takes the same path as a failed extraction.
        auto markdown = m_readDocument ? m_readDocument(path)
                                       : std::expected<QString, QString>(std::unexpect, QStringLiteral("leitor de documentos indisponível"));
        // The reader returns Markdown, so a Word or HTML file is labelled markdown; a PDF keeps
        // its own type whether or not the extraction worked.
        if (markdown)
            return FileAttachment{fileName, isPdf ? Type::pdf : Type::markdown, *markdown, path, size};
        qCWarning(OrvLog::ai, "Document extract failed: %s — %s", qUtf8Printable(fileName),
                   qUtf8Printable(markdown.error()));
        // The failure goes into the text of the attachment, so the prompt names the file and the
        // reason.
        return FileAttachment{fileName, isPdf ? Type::pdf : Type::unknown,
                              QStringLiteral("[Não foi possível extrair texto de \"") + fileName +
                                  QStringLiteral("\": ") + markdown.error() + QLatin1Char(']'),
                              path, size};
    }

    if (size > kMaxTextBytes) {
        logTooLarge(fileName, size);
        return std::nullopt;
    }
    return readAsText(path, fileName, extension, size);
}

} // namespace orv
