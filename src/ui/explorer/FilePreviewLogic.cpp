/*
 * Sorts files by extension into preview kinds through constant sets, and works out the scale and
 * caption of a preview. The gallery images are copied into the larger previewable set, while the
 * kinds decoded for a picture are a separate list that decides kindFor. Lookups are exact, so the
 * caller must pass the extension in lower case and without its dot.
 */
#include "ui/explorer/FilePreviewLogic.h"

#include "files/FileItem.h"

#include <QMimeDatabase>

#include <algorithm>

namespace orv::FilePreviewLogic {

const QSet<QString> &imageExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("svg"),  QStringLiteral("webp"), QStringLiteral("ico"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("bmp"),
        QStringLiteral("raw"),  QStringLiteral("cr2"), QStringLiteral("nef"),  QStringLiteral("arw")};
    return set;
}

const QSet<QString> &previewableExtensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> s = imageExtensions();
        for (const char *e : {"pdf", "mp4", "mov", "avi", "mkv", "mp3", "wav", "aac", "flac", "m4a"})
            s.insert(QString::fromLatin1(e));
        return s;
    }();
    return set;
}

bool isImage(const QString &lowerExtension)
{
    return imageExtensions().contains(lowerExtension);
}

bool opensInQuickLook(const QString &fileName, const QString &lowerExtension)
{
    // The set is asked first, and the MIME database only when that fails. inherits also accepts
    // types derived from plain text, so a C++ source passes too.
    return isPreviewable(lowerExtension)
        || QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).inherits(QStringLiteral("text/plain"));
}

bool isPreviewable(const QString &lowerExtension)
{
    return previewableExtensions().contains(lowerExtension);
}

const QSet<QString> &decodedImageKinds()
{
    static const QSet<QString> set{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
                                   QStringLiteral("heif"), QStringLiteral("tiff"), QStringLiteral("tif"),
                                   QStringLiteral("bmp"),  QStringLiteral("ico")};
    return set;
}

PreviewKind kindFor(const QString &lowerExtension)
{
    // An svg or a cr2 counts for isImage but is not in this set, so it ends as an icon.
    if (decodedImageKinds().contains(lowerExtension))
        return PreviewKind::image;
    if (lowerExtension == u"pdf")
        return PreviewKind::pdf;
    return PreviewKind::icon;
}

double pdfScale(const QSizeF &pageSize)
{
    // An empty page would divide by zero below.
    if (pageSize.width() <= 0 || pageSize.height() <= 0)
        return 1;
    // A page of 595 x 842 points gives 0.403, 0.380 and 2, so 0.380 wins and the page becomes
    // about 226 x 320. A page of 50 x 50 gives 4.8 and 6.4 and stops at 2.
    return std::min({240.0 / pageSize.width(), 320.0 / pageSize.height(), 2.0});
}

QString imageInfoText(int pixelWidth, int pixelHeight, qint64 bytes)
{
    return QStringLiteral("%1 x %2 — %3").arg(pixelWidth).arg(pixelHeight).arg(formattedByteCount(bytes));
}

} // namespace orv::FilePreviewLogic
