/*
 * Builds the git menus as lists of values, with no widget and no repository access. Three
 * factories make the entries, and the menu functions put them in display order, setting the extra
 * flags on a local copy before appending it. Titles are only for the reader: the operation and its
 * argument decide what happens, so the argument carries the full hash, ref name or stash id even
 * where the title is shortened. The result depends only on the parameters, so a menu must be built
 * again when branches, tags or stashes change.
 */
#include "ui/git/GitMenus.h"

namespace orv {

// The type keeps its default, item. The second argument and the two flags are not parameters;
// callers set them on the returned value.
GitMenuEntry GitMenuEntry::item(QString title, QString symbol, GitOp op, QString argument)
{
    GitMenuEntry entry;
    entry.title = std::move(title);
    entry.symbol = std::move(symbol);
    entry.op = op;
    entry.argument = std::move(argument);
    return entry;
}

GitMenuEntry GitMenuEntry::separator()
{
    GitMenuEntry entry;
    entry.type = Type::separator;
    return entry;
}

GitMenuEntry GitMenuEntry::section(QString title)
{
    GitMenuEntry entry;
    entry.type = Type::section;
    entry.title = std::move(title);
    return entry;
}

namespace GitMenus {

using E = GitMenuEntry;

QList<GitMenuEntry> pullOptions()
{
    return {E::item(QStringLiteral("Pull (merge)"), QStringLiteral("arrow.down.to.line"), GitOp::pull),
            E::item(QStringLiteral("Pull --rebase"), QStringLiteral("arrow.triangle.swap"), GitOp::pullRebase),
            E::separator(),
            E::item(QStringLiteral("Fetch"), QStringLiteral("arrow.clockwise"), GitOp::fetch),
            E::item(QStringLiteral("Fetch + prune"), QStringLiteral("scissors"), GitOp::fetchPrune)};
}

QList<GitMenuEntry> branchSwitcher(const QList<GitBranch> &local, const QList<GitBranch> &remote)
{
    QList<GitMenuEntry> entries{E::section(QStringLiteral("Branches Locais"))};
    // The current branch is listed like the others and keeps its checkout operation; only its
    // symbol differs.
    for (const GitBranch &branch : local)
        entries << E::item(branch.name,
                           branch.isCurrent ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.triangle.branch"),
                           GitOp::checkout, branch.name);
    if (!remote.isEmpty()) {
        entries << E::section(QStringLiteral("Branches Remotas"));
        for (const GitBranch &branch : remote)
            entries << E::item(branch.name, QStringLiteral("cloud"), GitOp::checkout, branch.name);
    }
    return entries;
}

QList<GitMenuEntry> mergeRebase(const QString &currentBranch, const QList<GitBranch> &local,
                                const QList<GitBranch> &remote)
{
    QList<GitMenuEntry> entries;
    // Builds one section per operation from the same two lists. The current branch is left out of
    // the local names because it is the target, but the remote names are not filtered. With main
    // current, locals main and dev, and remote origin/main, each section holds dev and
    // origin/main.
    const auto sectionOf = [&](const QString &header, const QString &localSymbol, GitOp op) {
        entries << E::section(header);
        for (const GitBranch &branch : local) {
            if (!branch.isCurrent)
                entries << E::item(branch.name, localSymbol, op, branch.name);
        }
        for (const GitBranch &branch : remote)
            entries << E::item(branch.name, QStringLiteral("cloud"), op, branch.name);
    };
    sectionOf(QStringLiteral("Merge → ") + currentBranch, QStringLiteral("arrow.triangle.merge"), GitOp::merge);
    entries << E::separator();
    sectionOf(QStringLiteral("Rebase ") + currentBranch + QStringLiteral(" em"), QStringLiteral("arrow.triangle.swap"),
              GitOp::rebase);
    entries << E::separator();
    // Offered every time, since this function is not told whether a rebase is in progress.
    GitMenuEntry abort = E::item(QStringLiteral("Abortar Rebase"), QStringLiteral("xmark.octagon"), GitOp::rebaseAbort);
    abort.destructive = true;
    entries << abort;
    return entries;
}

QList<GitMenuEntry> commit(const GitCommit &c, const QString &currentBranch)
{
    QList<GitMenuEntry> entries;
    // An untitled section: describe shows it as "[]", while GitMenuActions::populate skips it.
    entries << E::section({});
    entries << E::item(QStringLiteral("Copiar Hash"), QStringLiteral("doc.on.doc"), GitOp::copyText, c.id);
    entries << E::item(QStringLiteral("Copiar Hash Curto"), QStringLiteral("doc.on.clipboard"), GitOp::copyText, c.shortHash);
    entries << E::separator();
    entries << E::section(QStringLiteral("Navegar"));
    entries << E::item(QStringLiteral("Checkout neste commit"), QStringLiteral("arrow.uturn.right"), GitOp::checkout, c.id);
    // Every ref on the commit gets its own checkout, the current branch included; the filtering
    // further down applies only to merge and rebase.
    for (const QString &branch : c.branches)
        entries << E::item(QStringLiteral("Checkout ") + branch, QStringLiteral("arrow.triangle.branch"), GitOp::checkout,
                           branch);
    entries << E::section(QStringLiteral("Aplicar"));
    entries << E::item(QStringLiteral("Cherry-pick"), QStringLiteral("plus.circle"), GitOp::cherryPick, c.id);
    // The operation is a confirming one, which GitMenuActions::run does not execute. The short
    // hash travels beside the full one, so the entry holds both a readable form and the exact
    // commit.
    GitMenuEntry revert =
        E::item(QStringLiteral("Revert commit"), QStringLiteral("arrow.uturn.backward"), GitOp::confirmRevert, c.id);
    revert.secondArgument = c.shortHash;
    entries << revert;
    // Merge and rebase make sense only against another branch, so the current one is dropped, as
    // are names containing HEAD. With main current and the refs main, origin/main and origin/HEAD,
    // only origin/main is left and the section gets two items. If nothing is left, the header is
    // left out too.
    QStringList others;
    for (const QString &branch : c.branches) {
        if (!branch.contains(QLatin1String("HEAD")) && branch != currentBranch)
            others << branch;
    }
    if (!others.isEmpty()) {
        entries << E::section(QStringLiteral("Merge / Rebase"));
        // as_const keeps the range loop from detaching the shared Qt list, which would copy it.
        for (const QString &branch : std::as_const(others))
            entries << E::item(QStringLiteral("Merge ") + branch, QStringLiteral("arrow.triangle.merge"), GitOp::merge, branch);
        for (const QString &branch : std::as_const(others))
            entries << E::item(QStringLiteral("Rebase em ") + branch, QStringLiteral("arrow.triangle.swap"), GitOp::rebase,
                               branch);
    }
    entries << E::separator();
    entries << E::section(QStringLiteral("Reset"));
    entries << E::item(QStringLiteral("Soft Reset aqui"), QStringLiteral("arrow.counterclockwise"), GitOp::resetSoft, c.id);
    entries << E::item(QStringLiteral("Mixed Reset aqui"), QStringLiteral("arrow.counterclockwise.circle"),
                       GitOp::resetMixed, c.id);
    // Unlike the soft and mixed resets above, which run directly, this one carries a confirming
    // operation, both hashes and the destructive mark.
    GitMenuEntry hard = E::item(QStringLiteral("⚠️ Hard Reset aqui"), QStringLiteral("exclamationmark.triangle"),
                                GitOp::confirmHardReset, c.id);
    hard.secondArgument = c.shortHash;
    hard.destructive = true;
    entries << hard;
    return entries;
}

QString remoteDisplayName(const GitBranch &branch)
{
    // 7 is the length of "origin/". The remote origin/feature/x becomes feature/x, while
    // upstream/x keeps its full name, and so does a local branch that happens to start with
    // origin/.
    if (branch.isRemote && branch.name.startsWith(QLatin1String("origin/")))
        return branch.name.mid(7);
    return branch.name;
}

QList<GitMenuEntry> localBranch(const GitBranch &branch, const QString &currentBranch)
{
    // Checkout, merge, rebase and delete all need a branch other than the current one, so its menu
    // is a single informational line with no operation.
    if (branch.isCurrent) {
        GitMenuEntry info = E::item(QStringLiteral("Branch atual"), QStringLiteral("checkmark.circle.fill"), GitOp::none);
        info.informational = true;
        return {info};
    }
    GitMenuEntry remove = E::item(QStringLiteral("Deletar Branch"), QStringLiteral("trash"), GitOp::deleteBranch, branch.name);
    remove.destructive = true;
    // Both deletions name the same branch; GitMenuActions::run tells them apart by the force flag
    // it passes to deleteBranch, false for the one above and true here.
    GitMenuEntry force =
        E::item(QStringLiteral("Forçar Delete (⚠️)"), QStringLiteral("trash.fill"), GitOp::forceDeleteBranch, branch.name);
    force.destructive = true;
    return {E::item(QStringLiteral("Checkout"), QStringLiteral("arrow.triangle.branch"), GitOp::checkout, branch.name),
            E::separator(),
            E::item(QStringLiteral("Merge ") + branch.name + QStringLiteral(" → ") + currentBranch,
                    QStringLiteral("arrow.triangle.merge"), GitOp::merge, branch.name),
            E::item(QStringLiteral("Rebase ") + currentBranch + QStringLiteral(" em ") + branch.name,
                    QStringLiteral("arrow.triangle.swap"), GitOp::rebase, branch.name),
            E::separator(),
            remove,
            force};
}

QList<GitMenuEntry> remoteBranch(const GitBranch &branch, const QString &currentBranch)
{
    // The shortened name goes into titles only. The arguments keep branch.name with its remote
    // prefix, so that git resolves the remote ref and not a local branch of the same short name.
    const QString shown = remoteDisplayName(branch);
    return {E::item(QStringLiteral("Checkout"), QStringLiteral("arrow.triangle.branch"), GitOp::checkout, branch.name),
            E::separator(),
            E::item(QStringLiteral("Merge ") + shown + QStringLiteral(" → ") + currentBranch,
                    QStringLiteral("arrow.triangle.merge"), GitOp::merge, branch.name),
            E::item(QStringLiteral("Rebase ") + currentBranch + QStringLiteral(" em ") + shown,
                    QStringLiteral("arrow.triangle.swap"), GitOp::rebase, branch.name)};
}

// The menu has two forms. With suggestions, each becomes a one-click creation and the popover item
// offers a custom name; without them, the popover is the only way to create a tag.
QList<GitMenuEntry> tag(const GitTag &t, const QList<TagBumpSuggester::Suggestion> &suggestions)
{
    QList<GitMenuEntry> entries{E::item(QStringLiteral("Checkout tag"), {}, GitOp::checkoutTag, t.name), E::separator()};
    if (!suggestions.isEmpty()) {
        entries << E::section(QStringLiteral("Criar próxima tag"));
        // Here the argument is the new tag's name, whereas the popover items below pass the
        // existing tag the menu was opened on.
        for (const TagBumpSuggester::Suggestion &suggestion : suggestions)
            entries << E::item(suggestion.label + QStringLiteral(" → ") + suggestion.name, {}, GitOp::createTag,
                               suggestion.name);
        entries << E::separator();
        entries << E::item(QStringLiteral("Personalizar nome…"), {}, GitOp::openTagPopover, t.name);
    } else {
        entries << E::item(QStringLiteral("Criar nova tag a partir desta…"), {}, GitOp::openTagPopover, t.name);
    }
    entries << E::separator();
    entries << E::item(QStringLiteral("Copiar nome"), {}, GitOp::copyText, t.name);
    return entries;
}

QList<GitMenuEntry> stash(const GitStash &s)
{
    // Entries carry text arguments, so the numeric id is written in decimal here and parsed back
    // in GitMenuActions::run for pop and drop. Showing the diff is left to the caller.
    const QString index = QString::number(s.id);
    return {E::item(QStringLiteral("Ver diff completo…"), {}, GitOp::showStashDiff, index), E::separator(),
            E::item(QStringLiteral("Aplicar (Pop)"), {}, GitOp::stashPop, index),
            E::item(QStringLiteral("Remover (Drop)"), {}, GitOp::stashDrop, index)};
}

// Gives one line per entry in order, so positions can be compared. pullOptions yields five lines
// with "—" as the third. Symbols, operations and flags do not appear.
QStringList describe(const QList<GitMenuEntry> &entries)
{
    QStringList lines;
    for (const GitMenuEntry &entry : entries) {
        switch (entry.type) {
        case GitMenuEntry::Type::item: lines << entry.title; break;
        case GitMenuEntry::Type::separator: lines << QStringLiteral("—"); break;
        case GitMenuEntry::Type::section: lines << QStringLiteral("[") + entry.title + QStringLiteral("]"); break;
        }
    }
    return lines;
}

} // namespace GitMenus

} // namespace orv
