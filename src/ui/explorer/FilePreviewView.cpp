/*
 * Shows a file's icon at once and replaces it with a decoded picture when a worker thread has one.
 * setFile starts render on the thread pool with copies of its arguments, and the watcher brings
 * the result back to apply on the GUI thread. A generation counter ties each result to the setFile
 * call that asked for it, so a slow decode cannot overwrite a later file. A failed decode comes
 * back as a null picture and leaves the icon in place.
 */
#include "ui/explorer/FilePreviewView.h"

#include "files/FileItem.h"
#include "files/PdfModule.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/explorer/FilePreviewLogic.h"
#include "ui/explorer/ThumbnailCache.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

// The image is measured in device pixels and the radius in logical ones, hence radius * dpr: 6 at
// a ratio of 2 clips with 12 pixels. The ratio is set on the pixmap after painting, because a
// painter opened on a scaled pixmap would work in logical coordinates and draw the image too
// large.
QPixmap rounded(const QImage &image, qreal radius, qreal dpr)
{
    QPixmap pixmap(image.size());
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), radius * dpr, radius * dpr);
    p.setClipPath(clip);
    p.drawImage(0, 0, image);
    p.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

FilePreviewView::FilePreviewView(const QString &path, const QString &lowerExtension, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setFont(scaledFont(font(), 11, QFont::Medium));
    m_info = new QLabel(this);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setFont(scaledFont(font(), 10));
    OrvTheme::setTextColor(m_info, OrvTheme::textSecondary());
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    column->addWidget(m_name);
    column->addWidget(m_info);
    setFile(path, lowerExtension);
}

FilePreviewView::~FilePreviewView() = default;

QString FilePreviewView::nameText() const
{
    return m_name->text();
}

QString FilePreviewView::infoText() const
{
    // isVisible is false while a parent is not yet shown, even for a label that will appear.
    // isHidden tells whether the label itself is hidden, so the text can be read before the view
    // is on screen.
    return m_info->isVisible() || !m_info->isHidden() ? m_info->text() : QString();
}

void FilePreviewView::setFile(const QString &path, const QString &lowerExtension)
{
    m_path = path;
    m_extension = lowerExtension;
    m_name->setText(QFileInfo(path).fileName());
    showIcon();
    // Counted up even for a file that only gets an icon, so that a decode still running for the
    // previous file is dropped. Such a file returns below without emitting rendered.
    const quint64 generation = ++m_generation;
    if (FilePreviewLogic::kindFor(lowerExtension) == FilePreviewLogic::PreviewKind::icon)
        return;
    // The picture's room is kept from the start: a menu that shows this view is laid out
    // and placed on screen before the picture is decoded.
    m_picture->setMinimumSize(pictureBox());
    // The watcher is a child of the view and goes with it. The job may then still run to its end,
    // which is harmless to the view because render is static and touches no member.
    auto *watcher = new QFutureWatcher<Rendered>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_generation)
            apply(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&FilePreviewView::render, path, lowerExtension));
}

QSize FilePreviewView::pictureBox() const
{
    return FilePreviewLogic::kindFor(m_extension) == FilePreviewLogic::PreviewKind::pdf ? QSize(240, 320)
                                                                                        : QSize(320, 240);
}

void FilePreviewView::showIcon()
{
    m_showsPicture = false;
    m_picture->setMinimumSize(0, 0); // an icon needs no picture's room
    m_picture->setPixmap(QFileIconProvider().icon(QFileInfo(m_path)).pixmap(64, 64));
    m_info->hide();
}

void FilePreviewView::apply(const Rendered &result)
{
    if (result.picture.isNull()) {
        showIcon();
        Q_EMIT rendered();
        return;
    }
    // Pictures are only shrunk, never enlarged. A 640 x 480 picture is scaled to 320 x 240 at a
    // ratio of 1, but kept whole at a ratio of 2, where the box holds 640 x 480 device pixels.
    const qreal dpr = devicePixelRatioF();
    const bool pdf = FilePreviewLogic::kindFor(m_extension) == FilePreviewLogic::PreviewKind::pdf;
    const QSize box = pictureBox();
    QImage fitted = result.picture;
    if (fitted.width() > box.width() * dpr || fitted.height() > box.height() * dpr)
        fitted = fitted.scaled(box * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_picture->setPixmap(rounded(fitted, pdf ? 4 : 6, dpr));
    m_showsPicture = true;
    // A PDF gets no size line; the label stays hidden as showIcon left it.
    if (!pdf) {
        m_info->setText(
            FilePreviewLogic::imageInfoText(result.pixelSize.width(), result.pixelSize.height(), result.bytes));
        m_info->show();
    }
    Q_EMIT rendered();
}

FilePreviewView::Rendered FilePreviewView::render(const QString &path, const QString &lowerExtension)
{
    Rendered out;
    out.bytes = QFileInfo(path).size();
    switch (FilePreviewLogic::kindFor(lowerExtension)) {
    case FilePreviewLogic::PreviewKind::image: {
        // The limit is static in QImageReader and so holds for the whole process, not just for the
        // reader made below.
        QImageReader::setAllocationLimit(ThumbnailCache::kAllocationLimitMB);
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // The size is asked of the reader without decoding the picture, so the caption can give
        // the file's own dimensions although the thumbnail is smaller. Where the reader cannot
        // tell, the thumbnail's size stands in.
        out.pixelSize = reader.size();
        if (const auto picture = ThumbnailCache::generateThumbnail(path, 640)) {
            out.picture = *picture;
            if (!out.pixelSize.isValid())
                out.pixelSize = picture->size();
        }
        break;
    }
    case FilePreviewLogic::PreviewKind::pdf: {
        const std::unique_ptr<pdf::Document> document = pdf::open(path);
        if (!document || document->pageCount() < 1)
            break;
        const QSizeF page = document->pagePointSize(0);
        // A page of 595 x 842 points at 0.380 is rendered at about 452 x 640 pixels. A very narrow
        // page could round to a width of 0, so each side is kept at 1 or more.
        const double scale = FilePreviewLogic::pdfScale(page);
        // Twice the points: sharp on a high-density screen, still bounded.
        const QSize size = (page * scale * 2).toSize().expandedTo(QSize(1, 1));
        QImage image = document->render(0, size);
        if (image.isNull())
            break;
        // The page is laid over white, so parts the renderer left transparent do not show the
        // widget's background.
        QImage white(image.size(), QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        QPainter p(&white);
        p.drawImage(0, 0, image);
        p.end();
        out.picture = white;
        out.pixelSize = size;
        break;
    }
    case FilePreviewLogic::PreviewKind::icon:
        break;
    }
    return out;
}

} // namespace orv

#include "moc_FilePreviewView.cpp"
