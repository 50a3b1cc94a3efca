#pragma once
// Images made small for models that take them. encode(): an attachment's longer side
// brought down to 1568 pixels (never enlarged), written as PNG when it has alpha, else
// as JPEG at quality 80, in Base64 without line breaks. load(): the one decode of a
// picture, upright (the file's orientation applied) and bounded, the JPEG decode itself
// scaled down; HEIC and HEIF through libheif. Any thread.
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace orv::ImageDownscaler {

inline constexpr int kMaxSide = 1568;

struct Encoded {
    QString mime; // "image/png" or "image/jpeg"
    QString base64;
};

// Nothing when the file is not a readable image or cannot be encoded.
std::optional<Encoded> encode(const QString &path);

// The size sent for an image of `size`: scaled by min(maxSide / longer side, 1),
// each side rounded down and at least one pixel.
QSize scaledSize(QSize size, int maxSide = kMaxSide);

struct Loaded {
    QImage image;     // longer side at most the asked maximum
    QSize storedSize; // as stored in the file, before the orientation
};
bool isHeif(const QString &path);
std::optional<Loaded> load(const QString &path, int maxSide);
// The picture at most `maxSide` pixels long, upright, laid on white and written as a
// JPEG of `quality`, in Base64.
std::optional<QString> jpegBase64(const QString &path, int maxSide, int quality);

} // namespace orv::ImageDownscaler
