#pragma once
// What every item of every explorer presentation offers besides its look: dragging it
// (or the whole selection) out, dropping files on a folder item, and its context menu
// with a preview at its top. The presentations call these from their mouse and drag
// events. GUI thread.
#include "files/FileItem.h"
#include "ui/explorer/ExplorerItemCallbacks.h"

#include <QPoint>
#include <QStringList>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QWidget;

namespace orv {

struct ExplorerServices;
class FileItemProvider;

namespace ExplorerItemChrome {

// The MIME type that marks a drag started by an explorer of this application.
QString internalDragFormat();

// File URLs for a drag: the URL list other programs read, the copy list of Linux file
// managers and this application's own mark.
QMimeData *fileDragData(const QStringList &paths);
// One member of a browsed archive, extracted into a private folder only when a drop
// target asks for its file.
QMimeData *archiveEntryDragData(const FileItem &item);

// Starts the drag of `item` from `source`: all selected files when several may be
// dragged together and the item is one of them, else the item's own payload.
void startDrag(QWidget *source, const FileItem &item, const ExplorerItemCallbacks &callbacks, bool itemSelected);

// Whether the item takes drops: a real folder, with a drop action present.
bool acceptsDrop(const FileItem &item, const ExplorerItemCallbacks &callbacks);
bool carriesFiles(const QMimeData *data);
QStringList droppedPaths(const QMimeData *data);
bool isFromThisApplication(const QMimeData *data);
// Hands a drop on `item` to its callback; true when it was taken.
bool drop(const FileItem &item, const ExplorerItemCallbacks &callbacks, QDropEvent *event);

// The item's context menu, with its preview on top, at `globalPosition`.
void showContextMenu(QWidget *parent, const ExplorerServices &services, const FileItem &item, FileItemProvider &provider,
                     const ExplorerItemCallbacks &callbacks, const QPoint &globalPosition);

} // namespace ExplorerItemChrome

} // namespace orv
