#pragma once
// The selection of one explorer pane: a set of item ids with one anchor for range
// clicks, and every rule that changes or reads it (clicks with Shift and Ctrl, keyboard
// movement, select-all, right clicks, the rubber band, drags). The listing and the
// shown items are passed in on each call; nothing here watches them. Plain value.
#include "files/FileItem.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

class ExplorerSelection {
public:
    const QSet<QString> &ids() const { return m_ids; }
    std::optional<QString> anchor() const { return m_anchor; }
    bool contains(const QString &id) const { return m_ids.contains(id); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    qsizetype count() const { return m_ids.size(); }

    void clear();
    void clearAnchor() { m_anchor.reset(); }
    void setIds(const QSet<QString> &ids) { m_ids = ids; }
    // Replaces the selection with one item, which becomes the anchor.
    void selectOnly(const QString &id);
    void unite(const QSet<QString> &ids) { m_ids.unite(ids); }

    // A click on `item` with the keys held at that moment, over the shown items.
    void tap(const FileItem &item, const QList<FileItem> &displayed, bool shift, bool command);
    // Up (-1) or Down (+1); false when nothing is shown.
    bool move(int step, bool extending, const QList<FileItem> &displayed);
    void selectAll(const QList<FileItem> &displayed);
    void ensureSelectedForContextMenu(const FileItem &item);

    // The selection as paths: listed items by their path, other ids that are absolute
    // paths as they are (items of other folders or deeper columns); the listing's order
    // first, then the rest by name.
    QStringList paths(const QList<FileItem> &listing) const;
    QList<FileItem> fileItems(const QList<FileItem> &listing) const;
    // The whole selection when it holds `item`, else `item` alone.
    QList<FileItem> fileItemsIncluding(const FileItem &item, const QList<FileItem> &listing) const;

    // What a drag of `item` carries: the selected listed items (in listing order) when
    // it is part of a selection of two or more; otherwise the item alone, which then
    // becomes the whole selection and the anchor.
    QStringList dragPaths(const FileItem &item, const QList<FileItem> &listing);
    // The selected listed items that are real files, in listing order.
    QStringList multiDragPaths(const QList<FileItem> &listing) const;
    // Two or more selected, all of them listed real files.
    bool canMultiDrag(const QList<FileItem> &listing) const;

private:
    QSet<QString> m_ids;
    std::optional<QString> m_anchor;
};

// The rubber band of the list and the gallery: idle until a drag that did not start on
// an item moves; then every change selects exactly the items it touches, plus (with
// Shift or Ctrl held when it began) what was selected before.
class ExplorerMarquee {
public:
    bool isRunning() const { return m_start.has_value(); }
    std::optional<QRectF> rect() const;

    // One change of a drag. Gives the new selection, or nothing when the drag belongs
    // to an item (it began on one) or no rectangle exists yet.
    std::optional<QSet<QString>> update(QPointF start, QPointF current, const QHash<QString, QRectF> &frames,
                                        const QSet<QString> &selection, bool addingModifierHeld);
    void end();

private:
    std::optional<QPointF> m_start;
    std::optional<QPointF> m_current;
    QSet<QString> m_anchor;
};

} // namespace orv
