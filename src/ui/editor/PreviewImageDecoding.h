#pragma once
// Decoding a picture for the image viewer and the preview pages, bounded in size and
// upright (the file's orientation applied). HEIC and HEIF go through libheif, every
// other format through Qt's image readers. Blocking; any thread.
#include "editor/ImageFolderSequence.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace orv::PreviewImageDecoding {

bool isHeif(const QString &path);
// The viewer's decode: the longer side at most `maxPixelSize`, never enlarged; the size
// as stored in the file. Nothing for what is no readable picture.
std::optional<DecodedPreviewImage> decode(const QString &path, int maxPixelSize);

// What the preview pages' image scheme sends for a file.
struct Payload {
    QByteArray data;
    QByteArray mimeType;
};
inline constexpr qint64 kMaxPreviewImageBytes = 104'857'600;
inline constexpr int kMaxPreviewImageSide = 2400;
// A regular file of at most 100 MiB: SVG and GIF as they are, any other picture as a PNG
// of at most 2400 pixels on its longer side. The error is the page's text.
std::expected<Payload, QString> loadForPage(const QString &path);

} // namespace orv::PreviewImageDecoding
