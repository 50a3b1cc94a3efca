/*
 * Derives the menu of a tab from its pinned state, its position in the list and the number of
 * tabs. It builds plain entries and performs nothing: each action carries a kind and the id of the
 * tab, and whoever receives it does the work.
 */
#include "ui/tabs/TabContextMenuLogic.h"

namespace orv {

QList<MenuEntry> TabContextMenuLogic::entries(const TerminalTab &tab, const QList<TerminalTab> &tabs)
{
    using Kind = TabMenuAction::Kind;
    // A tab that is not in the list keeps index 0 and is treated as the first one.
    qsizetype index = 0;
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        if (tabs[i].id == tab.id) {
            index = i;
            break;
        }
    }
    const qsizetype count = tabs.size();
    const auto action = [&](Kind kind) { return TabMenuAction{kind, {}, tab.id, {}}; };

    QList<MenuEntry> menu;
    menu << MenuEntry::item(tab.isPinned ? QStringLiteral("Desafixar Aba") : QStringLiteral("Fixar Aba"),
                            tab.isPinned ? QStringLiteral("pin.slash.fill") : QStringLiteral("pin.fill"),
                            action(Kind::togglePin));
    menu << MenuEntry::separator();

    MenuEntry close = MenuEntry::item(QStringLiteral("Fechar"), {}, action(Kind::closeTab));
    close.enabled = !tab.isPinned;
    close.shortcut = QStringLiteral("⌘W");
    MenuEntry right = MenuEntry::item(QStringLiteral("Fechar Abas à Direita"), {}, action(Kind::closeTabsToRight));
    // With three tabs, index 0 gives 0 < 2 and enables this entry, while index 2 gives 2 < 2 and
    // disables it. The sizes are signed, so an empty list compares 0 with -1 and also disables it.
    right.enabled = index < count - 1;
    MenuEntry left = MenuEntry::item(QStringLiteral("Fechar Abas à Esquerda"), {}, action(Kind::closeTabsToLeft));
    left.enabled = index != 0;
    MenuEntry others = MenuEntry::item(QStringLiteral("Fechar Outras"), {}, action(Kind::closeOtherTabs));
    others.enabled = count >= 2;
    menu << close << right << left << others;

    menu << MenuEntry::separator();
    menu << MenuEntry::item(QStringLiteral("Duplicar Aba"), {}, action(Kind::duplicateTab));

    // Both conditions matter: a mosaic tab may have no layout yet, and then there is nothing to
    // store as a preset.
    if (tab.tabMode == TabMode::mosaic && tab.mosaicLayout) {
        menu << MenuEntry::separator();
        menu << MenuEntry::item(QStringLiteral("Salvar Layout como Preset..."),
                                QStringLiteral("square.and.arrow.down"), action(Kind::saveLayoutOfTab));
    }
    return menu;
}

} // namespace orv
