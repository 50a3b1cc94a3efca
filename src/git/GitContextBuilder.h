#pragma once
// The repository as a git tab shows it, for a prompt: a snapshot of the view model and
// its Portuguese block between "=== CONTEXTO GIT ===" and "=== FIM CONTEXTO GIT ===".
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace orv {

class GitViewModel;

// How a git tab's prompt block finds the tab's model (GUI thread): the composition root
// builds one, hands it to the git tab's kind and points it at the application's git
// state. Empty until then.
struct GitTabModels {
    std::function<GitViewModel *(const QUuid &tabId)> find;
};

struct GitContext {
    struct File {
        QString path;
        QString status;
    };
    struct Commit {
        QString hash;
        QString subject;
        QString author;
    };
    struct Stash {
        qint64 index = 0;
        QString message;
    };
    QString repoPath;
    QString currentBranch;
    QStringList localBranches;
    QStringList remoteBranches;
    QList<File> stagedFiles;
    QList<File> unstagedFiles;
    QList<Commit> recentCommits;
    QList<Stash> stashes;
    QString diffSummary;
    std::optional<std::pair<qint64, qint64>> aheadBehind;
};

namespace GitContextBuilder {

// GUI thread.
GitContext build(const GitViewModel &viewModel);
// Pure. Line breaks and "===" markers inside names, paths and subjects are defused so
// that no inserted text can end the block or forge a line of it.
QString formatForPrompt(const GitContext &context);

// The block of a git tab, its model found through `models` (GUI thread); empty when the
// tab has no model.
QString blockForTab(const QUuid &tabId, const GitTabModels *models);

} // namespace GitContextBuilder

} // namespace orv
