#pragma once
// Actions that turn chosen files into new files: one PDF from PDFs and images (merged
// by qpdf), a PDF from a text (QPdfWriter), one picture from several images, image
// conversions (format, width, JPEG quality, rotation, through Qt's image I/O), and a
// ZIP built in a private temporary folder and then saved beside the user's files.
// No output ever replaces a file: names take " 2" ... " 100", and each file is
// written under a hidden name and renamed in without replacing.
// Blocking; callers run these on worker threads.
#include "platform/Cancellation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orv::BatchFileActions {

struct BatchError {
    enum class Kind { imageDecodeFailed, writeFailed, unsupported, noImages, pdfCreationFailed, cancelled };
    Kind kind = Kind::writeFailed;
    QString payload; // the file (imageDecodeFailed) or the text

    static BatchError of(Kind kind, QString payload = {}) { return BatchError{kind, std::move(payload)}; }
    QString description() const;
};

template <typename T>
using Outcome = std::expected<T, BatchError>;

enum class CombineLayout { vertical, horizontal, grid };

// png jpg jpeg gif tiff tif bmp heic heif webp, by the lower-cased extension.
const QSet<QString> &supportedImageExtensions();
bool isImage(const QString &path);

struct TemporaryArchive {
    QString filePath;      // the ZIP
    QString workspacePath; // the private folder holding it
    bool operator==(const TemporaryArchive &) const = default;
    // Removes the work folder; a failure is logged ("Falha ao limpar ZIP temporário %s: %s").
    void cleanup() const;
};

Outcome<TemporaryArchive> compressToTemporaryZip(const QStringList &paths, const QString &baseName,
                                                 const QString &temporaryRoot,
                                                 const std::optional<CancellationToken> &cancel = {});
// Copies the ZIP into `destinationFolder` under a free name and cleans the archive up.
Outcome<QString> saveTemporaryArchive(const TemporaryArchive &archive, const QString &destinationFolder);

Outcome<QString> mergeToPDF(const QStringList &paths, const QString &outputFolder, const QString &baseName);
Outcome<QString> generatePDF(const QString &text, const QString &outputFolder, const QString &baseName);
Outcome<QString> combineImages(const QStringList &paths, CombineLayout layout, const QString &outputFolder,
                               const QString &baseName);

// One new image per input image (others are skipped), in input order.
Outcome<QStringList> convertImages(const QStringList &paths, const QString &format, const QString &outputFolder);
Outcome<QStringList> resizeImages(const QStringList &paths, int width, const QString &outputFolder);
Outcome<QStringList> compressImages(const QStringList &paths, int quality, const QString &outputFolder);
Outcome<QStringList> rotateImages(const QStringList &paths, int degrees, const QString &outputFolder);

} // namespace orv::BatchFileActions
