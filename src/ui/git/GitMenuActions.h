#pragma once
// Turns menu entries into a QMenu and runs the operations that need nothing but the
// repository's refs; entries that ask for a confirmation or a popover are the caller's.
// GUI thread.
#include "ui/git/GitMenus.h"

#include <functional>

class QMenu;

namespace orv {

class GitRefsModel;

namespace GitMenuActions {

// Adds the entries to `menu`; a chosen item calls `chosen` with its entry.
void populate(QMenu *menu, const QList<GitMenuEntry> &entries, const std::function<void(const GitMenuEntry &)> &chosen);
// Runs the entry's operation when it is one of the refs'; false when the caller
// must handle it (confirmations, popovers, sheets) or there is no model.
bool run(GitRefsModel *refs, const GitMenuEntry &entry);

} // namespace GitMenuActions

} // namespace orv
