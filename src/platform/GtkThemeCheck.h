#pragma once
// Whether Qt is going to load its GTK platform theme: its native dialogs run in GLib's
// main context on the GUI thread, so that thread must then keep GLib's event loop.
// Follows Qt's own choice: the theme named in QT_QPA_PLATFORMTHEME, else the GTK
// theme on a GTK-based desktop, when its plug-in is installed. Errs towards yes.
#include <QString>
#include <QStringList>

namespace orv {

struct GtkThemeFacts {
    QString platformTheme;   // QT_QPA_PLATFORMTHEME
    QString desktop;         // XDG_CURRENT_DESKTOP
    bool pluginInstalled = false;
};

bool gtkThemeWanted(const GtkThemeFacts &facts);
// This process's facts: its environment and Qt's plug-in folders.
GtkThemeFacts currentGtkThemeFacts();
bool gtkThemeWanted();

} // namespace orv
