/*
 * Grabs a rectangle of the screen, paints grey over the given windows, then shrinks and packs the
 * picture as Base64 JPEG text. captureScreen ends in encode, which calls scaledDown, so captures
 * and images handed straight to encode share one width limit and quality.
 */
#include "quickassist/ContextScreenshot.h"

#include "platform/ActiveWindowApp.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace orv::ContextScreenshot {

QImage scaledDown(const QImage &image)
{
    if (image.width() <= kMaxWidth)
        return image;
    const double s = double(kMaxWidth) / double(image.width());
    // An image of 2800 by 1800 gives s = 0.5 and becomes 1400 by 900. One of 3000 by 1 rounds to
    // height 0, which the next line lifts to 1.
    const int height = int(std::lround(double(image.height()) * s));
    return image.scaled(kMaxWidth, std::max(height, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QuickAssistScreenshot> encode(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage scaled = scaledDown(image);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "JPEG", 60) || jpeg.isEmpty())
        return std::nullopt;
    return QuickAssistScreenshot{QString::fromLatin1(jpeg.toBase64()), scaled, QStringLiteral("image/jpeg")};
}

std::optional<QuickAssistScreenshot> captureScreen(const QRect &screenGeometry, const QList<QRect> &ownWindows)
{
    const ActiveWindowApp::Pixels pixels =
        ActiveWindowApp::withShared([&](ActiveWindowApp &x) { return x.grab(screenGeometry); });
    if (pixels.width == 0)
        return std::nullopt;
    QImage image(reinterpret_cast<const uchar *>(pixels.bgrx.constData()), pixels.width, pixels.height,
                 pixels.width * 4, QImage::Format_RGB32);
    // image only borrows the bytes held by pixels; the copy has memory of its own to paint on.
    QImage picture = image.copy();
    // This application's windows are left out: X11 keeps no picture of what is behind
    // them, so their place is blanked.
    QPainter painter(&picture);
    // Window rectangles are global: on a screen starting at x = 1920, a window at x = 2000 is
    // painted at 80.
    for (const QRect &window : ownWindows)
        painter.fillRect(window.translated(-screenGeometry.topLeft()), QColor(128, 128, 128));
    painter.end();
    return encode(picture);
}

} // namespace orv::ContextScreenshot
