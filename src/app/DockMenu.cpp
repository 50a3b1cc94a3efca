/*
 * Builds the menu as a flat list in display order: tabs, a separator, the recent folders with
 * their header and separator if there are some, then the new terminal entry. The entries carry
 * indexes, so a tag is good for the lists passed to this call.
 */
#include "app/DockMenu.h"

#include "agent/TabKindRegistry.h"

using namespace Qt::StringLiterals;

namespace orv::DockMenu {

std::optional<QList<DockMenuEntry>> build(bool dockMenuEnabled, const QList<TerminalTab> *tabs,
                                          std::optional<QUuid> activeTabId, const QList<RecentDirectory> &recents,
                                          const TabKindRegistry &kinds)
{
    if (!dockMenuEnabled)
        return std::nullopt;
    QList<DockMenuEntry> entries;
    if (!tabs)
        return entries;

    for (qsizetype i = 0; i < tabs->size(); ++i) {
        const TerminalTab &tab = tabs->at(i);
        // Inactive tabs get blanks in place of the dot. Without an active id no tab is marked.
        const QString prefix = activeTabId && tab.id == *activeTabId ? u"\u25CF "_s : u"  "_s;
        QString title = prefix + kinds.kind(tab.tabMode).glyph + u' ' + tab.title;
        if (tab.isPinned)
            title += u" \U0001F4CC"_s;
        entries.append({DockMenuEntry::Kind::tab, title, int(i), {}, true});
    }
    entries.append({DockMenuEntry::Kind::separator, {}, -1, {}, true});

    if (!recents.isEmpty()) {
        entries.append({DockMenuEntry::Kind::header, u"Recentes"_s, -1, {}, false});
        // Five recent folders give three entries, tagged 0 to 2; two give two.
        const qsizetype shown = std::min(recents.size(), kRecentFolders);
        for (qsizetype j = 0; j < shown; ++j)
            entries.append({DockMenuEntry::Kind::recent, u"\U0001F4C2 "_s + recents.at(j).name, int(j),
                            recents.at(j).path, true});
        entries.append({DockMenuEntry::Kind::separator, {}, -1, {}, true});
    }
    entries.append({DockMenuEntry::Kind::newTerminal, u"Novo Terminal"_s, -1, {}, true});
    return entries;
}

} // namespace orv::DockMenu
