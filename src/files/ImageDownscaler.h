#pragma once
// An image file made ready for a model that takes images: its longer side brought
// down to 1568 pixels (never enlarged), written as PNG when it has alpha, else as JPEG
// at quality 80, in Base64 without line breaks. Any thread.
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

// The size sent for an image of `size`: scaled by min(kMaxSide / longer side, 1),
// each side rounded down and at least one pixel.
QSize scaledSize(QSize size);

} // namespace orv::ImageDownscaler
