#pragma once
// Menus of the explorer as plain values, so that what a menu offers can be read and
// tested without a window; toMenu() turns them into a QMenu.
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace orv {

struct ExplorerMenuEntry {
    enum class Kind { action, separator, submenu, text };
    Kind kind = Kind::action;
    QString title;
    QString symbol; // empty: text only
    QKeySequence shortcut;
    QString help;
    bool enabled = true;
    bool destructive = false;
    bool checked = false;   // a check mark after the title
    QString colorDot;       // a colour name: a dot before the title (tags)
    QList<ExplorerMenuEntry> children;
    std::function<void()> action;

    static ExplorerMenuEntry item(const QString &title, std::function<void()> action, const QString &symbol = {});
    static ExplorerMenuEntry separator();
    static ExplorerMenuEntry submenu(const QString &title, QList<ExplorerMenuEntry> children,
                                     const QString &symbol = {});
    static ExplorerMenuEntry text(const QString &title);
};

namespace ExplorerMenu {

// Titles as a flat outline: "---" for a separator, submenu children after "Title >".
QStringList outline(const QList<ExplorerMenuEntry> &entries);
// The first entry with that title, looking into submenus; null when none.
const ExplorerMenuEntry *find(const QList<ExplorerMenuEntry> &entries, const QString &title);
void fill(QMenu *menu, const QList<ExplorerMenuEntry> &entries);
QMenu *toMenu(const QList<ExplorerMenuEntry> &entries, QWidget *parent);

} // namespace ExplorerMenu

} // namespace orv
