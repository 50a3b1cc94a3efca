#pragma once
// The edits of a mosaic tab and the geometry of its splits, without a window. Every
// edit starts from the tab's whole layout and returns the whole new layout (none when
// the edit does nothing); the view reports it and is drawn again from what the
// application state then holds.
#include "models/MosaicNode.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

// Where every pane and divider of a layout lies inside a rectangle.
struct MosaicFrames {
    struct Pane {
        QUuid id;
        QRectF rect;
    };
    struct Divider {
        QUuid splitId;
        MosaicAxis axis = MosaicAxis::horizontal;
        double ratio = 0.5;
        double length = 0; // the split's length along its axis
        QRectF rect;
    };
    QList<Pane> panes;       // depth first, first before second
    QList<Divider> dividers; // outer splits before inner ones
};

class MosaicViewLogic {
public:
    static constexpr double kMinRatio = 0.15;
    static constexpr double kMaxRatio = 0.85;
    static constexpr double kDividerThickness = 6;

    // The pane stays first (left or top) with half the room; the new pane is a
    // terminal with a new session, or an explorer of the tab's folder. None when the
    // pane is not in the layout.
    static std::optional<MosaicNode> splitPane(const MosaicNode &whole, const QUuid &paneId, MosaicAxis axis,
                                               const QString &tabDirectory);
    // None when the layout has fewer than two panes or nothing would remain.
    static std::optional<MosaicNode> closePane(const MosaicNode &whole, const QUuid &paneId);
    // The pane keeps its id, so the tab's focused pane stays the same.
    static MosaicNode changeContent(const MosaicNode &whole, const QUuid &paneId, const PaneContent &content);
    static MosaicNode setRatio(const MosaicNode &whole, const QUuid &splitId, double ratio);

    // A split of length L gives its first child L × ratio, then the divider, then the
    // rest to the second child: the divider is taken from the second child's share.
    // Lengths never go below zero (a split smaller than its divider, a stored ratio
    // outside 0 to 1).
    static MosaicFrames frames(const MosaicNode &layout, const QRectF &bounds);
};

// One drag of a divider: the ratio follows the pointer's total travel since the
// press, so the result does not depend on how many move events arrive.
class MosaicDividerDrag {
public:
    void begin(double ratioAtStart) { m_start = ratioAtStart; }
    // R0 + translation / length, kept within 0.15 to 0.85.
    double ratioFor(double translation, double length) const;

private:
    double m_start = 0.5;
};

} // namespace orv
