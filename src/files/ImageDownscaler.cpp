#include "files/ImageDownscaler.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>

namespace orv::ImageDownscaler {

QSize scaledSize(QSize size)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= 0)
        return size;
    if (longer <= kMaxSide)
        return size;
    // In integers: side × 1568 / longer, rounded down, so the longer side is exactly
    // 1568 (a double product can land just below it).
    const auto side = [longer](int length) { return std::max(1, int(qint64(length) * kMaxSide / longer)); };
    return {side(size.width()), side(size.height())};
}

std::optional<Encoded> encode(const QString &path)
{
    QImageReader reader(path);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    const QSize target = scaledSize(image.size());
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const bool alpha = image.hasAlphaChannel();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : 80) || bytes.isEmpty())
        return std::nullopt;
    return Encoded{alpha ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"),
                   QString::fromLatin1(bytes.toBase64())};
}

} // namespace orv::ImageDownscaler
