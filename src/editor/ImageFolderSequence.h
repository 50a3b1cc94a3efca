#pragma once
// The images of a shown picture's folder in name order, and a bounded decode of one.
// Blocking; meant for a worker thread.
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

namespace ImageFolderSequence {
// File paths of the folder's image files, always including `path` itself.
QStringList paths(const QString &path);
} // namespace ImageFolderSequence

struct DecodedPreviewImage {
    QImage image;
    QSizeF pixelSize; // as stored in the file, before orientation
};

namespace ImagePreviewDecoder {
inline constexpr int kViewerMaxPixelSize = 4096;
std::optional<DecodedPreviewImage> decode(const QString &path, int maxPixelSize);
} // namespace ImagePreviewDecoder

} // namespace orv
