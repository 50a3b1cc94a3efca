#pragma once
// The entries of the git tab's menus, as plain values: the toolbar's pull, branch and
// merge/rebase menus, a commit's context menu, a local or remote branch's, a tag's and a
// stash's. Each item names the operation it starts and its argument; the views run it.
// Pure.
#include "git/GitRecords.h"
#include "git/TagBumpSuggester.h"

#include <QList>
#include <QString>

namespace orv {

enum class GitOp {
    none,
    pull,
    pullRebase,
    fetch,
    fetchPrune,
    checkout,
    merge,
    rebase,
    rebaseAbort,
    cherryPick,
    confirmRevert,
    resetSoft,
    resetMixed,
    confirmHardReset,
    copyText,
    deleteBranch,
    forceDeleteBranch,
    checkoutTag,
    createTag,
    openTagPopover,
    stashPop,
    stashDrop,
    showStashDiff,
};

struct GitMenuEntry {
    enum class Type { item, separator, section };
    Type type = Type::item;
    QString title; // a section's header; empty for a section without title
    QString symbol;
    GitOp op = GitOp::none;
    QString argument;
    QString secondArgument; // a short hash beside a full one
    bool destructive = false;
    bool informational = false; // shown, does nothing

    static GitMenuEntry item(QString title, QString symbol, GitOp op, QString argument = {});
    static GitMenuEntry separator();
    static GitMenuEntry section(QString title);
    bool operator==(const GitMenuEntry &) const = default;
};

namespace GitMenus {

QList<GitMenuEntry> pullOptions();
// "Branches Locais" always; "Branches Remotas" only with remote branches.
QList<GitMenuEntry> branchSwitcher(const QList<GitBranch> &local, const QList<GitBranch> &remote);
QList<GitMenuEntry> mergeRebase(const QString &currentBranch, const QList<GitBranch> &local,
                                const QList<GitBranch> &remote);

// A row of the commit graph. Checkouts of the commit itself go by its full hash: an
// abbreviated one may name a branch or become ambiguous as the history grows.
QList<GitMenuEntry> commit(const GitCommit &commit, const QString &currentBranch);

// The sidebar's rows; `displayName` of a remote is its name without "origin/".
QString remoteDisplayName(const GitBranch &branch);
QList<GitMenuEntry> localBranch(const GitBranch &branch, const QString &currentBranch);
QList<GitMenuEntry> remoteBranch(const GitBranch &branch, const QString &currentBranch);
QList<GitMenuEntry> tag(const GitTag &tag, const QList<TagBumpSuggester::Suggestion> &suggestions);
QList<GitMenuEntry> stash(const GitStash &stash);

// Titles only, separators as "—" and sections as "[title]", for tests and logs.
QStringList describe(const QList<GitMenuEntry> &entries);

} // namespace GitMenus

} // namespace orv
