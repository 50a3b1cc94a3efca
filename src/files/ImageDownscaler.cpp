#include "files/ImageDownscaler.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace orv::ImageDownscaler {

namespace {

// The primary image, orientation applied by libheif, scaled down to `maxSide`; opaque
// images come back without alpha, as a reader of any other format gives them.
std::optional<Loaded> decodeHeifFile(const QString &path, int maxSide)
{
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), &heif_context_free);
    if (!context)
        return std::nullopt;
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(rawHandle,
                                                                                    &heif_image_handle_release);
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, &heif_image_release);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return std::nullopt;
    QImage copy = QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
    if (!heif_image_handle_has_alpha_channel(handle.get()))
        copy = copy.convertToFormat(QImage::Format_RGB32);
    const QSize target = scaledSize(copy.size(), maxSide);
    if (target != copy.size())
        copy = copy.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize stored(heif_image_handle_get_ispe_width(handle.get()), heif_image_handle_get_ispe_height(handle.get()));
    return Loaded{std::move(copy), stored.isValid() && !stored.isEmpty() ? stored : QSize(width, height)};
}

// Qt's readers with the orientation applied and the decode itself scaled where the
// format allows it (JPEG decodes at a fraction of its size).
std::optional<Loaded> decodeWithQt(const QString &path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // The reader's size is before the orientation; a quarter turn swaps the sides,
    // which does not change the longer one.
    if (stored.isValid() && std::max(stored.width(), stored.height()) > maxSide)
        reader.setScaledSize(scaledSize(stored, maxSide));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (const QSize target = scaledSize(image.size(), maxSide); target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Loaded{std::move(image), stored.isValid() ? stored : image.size()};
}

} // namespace

QSize scaledSize(QSize size, int maxSide)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= 0 || longer <= maxSide)
        return size;
    // In integers: side × maxSide / longer, rounded down, so the longer side is exactly
    // the maximum (a double product can land just below it).
    const auto side = [longer, maxSide](int length) { return std::max(1, int(qint64(length) * maxSide / longer)); };
    return {side(size.width()), side(size.height())};
}

bool isHeif(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == u"heic"_s || extension == u"heif"_s;
}

std::optional<Loaded> load(const QString &path, int maxSide)
{
    if (isHeif(path) && !QImageReader::supportedImageFormats().contains("heic"))
        return decodeHeifFile(path, maxSide);
    return decodeWithQt(path, maxSide);
}

std::optional<Encoded> encode(const QString &path)
{
    const std::optional<Loaded> loaded = load(path, kMaxSide);
    if (!loaded)
        return std::nullopt;
    const QImage &image = loaded->image;
    const bool alpha = image.hasAlphaChannel();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : 80) || bytes.isEmpty())
        return std::nullopt;
    return Encoded{alpha ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"),
                   QString::fromLatin1(bytes.toBase64())};
}

std::optional<QString> jpegBase64(const QString &path, int maxSide, int quality)
{
    const std::optional<Loaded> loaded = load(path, maxSide);
    if (!loaded)
        return std::nullopt;
    QImage flat(loaded->image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, loaded->image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", quality) || bytes.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace orv::ImageDownscaler
