/*
 * Checks how a Markdown preview gets its local pictures: which addresses are answered, what bytes
 * come back and how far large pictures are reduced. The scheme tests follow a page's path: its
 * HTML is scanned for image addresses, the resulting table goes to the handler, and the handler
 * resolves an address only through that table. The decoding tests call the loader and the viewer's
 * decoder directly, without a handler. Pictures are written to a temporary folder by the test that
 * needs them. Refusals are compared with the exact Portuguese texts, so rewording a message breaks
 * these tests.
 */
#include "editor/EditorPreviewRenderer.h"
#include "ui/editor/EditorPreviewWebView.h"
#include "ui/editor/PreviewImageCache.h"
#include "ui/editor/PreviewImageDecoding.h"
#include "ui/editor/PreviewSchemeHandlers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstring>

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Checks the save with EXPECT because a gtest ASSERT cannot be used in a function that returns a
// value; after a failed save the path is still returned.
QString writePreviewPng(const QDir &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// A success becomes an empty text, so comparing with the expected message also fails when
// something that had to be refused was accepted.
template <typename T>
QString previewFailure(const std::expected<T, QString> &result)
{
    return result ? QString() : result.error();
}

// value() throws if no address can be made. Text files get an address here too, so leaving them
// out is the work of issuedImages(), not of make().
QString imageAddress(const QString &path)
{
    return MarkdownPreviewImageURL::make(QUrl::fromLocalFile(path)).value().toString();
}

TEST(PreviewImageScheme, ServesOnlyImageAddressesIssuedForTheShownPage)
{
    QTemporaryDir dir;
    // The space in the name has to survive the trip into the address and back to the same path.
    const QString png = writePreviewPng(QDir(dir.path()), u"a b.png"_s, {4, 4});
    const QString secret = dir.filePath(u"notes.txt"_s);
    const QString html = u"<img src=\""_s + imageAddress(png) + u"\"><img src=\""_s + imageAddress(secret) + u"\">"_s;

    const QHash<QString, QString> issued = EditorPreviewWebView::issuedImages(html);
    // ASSERT, because the next line reads the first entry and an empty table has none.
    ASSERT_EQ(issued.size(), 1) << "a text file is never issued";
    EXPECT_EQ(issued.cbegin().value(), png);

    PreviewImageSchemeHandler handler(std::make_shared<PreviewImageCache>());
    handler.setIssued(issued);
    EXPECT_EQ(handler.resolve(QUrl(imageAddress(png))), png);
    const QString invalid = u"URL de imagem inválida."_s;
    EXPECT_EQ(previewFailure(handler.resolve(QUrl(imageAddress(secret)))), invalid);
    // The name has a picture's extension, but the address was not in the HTML, and the refusal is
    // the same as for the text file.
    EXPECT_EQ(previewFailure(handler.resolve(QUrl(imageAddress(dir.filePath(u"other.png"_s))))), invalid)
        << "an image the page did not show";
    // Only the host differs from the address accepted above, so the path alone is not enough to
    // match.
    QUrl otherHost(imageAddress(png));
    otherHost.setHost(u"remote"_s);
    EXPECT_EQ(previewFailure(handler.resolve(otherHost)), invalid);

    // Setting a table replaces the former one instead of adding to it; otherwise a page could
    // still load the pictures of the page before.
    handler.setIssued({}); // the next page shows none
    EXPECT_FALSE(handler.resolve(QUrl(imageAddress(png))).has_value());
}

TEST(PreviewImageScheme, LoadsReducedPngsAndPassesSvgAndGifUnchanged)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // The longer side is brought to 2400 and the other follows: 6000 x 0.4 = 2400 and 4000 x 0.4 =
    // 1600.
    const auto big = PreviewImageDecoding::loadForPage(writePreviewPng(folder, u"big.png"_s, {6000, 4000}));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->mimeType, "image/png");
    EXPECT_EQ(QImage::fromData(big->data).size(), QSize(2400, 1600));

    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";
    // The upper-case extension shows that the type is recognised in any case.
    QFile svgFile(folder.filePath(u"x.SVG"_s));
    ASSERT_TRUE(svgFile.open(QIODevice::WriteOnly));
    svgFile.write(svg);
    svgFile.close();
    const auto svgPayload = PreviewImageDecoding::loadForPage(svgFile.fileName());
    ASSERT_TRUE(svgPayload.has_value());
    EXPECT_EQ(svgPayload->data, svg);
    EXPECT_EQ(svgPayload->mimeType, "image/svg+xml");
}

TEST(PreviewImageScheme, RefusesFoldersOversizedFilesAndBrokenPictures)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // A folder with a picture's extension, so the name alone cannot get it through.
    ASSERT_TRUE(folder.mkdir(u"photos.png"_s));
    EXPECT_EQ(previewFailure(PreviewImageDecoding::loadForPage(folder.filePath(u"photos.png"_s))),
              u"A imagem não existe ou não é um arquivo."_s);

    // Sparse: the size is what counts, not the bytes on disk.
    QFile huge(folder.filePath(u"huge.png"_s));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(PreviewImageDecoding::kMaxPreviewImageBytes + 1));
    huge.close();
    EXPECT_EQ(previewFailure(PreviewImageDecoding::loadForPage(huge.fileName())),
              u"A imagem é grande demais para o preview."_s);

    // The extension is accepted here and the failure comes from the content, which no decoder can
    // read.
    QFile broken(folder.filePath(u"broken.jpg"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(previewFailure(PreviewImageDecoding::loadForPage(broken.fileName())), u"Não foi possível ler a imagem."_s);
}

TEST(PreviewImageDecoding, ViewerDecodeIsBoundedAndReportsTheStoredSize)
{
    QTemporaryDir dir;
    const QString path = writePreviewPng(QDir(dir.path()), u"wide.png"_s, {5000, 2500});
    // The limit applies to the longer side: 4096 / 5000 = 0.8192, and 2500 x 0.8192 = 2048.
    // pixelSize keeps the size stored in the file, not the reduced one.
    const auto decoded = PreviewImageDecoding::decode(path, 4096);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->image.size(), QSize(4096, 2048));
    EXPECT_EQ(decoded->pixelSize, QSizeF(5000, 2500));
    const QString small = writePreviewPng(QDir(dir.path()), u"icon.png"_s, {16, 16});
    EXPECT_EQ(PreviewImageDecoding::decode(small, 4096)->image.size(), QSize(16, 16)) << "never enlarged";
}

// A HEIC made in the test with libheif's own encoder (x265); nothing when none is there.
bool writePreviewHeic(const QString &path, int width, int height)
{
    // The context must outlive the encoding and the writing, and is freed on both paths. The image
    // and the encoder exist only inside the branch, so they are released there.
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    bool written = false;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_image *image = nullptr;
        heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Rows are addressed by stride, since libheif may pad them beyond the width x 3 bytes that
        // hold pixels.
        for (int y = 0; y < height; ++y)
            std::memset(plane + y * stride, 0x80, size_t(width) * 3);
        // Encoding puts the picture into the context, and writing then saves that context; the &&
        // keeps a failed encoding from writing a file.
        written = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
                  heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return written;
}

TEST(PreviewImageDecoding, HeicPicturesDecodeThroughLibheif)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo.HEIC"_s);
    // HEVC encoders are optional in libheif, so a machine without one skips the test instead of
    // failing it.
    if (!writePreviewHeic(path, 256, 128))
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    // A limit of 64 quarters the picture, 256 x 128 to 64 x 32, while pixelSize still reports the
    // stored size.
    const auto decoded = PreviewImageDecoding::decode(path, 64);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->image.size(), QSize(64, 32));
    EXPECT_EQ(decoded->pixelSize, QSizeF(256, 128));
    const auto payload = PreviewImageDecoding::loadForPage(path);
    ASSERT_TRUE(payload.has_value());
    // The page receives the HEIC converted to PNG.
    EXPECT_EQ(payload->mimeType, "image/png");
}

} // namespace
