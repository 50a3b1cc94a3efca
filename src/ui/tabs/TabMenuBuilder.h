#pragma once
// Turns menu entries into a QMenu. Titles show verbatim (an "&" in a folder name is
// not a mnemonic); destructive entries get a red symbol; a shortcut written with ⌘ is
// shown the way this keyboard types it.
#include "ui/tabs/MenuEntry.h"

#include <QList>

#include <functional>

class QMenu;

namespace orv {

void populateMenu(QMenu *menu, const QList<MenuEntry> &entries,
                  const std::function<void(const TabMenuAction &)> &onTriggered);

} // namespace orv
