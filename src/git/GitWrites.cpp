/*
 * Builds git operations as values to be run later: a factory pairs one service call with the toast
 * for success and the prefix for failure. Building a value starts nothing; git runs when the
 * holder invokes `run` with a service, possibly on another thread and long after the factory has
 * returned. The lambdas therefore copy their arguments instead of keeping the caller's references.
 * The texts are composed at once from those same arguments, so a success toast tells what was
 * asked for, not what git answered.
 */
#include "git/GitWrites.h"

#include "git/GitRecords.h"
#include "git/GitService.h"

namespace orv::GitWrites {

namespace {

// For the toasts only: the service still receives the hash as the caller gave it, so shortening
// here can't make a commit ambiguous to git.
QString shortHashOf(const QString &hash)
{
    return gitPrefixCharacters(hash, 7);
}

} // namespace

GitWrite push()
{
    // The order is call, success toast, failure prefix. The prefix ends in a colon and a space
    // because failureText() appends the error's description directly to it.
    return {[](const GitService &s) { return s.push(); }, QStringLiteral("Push realizado com sucesso"),
            QStringLiteral("Push falhou: ")};
}

GitWrite pull()
{
    return {[](const GitService &s) { return s.pull(); }, QStringLiteral("Pull realizado com sucesso"),
            QStringLiteral("Pull falhou: ")};
}

GitWrite pullRebase()
{
    return {[](const GitService &s) { return s.pullRebase(); }, QStringLiteral("Pull --rebase concluído"),
            QStringLiteral("Pull --rebase falhou: ")};
}

GitWrite fetch(bool prune)
{
    // The remote is fixed to origin, unlike the bulk fetch over many repositories, which passes
    // --all. Pruning changes the success toast, while a failure reads the same either way.
    return {[prune](const GitService &s) { return s.fetch(QStringLiteral("origin"), prune); },
            prune ? QStringLiteral("Fetch + prune concluído") : QStringLiteral("Fetch concluído"),
            QStringLiteral("Fetch falhou: ")};
}

GitWrite initRepo(const QString &initialBranch)
{
    return {[initialBranch](const GitService &s) { return s.initRepo(initialBranch); },
            QStringLiteral("Repositório inicializado em ") + initialBranch, QStringLiteral("git init falhou: ")};
}

GitWrite checkoutBranch(const QString &branch)
{
    // Branches and tags go through the same checkout() call. Two factories exist so that the
    // success toast can tell the user which kind of name was checked out.
    return {[branch](const GitService &s) { return s.checkout(branch); }, QStringLiteral("Checkout: ") + branch,
            QStringLiteral("Checkout falhou: ")};
}

GitWrite checkoutTag(const QString &tag)
{
    return {[tag](const GitService &s) { return s.checkout(tag); }, QStringLiteral("Checkout tag: ") + tag,
            QStringLiteral("Checkout falhou: ")};
}

GitWrite createBranch(const QString &name)
{
    return {[name](const GitService &s) { return s.createBranch(name, true); }, QStringLiteral("Branch criada: ") + name,
            QStringLiteral("Falha ao criar branch: ")};
}

GitWrite deleteBranch(const QString &name, bool force)
{
    // `force` is only handed on, and the toast doesn't mention it. Whoever builds the value
    // decides whether forcing is acceptable.
    return {[name, force](const GitService &s) { return s.deleteBranch(name, force); },
            QStringLiteral("Branch deletada: ") + name, QStringLiteral("Falha ao deletar: ")};
}

GitWrite merge(const QString &branch)
{
    return {[branch](const GitService &s) { return s.merge(branch); },
            QStringLiteral("Merge de ") + branch + QStringLiteral(" concluído"), QStringLiteral("Merge falhou: ")};
}

GitWrite rebase(const QString &branch)
{
    return {[branch](const GitService &s) { return s.rebase(branch); },
            QStringLiteral("Rebase em ") + branch + QStringLiteral(" concluído"), QStringLiteral("Rebase falhou: ")};
}

GitWrite rebaseAbort()
{
    // The prefix differs from that of rebase(), so a failed abort isn't mistaken for a failed
    // rebase.
    return {[](const GitService &s) { return s.rebaseAbort(); }, QStringLiteral("Rebase abortado"),
            QStringLiteral("Abort falhou: ")};
}

GitWrite resetHard(const QString &hash)
{
    // Nothing in this value asks for confirmation: the reset starts as soon as `run` is invoked,
    // so a caller that wants the user's consent has to get it first.
    return {[hash](const GitService &s) { return s.resetHard(hash); },
            QStringLiteral("Hard reset para ") + shortHashOf(hash) + QStringLiteral(" concluído"),
            QStringLiteral("Hard reset falhou: ")};
}

GitWrite stashSave(const std::optional<QString> &message)
{
    return {[message](const GitService &s) { return s.stashSave(message); }, QStringLiteral("Stash salvo"),
            QStringLiteral("Stash falhou: ")};
}

GitWrite stashPop(qint64 index, const QString &commitHash)
{
    // Git renumbers stashes whenever one is added or removed: after stash 0 is dropped, the former
    // stash 1 becomes 0. The hash goes along with the index so that the service can tell which
    // stash the user saw.
    return {[index, commitHash](const GitService &s) { return s.stashPop(index, commitHash); },
            QStringLiteral("Stash aplicado"), QStringLiteral("Stash pop falhou: ")};
}

GitWrite stashDrop(qint64 index, const QString &commitHash)
{
    // Takes the same pair as stashPop(), for the same reason: an index read from an older list may
    // by now belong to another stash.
    return {[index, commitHash](const GitService &s) { return s.stashDrop(index, commitHash); },
            QStringLiteral("Stash removido"), QStringLiteral("Stash drop falhou: ")};
}

GitWrite createTag(const QString &name, const std::optional<QString> &message)
{
    return {[name, message](const GitService &s) { return s.createTag(name, message); },
            QStringLiteral("Tag criada: ") + name, QStringLiteral("Falha ao criar tag: ")};
}

GitWrite revert(const QString &hash)
{
    return {[hash](const GitService &s) { return s.revert(hash); },
            QStringLiteral("Revert do commit ") + shortHashOf(hash) + QStringLiteral(" concluído"),
            QStringLiteral("Revert falhou: ")};
}

GitWrite resetSoft(const QString &hash)
{
    return {[hash](const GitService &s) { return s.resetSoft(hash); },
            QStringLiteral("Soft reset para ") + shortHashOf(hash) + QStringLiteral(" concluído"),
            QStringLiteral("Soft reset falhou: ")};
}

GitWrite resetMixed(const QString &hash)
{
    return {[hash](const GitService &s) { return s.resetMixed(hash); },
            QStringLiteral("Reset para ") + shortHashOf(hash) + QStringLiteral(" concluído"),
            QStringLiteral("Reset falhou: ")};
}

GitWrite cherryPick(const QString &hash)
{
    return {[hash](const GitService &s) { return s.cherryPick(hash); },
            QStringLiteral("Cherry-pick de ") + shortHashOf(hash) + QStringLiteral(" concluído"),
            QStringLiteral("Cherry-pick falhou: ")};
}

GitWrite commit(const QString &message)
{
    // The lambda keeps the whole message for git and only the toast is cut: a 60-character message
    // is committed with all 60 characters and announced with 40.
    return {[message](const GitService &s) { return s.commit(message); },
            QStringLiteral("Commit criado: ") + gitPrefixCharacters(message, 40), QStringLiteral("Falha no commit: ")};
}

} // namespace orv::GitWrites
