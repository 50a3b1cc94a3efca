#pragma once
// The named colours of the git views beyond the theme's: the desktop's blue, teal,
// indigo, purple, cyan and gray, each with a light and a dark shade picked by the
// window background, like OrvTheme's orange, green and red. GUI thread only.
#include <QColor>
#include <QString>

namespace orv::GitColors {

QColor blue();
QColor teal();
QColor indigo();
QColor purple();
QColor cyan();
QColor gray();

} // namespace orv::GitColors

namespace orv::GitColors {
// "orange", "green", "red", "blue", "gray", "teal", "indigo", "purple", "cyan".
QColor named(const QString &name);
} // namespace orv::GitColors
