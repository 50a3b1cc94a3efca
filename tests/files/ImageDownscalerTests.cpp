// Images made ready for a model: the size sent, the format chosen by alpha, and files
// that are no image.
#include "FilesTestSupport.h"
#include "files/ImageDownscaler.h"

#include <QImage>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// One size and what it should become; the name labels a failure.
struct ScaleCase {
    const char *name;
    QSize size;
    QSize sent;
};

TEST(ImageDownscalerSize, LongerSideAtMost1568NeverEnlargedAtLeastOnePixel)
{
    // The longer side is brought to 1568 and the other follows, rounded down: 3000 * 1568 / 4000 =
    // 1176, and 1000 * 1568 / 3000 = 522.67 gives 522. For 5000 x 2 the short side would be 0.63
    // and round to zero, an empty image, so it is held at one pixel.
    const ScaleCase cases[] = {
        {"landscape_scaled_down", {4000, 3000}, {1568, 1176}},
        {"portrait_rounded_down", {1000, 3000}, {522, 1568}},
        {"small_kept", {800, 600}, {800, 600}},
        {"exactly_the_limit_kept", {1568, 10}, {1568, 10}},
        {"thin_side_kept_at_one_pixel", {5000, 2}, {1568, 1}},
    };
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageDownscaler::scaledSize(c.size), c.sent);
    }
}

using ImageDownscalerFiles = test::TempTree;

// Reads the picture back from the text that is sent, so size and alpha are checked on the real
// result.
QImage decoded(const ImageDownscaler::Encoded &encoded)
{
    return QImage::fromData(QByteArray::fromBase64(encoded.base64.toLatin1()));
}

TEST_F(ImageDownscalerFiles, AlphaGoesAsPngAndEverythingElseAsJpeg)
{
    QImage transparent(4000, 3000, QImage::Format_ARGB32);
    transparent.fill(QColor(10, 20, 30, 100));
    ASSERT_TRUE(transparent.save(path(u"t.png"_s)));
    QImage opaque(800, 600, QImage::Format_RGB32);
    opaque.fill(Qt::darkCyan);
    ASSERT_TRUE(opaque.save(path(u"o.jpg"_s)));
    // The same opaque picture is also saved as PNG. It must still come out as JPEG, which shows
    // that alpha decides the format and not the file's suffix.
    ASSERT_TRUE(opaque.save(path(u"o.png"_s)));

    const auto png = ImageDownscaler::encode(path(u"t.png"_s));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->mime, u"image/png"_s);
    EXPECT_FALSE(png->base64.contains(u'\n'));
    EXPECT_EQ(decoded(*png).size(), QSize(1568, 1176));
    EXPECT_TRUE(decoded(*png).hasAlphaChannel());

    for (const QString &name : {u"o.jpg"_s, u"o.png"_s}) {
        SCOPED_TRACE(name.toStdString());
        const auto jpeg = ImageDownscaler::encode(path(name));
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->mime, u"image/jpeg"_s);
        EXPECT_EQ(decoded(*jpeg).size(), QSize(800, 600));
    }

    // The suffix says PNG but the content is text, so encoding must give no result, just as for
    // the missing file after it.
    put(u"notas.png"_s, "isto não é uma imagem");
    EXPECT_FALSE(ImageDownscaler::encode(path(u"notas.png"_s)));
    EXPECT_FALSE(ImageDownscaler::encode(path(u"ausente.png"_s)));
}

} // namespace
