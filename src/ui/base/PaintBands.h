#pragma once
// Qt's raster engine hands every fill of about a hundred spans or more to its thread
// pool and waits for the pieces, one wake-up each: for the translucent fills and hairline
// strokes of a tall card or panel that costs more than the fill itself (a whole window's
// first frame made 330 such hand-offs). Painting a tall area in bands of rows keeps each
// fill below that size and leaves the pixels as they were.
#include <functional>

class QPainter;
class QRect;
class QRectF;

namespace orv {

// Calls `paint` once for each band of `area`, with the painter clipped to that band
// (within any clip it already has). `paint` must not replace that clip (a style's
// drawing may): every band would then paint all of it. Where the painter's transform is
// more than an integer scale and translation, a band's edge could fall inside a pixel:
// `paint` is then called once, as it is.
void paintInRowBands(QPainter &painter, const QRectF &area, const std::function<void()> &paint);

// For drawing that sets its own clip (a style's): `paint` draws `area` once for each band
// of rows, each time into a transparent image of that band alone, which is then drawn in
// place. Where the painter is not a raster one, draws translucently or in another
// composition mode, or is transformed beyond an integer scale and translation, `paint`
// draws on it directly, once.
void paintInImageBands(QPainter &painter, const QRect &area, const std::function<void(QPainter &)> &paint);

} // namespace orv
