/*
 * Picks a light or dark shade of each git colour anew on every call, from the theme's current
 * background, so a colour kept by a caller stays as it was when the theme changes.
 */
#include "ui/git/GitColors.h"

#include "ui/base/OrvTheme.h"

namespace orv::GitColors {

namespace {

bool darkBackground()
{
    // Compares HSL lightness, from 0 to 1; exactly 0.5 counts as light.
    return OrvTheme::bg().lightnessF() < 0.5;
}

QColor pick(QRgb light, QRgb dark)
{
    return QColor::fromRgb(darkBackground() ? dark : light);
}

} // namespace

QColor blue() { return pick(qRgb(0, 122, 255), qRgb(10, 132, 255)); }
QColor teal() { return pick(qRgb(48, 176, 199), qRgb(64, 200, 224)); }
QColor indigo() { return pick(qRgb(88, 86, 214), qRgb(94, 92, 230)); }
QColor purple() { return pick(qRgb(175, 82, 222), qRgb(191, 90, 242)); }
QColor cyan() { return pick(qRgb(50, 173, 230), qRgb(100, 210, 255)); }
QColor gray() { return pick(qRgb(142, 142, 147), qRgb(152, 152, 157)); }

} // namespace orv::GitColors

namespace orv::GitColors {

QColor named(const QString &name)
{
    if (name == QLatin1String("orange"))
        return OrvTheme::orange();
    if (name == QLatin1String("green"))
        return OrvTheme::green();
    if (name == QLatin1String("red"))
        return OrvTheme::red();
    if (name == QLatin1String("blue"))
        return blue();
    if (name == QLatin1String("teal"))
        return teal();
    if (name == QLatin1String("indigo"))
        return indigo();
    if (name == QLatin1String("purple"))
        return purple();
    if (name == QLatin1String("cyan"))
        return cyan();
    // Takes "gray" along with every name not matched above; the match is case-sensitive, so "Blue"
    // or an empty name gives gray too.
    return gray();
}

} // namespace orv::GitColors
