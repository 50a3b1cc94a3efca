/*
 * Builds the new-tab menu as plain data: each item carries a TabMenuAction describing what to do,
 * and nothing is opened, saved or removed here. entries assembles the menu from top to bottom,
 * drawing the kinds' items from the registry through kindItems and folderEntries and the mosaic
 * submenu from mosaicEntries. One table, kFixedLayouts, supplies both the submenu's fixed layouts
 * and the tab titles of fixedLayoutTitle, while makeFixedLayout builds the matching tree.
 */
#include "ui/tabs/NewTabMenuLogic.h"

#include "config/RecentDirectoriesStore.h"
#include "platform/PathText.h"
#include "ui/tabs/TabViewRegistry.h"

#include <algorithm>

namespace orv {

namespace {
using Kind = TabMenuAction::Kind;

// Fills in the kind, path and id; a caller that needs a mode or a layout sets it on the returned
// action, as openKind and mosaicEntries do.
TabMenuAction act(Kind kind, const QString &path = {}, const QUuid &id = {})
{
    return TabMenuAction{kind, path, id, {}};
}

TabMenuAction openKind(Kind kind, TabMode mode, const QString &path = {})
{
    TabMenuAction action = act(kind, path);
    action.mode = mode;
    return action;
}

// The registered entries of one place (the first section or a folder's), by their order.
QList<std::pair<TabMode, TabMenuItem>> kindItems(const TabViewRegistry *views,
                                                 std::optional<TabMenuItem> TabView::*place)
{
    QList<std::pair<TabMode, TabMenuItem>> items;
    if (!views)
        return items;
    for (const TabView &view : views->views()) {
        // The member pointer selects newTabEntry or folderEntry, so one function serves both
        // places. A kind whose entry there is empty is left out.
        if (view.*place)
            items.append({view.mode, *(view.*place)});
    }
    // Stable, so kinds with equal order keep the registry's sequence: orders 2, 1, 2 come out as
    // second, first, third.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return a.second.order < b.second.order; });
    return items;
}

// The kinds offered on one folder: the clipboard section and every recent folder offer
// the same.
QList<MenuEntry> folderEntries(const TabViewRegistry *views, const QString &path)
{
    QList<MenuEntry> entries;
    for (const auto &[mode, item] : kindItems(views, &TabView::folderEntry))
        entries << MenuEntry::item(item.title, item.symbol, openKind(Kind::newTabAt, mode, path));
    return entries;
}

// Entry is the menu text and title the tab's. Plain char pointers let the table be constexpr; they
// must be read with fromUtf8 because of texts such as "3 Painéis".
struct FixedLayoutRow {
    FixedMosaicLayout layout;
    const char *entry;
    const char *symbol;
    const char *title;
};

// The entry "2 Colunas" opens a tab titled "2 Terminais"; the others use their entry text.
constexpr FixedLayoutRow kFixedLayouts[] = {
    {FixedMosaicLayout::twoColumns, "2 Colunas", "rectangle.split.2x1", "2 Terminais"},
    {FixedMosaicLayout::terminalAndExplorer, "Terminal + Explorer", "rectangle.split.2x1.fill", "Terminal + Explorer"},
    {FixedMosaicLayout::threePane, "3 Painéis", "rectangle.split.1x2.fill", "3 Painéis"},
    {FixedMosaicLayout::grid2x2, "Grid 2x2", "rectangle.split.2x2", "Grid 2x2"},
};

QList<MenuEntry> mosaicEntries(const NewTabMenuLogic::Input &input)
{
    QList<MenuEntry> menu;
    menu << MenuEntry::section(QStringLiteral("Layouts"));
    for (const FixedLayoutRow &row : kFixedLayouts) {
        TabMenuAction action = act(Kind::openFixedLayout);
        // The action carries just the enum value, so showing the menu creates no tree and no ids.
        action.layout = row.layout;
        menu << MenuEntry::item(QString::fromUtf8(row.entry), QString::fromUtf8(row.symbol), action);
    }
    // Without presets both this section and the manage submenu below are dropped, so neither
    // appears empty.
    if (!input.presets.isEmpty()) {
        menu << MenuEntry::section(QStringLiteral("Salvos"));
        for (const MosaicPreset &preset : input.presets)
            menu << MenuEntry::item(preset.name, preset.icon, act(Kind::openPreset, {}, preset.id));
    }
    menu << MenuEntry::separator();
    const std::optional<TerminalTab> &active = input.activeTab;
    // The layout is checked besides the mode, because a mosaic tab can lack one and would have
    // nothing to save.
    if (active && active->tabMode == TabMode::mosaic && active->mosaicLayout) {
        menu << MenuEntry::item(QStringLiteral("Salvar Layout Atual..."), QStringLiteral("square.and.arrow.down"),
                                act(Kind::saveActiveLayout, {}, active->id));
    }
    if (!input.presets.isEmpty()) {
        QList<MenuEntry> manage;
        for (const MosaicPreset &preset : input.presets) {
            // The action identifies the preset by id; the name is for display, so presets sharing
            // a name can still be told apart.
            MenuEntry remove = MenuEntry::item(u"Remover \"" + preset.name + u'"', QStringLiteral("trash"),
                                               act(Kind::removePreset, {}, preset.id));
            remove.destructive = true;
            manage << remove;
        }
        menu << MenuEntry::submenu(QStringLiteral("Gerenciar Salvos..."), QStringLiteral("gear"), manage);
    }
    return menu;
}
} // namespace

QList<MenuEntry> NewTabMenuLogic::entries(const Input &input)
{
    QList<MenuEntry> menu;
    for (const auto &[mode, item] : kindItems(input.views, &TabView::newTabEntry))
        menu << MenuEntry::item(item.title, item.symbol, openKind(Kind::newTab, mode));
    menu << MenuEntry::separator();

    // The path must already be known to exist: its entries are added without a disk check, and
    // clipboardCandidate alone does not provide one.
    if (input.clipboardPath) {
        menu << MenuEntry::section(u"Clipboard: " + lastPathComponent(*input.clipboardPath));
        // Streaming a list appends its elements, so these entries sit directly in the menu,
        // whereas each recent folder gets a submenu.
        menu << folderEntries(input.views, *input.clipboardPath);
        menu << MenuEntry::separator();
    }

    menu << MenuEntry::item(QStringLiteral("Escolher Pasta..."), QStringLiteral("folder.badge.plus"),
                            act(Kind::pickFolderForTerminal));
    if (!input.recents.isEmpty()) {
        QList<MenuEntry> recents;
        // first() must not be asked for more than the list holds, hence the minimum: 3 recents
        // give 3 and 25 give 10. With the newest first, the oldest are cut.
        for (const RecentDirectory &recent : input.recents.first(std::min(kMaxRecents, input.recents.size())))
            recents << MenuEntry::submenu(recent.name, QStringLiteral("folder"), folderEntries(input.views, recent.path));
        recents << MenuEntry::separator();
        MenuEntry clear = MenuEntry::item(QStringLiteral("Limpar Recentes"), QStringLiteral("trash"),
                                          act(Kind::clearRecents));
        clear.destructive = true;
        recents << clear;
        menu << MenuEntry::submenu(QStringLiteral("Recentes"), QStringLiteral("clock"), recents);
    }
    menu << MenuEntry::separator();
    menu << MenuEntry::submenu(QStringLiteral("Novo Mosaico"), QStringLiteral("rectangle.split.2x2.fill"),
                               mosaicEntries(input));
    return menu;
}

std::optional<QString> NewTabMenuLogic::clipboardCandidate(const QString &text, const QString &homeDirectory)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return PathText::expandTilde(trimmed, homeDirectory);
}

// Gives an empty title for a layout without a row, so a new enumerator needs a row in
// kFixedLayouts as well as a case in makeFixedLayout.
QString NewTabMenuLogic::fixedLayoutTitle(FixedMosaicLayout layout)
{
    for (const FixedLayoutRow &row : kFixedLayouts) {
        if (row.layout == layout)
            return QString::fromUtf8(row.title);
    }
    return {};
}

MosaicNode NewTabMenuLogic::makeFixedLayout(FixedMosaicLayout layout, const QString &directory)
{
    switch (layout) {
    case FixedMosaicLayout::twoColumns:
        return MosaicNode::twoColumns(directory);
    case FixedMosaicLayout::terminalAndExplorer:
        return MosaicNode::terminalAndExplorer(directory);
    case FixedMosaicLayout::threePane:
        return MosaicNode::threePane(directory);
    // Leaves the switch for the final return, which gives the function a result on every path.
    // Without a default label, compilers can warn when an enumerator has no case.
    case FixedMosaicLayout::grid2x2:
        break;
    }
    return MosaicNode::grid2x2(directory);
}

} // namespace orv
