#pragma once
// The menu of one scanned node, the same in the treemap, the sunburst, the children
// table and the top-files list: enter or analyse a folder, open or preview a file, hand
// it to the file manager, a terminal, the explorer, git or another application, copy
// its path, name or size, and move it to the Trash or delete it for good. A later name
// of a file with several (a hard link, counted 0) first says which name carries it.
//
// Deletions run on a worker thread; back on the GUI thread the node leaves the tree,
// the message goes out and onMutated runs, in that order, unless `guard` is gone by then.
#include "disk/DiskNode.h"
#include "ui/disk/DiskViewSupport.h"
#include "ui/explorer/ExplorerMenu.h"

#include <QPointer>

#include <functional>

class QMenu;
class QPoint;
class QWidget;

namespace orv {

namespace DiskNodeContextMenu {

// Answers the permanent deletion's question (text, informative text → yes).
using Confirm = std::function<bool(const QString &text, const QString &informative)>;

struct Context {
    DiskNodeServices services;
    DiskNodePtr node;
    std::function<void(const DiskNodePtr &)> onNavigate; // none: no "Entrar em" item
    std::function<void()> onMutated;
    std::function<void(const QString &)> onMessage;
    QPointer<QObject> guard;   // the results of a deletion are dropped once it is gone
    QWidget *dialogParent = nullptr;
    Confirm confirm;           // none: the modal question (tests answer it here)
};

QList<ExplorerMenuEntry> entries(const Context &context);
// The menu, which also answers Ctrl+Delete (to the Trash) and Space (Quick Look) while open.
QMenu *menu(const Context &context, QWidget *parent);
void popup(const Context &context, QWidget *parent, const QPoint &globalPosition);

void moveToTrash(const Context &context);
void confirmAndPermanentlyDelete(const Context &context);
void openWithChooser(const Context &context);

} // namespace DiskNodeContextMenu

} // namespace orv
