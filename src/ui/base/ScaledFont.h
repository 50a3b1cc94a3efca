#pragma once
// The views write their font sizes in points of a 13-point base font; here they scale
// with the desktop's own font, so a 12-point title sits a little below the default
// text whatever size the user chose for the desktop.
#include <QFont>

namespace orv {

inline QFont scaledFont(const QFont &base, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    const qreal basePoints = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    font.setPointSizeF(basePoints * points / 13.0);
    font.setWeight(weight);
    return font;
}

} // namespace orv
