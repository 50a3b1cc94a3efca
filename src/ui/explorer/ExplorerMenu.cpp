/*
 * Builds a tree of menu entries as values and walks it recursively for three uses: outline()
 * flattens it to text, find() looks up an entry by title, and fill() creates the matching QMenu
 * actions. The static makers set the fields that matter to their kind and leave the rest at their
 * defaults; shortcut, help, check mark and colour dot are set by the caller afterwards. toMenu()
 * is fill() applied to a new menu.
 */
#include "ui/explorer/ExplorerMenu.h"

#include "ui/base/SymbolIcons.h"

#include <QAction>
#include <QColor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace orv {

ExplorerMenuEntry ExplorerMenuEntry::item(const QString &title, std::function<void()> action, const QString &symbol)
{
    ExplorerMenuEntry entry;
    entry.title = title;
    entry.action = std::move(action);
    entry.symbol = symbol;
    return entry;
}

ExplorerMenuEntry ExplorerMenuEntry::separator()
{
    ExplorerMenuEntry entry;
    entry.kind = Kind::separator;
    return entry;
}

ExplorerMenuEntry ExplorerMenuEntry::submenu(const QString &title, QList<ExplorerMenuEntry> children,
                                             const QString &symbol)
{
    ExplorerMenuEntry entry;
    entry.kind = Kind::submenu;
    entry.title = title;
    entry.children = std::move(children);
    entry.symbol = symbol;
    return entry;
}

ExplorerMenuEntry ExplorerMenuEntry::text(const QString &title)
{
    ExplorerMenuEntry entry;
    entry.kind = Kind::text;
    entry.title = title;
    // fill() also disables text lines whatever this flag says; it is set here so that code reading
    // the values sees the same state.
    entry.enabled = false;
    return entry;
}

namespace ExplorerMenu {

namespace {

void outlineInto(QStringList &lines, const QList<ExplorerMenuEntry> &entries, const QString &prefix)
{
    for (const ExplorerMenuEntry &entry : entries) {
        switch (entry.kind) {
        case ExplorerMenuEntry::Kind::separator:
            lines << prefix + QStringLiteral("---");
            break;
        case ExplorerMenuEntry::Kind::submenu:
            lines << prefix + entry.title + QStringLiteral(" >");
            // The prefix grows by one title per level: a submenu "Tags" holding "Red" gives "Tags
            // >" and then "Tags > Red".
            outlineInto(lines, entry.children, prefix + entry.title + QStringLiteral(" > "));
            break;
        default:
            lines << prefix + entry.title;
            break;
        }
    }
}

QIcon dotIcon(const QString &colorName)
{
    // A new pixmap holds undefined pixels, hence the transparent fill. The 8 pixel dot starts at
    // 4, which leaves 4 pixels free on each side of the 16.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(colorName));
    p.drawEllipse(QRectF(4, 4, 8, 8));
    return QIcon(pixmap);
}

} // namespace

QStringList outline(const QList<ExplorerMenuEntry> &entries)
{
    QStringList lines;
    outlineInto(lines, entries, QString());
    return lines;
}

// Searches depth first, testing an entry before its children. The pointer refers into the caller's
// list, so it lasts only until that list is changed or destroyed.
const ExplorerMenuEntry *find(const QList<ExplorerMenuEntry> &entries, const QString &title)
{
    for (const ExplorerMenuEntry &entry : entries) {
        // Separators have an empty title by default; skipping them keeps a search for an empty
        // title from returning one.
        if (entry.title == title && entry.kind != ExplorerMenuEntry::Kind::separator)
            return &entry;
        if (const ExplorerMenuEntry *inner = find(entry.children, title))
            return inner;
    }
    return nullptr;
}

// Appends to what the menu already holds, so filling the same menu twice doubles its lines.
void fill(QMenu *menu, const QList<ExplorerMenuEntry> &entries)
{
    for (const ExplorerMenuEntry &entry : entries) {
        switch (entry.kind) {
        case ExplorerMenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case ExplorerMenuEntry::Kind::submenu: {
            QMenu *sub = menu->addMenu(entry.title);
            if (!entry.symbol.isEmpty())
                sub->setIcon(symbolIcon(entry.symbol));
            sub->setEnabled(entry.enabled);
            fill(sub, entry.children);
            break;
        }
        case ExplorerMenuEntry::Kind::text: {
            QAction *line = menu->addAction(entry.title);
            line->setEnabled(false);
            break;
        }
        case ExplorerMenuEntry::Kind::action: {
            QAction *action = menu->addAction(entry.title);
            // The colour dot wins when an entry has both a dot and a symbol.
            if (!entry.colorDot.isEmpty())
                action->setIcon(dotIcon(entry.colorDot));
            else if (!entry.symbol.isEmpty())
                action->setIcon(symbolIcon(entry.symbol));
            if (!entry.shortcut.isEmpty()) {
                action->setShortcut(entry.shortcut);
                // Some platforms hide shortcuts in context menus unless the action asks for them.
                action->setShortcutVisibleInContextMenu(true);
            }
            if (!entry.help.isEmpty())
                action->setToolTip(entry.help);
            action->setEnabled(entry.enabled);
            // Unchecked entries stay non-checkable, so triggering one does not toggle a mark on
            // it.
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            // The connection keeps its own copy of the function, so the entries may be gone by the
            // time of the click. With the menu as context, it ends when the menu is destroyed.
            if (entry.action)
                QObject::connect(action, &QAction::triggered, menu, entry.action);
            break;
        }
        }
    }
    // QMenu shows no tool tips by default, so the help texts would stay unseen. The recursion sets
    // this for submenus too.
    menu->setToolTipsVisible(true);
}

QMenu *toMenu(const QList<ExplorerMenuEntry> &entries, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    fill(menu, entries);
    return menu;
}

} // namespace ExplorerMenu

} // namespace orv
