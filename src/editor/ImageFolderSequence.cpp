/*
 * Lists the pictures that share a folder with a given one, and decodes a single picture within a
 * size limit. paths() filters the folder by the kind each name suggests, makes sure the shown path
 * is present and then sorts; decode() stands apart and shares no state with it.
 */
#include "editor/ImageFolderSequence.h"

#include "editor/PreviewKind.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace orv {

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
        // Both sides are cleaned absolute paths, so a relative `path` still matches its own entry.
        contained |= clean == shownClean;
        images << clean;
    }
    // A shown file that the filters dropped, such as a hidden one or a symlink, joins the list
    // exactly as passed in, before sorting.
    if (!contained)
        images << path;
    QCollator collator;
    // Digit runs compare as numbers, so img2 comes before img10.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(images.begin(), images.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a.mid(a.lastIndexOf(u'/') + 1), b.mid(b.lastIndexOf(u'/') + 1)) < 0;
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
    // With a limit of 4096, a stored 8000 x 6000 is decoded at 4096 x 3072.
    if (stored.isValid() && std::max(stored.width(), stored.height()) > maxPixelSize) {
        // Decoded straight to the bounded size (in the file's own orientation).
        reader.setScaledSize(stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Bounds the result when the reader could not tell the size beforehand.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSizeF pixelSize = stored.isValid() ? QSizeF(stored) : QSizeF(image.size());
    return DecodedPreviewImage{image, pixelSize};
}

} // namespace orv
