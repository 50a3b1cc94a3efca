/*
 * Turns a folder into the segments of a path bar, and a chosen segment into a cd line for the
 * shell plus an updated tab record. No state is kept between calls. navigate() gets its line from
 * changeDirectoryCommand() and stops before touching the tab when there is none.
 */
#include "ui/tabs/TerminalPaneLogic.h"

#include "app/TabOperations.h"
#include "platform/Check.h"
#include "platform/OrvLog.h"
#include "terminal/TerminalSession.h"
#include "ui/tabs/TerminalTabsLogic.h"

namespace orv {

// "/usr/lib" gives "/", "usr" with path "/usr" and "lib" with path "/usr/lib"; a relative "a/b"
// starts at "a". Doubled or trailing slashes add no segment.
QList<TerminalPaneLogic::PathSegment> TerminalPaneLogic::pathSegments(const QString &directory)
{
    QList<PathSegment> segments;
    if (directory.isEmpty())
        return segments;
    QString path;
    if (directory.startsWith(u'/')) {
        segments.append({QStringLiteral("/"), QStringLiteral("/")});
        path = QStringLiteral("/");
    }
    const QStringList parts = directory.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // The root path already ends in a slash; adding another would give "//usr".
        if (!path.isEmpty() && !path.endsWith(u'/'))
            path += u'/';
        path += part;
        segments.append({part, path});
    }
    return segments;
}

std::optional<QString> TerminalPaneLogic::changeDirectoryCommand(const QString &shellPath, const QString &folder)
{
    // The session's start-up line is "cd <quoted> && clear"; a move from the path bar
    // keeps the screen, so only the cd part is typed.
    static const QString kClearSuffix = QStringLiteral(" && clear");
    const std::optional<QString> line = changeDirectoryLine(shellPath, folder);
    if (!line)
        return std::nullopt;
    // chopped() cuts by length alone, so without this suffix the cut would take characters of the
    // quoted folder.
    ORV_CHECK(line->endsWith(kClearSuffix), return std::nullopt);
    return line->chopped(kClearSuffix.size());
}

void TerminalPaneLogic::navigate(TabOperations &tabs, const QUuid &tabId, const QString &shellPath,
                                 const QString &folder)
{
    const std::optional<QString> command = changeDirectoryCommand(shellPath, folder);
    if (!command) {
        qCWarning(OrvLog::terminal, "The shell %s cannot take the folder name safely; no cd typed",
                  qUtf8Printable(shellPath));
        return;
    }
    tabs.sendTerminalCommand(*command);
    // findTab() returns a copy, so the new folder counts only once setActiveTab() hands it back.
    // If the tab is gone, the typed line stands alone.
    std::optional<TerminalTab> tab = TerminalTabsLogic::findTab(tabs.tabs(), tabId);
    if (!tab)
        return;
    tab->currentDirectory = folder;
    tabs.setActiveTab(tab); // replaces the tab with this id, whichever is selected
}

TerminalPaneLogic::BlocksToggle TerminalPaneLogic::blocksToggle(bool panelShown)
{
    if (panelShown)
        return {QStringLiteral("Esconder Blocks"), true};
    return {QStringLiteral("Mostrar Blocks (comandos desta aba)"), false};
}

} // namespace orv
