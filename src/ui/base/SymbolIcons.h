#pragma once
// Icons named by symbol name ("folder", "arrow.clockwise", ...), as the views call them.
// One table maps each name to a freedesktop theme icon and a bundled 16x16 SVG, used
// when the current icon theme has no such icon. A name missing from the table gives a
// generic placeholder, never a null icon. Needs a QGuiApplication; GUI thread only.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace orv {

QIcon symbolIcon(const QString &symbolName);

// The symbol as a one-colour glyph (its shape filled with `tint`), for coloured marks
// (an orange question, a red cross). `size` is in device-independent
// pixels; the pixmap carries `devicePixelRatio`. Kept in QPixmapCache, so views may
// ask for it from their paint events.
QPixmap symbolPixmap(const QString &symbolName, int size, const QColor &tint, qreal devicePixelRatio = 1.0);
// The same glyph as an icon, for buttons.
QIcon symbolIcon(const QString &symbolName, const QColor &tint);

// Looks the table's names up in the icon theme on a thread of its own, once the
// application object exists: reading the theme's index (hicolor's alone lists some 650
// folders) was the largest single cost of the first window. Qt's icon loader is not
// thread-safe, so every theme lookup of ours waits for that thread (awaitSymbolIcons),
// and so does the first window before any widget can look an icon up by itself. Under a
// platform theme plugin not of Qt's own (which may bring its own icon engine) it does
// nothing, and lookups stay on the GUI thread.
void prepareSymbolIcons();
// Returns at once when prepareSymbolIcons() was not called or has finished.
void awaitSymbolIcons();

// Every symbol name of the table, for tests and pickers.
QStringList symbolNames();
// Whether the table has a row for the name (otherwise the generic placeholder shows).
bool hasSymbol(const QString &symbolName);

} // namespace orv
