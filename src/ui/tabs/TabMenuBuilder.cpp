/*
 * Walks a list of entries and adds the matching separators, sections, submenus and actions to a
 * menu, calling itself for the children of a submenu. Chosen actions at any depth come back
 * through the one callback.
 */
#include "ui/tabs/TabMenuBuilder.h"

#include "ui/base/KeyMapping.h"
#include "ui/base/SymbolIcons.h"

#include <QAction>
#include <QColor>
#include <QKeySequence>
#include <QMenu>

namespace orv {

namespace {
// Qt reads a single & as a mnemonic mark and a double one as the character itself, so "R&D"
// becomes "R&&D" and shows as "R&D".
QString verbatim(const QString &title)
{
    QString text = title;
    return text.replace(u'&', QStringLiteral("&&"));
}
} // namespace

void populateMenu(QMenu *menu, const QList<MenuEntry> &entries,
                  const std::function<void(const TabMenuAction &)> &onTriggered)
{
    for (const MenuEntry &entry : entries) {
        switch (entry.type) {
        case MenuEntry::Type::separator:
            menu->addSeparator();
            break;
        case MenuEntry::Type::section:
            menu->addSection(verbatim(entry.title));
            break;
        case MenuEntry::Type::submenu: {
            QMenu *sub = menu->addMenu(verbatim(entry.title));
            if (!entry.symbol.isEmpty())
                sub->setIcon(symbolIcon(entry.symbol));
            // The submenu belongs to its parent menu, so deleting the top menu frees the whole
            // tree.
            populateMenu(sub, entry.children, onTriggered);
            break;
        }
        case MenuEntry::Type::action: {
            QAction *action = menu->addAction(verbatim(entry.title));
            if (!entry.symbol.isEmpty())
                action->setIcon(entry.destructive ? symbolIcon(entry.symbol, QColor(Qt::red)) : symbolIcon(entry.symbol));
            action->setEnabled(entry.enabled);
            if (!entry.shortcut.isEmpty())
                action->setShortcuts(KeyMapping::menuSequences(entry.shortcut));
            // The lambda holds copies of the action and the callback, because the entry list may
            // be gone by the time the user picks something. With the menu as context, the
            // connection ends when that menu is destroyed.
            const TabMenuAction what = entry.action;
            QObject::connect(action, &QAction::triggered, menu, [onTriggered, what] { onTriggered(what); });
            break;
        }
        }
    }
}

} // namespace orv
