#pragma once
// Reads a file into a FileAttachment when it is attached to a request: images by path,
// documents (PDF, Office, RTF, HTML, ...) through the document reader it is given, and
// everything else as text, with UTF-16 detection and a readable placeholder for
// binary files. Synchronous on the caller's thread; reads the whole file; no state.
// Refusals are logged on the ai channel.
#include "models/FileAttachment.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace orv {

class FileAttachmentExtractor {
public:
    // A document's text as Markdown, or the failure's description.
    using DocumentReader = std::function<std::expected<QString, QString>(const QString &path)>;

    static constexpr qint64 kMaxImageBytes = 10'000'000;
    static constexpr qint64 kMaxDocumentBytes = 80'000'000;
    static constexpr qint64 kMaxTextBytes = 10'000'000;

    explicit FileAttachmentExtractor(DocumentReader readDocument);

    // Nothing when the file is too large, cannot be read or holds no decodable text.
    std::optional<FileAttachment> extract(const QString &path) const;

    // Lower-case extensions attached as pictures / read by the document reader.
    static bool isImageExtension(const QString &extension);
    static bool isDocumentExtension(const QString &extension);

private:
    DocumentReader m_readDocument;
};

} // namespace orv
