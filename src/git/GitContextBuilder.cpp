/*
 * Turns a git tab's view model into a Portuguese text block for a prompt. blockForTab finds the
 * model, build copies its branches, file lists, commits and stashes into a GitContext, and
 * formatForPrompt writes that copy out between the two markers. Formatting works from the snapshot
 * alone and never reads the model. Names, paths and subjects are stored raw and pass through
 * defuse only as they are written.
 */
#include "git/GitContextBuilder.h"

#include "git/GitRecords.h"
#include "git/GitHistoryModel.h"
#include "git/GitRefsModel.h"
#include "git/GitStagingModel.h"
#include "git/GitViewModel.h"

namespace orv {

namespace GitContextBuilder {

namespace {

// A name, path or subject comes from the repository: it may hold a line break or the
// block's own markers. Neither may start a line of the block or end it early.
QString defuse(const QString &text)
{
    QString out = text;
    for (const QChar breaker : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029), QChar(0x0B), QChar(0x0C),
                                QChar(0x85)})
        out.replace(breaker, u' ');
    // One pass can leave a new marker behind: "=====" becomes "= = ===", which needs a second pass
    // to reach "= = = = =". The loop ends because the replacement holds no run of three.
    while (out.contains(QStringLiteral("===")))
        out.replace(QStringLiteral("==="), QStringLiteral("= = ="));
    return out;
}

QList<GitContext::File> filesOf(const QList<GitFileStatus> &files)
{
    QList<GitContext::File> out;
    out.reserve(files.size());
    for (const GitFileStatus &file : files)
        out.append({file.path, toRaw(file.status)});
    return out;
}

void appendFiles(QString &text, const QString &title, const QList<GitContext::File> &files)
{
    // The heading carries the full count while at most 30 paths are listed: 42 files give "(42)",
    // 30 lines and then "... +12 arquivos".
    text += QStringLiteral("\n\n") + title + QStringLiteral(" (") + QString::number(files.size()) + QStringLiteral("):");
    if (files.isEmpty()) {
        text += QStringLiteral("\n  (nenhum)");
        return;
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(30, files.size()); ++i)
        text += QStringLiteral("\n  [") + files.at(i).status + QStringLiteral("] ") + defuse(files.at(i).path);
    if (files.size() > 30)
        text += QStringLiteral("\n  ... +") + QString::number(files.size() - 30) + QStringLiteral(" arquivos");
}

} // namespace

GitContext build(const GitViewModel &model)
{
    GitContext context;
    context.repoPath = model.repoPath();
    context.currentBranch = model.refs().currentBranch();
    for (const GitBranch &branch : model.refs().localBranches())
        context.localBranches.append(branch.name);
    for (const GitBranch &branch : model.refs().remoteBranches())
        context.remoteBranches.append(branch.name);
    context.stagedFiles = filesOf(model.staging().stagedFiles());
    context.unstagedFiles = filesOf(model.staging().unstagedFiles());
    // Takes the first ten commits in the model's loaded order, or fewer when less is loaded, which
    // keeps the prompt short.
    const QList<GitCommit> &commits = model.history().commits();
    for (qsizetype i = 0; i < std::min<qsizetype>(10, commits.size()); ++i)
        context.recentCommits.append({commits.at(i).shortHash, commits.at(i).subject, commits.at(i).authorName});
    for (const GitStash &stash : model.refs().stashes())
        context.stashes.append({stash.id, stash.message});
    context.aheadBehind = model.refs().aheadBehind();
    return context;
}

QString formatForPrompt(const GitContext &c)
{
    // Defuses each name before joining, so a line break inside a branch name cannot split the one
    // line that holds the list.
    const auto names = [](const QStringList &list) {
        QStringList out;
        out.reserve(list.size());
        for (const QString &name : list)
            out.append(defuse(name));
        return out.join(QStringLiteral(", "));
    };
    QString text = QStringLiteral("=== CONTEXTO GIT ===\nRepositório: ") + defuse(c.repoPath);
    text += QStringLiteral("\nBranch atual: ") + defuse(c.currentBranch);
    text += QStringLiteral("\nBranches locais: ") + names(c.localBranches);
    if (!c.remoteBranches.isEmpty()) {
        // Local branches are listed in full, but remote ones stop at 15: with 18 of them the line
        // ends in " (+3 mais)".
        text += QStringLiteral("\nBranches remotas: ") + names(c.remoteBranches.mid(0, 15));
        if (c.remoteBranches.size() > 15)
            text += QStringLiteral(" (+") + QString::number(c.remoteBranches.size() - 15) + QStringLiteral(" mais)");
    }
    // With no value the line is left out rather than shown as zeros; the pair 2 and 1 reads "2
    // commits à frente, 1 commits atrás".
    if (c.aheadBehind)
        text += QStringLiteral("\nStatus remoto: ") + QString::number(c.aheadBehind->first) +
                QStringLiteral(" commits à frente, ") + QString::number(c.aheadBehind->second) +
                QStringLiteral(" commits atrás");
    appendFiles(text, QStringLiteral("Arquivos staged"), c.stagedFiles);
    appendFiles(text, QStringLiteral("Arquivos unstaged/untracked"), c.unstagedFiles);
    if (!c.diffSummary.isEmpty()) {
        QString summary = gitPrefixCharacters(c.diffSummary, 2000);
        summary.replace(QStringLiteral("==="), QStringLiteral("= = ="));
        text += QStringLiteral("\n\nResumo do diff staged:\n") + summary;
    }
    text += QStringLiteral("\n\nÚltimos commits:");
    if (c.recentCommits.isEmpty())
        text += QStringLiteral("\n  (nenhum commit ainda)");
    for (const GitContext::Commit &commit : c.recentCommits)
        text += QStringLiteral("\n  ") + defuse(commit.hash) + QStringLiteral(" — ") + defuse(commit.subject) +
                QStringLiteral(" (") + defuse(commit.author) + u')';
    if (!c.stashes.isEmpty()) {
        // The heading counts every stash though five at most follow, and the number printed is the
        // stash's own id, not its place in this list.
        text += QStringLiteral("\n\nStashes (") + QString::number(c.stashes.size()) + QStringLiteral("):");
        for (qsizetype i = 0; i < std::min<qsizetype>(5, c.stashes.size()); ++i)
            text += QStringLiteral("\n  stash@{") + QString::number(c.stashes.at(i).index) + QStringLiteral("}: ") +
                    defuse(c.stashes.at(i).message);
    }
    text += QStringLiteral("\n=== FIM CONTEXTO GIT ===");
    return text;
}

QString blockForTab(const QUuid &tabId, const GitTabModels *models)
{
    // The finder is tested as well as the pointer because calling an empty std::function throws
    // std::bad_function_call.
    if (!models || !models->find)
        return {};
    GitViewModel *model = models->find(tabId);
    return model ? formatForPrompt(build(*model)) : QString();
}

} // namespace GitContextBuilder

} // namespace orv
