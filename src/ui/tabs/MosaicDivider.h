#pragma once
// The bar between the two children of one mosaic split: 6 points thick with a grip in
// its middle and the resize cursor. Dragging it asks for a new ratio on every move:
// the ratio at the press plus the pointer's total travel over the split's length,
// kept within 0.15 to 0.85. It changes no layout itself. GUI thread only.
#include "models/MosaicNode.h"
#include "ui/tabs/MosaicViewLogic.h"

#include <QPointF>
#include <QUuid>
#include <QWidget>

namespace orv {

class MosaicDivider : public QWidget {
    Q_OBJECT
public:
    MosaicDivider(const QUuid &splitId, QWidget *parent = nullptr);

    // The split as laid out now; a drag in progress keeps its start ratio.
    void setSplit(MosaicAxis axis, double ratio, double length);
    QUuid splitId() const { return m_splitId; }
    MosaicAxis axis() const { return m_axis; }
    double ratio() const { return m_ratio; }

Q_SIGNALS:
    void ratioChangeRequested(const QUuid &splitId, double ratio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QUuid m_splitId;
    MosaicAxis m_axis = MosaicAxis::horizontal;
    double m_ratio = 0.5;
    double m_length = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressGlobal;
    MosaicDividerDrag m_drag;
};

} // namespace orv
