#pragma once
// Where the Quick Assist panel appears: pure functions over rectangles in Qt's global
// screen coordinates (origin at the top left, y downwards). `screens` are the usable
// rectangles of the attached screens (availableGeometry, without panels and docks) in
// the order Qt lists them.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace orv::QuickAssistPanelGeometry {

inline constexpr qreal kDefaultWidth = 640;
inline constexpr qreal kDefaultHeight = 500;
inline constexpr qreal kMinimumWidth = 480;
inline constexpr qreal kMinimumHeight = 380;
// Share of the free height above a panel placed for the first time: it sits a little
// above the middle of the screen.
inline constexpr qreal kTopShare = 0.38;

// "{{x, y}, {w, h}}"; none for an absent, empty, unreadable, degenerate or non-finite text.
std::optional<QRectF> decode(const std::optional<QString> &text);
QString encode(const QRectF &rect);

// The first screen holding the rectangle's centre, else the one it overlaps most (ties
// keep the earlier one; no overlap at all gives the first); none without screens.
std::optional<QRectF> bestScreen(const QRectF &rect, const QList<QRectF> &screens);

// The rectangle moved onto its best screen and shrunk to fit it, never below the
// panel's minimum size; the far edge wins when it cannot fit.
QRectF clamped(const QRectF &rect, const QList<QRectF> &screens);

// The saved frame clamped to the screens, or the default place on the screen under
// the mouse (centred, kTopShare of the free height above it, no minimum size).
QRectF frame(const std::optional<QRectF> &saved, QPointF mouse, const QList<QRectF> &screens);

} // namespace orv::QuickAssistPanelGeometry
