#pragma once
// The content of the tab strip's menus as plain values: what each entry reads, shows
// and does, built by the menus' logic classes and turned into QMenus by the strip.
#include "models/TabMode.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace orv {

// The four ready-made mosaic layouts of the new-tab menu.
enum class FixedMosaicLayout { twoColumns, terminalAndExplorer, threePane, grid2x2 };

// What choosing an entry asks for. `mode` is the kind of tab of the new-tab kinds, `path`
// the folder of newTabAt; `id` the tab of the context-menu kinds or the preset of the
// preset kinds.
struct TabMenuAction {
    enum class Kind {
        none,
        // New-tab menu.
        newTab,   // a new tab of `mode` (TabView::open, always new)
        newTabAt, // a new tab of `mode` on `path`
        pickFolderForTerminal,
        clearRecents,
        openFixedLayout,
        openPreset,
        saveActiveLayout,
        removePreset,
        // Tab context menu.
        togglePin,
        closeTab,
        closeTabsToRight,
        closeTabsToLeft,
        closeOtherTabs,
        duplicateTab,
        saveLayoutOfTab,
    };
    Kind kind = Kind::none;
    QString path;
    QUuid id;
    FixedMosaicLayout layout = FixedMosaicLayout::twoColumns;
    TabMode mode = TabMode::terminal;

    bool operator==(const TabMenuAction &) const = default;
};

struct MenuEntry {
    // A section is a header above the entries that follow it at the same level.
    enum class Type { action, separator, section, submenu };
    Type type = Type::action;
    QString title;
    QString symbol; // a symbol name; empty for none
    bool enabled = true;
    bool destructive = false;
    QString shortcut; // written with ⌘ ("⌘W"), empty for none
    TabMenuAction action;
    QList<MenuEntry> children; // submenu only

    static MenuEntry item(const QString &title, const QString &symbol, const TabMenuAction &action)
    {
        MenuEntry e;
        e.title = title;
        e.symbol = symbol;
        e.action = action;
        return e;
    }
    static MenuEntry separator()
    {
        MenuEntry e;
        e.type = Type::separator;
        return e;
    }
    static MenuEntry section(const QString &title)
    {
        MenuEntry e;
        e.type = Type::section;
        e.title = title;
        return e;
    }
    static MenuEntry submenu(const QString &title, const QString &symbol, const QList<MenuEntry> &children)
    {
        MenuEntry e;
        e.type = Type::submenu;
        e.title = title;
        e.symbol = symbol;
        e.children = children;
        return e;
    }
};

} // namespace orv
