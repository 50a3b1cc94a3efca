/*
 * Predicts from two environment variables and a file test whether the GTK platform theme will be
 * loaded. currentGtkThemeFacts() gathers the facts and gtkThemeWanted() judges them, so the
 * decision can also be run on made-up facts. A missing plug-in settles it as no before either name
 * is looked at.
 */
#include "platform/GtkThemeCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

namespace orv {

bool gtkThemeWanted(const GtkThemeFacts &facts)
{
    if (!facts.pluginInstalled)
        return false;
    if (facts.platformTheme.contains(QLatin1String("gtk"), Qt::CaseInsensitive))
        return true;
    // Qt picks the GTK theme first on these desktops; a theme named in the
    // environment that fails to load falls back to the same choice.
    static const QStringList gtkDesktops = {QStringLiteral("GNOME"), QStringLiteral("X-CINNAMON"),
                                            QStringLiteral("UNITY"), QStringLiteral("MATE"),
                                            QStringLiteral("XFCE"), QStringLiteral("LXDE")};
    // The variable is a colon-separated list: "ubuntu:GNOME" becomes UBUNTU and GNOME, and the
    // second matches. Entries are compared whole, so "GNOME-Classic" alone does not match.
    const QStringList names = facts.desktop.toUpper().split(u':', Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (gtkDesktops.contains(name))
            return true;
    }
    return false;
}

GtkThemeFacts currentGtkThemeFacts()
{
    GtkThemeFacts facts;
    facts.platformTheme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    facts.desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString &folder : folders) {
        if (QFileInfo::exists(folder + QStringLiteral("/platformthemes/libqgtk3.so"))) {
            facts.pluginInstalled = true;
            break;
        }
    }
    return facts;
}

bool gtkThemeWanted()
{
    return gtkThemeWanted(currentGtkThemeFacts());
}

} // namespace orv
