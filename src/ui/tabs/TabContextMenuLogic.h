#pragma once
// The context menu of one tab item: its entries, which are disabled and what each asks
// for. Built afresh each time the menu opens, from the tab list of that moment.
#include "models/TerminalTab.h"
#include "ui/tabs/MenuEntry.h"

#include <QList>

namespace orv {

class TabContextMenuLogic {
public:
    // Close entries are disabled rather than left out; the bulk close operations skip
    // pinned tabs themselves, so the rules look only at positions and the count.
    static QList<MenuEntry> entries(const TerminalTab &tab, const QList<TerminalTab> &tabs);
};

} // namespace orv
