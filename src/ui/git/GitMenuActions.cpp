#include "ui/git/GitMenuActions.h"

#include "git/GitViewModel.h"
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
            if (entry.informational) {
                QFont font = action->font();
                font.setBold(true);
                action->setFont(font);
                break;
            }
            QObject::connect(action, &QAction::triggered, menu, [chosen, entry] { chosen(entry); });
            break;
        }
        }
    }
}

bool run(GitViewModel *viewModel, const GitMenuEntry &entry)
{
    if (entry.op == GitOp::copyText) {
        QApplication::clipboard()->setText(entry.argument);
        return true;
    }
    if (!viewModel)
        return false;
    switch (entry.op) {
    case GitOp::pull: viewModel->pull(); return true;
    case GitOp::pullRebase: viewModel->pullRebase(); return true;
    case GitOp::fetch: viewModel->fetch(false); return true;
    case GitOp::fetchPrune: viewModel->fetch(true); return true;
    case GitOp::checkout: viewModel->checkoutBranch(entry.argument); return true;
    case GitOp::merge: viewModel->mergeBranch(entry.argument); return true;
    case GitOp::rebase: viewModel->rebaseBranch(entry.argument); return true;
    case GitOp::rebaseAbort: viewModel->rebaseAbort(); return true;
    case GitOp::cherryPick: viewModel->cherryPick(entry.argument); return true;
    case GitOp::resetSoft: viewModel->resetSoft(entry.argument); return true;
    case GitOp::resetMixed: viewModel->resetMixed(entry.argument); return true;
    case GitOp::deleteBranch: viewModel->deleteBranch(entry.argument, false); return true;
    case GitOp::forceDeleteBranch: viewModel->deleteBranch(entry.argument, true); return true;
    case GitOp::checkoutTag: viewModel->checkoutTag(entry.argument); return true;
    case GitOp::createTag: viewModel->createTag(entry.argument, std::nullopt); return true;
    case GitOp::stashPop: viewModel->stashPop(entry.argument.toLongLong()); return true;
    case GitOp::stashDrop: viewModel->stashDrop(entry.argument.toLongLong()); return true;
    default: return false;
    }
}

} // namespace orv::GitMenuActions
