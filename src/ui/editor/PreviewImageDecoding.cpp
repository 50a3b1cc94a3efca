/*
 * Turns a picture file into either an image for the viewer or bytes with a MIME type for a page.
 * Both ways decode through ImageDownscaler, but loadForPage first checks the file and passes SVG
 * and GIF through undecoded.
 */
#include "ui/editor/PreviewImageDecoding.h"

#include "files/ImageDownscaler.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv::PreviewImageDecoding {

bool isHeif(const QString &path)
{
    return ImageDownscaler::isHeif(path);
}

std::optional<DecodedPreviewImage> decode(const QString &path, int maxPixelSize)
{
    auto loaded = ImageDownscaler::load(path, maxPixelSize);
    if (!loaded)
        return std::nullopt;
    return DecodedPreviewImage{std::move(loaded->image), QSizeF(loaded->storedSize)};
}

std::expected<Payload, QString> loadForPage(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::unexpected(u"A imagem não existe ou não é um arquivo."_s);
    // Checked before anything is read, so an oversized file costs no memory; exactly
    // kMaxPreviewImageBytes still passes.
    if (info.size() > kMaxPreviewImageBytes)
        return std::unexpected(u"A imagem é grande demais para o preview."_s);
    const QString extension = info.suffix().toLower();
    // Sending the file's own bytes keeps an SVG scalable and a GIF animated, which a PNG would
    // lose.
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
    // The buffer writes straight into `png`, which therefore has to outlive it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!decoded->image.save(&buffer, "PNG"))
        return std::unexpected(u"Não foi possível codificar o preview da imagem."_s);
    return Payload{png, "image/png"};
}

} // namespace orv::PreviewImageDecoding
