/*
 * Shows one file in a window built of stacked pages. Both static entry points end in present(),
 * which hands the path to setFile() and then brings the window forward. setFile() puts up the icon
 * page at once, then loads a PDF directly, or reads pictures and text on a worker thread and
 * switches page when the result arrives. A generation counter shared by setFile() and the
 * completion handler drops results for a file that has since been replaced.
 */
#include "ui/explorer/QuickLookPanel.h"

#include "files/FileItem.h"
#include "files/PdfModule.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/ScaledFont.h"
#include "ui/explorer/FilePreviewLogic.h"
#include "ui/explorer/ThumbnailCache.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {
constexpr qint64 kTextPreviewBytes = 1 << 20;
}

void QuickLookPanel::showIn(QWidget *anchor, const QString &path)
{
    if (anchor)
        showOver(anchor->window(), path);
}

void QuickLookPanel::showOver(QWidget *owner, const QString &path)
{
    // The parent link is the only record of the panel, so it must stay a direct child of `owner`,
    // which must not be null.
    auto *panel = owner->findChild<QuickLookPanel *>(QString(), Qt::FindDirectChildrenOnly);
    if (!panel)
        panel = new QuickLookPanel(owner);
    panel->present(path);
}

void QuickLookPanel::present(const QString &path)
{
    setFile(path);
    // Placed only when coming up from hidden, so asking for another file leaves a window the user
    // has moved or resized alone. An available area of 1200x900 gives 800x600; a large screen
    // stops at 900x700.
    if (!isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            resize(std::min(900, area.width() * 2 / 3), std::min(700, area.height() * 2 / 3));
            move(area.center() - rect().center());
        }
    }
    QDialog::show();
    raise();
    activateWindow();
}

QuickLookPanel::QuickLookPanel(QWidget *owner) : QDialog(owner, Qt::Window)
{
    setObjectName(QStringLiteral("quickLookPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    m_picture = new QLabel;
    m_picture->setAlignment(Qt::AlignCenter);
    // Without an explicit minimum, the label's pixmap would set it, and the window could not be
    // shrunk below the picture shown.
    m_picture->setMinimumSize(1, 1);
    m_pages->addWidget(m_picture);


    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_text->setFont(QFont(QStringLiteral("monospace")));
    m_pages->addWidget(m_text);

    m_iconPage = new QWidget;
    auto *iconColumn = new QVBoxLayout(m_iconPage);
    iconColumn->addStretch();
    m_icon = new QLabel;
    m_icon->setAlignment(Qt::AlignCenter);
    m_name = new QLabel;
    m_name->setAlignment(Qt::AlignCenter);
    // A file name that looks like markup must appear literally, not be rendered.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(scaledFont(font(), 14, QFont::DemiBold));
    m_detail = new QLabel;
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setTextFormat(Qt::PlainText);
    OrvTheme::setTextColor(m_detail, OrvTheme::textSecondary());
    iconColumn->addWidget(m_icon);
    iconColumn->addWidget(m_name);
    iconColumn->addWidget(m_detail);
    iconColumn->addStretch();
    m_pages->addWidget(m_iconPage);
}

void QuickLookPanel::setFile(const QString &path)
{
    m_path = path;
    const QFileInfo info(path);
    setWindowTitle(info.fileName());
    // Raised before any early return, so a read still running for the previous file is ignored
    // even when the new one is a PDF or shows only its icon.
    const quint64 generation = ++m_generation;
    // Cleared so that a resize before the new result arrives does not refit the previous picture.
    m_image = QImage();
    const QString extension = info.suffix().toLower();

    // The icon page is filled for every kind of file, because it is what remains visible when
    // loading fails or no better preview exists.
    m_icon->setPixmap(QFileIconProvider().icon(info).pixmap(128, 128));
    m_name->setText(info.fileName());
    m_detail->setText(formattedByteCount(info.size()));
    m_pages->setCurrentWidget(m_iconPage);

    if (FilePreviewLogic::kindFor(extension) == FilePreviewLogic::PreviewKind::pdf) {
        // The PDF module is loaded with the first PDF shown; without it a PDF shows as any
        // other file, by its icon.
        if (!m_pdf) {
            // m_pdf stays null when there is no module, so the next PDF asks for it again; once
            // made, the viewer is reused.
            if (pdf::Module *module = pdf::module()) {
                m_pdf = module->createViewer(m_pages);
                m_pages->addWidget(m_pdf->widget());
            }
        }
        if (m_pdf && m_pdf->load(path))
            m_pages->setCurrentWidget(m_pdf->widget());
        return;
    }
    const bool picture = FilePreviewLogic::isImage(extension);
    const bool text = !picture && QMimeDatabase().mimeTypeForFile(info).inherits(QStringLiteral("text/plain"));
    if (!picture && !text)
        return;
    struct Loaded {
        QImage image;
        QString text;
    };
    auto *watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // The watcher frees itself either way; only the result of the latest setFile() may touch
        // the pages.
        if (generation != m_generation)
            return;
        const Loaded loaded = watcher->result();
        if (!loaded.image.isNull()) {
            m_image = loaded.image;
            m_pages->setCurrentWidget(m_picture);
            refitPicture();
        } else if (!loaded.text.isNull()) {
            m_text->setPlainText(loaded.text);
            m_pages->setCurrentWidget(m_text);
        }
    });
    // Path and kind are captured by value, so the worker never reads the panel's members.
    watcher->setFuture(QtConcurrent::run([path, picture]() -> Loaded {
        if (picture) {
            const auto image = ThumbnailCache::generateThumbnail(path, 2048);
            return {image.value_or(QImage()), QString()};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Longer files are cut at 1,048,576 bytes; a multi-byte character split there ends in a
        // replacement character.
        return {QImage(), QString::fromUtf8(file.read(kTextPreviewBytes))};
    }));
}

void QuickLookPanel::refitPicture()
{
    if (m_image.isNull())
        return;
    const qreal dpr = devicePixelRatioF();
    QImage fitted = m_image;
    // Fitting is done in device pixels. At a ratio of 2, a 400x300 label gives a box of 800x600; a
    // 2048x1536 picture is scaled to that and drawn as 400x300. Smaller pictures are not enlarged.
    const QSize box = m_picture->size() * dpr;
    if (fitted.width() > box.width() || fitted.height() > box.height())
        fitted = fitted.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(fitted);
    pixmap.setDevicePixelRatio(dpr);
    m_picture->setPixmap(pixmap);
}

void QuickLookPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        // Hidden, not destroyed, so showOver() finds the same panel next time.
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QuickLookPanel::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Each refit starts from m_image, not from the scaled pixmap, so enlarging the window brings
    // detail back.
    refitPicture();
}

} // namespace orv

#include "moc_QuickLookPanel.cpp"
