/*
 * Builds the drag payloads, drag pictures, drop handling and context menu that explorer items
 * share. A drag starts in startDrag, which takes its data either from the whole selection or from
 * the callbacks' own provider and blocks until the drag ends. On the receiving side drop checks
 * the target folder, turns the URLs back into local paths and passes them to onDrop with a flag
 * telling whether the private drag format was present. Archive members travel as a promise: their
 * file is written once a target reads the URL list, not when the drag begins.
 */
#include "ui/explorer/ExplorerItemChrome.h"

#include "files/ArchiveService.h"
#include "files/FileItemProvider.h"
#include "ui/base/ScaledFont.h"
#include "ui/explorer/FileContextMenu.h"
#include "ui/explorer/FilePreviewLogic.h"
#include "ui/explorer/FilePreviewView.h"

#include <QActionEvent>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWidgetAction>

namespace orv::ExplorerItemChrome {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeCopied = QStringLiteral("x-special/gnome-copied-files");

// Extracts the member the first time a drop target asks for the file list.
class ArchiveEntryMimeData final : public QMimeData {
public:
    explicit ArchiveEntryMimeData(const FileItem &item) : m_item(item) {}

    // The formats are announced without touching the archive, so a target can test what is offered
    // at no cost.
    QStringList formats() const override { return {kUriList, internalDragFormat()}; }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        // Reading the mark must not set off an extraction, so it is answered before the file list
        // is considered.
        if (mimeType == internalDragFormat())
            return QByteArray("archive-entry");
        if (mimeType != kUriList)
            return QMimeData::retrieveData(mimeType, type);
        if (!m_extracted) {
            // Set before the attempt, so a failure is remembered as an empty path and later
            // requests return nothing instead of running the extraction again.
            m_extracted = QString();
            const QString folder = ArchiveService::makeTemporaryFolder();
            if (!folder.isEmpty() && m_item.archiveOrigin) {
                ArchiveEntry entry;
                entry.path = m_item.archiveOrigin->internalPath;
                entry.size = m_item.size;
                entry.modified = m_item.modifiedDate;
                const QString destination = folder + u'/' + m_item.name;
                // The drop target waits for this answer: the tool's own time-out bounds it.
                if (ArchiveService::extractEntry(entry, m_item.archiveOrigin->archivePath, destination))
                    m_extracted = destination;
            }
        }
        if (m_extracted->isEmpty())
            return QVariant();
        // Raw bytes get the URL line with its CRLF ending; other requests, such as the one behind
        // QMimeData::urls(), get a list of URLs.
        const QByteArray line = QUrl::fromLocalFile(*m_extracted).toEncoded() + "\r\n";
        if (type.id() == QMetaType::QByteArray)
            return line;
        return QVariant(QList<QVariant>{QUrl::fromLocalFile(*m_extracted)});
    }

private:
    FileItem m_item;
    // Unset means not tried yet, empty means tried and failed, otherwise the path of the extracted
    // file. Mutable because retrieveData is const.
    mutable std::optional<QString> m_extracted;
};

// Stacks at most five icons. Three paths give a side of 32 + 5 * 2 = 42 points, with icons at
// offsets 0, 5 and 10; painting from the last to the first leaves the first path on top. The
// caller passes at least one path.
QPixmap dragPixmap(const QStringList &paths, qreal dpr)
{
    QFileIconProvider icons;
    const int count = int(std::min<qsizetype>(paths.size(), 5));
    const int side = 32 + 5 * (count - 1);
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Each icon 5 points right of and 5 below the one before.
    for (int k = count - 1; k >= 0; --k)
        icons.icon(QFileInfo(paths.at(k))).paint(&p, QRect(5 * k, 5 * k, 32, 32));
    return pixmap;
}

} // namespace

QString internalDragFormat()
{
    return QStringLiteral("application/x-orvaneterm-explorer-drag");
}

// The copy list is the word "copy" followed by one encoded URL per line, with no newline at the
// end: two files give "copy", a newline, the first URL, a newline, the second. The caller owns the
// result until a QDrag takes it.
QMimeData *fileDragData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    QByteArray copied = "copy";
    for (const QString &path : paths) {
        urls.append(QUrl::fromLocalFile(path));
        copied += '\n' + QUrl::fromLocalFile(path).toEncoded();
    }
    data->setUrls(urls);
    data->setData(kGnomeCopied, copied);
    data->setData(internalDragFormat(), QByteArray("files"));
    return data;
}

QMimeData *archiveEntryDragData(const FileItem &item)
{
    return new ArchiveEntryMimeData(item);
}

void startDrag(QWidget *source, const FileItem &item, const ExplorerItemCallbacks &callbacks, bool itemSelected)
{
    QMimeData *data = nullptr;
    QStringList shown;
    // The item must itself be selected: dragging an unselected item moves that item alone, even
    // while others are selected.
    if (itemSelected && callbacks.canMultiDrag && callbacks.canMultiDrag() && callbacks.multiDragURLs) {
        shown = callbacks.multiDragURLs();
        // An empty list cancels the drag; it does not fall back to the single item.
        if (shown.isEmpty())
            return;
        data = fileDragData(shown);
    } else if (callbacks.dragProvider) {
        data = callbacks.dragProvider(item);
        // A member of an archive has no file of its own on disk, so its name stands in for the
        // path when the icon is chosen.
        shown = {item.archiveOrigin ? item.name : item.path};
    }
    if (!data)
        return;
    auto *drag = new QDrag(source);
    // The drag owns the data from here on.
    drag->setMimeData(data);
    drag->setPixmap(dragPixmap(shown, source->devicePixelRatioF()));
    drag->setHotSpot(QPoint(16, 16));
    // Outside the application a drag offers copy and link; inside it the drop decides.
    drag->exec(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction, Qt::CopyAction);
}

bool acceptsDrop(const FileItem &item, const ExplorerItemCallbacks &callbacks)
{
    return item.isDirectory && !item.archiveOrigin && bool(callbacks.onDrop);
}

bool carriesFiles(const QMimeData *data)
{
    // Looks at the offered formats only, so asking this about an archive member does not extract
    // it; droppedPaths, which reads the URLs, does.
    return data && data->hasUrls();
}

QStringList droppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        // URLs that are not local files are left out, so the result can be shorter than the
        // dropped list.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

bool isFromThisApplication(const QMimeData *data)
{
    return data && data->hasFormat(internalDragFormat());
}

bool drop(const FileItem &item, const ExplorerItemCallbacks &callbacks, QDropEvent *event)
{
    if (!acceptsDrop(item, callbacks) || !carriesFiles(event->mimeData()))
        return false;
    // acceptsDrop has already made sure that onDrop is set, so it can be called directly.
    callbacks.onDrop(droppedPaths(event->mimeData()), item.path, isFromThisApplication(event->mimeData()));
    event->acceptProposedAction();
    return true;
}

void showContextMenu(QWidget *parent, const ExplorerServices &services, const FileItem &item, FileItemProvider &provider,
                     const ExplorerItemCallbacks &callbacks, const QPoint &globalPosition)
{
    QMenu *menu = FileContextMenu::build(parent, services, item, provider, callbacks);
    // The preview stands on top of the menu's entries.
    auto *previewAction = new QWidgetAction(menu);
    QWidget *preview = nullptr;
    if (!item.isDirectory && !item.archiveOrigin && FilePreviewLogic::isPreviewable(item.fileExtension)) {
        // Files on disk of a previewable type get a rendered preview; folders, archive members and
        // other files get the row with icon and name below.
        auto *view = new FilePreviewView(item.path, item.fileExtension);
        // The menu was laid out before the picture came: it takes the view's final size.
        QObject::connect(view, &FilePreviewView::rendered, menu, [menu, previewAction] {
            QActionEvent changed(QEvent::ActionChanged, previewAction);
            QCoreApplication::sendEvent(menu, &changed);
        });
        preview = view;
    } else {
        preview = new QWidget;
        auto *row = new QHBoxLayout(preview);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto *icon = new QLabel;
        icon->setPixmap(QFileIconProvider().icon(QFileInfo(item.path)).pixmap(32, 32));
        // For folders and archive members the icon looked up by path is replaced with a generic
        // one, as a member's path names nothing the icon provider could inspect.
        if (item.archiveOrigin || item.isDirectory)
            icon->setPixmap(QFileIconProvider()
                                .icon(item.isDirectory ? QFileIconProvider::Folder : QFileIconProvider::File)
                                .pixmap(32, 32));
        auto *name = new QLabel(item.name);
        // A file name may contain markup characters; plain text shows them as they are.
        name->setTextFormat(Qt::PlainText);
        name->setFont(scaledFont(name->font(), 12, QFont::Medium));
        row->addWidget(icon);
        row->addWidget(name);
    }
    previewAction->setDefaultWidget(preview);
    // Screen readers name the menu and its first row by the item; the preview is drawn only.
    previewAction->setText(item.name);
    preview->setAccessibleName(item.name);
    menu->setTitle(item.name);
    menu->setAccessibleName(item.name);
    // Taken before the preview is inserted, so both it and the separator land ahead of the old
    // first entry. With an empty menu this is null and both are appended.
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertAction(first, previewAction);
    menu->insertSeparator(first);
    // popup returns at once, so the menu has to delete itself when it closes, taking the preview
    // action with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

} // namespace orv::ExplorerItemChrome
