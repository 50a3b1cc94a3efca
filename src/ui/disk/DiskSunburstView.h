#pragma once
// The sunburst detail view: the displayed folder as a centre button (its name and size;
// a click goes one level up) ringed by up to maxDepth rings of its descendants, each a
// segment whose angle is its share of its parent's. One painted pass; the segment under
// the pointer is found geometrically, highlighted and described in a tooltip; a click
// enters a folder or shows a file, a right click opens the node menu. GUI thread.
#include "ui/disk/DiskSunburstLogic.h"
#include "ui/disk/DiskViewSupport.h"

#include <QAbstractButton>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace orv {

// The folder's name and size in the middle of the rings; "subir" and an arrow when there
// is a level above. Only the inscribed circle takes the pointer.
class SunburstCenterButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SunburstCenterButton(QWidget *parent = nullptr);
    void setNode(const DiskNode *node);
    bool showsUpArrow() const { return m_hasParent; }
    QString title() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_name;
    QString m_size;
    bool m_hasParent = false;
};

class DiskSunburstView : public QWidget {
    Q_OBJECT
public:
    DiskSunburstView(DiskNodeServices services, DiskViewCallbacks callbacks, int maxDepth, QWidget *parent = nullptr);
    ~DiskSunburstView() override;

    void setNode(const DiskNodePtr &node, int refreshTick);
    void setRefreshTick(int refreshTick);

    const QList<ArcItem> &cachedArcs();
    QPointF center() const { return QPointF(width() / 2.0, height() / 2.0); }
    DiskSunburstLogic::Rings rings() const;
    SunburstCenterButton *centerButton() const { return m_center; }

    std::optional<QUuid> hoveredId() const { return m_hoveredId; }
    bool isTooltipShown() const { return m_showTooltip; }
    QString tooltipText() const { return m_tooltipText; }
    QPointF tooltipPosition() const { return m_tooltipPosition; }

    // What a hover change repaints: the hovered segment and the tooltip (taken before and
    // after the change).
    QRect hoverArea();

Q_SIGNALS:
    void revealRequested(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void hoverAt(const QPointF &point);
    void clearHover();
    void placeCenter();
    // The segments' outlines for the cached list, made once per layout.
    void ensureCanvas();

    DiskNodeServices m_services;
    DiskViewCallbacks m_callbacks;
    int m_maxDepth;
    DiskNodePtr m_node;
    int m_refreshTick = 0;
    std::optional<QUuid> m_hoveredId;
    QString m_tooltipText;
    QPointF m_tooltipPosition;
    bool m_showTooltip = false;
    QString m_cacheKey;
    QList<ArcItem> m_arcs;
    qsizetype m_pressedIndex = -1;
    SunburstCenterButton *m_center = nullptr;
    // Outlines and the picture of every segment unhovered: a hover change only redraws
    // the hovered segment over it.
    struct Canvas;
    std::unique_ptr<Canvas> m_canvas;
};

} // namespace orv
