#include "ui/editor/PreviewImageDecoding.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libheif/heif.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace orv::PreviewImageDecoding {

namespace {

struct HeifDecoded {
    QImage image;
    QSize storedSize;
};

// The primary image, orientation applied by libheif, scaled down to `maxSide`.
std::optional<HeifDecoded> decodeHeifFile(const QString &path, int maxSide)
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
    if (std::max(width, height) > maxSide)
        copy = copy.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSize stored(heif_image_handle_get_ispe_width(handle.get()), heif_image_handle_get_ispe_height(handle.get()));
    return HeifDecoded{std::move(copy), stored.isValid() ? stored : QSize(width, height)};
}

// Qt's readers with the orientation applied and the decode itself scaled where the
// format allows it (JPEG decodes at a fraction of its size).
std::optional<DecodedPreviewImage> decodeWithQt(const QString &path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The reader's size is before the orientation; a quarter turn swaps the sides,
        // which does not change the longer one.
        if (std::max(stored.width(), stored.height()) > maxSide)
            reader.setScaledSize(stored.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSizeF pixelSize = stored.isValid() ? QSizeF(stored) : QSizeF(image.size());
    return DecodedPreviewImage{std::move(image), pixelSize};
}

} // namespace

bool isHeif(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == u"heic"_s || extension == u"heif"_s;
}

std::optional<DecodedPreviewImage> decode(const QString &path, int maxPixelSize)
{
    if (isHeif(path) && !QImageReader::supportedImageFormats().contains("heic")) {
        auto heif = decodeHeifFile(path, maxPixelSize);
        if (!heif)
            return std::nullopt;
        return DecodedPreviewImage{std::move(heif->image), QSizeF(heif->storedSize)};
    }
    return decodeWithQt(path, maxPixelSize);
}

std::expected<Payload, QString> loadForPage(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::unexpected(u"A imagem não existe ou não é um arquivo."_s);
    if (info.size() > kMaxPreviewImageBytes)
        return std::unexpected(u"A imagem é grande demais para o preview."_s);
    const QString extension = info.suffix().toLower();
    if (extension == u"svg"_s || extension == u"gif"_s) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(file.errorString());
        return Payload{file.readAll(), extension == u"svg"_s ? "image/svg+xml" : "image/gif"};
    }
    const std::optional<DecodedPreviewImage> decoded = decode(path, kMaxPreviewImageSide);
    if (!decoded)
        return std::unexpected(u"Não foi possível ler a imagem."_s);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!decoded->image.save(&buffer, "PNG"))
        return std::unexpected(u"Não foi possível codificar o preview da imagem."_s);
    return Payload{png, "image/png"};
}

} // namespace orv::PreviewImageDecoding
