/*
 * Makes new files out of chosen ones, with Qt's image and PDF classes or the zip and qpdf
 * programs. An output first gets a free name from freeName(), is written in full under another
 * name, and then goes through placeNew(), so a half-written file does not show under its final
 * name. Building a ZIP takes two calls: compressToTemporaryZip() leaves it in a workspace the
 * caller then owns, and saveTemporaryArchive() copies it out and clears that workspace. The four
 * image conversions share one loop, convertEach(), and differ in the name, format, quality and
 * transform they pass to it.
 */
#include "files/BatchFileActions.h"

#include "files/FileNames.h"
#include "files/ToolRunner.h"
#include "platform/OrvLog.h"
#include "utils/SafeFileOps.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTransform>
#include <QUuid>

#include <cmath>

namespace orv::BatchFileActions {

namespace {

using K = BatchError::Kind;

// The free name for `wanted`, or writeFailed when every numbered name is taken.
Outcome<QString> freeName(const QString &wanted)
{
    // The name is free only at the moment of this look and nothing reserves it, which is why
    // placeNew() must still refuse to replace.
    const auto target = FileNames::uniqueDestination(wanted);
    if (!target)
        return std::unexpected(BatchError::of(K::writeFailed, wanted + QStringLiteral(": sem nome livre")));
    return *target;
}

// Moves a finished file in under its final name, never over anything.
Outcome<QString> placeNew(const QString &staged, const QString &target)
{
    // If someone took the name since freeName() looked, this ends as writeFailed and the staged
    // file is deleted. No second name is tried.
    if (auto moved = SafeFileOps::renameNoReplace(staged, target); !moved) {
        QFile::remove(staged);
        return std::unexpected(BatchError::of(K::writeFailed, target + QStringLiteral(": ") + moved.error().message));
    }
    return target;
}

// The staging name lies in the target's own folder, so the final rename stays within one file
// system; Linux refuses a rename across two.
QString stagingFor(const QString &target)
{
    return SafeFileOps::temporarySibling(QFileInfo(target).absolutePath(), QStringLiteral("out"));
}

// Looks for the free name itself, so callers pass the name they would like. generatePDF() passes
// one already found free, which this second look normally gives back unchanged.
Outcome<QString> writeBytes(const QString &wanted, const QByteArray &bytes)
{
    auto target = freeName(wanted);
    if (!target)
        return target;
    const QString staged = stagingFor(*target);
    QFile file(staged);
    // write() gives the number of bytes it took, so a short write counts as a failure just like a
    // failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
        // Read before remove(), which resets the file's error state and with it this text.
        const QString why = file.errorString();
        file.remove();
        return std::unexpected(BatchError::of(K::writeFailed, why));
    }
    file.close();
    return placeNew(staged, *target);
}

// Applies the orientation stored in the file (EXIF, for instance) to the pixels, so the widths and
// heights measured later are those of the upright picture. Gives nothing when Qt cannot read the
// file.
std::optional<QImage> decode(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Only the part after the last dot, without the dot: "a.tar.gz" gives "gz". A name with no dot
// gives an empty text, which matches no format.
QString extensionOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

// The payload means different things by kind: a path for imageDecodeFailed, cut here to its file
// name, but a finished sentence for `unsupported`, shown as it is.
QString BatchError::description() const
{
    switch (kind) {
    case K::imageDecodeFailed: return QStringLiteral("Falha ao ler imagem: ") + QFileInfo(payload).fileName();
    case K::writeFailed: return QStringLiteral("Falha ao salvar arquivo: ") + payload;
    case K::unsupported: return payload;
    case K::noImages: return QStringLiteral("Nenhuma imagem válida selecionada.");
    case K::pdfCreationFailed: return QStringLiteral("Falha ao gerar o PDF.");
    case K::cancelled: return QStringLiteral("Operação cancelada.");
    }
    return {};
}

// Built on the first call. C++ makes that initialisation thread-safe, and the set is constant
// afterwards, so worker threads can share the reference.
const QSet<QString> &supportedImageExtensions()
{
    static const QSet<QString> set{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("gif"),  QStringLiteral("tiff"), QStringLiteral("tif"),
                                   QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("heif"),
                                   QStringLiteral("webp")};
    return set;
}

// Goes by the extension alone: a text file renamed to ".png" passes here and fails later in
// decode().
bool isImage(const QString &path)
{
    return supportedImageExtensions().contains(extensionOf(path));
}

// --- temporary ZIP ---

void TemporaryArchive::cleanup() const
{
    // A workspace that is already gone is no error, so calling this again after
    // saveTemporaryArchive() has cleaned up does nothing.
    if (!SafeFileOps::exists(workspacePath))
        return;
    if (auto removed = SafeFileOps::removeTree(workspacePath); !removed)
        qCWarning(OrvLog::general, "Falha ao limpar ZIP temporário %s: %s", qUtf8Printable(workspacePath),
                   qUtf8Printable(removed.error().message));
}

// Copies each item into one folder, runs zip there and then deletes the copies, so that the
// workspace is left with the ZIP. On success the caller owns the workspace and must end it with
// saveTemporaryArchive() or cleanup(). An empty list is refused before anything is created.
Outcome<TemporaryArchive> compressToTemporaryZip(const QStringList &paths, const QString &baseName,
                                                 const QString &temporaryRoot, const std::optional<CancellationToken> &cancel)
{
    if (paths.isEmpty())
        return std::unexpected(BatchError::of(K::unsupported, QStringLiteral("Nada para comprimir.")));
    // The UUID gives each call its own workspace, so jobs running at the same time under one root
    // do not mix their files.
    const QString workspace = temporaryRoot + QStringLiteral("/orvane-archive-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString content = workspace + QStringLiteral("/conteudo");
    if (!QDir().mkpath(content))
        return std::unexpected(BatchError::of(K::writeFailed, content));
    TemporaryArchive archive{QString(), workspace};
    // Each failure below returns through this, so a half-built workspace does not stay behind: the
    // caller gets no TemporaryArchive then and could not clean it up.
    const auto fail = [&](BatchError e) -> Outcome<TemporaryArchive> {
        (void)SafeFileOps::removeTree(workspace);
        return std::unexpected(std::move(e));
    };
    QSet<QString> taken;
    QStringList entries;
    for (const QString &path : paths) {
        // The token is looked at between items. A copy already running goes on to its end before a
        // cancellation is noticed, while zip gets the token itself.
        if (cancel && cancel->isCancelled())
            return fail(BatchError::of(K::cancelled));
        if (!SafeFileOps::exists(path))
            return fail(BatchError::of(K::unsupported, QStringLiteral("O item ") + QFileInfo(path).fileName()
                                                           + QStringLiteral(" não existe mais.")));
        // Items from different folders can have the same file name, yet all copies land in one
        // folder. `taken` lives outside the loop to carry the names already used from one item to
        // the next.
        const QString entry = FileNames::collisionFreeName(QFileInfo(path).fileName(), taken);
        if (auto copied = SafeFileOps::copyNoReplace(path, content + u'/' + entry); !copied)
            return fail(BatchError::of(K::writeFailed, copied.error().message));
        entries.append(entry);
    }
    if (cancel && cancel->isCancelled())
        return fail(BatchError::of(K::cancelled));
    archive.filePath = workspace + u'/' + FileNames::sanitized(baseName) + QStringLiteral(".zip");
    const auto zip = ToolRunner::resolve(QStringLiteral("zip"));
    if (!zip)
        return fail(BatchError::of(K::unsupported, QStringLiteral("O programa zip não está instalado.")));
    ToolRun run;
    run.program = *zip;
    // "--": an entry named "-x" is a name; -y keeps links as links.
    run.arguments = QStringList{QStringLiteral("-rqy"), archive.filePath, QStringLiteral("--")} + entries;
    // zip stores paths as they are given, relative to its working directory. Running inside
    // `content` with bare names keeps the workspace path out of the archive.
    run.workingDirectory = content;
    run.cancel = cancel;
    const ToolResult r = ToolRunner::run(run);
    // Tested before succeeded(), because a run ended by the token would otherwise be reported as a
    // write failure.
    if (r.cancelled)
        return fail(BatchError::of(K::cancelled));
    if (!r.succeeded()) {
        QString output = QString::fromUtf8(r.standardOutput + r.standardError);
        // A program that did not start has printed nothing, so the reason comes from startError.
        if (!r.started)
            output = r.startError;
        return fail(BatchError::of(K::writeFailed, output.isEmpty() && r.exitCode != 0 ? QString() : output));
    }
    (void)SafeFileOps::removeTree(content);
    return archive;
}

// The workspace may lie on another file system than the destination, where a rename would fail, so
// the ZIP is copied. It goes to a hidden ".part" name in the destination folder first, and the
// rename to the final name then stays within that folder.
Outcome<QString> saveTemporaryArchive(const TemporaryArchive &archive, const QString &destinationFolder)
{
    if (!SafeFileOps::isDirectory(destinationFolder))
        return std::unexpected(BatchError::of(K::unsupported, QStringLiteral("A pasta de destino não existe.")));
    auto target = freeName(destinationFolder + u'/' + QFileInfo(archive.filePath).fileName());
    if (!target)
        return target;
    const QString partial = destinationFolder + QStringLiteral("/.orvane-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".zip.part");
    if (auto copied = SafeFileOps::copyNoReplace(archive.filePath, partial); !copied) {
        QFile::remove(partial);
        return std::unexpected(BatchError::of(K::writeFailed, copied.error().message));
    }
    auto placed = placeNew(partial, *target);
    // The workspace goes only once the ZIP has its final name. After a failure it is still there,
    // and the caller can save to another folder or call cleanup().
    if (placed)
        archive.cleanup();
    return placed;
}

// --- PDFs and pictures ---

Outcome<QString> mergeToPDF(const QStringList &paths, const QString &outputFolder, const QString &baseName)
{
    // Files that are neither PDFs nor images are left out without an error. The order of the rest
    // becomes the page order of the result.
    QStringList kept;
    for (const QString &p : paths) {
        if (extensionOf(p) == u"pdf" || isImage(p))
            kept.append(p);
    }
    if (kept.isEmpty())
        return std::unexpected(BatchError::of(K::noImages));
    // Needed even when only images were chosen, since qpdf also joins the pages made below.
    // Looking it up first avoids leaving work half done.
    const auto qpdf = ToolRunner::resolve(QStringLiteral("qpdf"));
    if (!qpdf)
        return std::unexpected(BatchError::of(K::unsupported, QStringLiteral("O programa qpdf não está instalado.")));
    QDir().mkpath(outputFolder);
    // The scratch folder is made inside the output folder so that merged.pdf can be renamed from
    // there into its final place.
    const QString scratch = SafeFileOps::temporarySibling(outputFolder, QStringLiteral("merge"));
    if (!QDir().mkpath(scratch))
        return std::unexpected(BatchError::of(K::writeFailed, scratch));
    // The destructor runs at each return below, so the image pages are removed on success and on
    // failure. On success merged.pdf has been moved out before that.
    struct Cleanup {
        QString path;
        ~Cleanup() { (void)SafeFileOps::removeTree(path); }
    } cleanup{scratch};

    QStringList parts; // PDFs in order, images turned into one-page PDFs
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QString &p = kept.at(i);
        if (extensionOf(p) == u"pdf") {
            ToolRun check;
            check.program = *qpdf;
            check.arguments = {QStringLiteral("--show-npages"), QStringLiteral("--"), p};
            const ToolResult r = ToolRunner::run(check);
            // toInt() gives 0 for text that is not a number, so unexpected output leaves the file
            // out just as a failed run does.
            if (r.succeeded() && r.standardOutput.trimmed().toInt() > 0)
                parts.append(p); // an unreadable PDF is skipped
            continue;
        }
        // Stricter than for PDFs: one image that cannot be decoded ends the whole merge.
        auto image = decode(p);
        if (!image)
            return std::unexpected(BatchError::of(K::imageDecodeFailed, p));
        // Images longer than 2000 pixels are scaled down, smaller ones are kept. 4000 x 3000 gives
        // the factor 0.5 and becomes 2000 x 1500; both sides take the same factor, so ignoring the
        // aspect ratio distorts nothing.
        const int longer = std::max(image->width(), image->height());
        if (longer > 2000)
            *image = image->scaled(QSize(image->width(), image->height()) * (2000.0 / longer), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
        // Numbered by the position in `kept`, so each page file has its own name, though PDFs in
        // between leave gaps in the numbers.
        const QString page = scratch + QStringLiteral("/image-%1.pdf").arg(i);
        QPdfWriter writer(page);
        writer.setResolution(72); // one point per pixel: the page takes the image's size
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(image->size()), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::unexpected(BatchError::of(K::imageDecodeFailed, p));
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(image->size())), *image);
        painter.end();
        parts.append(page);
    }
    // Reached when the kept files were all PDFs without a usable page count; an image that failed
    // has already returned above.
    if (parts.isEmpty())
        return std::unexpected(BatchError::of(K::pdfCreationFailed));
    auto target = freeName(outputFolder + u'/' + baseName + QStringLiteral(".pdf"));
    if (!target)
        return target;
    const QString staged = scratch + QStringLiteral("/merged.pdf");
    ToolRun merge;
    merge.program = *qpdf;
    // With --empty no input acts as the main document: qpdf takes the pages of the files listed
    // between --pages and "--", in that order.
    merge.arguments = QStringList{QStringLiteral("--empty"), QStringLiteral("--pages")} + parts
        + QStringList{QStringLiteral("--"), staged};
    const ToolResult r = ToolRunner::run(merge);
    // qpdf's exit code 3 means warnings (a damaged but readable input), the output is written.
    if (!r.started || (r.exitCode != 0 && r.exitCode != 3) || !QFileInfo::exists(staged))
        return std::unexpected(BatchError::of(K::writeFailed, *target));
    return placeNew(staged, *target);
}

Outcome<QString> generatePDF(const QString &text, const QString &outputFolder, const QString &baseName)
{
    auto target = freeName(outputFolder + u'/' + baseName + QStringLiteral(".pdf"));
    if (!target)
        return target;
    QByteArray bytes;
    {
        // The enclosing braces end the writer and the buffer before `bytes` is read, so the
        // document is complete by then.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        // Letter is 612 x 792 points, so margins of 54 leave 504 x 684 points to paint in.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                         QMarginsF(54, 54, 54, 54), QPageLayout::Point));
        QTextDocument document;
        QFont font;
        font.setPointSizeF(12);
        document.setDefaultFont(font);
        document.setPlainText(text);
        document.print(&writer); // wraps at the text width and breaks pages
    }
    if (bytes.isEmpty())
        return std::unexpected(BatchError::of(K::pdfCreationFailed));
    return writeBytes(*target, bytes);
}

// Decodes the images first, because the canvas size depends on all of them, so they are in memory
// together. None is scaled: each is centred in its row, column or cell on white, and the result is
// a PNG whatever the inputs were.
Outcome<QString> combineImages(const QStringList &paths, CombineLayout layout, const QString &outputFolder,
                               const QString &baseName)
{
    QList<QImage> images;
    for (const QString &p : paths) {
        if (!isImage(p))
            continue;
        auto image = decode(p);
        if (!image)
            return std::unexpected(BatchError::of(K::imageDecodeFailed, p));
        images.append(*image);
    }
    if (images.isEmpty())
        return std::unexpected(BatchError::of(K::noImages));
    int maxW = 0, maxH = 0, sumW = 0, sumH = 0;
    for (const QImage &i : std::as_const(images)) {
        // Images of 100 x 50 and 60 x 80 give a canvas of 100 x 130 for vertical, 160 x 80 for
        // horizontal and, with two columns, 200 x 80 for grid.
        maxW = std::max(maxW, i.width());
        maxH = std::max(maxH, i.height());
        sumW += i.width();
        sumH += i.height();
    }
    const int n = int(images.size());
    // The grid is as near to square as the count allows. For 5 images the root 2.24 rounds up to 3
    // columns, and (5 + 2) / 3 gives 2 rows, the last cell staying white.
    const int columns = int(std::ceil(std::sqrt(double(n))));
    const int rows = (n + columns - 1) / columns;
    QSize canvas;
    switch (layout) {
    case CombineLayout::vertical: canvas = QSize(maxW, sumH); break;
    case CombineLayout::horizontal: canvas = QSize(sumW, maxH); break;
    case CombineLayout::grid: canvas = QSize(maxW * columns, maxH * rows); break;
    }
    QImage picture(canvas, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Source mode replaces the pixels below instead of blending with them, so transparent parts of
    // an image stay transparent in the PNG and do not turn white.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    int x = 0, y = 0;
    for (int k = 0; k < n; ++k) {
        const QImage &i = images.at(k);
        switch (layout) {
        case CombineLayout::vertical:
            // An image 60 wide on a canvas 100 wide starts at x = 20.
            painter.drawImage(QPoint((canvas.width() - i.width()) / 2, y), i);
            y += i.height();
            break;
        case CombineLayout::horizontal:
            painter.drawImage(QPoint(x, (canvas.height() - i.height()) / 2), i);
            x += i.width();
            break;
        case CombineLayout::grid: {
            // Cells fill row by row: with 3 columns, k = 4 lands in column 1 of row 1, both
            // counted from 0.
            const int column = k % columns, row = k / columns;
            painter.drawImage(QPoint(maxW * column + (maxW - i.width()) / 2, maxH * row + (maxH - i.height()) / 2), i);
            break;
        }
        }
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return std::unexpected(BatchError::of(K::writeFailed, QStringLiteral("Falha ao converter para PNG")));
    return writeBytes(outputFolder + u'/' + baseName + QStringLiteral(".png"), png);
}

namespace {

// The common frame of the conversions: each image in turn, named by `targetName`,
// transformed and written by `write` into a staging file; the first failure stops.
template <typename Name, typename Transform>
Outcome<QStringList> convertEach(const QStringList &paths, const QString &outputFolder, Name targetName,
                                 const QByteArray &format, int quality, Transform transform)
{
    // Files already placed stay on disk when a later image fails, though the caller then receives
    // only the error.
    QStringList written;
    for (const QString &p : paths) {
        if (!isImage(p))
            continue;
        auto image = decode(p);
        if (!image)
            return std::unexpected(BatchError::of(K::imageDecodeFailed, p));
        const QImage out = transform(*image);
        // Looked up inside the loop, after the previous file has been placed. Two sources named
        // "a.png" in different folders therefore become "a.png" and "a 2.png".
        auto target = freeName(outputFolder + u'/' + targetName(p));
        if (!target)
            return std::unexpected(target.error());
        const QString staged = stagingFor(*target);
        // An empty format means keeping the one the target's extension names, and the writer is
        // told it outright, as the staging name need not end in it. A format Qt reads but cannot
        // write, such as gif, fails in write() below.
        const QByteArray fmt = format.isEmpty() ? QFileInfo(*target).suffix().toLower().toLatin1() : format;
        QImageWriter writer(staged, fmt);
        // A negative quality leaves the writer's own default in force.
        if (quality >= 0)
            writer.setQuality(quality);
        // JPEG has no alpha channel, so the picture is brought to an opaque format first.
        if (!writer.write(fmt == "jpeg" || fmt == "jpg" ? out.convertToFormat(QImage::Format_RGB32) : out)) {
            QFile::remove(staged);
            return std::unexpected(BatchError::of(K::writeFailed, writer.errorString()));
        }
        auto placed = placeNew(staged, *target);
        if (!placed)
            return std::unexpected(placed.error());
        written.append(*placed);
    }
    // No path was an image: a failure with any image would have returned earlier.
    if (written.isEmpty())
        return std::unexpected(BatchError::of(K::noImages));
    return written;
}

QString baseName(const QString &path)
{
    return FileNames::baseOf(QFileInfo(path).fileName());
}

} // namespace

// `tool` names Qt's writer and `ext` is what the new file gets, so both "jpeg" and "jpg" end in
// ".jpg", and "tif" ends in ".tiff". Other formats are refused before a file is read.
Outcome<QStringList> convertImages(const QStringList &paths, const QString &format, const QString &outputFolder)
{
    const QString f = format.toLower();
    QByteArray tool;
    QString ext;
    if (f == u"jpeg" || f == u"jpg") {
        tool = "jpeg";
        ext = QStringLiteral("jpg");
    } else if (f == u"png") {
        tool = "png";
        ext = QStringLiteral("png");
    } else if (f == u"tiff" || f == u"tif") {
        tool = "tiff";
        ext = QStringLiteral("tiff");
    } else {
        return std::unexpected(BatchError::of(K::unsupported, QStringLiteral("Formato não suportado: ") + f));
    }
    return convertEach(
        paths, outputFolder, [&](const QString &p) -> QString { return baseName(p) + u'.' + ext; }, tool, -1,
        [](const QImage &i) { return i; });
}

// The height follows from the aspect ratio: 800 x 600 at width 400 becomes 400 x 300. Images
// narrower than `width` are enlarged. Name and format stay those of the source.
Outcome<QStringList> resizeImages(const QStringList &paths, int width, const QString &outputFolder)
{
    if (width < 1)
        return std::unexpected(BatchError::of(K::unsupported, QStringLiteral("Largura inválida.")));
    return convertEach(
        paths, outputFolder, [](const QString &p) -> QString { return QFileInfo(p).fileName(); }, QByteArray(), -1,
        [width](const QImage &i) { return i.scaledToWidth(width, Qt::SmoothTransformation); });
}

// The output is a JPEG named ".jpg" whatever the source was. Quality is brought into 10 to 100 and
// not refused: 5 counts as 10, and 150 as 100.
Outcome<QStringList> compressImages(const QStringList &paths, int quality, const QString &outputFolder)
{
    const int q = std::clamp(quality, 10, 100);
    return convertEach(
        paths, outputFolder, [](const QString &p) -> QString { return baseName(p) + QStringLiteral(".jpg"); }, "jpeg", q,
        [](const QImage &i) { return i; });
}

// Positive degrees turn clockwise. Negative multiples such as -90 pass the test too, as their
// remainder is also 0. A quarter turn swaps the sides, so 800 x 600 becomes 600 x 800.
Outcome<QStringList> rotateImages(const QStringList &paths, int degrees, const QString &outputFolder)
{
    if (degrees == 0 || degrees % 90 != 0)
        return std::unexpected(BatchError::of(K::unsupported, QStringLiteral("Informe graus múltiplos de 90.")));
    return convertEach(
        paths, outputFolder, [](const QString &p) -> QString { return QFileInfo(p).fileName(); }, QByteArray(), -1,
        [degrees](const QImage &i) { return i.transformed(QTransform().rotate(degrees)); });
}

} // namespace orv::BatchFileActions
