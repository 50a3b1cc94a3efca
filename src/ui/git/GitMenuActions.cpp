/*
 * Builds a QMenu from plain entries and carries out the entry that was picked. populate turns each
 * entry into a separator, a header or a clickable action, and a click hands the entry to the
 * caller's callback. The caller can pass that entry to run, which matches its operation to a call
 * on the refs model. When run returns false, the entry is still the caller's to handle.
 */
#include "ui/git/GitMenuActions.h"

#include "git/GitRefsModel.h"
#include "ui/base/OrvTheme.h"
#include "ui/base/SymbolIcons.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>

namespace orv::GitMenuActions {

void populate(QMenu *menu, const QList<GitMenuEntry> &entries, const std::function<void(const GitMenuEntry &)> &chosen)
{
    for (const GitMenuEntry &entry : entries) {
        switch (entry.type) {
        case GitMenuEntry::Type::separator: menu->addSeparator(); break;
        case GitMenuEntry::Type::section:
            // An empty title adds nothing, so the untitled section that opens the commit menu
            // leaves no blank header.
            if (entry.title.isEmpty())
                break;
            menu->addSection(entry.title);
            break;
        case GitMenuEntry::Type::item: {
            QAction *action = menu->addAction(entry.title);
            if (!entry.symbol.isEmpty())
                action->setIcon(entry.informational ? symbolIcon(entry.symbol, OrvTheme::accent()) : symbolIcon(entry.symbol));
            if (entry.destructive)
                action->setProperty("destructive", true);
            // The break comes before the connect below, so an informational item stays enabled and
            // bold but a click on it does nothing.
            if (entry.informational) {
                QFont font = action->font();
                font.setBold(true);
                action->setFont(font);
                break;
            }
            // Both captures are copies: the click comes after populate has returned, when the
            // caller's list may be gone. With the menu as context, the connection ends with it.
            QObject::connect(action, &QAction::triggered, menu, [chosen, entry] { chosen(entry); });
            break;
        }
        }
    }
}

bool run(GitRefsModel *refs, const GitMenuEntry &entry)
{
    // Handled before the model check because copying needs only the clipboard, so it works with a
    // null refs.
    if (entry.op == GitOp::copyText) {
        QApplication::clipboard()->setText(entry.argument);
        return true;
    }
    if (!refs)
        return false;
    switch (entry.op) {
    case GitOp::pull: refs->pull(); return true;
    case GitOp::pullRebase: refs->pullRebase(); return true;
    case GitOp::fetch: refs->fetch(false); return true;
    case GitOp::fetchPrune: refs->fetch(true); return true;
    case GitOp::checkout: refs->checkoutBranch(entry.argument); return true;
    case GitOp::merge: refs->mergeBranch(entry.argument); return true;
    case GitOp::rebase: refs->rebaseBranch(entry.argument); return true;
    case GitOp::rebaseAbort: refs->rebaseAbort(); return true;
    case GitOp::cherryPick: refs->cherryPick(entry.argument); return true;
    case GitOp::resetSoft: refs->resetSoft(entry.argument); return true;
    case GitOp::resetMixed: refs->resetMixed(entry.argument); return true;
    case GitOp::deleteBranch: refs->deleteBranch(entry.argument, false); return true;
    case GitOp::forceDeleteBranch: refs->deleteBranch(entry.argument, true); return true;
    case GitOp::checkoutTag: refs->checkoutTag(entry.argument); return true;
    case GitOp::createTag: refs->createTag(entry.argument, std::nullopt); return true;
    // The argument is the stash id that GitMenus::stash wrote as decimal text; toLongLong yields 0
    // for text that is not a number.
    case GitOp::stashPop: refs->stashPop(entry.argument.toLongLong()); return true;
    case GitOp::stashDrop: refs->stashDrop(entry.argument.toLongLong()); return true;
    // Reached by none, confirmRevert, confirmHardReset, openTagPopover and showStashDiff.
    default: return false;
    }
}

} // namespace orv::GitMenuActions
