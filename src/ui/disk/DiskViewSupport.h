#pragma once
// What the disk views share: the callbacks a host hands them, the hover text of a node,
// its share of its parent, byte texts, the tooltip bubble they paint, and how a file is
// opened or shown in the file manager.
#include "disk/DiskNode.h"

#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>

class QPainter;
class QRectF;
class QWidget;

namespace orv {

class FilePicking;
class TabOperations;

// Where a node's actions send work: new tabs and the editor, and the picker of another
// application. Either may be null (a view built on its own): its items then do nothing.
struct DiskNodeServices {
    TabOperations *tabs = nullptr;
    FilePicking *filePicker = nullptr;
};

struct DiskViewCallbacks {
    std::function<void(const DiskNodePtr &)> onNavigate; // display that folder
    std::function<void()> onNavigateUp;
    std::function<void()> onMutated;                     // the tree changed
    std::function<void(const QString &)> onMessage;      // a status line
    // Outlives the view (the tab's content): a deletion that finishes after the view
    // was rebuilt still reports back, and none reports once it is gone.
    QPointer<QObject> guard;
};

namespace DiskViewSupport {

// A node's id as the views key their caches with (upper-case, without braces).
QString idText(const DiskNode &node);

// The byte text of every disk view.
QString bytes(qint64 count);
// "%.1f%%" of a share.
QString percent(double share);

// The node's share of its parent in per cent; 100 without a parent or with an empty one.
double shareOfParent(const DiskNode &node);
// A folder with at least one child.
bool isEnterable(const DiskNode &node);

// name, a line break, "Pasta"/"Arquivo" — bytes (share), and the hint for a folder
// that can be entered.
QString hoverText(const DiskNode &node);

// For a later name of a file with several (a hard link), which counts 0: "Link físico
// de " and the name that carries the file's bytes, its path shortened in the middle to
// about `maxPathLength` characters; empty for every other node.
QString hardLinkText(const DiskNode &node, qsizetype maxPathLength = 1024);

// The tooltip bubble centred at `anchor`, clamped so its centre stays `marginX` from the
// sides and below `minY`; tooltipRect is where it lands (for a repaint of that area only).
QRectF tooltipRect(const QFont &font, const QString &text, QPointF anchor, double viewWidth, double marginX,
                   double minY);
void paintTooltip(QPainter &painter, const QString &text, QPointF anchor, double viewWidth, double marginX,
                  double minY);

// A file to the editor (text files, through the tab operations) or to its default
// application; programs and desktop entries are never started this way: their refusal
// goes to `onMessage`.
void openFile(TabOperations *tabs, const QString &path, const std::function<void(const QString &)> &onMessage);
void reveal(const QString &path);

} // namespace DiskViewSupport

} // namespace orv
