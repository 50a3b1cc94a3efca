/*
 * Decodes a picture so that its longer side is at most a given maximum, and can turn the result
 * into base64 text. load() picks the decoder: libheif, opened at run time, for HEIC and HEIF names
 * when Qt has no reader for them, and QImageReader for the rest. Both return the scaled image
 * together with the picture's own size. encode() and jpegBase64() build on load() and differ over
 * transparency: the first keeps it by choosing PNG, the second flattens it onto white.
 */
#include "files/ImageDownscaler.h"

#include "platform/SharedLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace orv::ImageDownscaler {

namespace {

// libheif (with the HEVC and AV1 codecs it brings, about 2 MB resident) is loaded on the
// first HEIC picture, not at start.
struct HeifLibrary {
    // decltype does not evaluate its operand, so the header supplies the signatures without these
    // members making the program link against libheif.
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_file) readFromFile = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_decode_image) decode = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_plane_readonly) plane = nullptr;
    decltype(&heif_image_get_width) width = nullptr;
    decltype(&heif_image_get_height) height = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) hasAlpha = nullptr;
    decltype(&heif_image_handle_get_ispe_width) ispeWidth = nullptr;
    decltype(&heif_image_handle_get_ispe_height) ispeHeight = nullptr;

    // Thread-safe: pictures are decoded on pool threads.
    static const HeifLibrary *get()
    {
        // The initializer runs once, while other threads that arrive wait for it. A failed load is
        // remembered as null and not tried again.
        static const HeifLibrary *loaded = []() -> const HeifLibrary * {
            void *handle = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return nullptr;
            // Static, so the returned pointer outlives the lambda. The library handle stays open
            // because the function pointers lead into it.
            static HeifLibrary library;
            const auto resolve = [handle](auto &function, const char *name) {
                return SharedLibrary::bind(handle, function, name);
            };
            // All or nothing: one missing symbol rejects the library, so a caller that gets a
            // table may use each pointer without testing it.
            if (!resolve(library.contextAlloc, "heif_context_alloc") ||
                !resolve(library.contextFree, "heif_context_free") ||
                !resolve(library.readFromFile, "heif_context_read_from_file") ||
                !resolve(library.primaryHandle, "heif_context_get_primary_image_handle") ||
                !resolve(library.handleRelease, "heif_image_handle_release") ||
                !resolve(library.decode, "heif_decode_image") ||
                !resolve(library.imageRelease, "heif_image_release") ||
                !resolve(library.plane, "heif_image_get_plane_readonly") ||
                !resolve(library.width, "heif_image_get_width") || !resolve(library.height, "heif_image_get_height") ||
                !resolve(library.hasAlpha, "heif_image_handle_has_alpha_channel") ||
                !resolve(library.ispeWidth, "heif_image_handle_get_ispe_width") ||
                !resolve(library.ispeHeight, "heif_image_handle_get_ispe_height"))
                return nullptr;
            return &library;
        }();
        return loaded;
    }
};

// The primary image, orientation applied by libheif, scaled down to `maxSide`; opaque
// images come back without alpha, as a reader of any other format gives them.
std::optional<Loaded> decodeHeifFile(const QString &path, int maxSide)
{
    const HeifLibrary *heif = HeifLibrary::get();
    if (!heif)
        return std::nullopt;
    // Context, handle and image are each owned as soon as they exist, so the early returns release
    // them, in the reverse order of their creation.
    std::unique_ptr<heif_context, decltype(heif->contextFree)> context(heif->contextAlloc(), heif->contextFree);
    if (!context)
        return std::nullopt;
    if (heif->readFromFile(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (heif->primaryHandle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, decltype(heif->handleRelease)> handle(rawHandle, heif->handleRelease);
    heif_image *rawImage = nullptr;
    // Interleaved RGBA has the byte order of QImage's Format_RGBA8888, so the plane can be wrapped
    // below without converting it.
    if (heif->decode(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, decltype(heif->imageRelease)> image(rawImage, heif->imageRelease);
    int stride = 0;
    const uint8_t *plane = heif->plane(image.get(), heif_channel_interleaved, &stride);
    const int width = heif->width(image.get(), heif_channel_interleaved);
    const int height = heif->height(image.get(), heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0)
        return std::nullopt;
    // This QImage only borrows libheif's memory, which goes away with `image`; copy() gives the
    // result its own pixels. The stride is passed because rows may be padded beyond width × 4
    // bytes.
    QImage copy = QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
    // The decode above asks for RGBA whatever the picture holds. Without this step encode() would
    // see an alpha channel in an opaque photo and write it as PNG.
    if (!heif->hasAlpha(handle.get()))
        copy = copy.convertToFormat(QImage::Format_RGB32);
    const QSize target = scaledSize(copy.size(), maxSide);
    if (target != copy.size())
        copy = copy.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The size recorded in the file, before libheif applies rotation or cropping. If either side
    // is not positive, the decoded size stands in.
    const QSize stored(heif->ispeWidth(handle.get()), heif->ispeHeight(handle.get()));
    return Loaded{std::move(copy), stored.isValid() && !stored.isEmpty() ? stored : QSize(width, height)};
}

// Qt's readers with the orientation applied and the decode itself scaled where the
// format allows it (JPEG decodes at a fraction of its size).
std::optional<Loaded> decodeWithQt(const QString &path, int maxSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asked before read(), since it decides whether the decode is scaled. A format that cannot
    // tell its size early gives an invalid one; the picture is then decoded whole and scaled
    // afterwards.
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
    // Pictures are not enlarged. A size without a positive side also comes back as it is, which
    // keeps zero out of the division below.
    if (longer <= 0 || longer <= maxSide)
        return size;
    // In integers: side × maxSide / longer, rounded down, so the longer side is exactly
    // the maximum (a double product can land just below it).
    const auto side = [longer, maxSide](int length) { return std::max(1, int(qint64(length) * maxSide / longer)); };
    // With a maximum of 1000, 3000×2000 becomes 1000×666. For 5000×3 the short side would round
    // down to 0, so it is held at 1 and the image is not empty.
    return {side(size.width()), side(size.height())};
}

bool isHeif(const QString &path)
{
    // Judged by the name alone, in any letter case; the contents are not looked at.
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == u"heic"_s || extension == u"heif"_s;
}

std::optional<Loaded> load(const QString &path, int maxSide)
{
    // Qt's own HEIC reader is preferred where a plugin provides one, and its answer for "heic"
    // decides for both extensions.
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
    // This tests the pixel format, not the pixels: a picture with an alpha channel that is opaque
    // throughout still becomes a PNG.
    const bool alpha = image.hasAlphaChannel();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A quality of -1 means Qt's default for the format; 80 applies to JPEG only.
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
    // JPEG stores no alpha, so the fill decides what shows through transparent parts. It must come
    // before the drawing, as a new QImage holds uninitialized pixels.
    flat.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before
    // save() reads the image.
    QPainter(&flat).drawImage(0, 0, loaded->image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", quality) || bytes.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace orv::ImageDownscaler
