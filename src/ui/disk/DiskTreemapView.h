#pragma once
// The treemap pane: the displayed folder's children as squarified rectangles in one
// painted pass, labelled when there is room, with a hover highlight and tooltip; a click
// enters a folder or shows a file in the file manager, and every rectangle has the node
// menu. The layout is kept per node, refresh tick and whole-point size, so hovering
// never lays out again. The unhovered picture is drawn on a pool thread from plain copies
// and handed back; until it arrives the pane stays empty, and a hover change redraws only
// the hovered rectangle over it. GUI thread.
#include "ui/disk/DiskViewSupport.h"
#include "ui/disk/TreemapLayout.h"

#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace orv {

class DiskTreemapView : public QWidget {
    Q_OBJECT
public:
    DiskTreemapView(DiskNodeServices services, DiskViewCallbacks callbacks, QWidget *parent = nullptr);
    ~DiskTreemapView() override;

    // A new node starts afresh (no hover, no tooltip, no cached layout).
    void setNode(const DiskNodePtr &node, int refreshTick);
    void setRefreshTick(int refreshTick);
    const DiskNodePtr &node() const { return m_node; }

    // The rectangles for the current size, from the cache when its key still matches.
    const QList<TreemapRect> &cachedRects();
    QString layoutKey() const { return m_cacheKey; }

    std::optional<QUuid> hoveredId() const { return m_hoveredId; }
    bool isTooltipShown() const { return m_showTooltip; }
    QString tooltipText() const { return m_tooltipText; }
    QPointF tooltipPosition() const { return m_tooltipPosition; }

    // The rectangle under `point` (its whole area, not the drawn inset), or -1.
    qsizetype rectIndexAt(const QPointF &point);
    // What a hover change repaints: the hovered rectangle and the tooltip (taken before
    // and after the change).
    QRect hoverArea() const;
    // The short label of a small rectangle: the first 8 characters, "..." after longer names.
    static QString shortLabel(const QString &name);
    // Whether the unhovered picture for the current layout has arrived.
    bool isPictureReady() const;

Q_SIGNALS:
    // A file was clicked: it is shown in the file manager.
    void revealRequested(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void hoverAt(const QPointF &point);
    void clearHover();
    // Starts drawing the unhovered picture for `key` unless it is drawn or on its way.
    void requestPicture(const QString &key);

    DiskNodeServices m_services;
    DiskViewCallbacks m_callbacks;
    DiskNodePtr m_node;
    int m_refreshTick = 0;
    std::optional<QUuid> m_hoveredId;
    QString m_tooltipText;
    QPointF m_tooltipPosition;
    bool m_showTooltip = false;
    QString m_cacheKey;
    QList<TreemapRect> m_rects;
    qsizetype m_pressedIndex = -1;
    qsizetype m_hoveredIndex = -1;
    struct Picture;
    std::unique_ptr<Picture> m_picture;
};

} // namespace orv
