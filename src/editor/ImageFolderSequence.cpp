#include "editor/ImageFolderSequence.h"

#include "editor/PreviewKind.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace orv {

namespace {

// Names as a person orders them: case ignored, runs of digits by their value.
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a.at(si) == u'0')
                ++si;
            while (sj + 1 < ej && b.at(sj) == u'0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            if (const int c = QStringView(a).sliced(si, ei - si).compare(QStringView(b).sliced(sj, ej - sj)))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QString ca = a.at(i).toCaseFolded(), cb = b.at(j).toCaseFolded();
        if (ca != cb) {
            const int c = QString::localeAwareCompare(ca, cb);
            return c != 0 ? c : (ca < cb ? -1 : 1);
        }
        ++i;
        ++j;
    }
    return (a.size() - i) == (b.size() - j) ? 0 : (a.size() - i < b.size() - j ? -1 : 1);
}

} // namespace

QStringList ImageFolderSequence::paths(const QString &path)
{
    const QFileInfo shown(path);
    const QString shownClean = QDir::cleanPath(shown.absoluteFilePath());
    QStringList images;
    bool contained = false;
    // Hidden entries and everything that is not a regular file (folders, symlinks) stay out.
    const QDir folder(shown.absolutePath());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isHidden() || !entry.isFile() || entry.isSymLink())
            continue;
        if (PreviewKinds::from(entry.fileName()) != PreviewKind::image)
            continue;
        const QString clean = QDir::cleanPath(entry.absoluteFilePath());
        contained |= clean == shownClean;
        images << clean;
    }
    if (!contained)
        images << path;
    std::stable_sort(images.begin(), images.end(), [](const QString &a, const QString &b) {
        return naturalCompare(a.mid(a.lastIndexOf(u'/') + 1), b.mid(b.lastIndexOf(u'/') + 1)) < 0;
    });
    return images;
}

std::optional<DecodedPreviewImage> ImagePreviewDecoder::decode(const QString &path, int maxPixelSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    const QSize stored = reader.size();
    if (stored.isValid() && std::max(stored.width(), stored.height()) > maxPixelSize) {
        // Decoded straight to the bounded size (in the file's own orientation).
        reader.setScaledSize(stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSizeF pixelSize = stored.isValid() ? QSizeF(stored) : QSizeF(image.size());
    return DecodedPreviewImage{image, pixelSize};
}

} // namespace orv
