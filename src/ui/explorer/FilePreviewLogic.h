#pragma once
// Which files get a picture and a preview, and the numbers of the previews: the
// extension sets of images and previewable files, the kind of preview a file gets, the
// fitting of a PDF's first page, and the size line under a picture. Pure functions.
#include <QSet>
#include <QSizeF>
#include <QString>

namespace orv::FilePreviewLogic {

// The 16 extensions that count as images (gallery thumbnails).
const QSet<QString> &imageExtensions();
// The images and pdf, mp4, mov, avi, mkv, mp3, wav, aac, flac, m4a (26 in all): a file
// with one of them gets Quick Look and the menu's preview.
const QSet<QString> &previewableExtensions();
bool isImage(const QString &lowerExtension);
bool isPreviewable(const QString &lowerExtension);
// What Space shows in the quick preview: the previewable files and text files (by name,
// without reading them), which the preview window shows as text.
bool opensInQuickLook(const QString &fileName, const QString &lowerExtension);
// The 11 kinds the compact preview decodes itself (no svg, no camera raw formats).
const QSet<QString> &decodedImageKinds();

enum class PreviewKind { image, pdf, icon };
PreviewKind kindFor(const QString &lowerExtension);

// The scale of a PDF page drawn into 240 × 320 at most, never enlarged beyond twice.
double pdfScale(const QSizeF &pageSize);
// "1920 x 1080 — 2,1 MB".
QString imageInfoText(int pixelWidth, int pixelHeight, qint64 bytes);

} // namespace orv::FilePreviewLogic
