#pragma once
// The named colours every view draws with, the glass card and glass background, the
// hairline divider, and the pointer cursor shown while hovering a widget.
//
// The colours are read from the application palette at each call, so they follow the
// light or dark appearance (applyAppearance, or the desktop's own palette) without a
// restart. GUI thread only.
#include <QColor>
#include <QCursor>
#include <QRectF>

class QFrame;
class QPainter;
class QWidget;

namespace orv {

namespace OrvTheme {
QColor bg();            // window background
QColor surface();       // background of lists and fields
QColor surfaceHover();  // a neutral, unemphasised selection
QColor border();        // hairline separators; also the glass border
QColor textPrimary();
QColor textSecondary();
QColor accent();        // the desktop's highlight colour
QColor accentDim();     // accent at 10 % opacity

// The desktop's named status colours, which have no palette role; each has a light and
// a dark shade, picked by the window background.
QColor orange();
QColor green();
QColor red();

// Gives `widget` text in `color`, for labels (WindowText) and text fields (Text) alike.
void setTextColor(QWidget *widget, const QColor &color);
} // namespace OrvTheme

// `color` with its opacity multiplied by `alpha`.
QColor withAlpha(QColor color, qreal alpha);

// The opaque colour `amount` (0 ... 1) of the way from `from` to `to`.
QColor mixColors(const QColor &from, const QColor &to, qreal amount);

// How much of the background shows through a glass fill, thinnest first.
enum class GlassMaterial { ultraThin, thin, regular, thick, ultraThick };

// A rounded rectangle of `cornerRadius` behind `rect`: a translucent fill of the regular
// material and, over it, a 0.5 px stroke in OrvTheme::border() centred on the outline.
// No padding, no shadow.
void paintGlassCard(QPainter &painter, const QRectF &rect, qreal cornerRadius);

// A rectangular fill of `material` with a 0.5 px border stroke; no rounding.
void paintGlassBackground(QPainter &painter, const QRectF &rect, GlassMaterial material);

// A plain 1 px line in OrvTheme::border(): a row's width for Qt::Horizontal, a
// column's height for Qt::Vertical.
QFrame *dividerLine(Qt::Orientation orientation, QWidget *parent);

// While the pointer is over `widget`, the widget shows `cursor`; leaving restores the
// widget's own cursor. Each enter sets it once and each leave unsets it once. The filter
// belongs to the widget and goes with it.
void cursorOnHover(QWidget *widget, const QCursor &cursor);

} // namespace orv
