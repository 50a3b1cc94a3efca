/*
 * Carries out a list of git actions one after another on a single GitService and reports one
 * result for each. For each action execute asks planFor for an ActionPlan, which holds either a
 * failure found in the parameters alone or an operation to call with the service. Most operations
 * are built by written, which wraps a GitWrite and picks its success or failure text. Pushing to a
 * protected branch and force-deleting a branch end in heldForConfirmation, which changes nothing.
 * A failed action does not stop the ones after it.
 */
#include "git/GitActionExecutor.h"

#include "git/GitDestructiveAction.h"
#include "git/GitRecords.h"
#include "git/GitService.h"
#include "git/GitWrites.h"
#include "platform/OrvLog.h"

#include <functional>
#include <optional>

namespace orv {

namespace GitActionExecutor {

namespace {

// The message is text for the user in both cases: what was done, or why it was not.
struct StepOutcome {
    bool success = false;
    QString message;
};

using Operation = std::function<StepOutcome(const GitService &)>;

// One action: either a failure decided before any git runs, or the operation.
struct ActionPlan {
    // execute looks at this first and calls the operation only when it is empty. Each path through
    // planFor must therefore set one of the two, because calling an empty std::function throws.
    std::optional<QString> failure;
    Operation operation;
};

// Keeps a missing key apart from one with an empty value, which callers treat differently: a
// branch action without "branch" fails while planning, but an empty "branch" passes that check.
std::optional<QString> param(const QMap<QString, QString> &params, const QString &key)
{
    const auto it = params.constFind(key);
    return it == params.constEnd() ? std::nullopt : std::optional(*it);
}

// Names and hashes come from a model's plan: one that git would read as an option is
// refused.
bool optionLike(const QString &value)
{
    // Only the first character counts: "-f" is refused, "fix-f" is not.
    return value.startsWith(u'-');
}

// Reads a position that is not negative, with one optional plus sign: "2" and "+2" give 2, while
// "", "-1", "++2" and "stash@{1}" give nothing.
std::optional<qint64> stashIndex(const QString &value)
{
    QString digits = value;
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    if (digits.isEmpty())
        return std::nullopt;
    // Checked by hand because toLongLong would also accept a sign or surrounding blanks. It still
    // has to report through ok a number too large for 64 bits.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// The tab's write: its failure says what the tab's toast would say; its success the
// plan's own text.
Operation written(GitWrite write, QString successText)
{
    // The write and its text are moved into the closure, so the operation stays valid after
    // planFor has returned.
    return [write = std::move(write), successText = std::move(successText)](const GitService &service) {
        const GitResult<void> result = write.run(service);
        return result ? StepOutcome{true, successText} : StepOutcome{false, write.failureText(result.error())};
    };
}

// An operation that loses work or bypasses a branch rule waits for the user in the git
// tab; a plan never runs it unasked.
StepOutcome heldForConfirmation(const GitDestructiveAction &action)
{
    // Reported as a failure, so the result list and the log show that the step was not done.
    return {false, QStringLiteral("Não executado sem confirmação: ") + action.title() + QStringLiteral(" (repita na aba Git)")};
}

// Checks one action's parameters without touching the repository; whatever needs the service waits
// inside the operation. Types are compared in lower case, so "createBranch" and "createbranch" are
// the same, but parameter keys and values are matched exactly: "True" does not count as "true".
ActionPlan planFor(const GitAction &action)
{
    // An action without parameters gets an empty map, so each branch below reports its own missing
    // parameter.
    const QMap<QString, QString> params = action.params.value_or(QMap<QString, QString>());
    const QString type = action.type.toLower();
    ActionPlan plan;
    // Sets the failure on the plan being built and returns a copy of it, so a caller can return
    // the refusal in one statement.
    const auto refused = [&plan](const QString &value) {
        plan.failure = QStringLiteral("Parâmetro recusado (parece uma opção do git): ") + value;
        return plan;
    };

    if (type == u"stage" || type == u"unstage") {
        const bool stage = type == u"stage";
        // "all" wins over "files" when both are given. Any value other than "true" falls through
        // to the file list.
        if (param(params, QStringLiteral("all")) == QStringLiteral("true")) {
            const QString text = stage ? QStringLiteral("Todos os arquivos staged") : QStringLiteral("Todos os arquivos unstaged");
            plan.operation = [stage, text](const GitService &s) {
                const GitResult<void> result = stage ? s.stageAll() : s.unstageAll();
                return result ? StepOutcome{true, text} : StepOutcome{false, result.error().description()};
            };
        } else if (const auto files = param(params, QStringLiteral("files"))) {
            const QStringList names = parseFileList(*files);
            const QString text = (stage ? QStringLiteral("Staged: ") : QStringLiteral("Unstaged: ")) + names.join(QStringLiteral(", "));
            plan.operation = [stage, names, text](const GitService &s) {
                // A list such as "[]" names nothing; the step then succeeds without calling the
                // service with an empty list.
                if (names.isEmpty())
                    return StepOutcome{true, text};
                const GitResult<void> result = stage ? s.stage(names) : s.unstage(names);
                return result ? StepOutcome{true, text} : StepOutcome{false, result.error().description()};
            };
        } else {
            plan.failure = stage ? QStringLiteral("Parâmetros inválidos para stage") : QStringLiteral("Parâmetros inválidos para unstage");
        }
        return plan;
    }
    if (type == u"commit") {
        const auto message = param(params, QStringLiteral("message"));
        if (!message || message->isEmpty()) {
            plan.failure = QStringLiteral("Mensagem de commit vazia");
            return plan;
        }
        // Only the result text is shortened; the operation captures the whole message for the
        // commit.
        const QString text = QStringLiteral("Commit: ") + gitPrefixCharacters(*message, 60);
        plan.operation = [message = *message, text](const GitService &s) {
            // A blank message is refused as the tab refuses it, before git.
            if (message.trimmed().isEmpty() || !GitWrites::commit(message).run(s))
                return StepOutcome{false, QStringLiteral("Falha no commit")};
            return StepOutcome{true, text};
        };
        return plan;
    }
    if (type == u"push") {
        // The checks sit in the operation because planFor has no service to ask. Reading the
        // branch at this point also takes in a checkout made earlier in the same list. The push
        // comes last, after the branch is read, has a name and proves not to be protected.
        plan.operation = [](const GitService &s) {
            const GitWrite push = GitWrites::push();
            // Whether the branch is protected is read now: a branch that cannot be read
            // is no reason to push without the question.
            const GitResult<QString> branch = s.currentBranch();
            if (!branch)
                return StepOutcome{false, push.failureText(branch.error())};
            // Without a name the protection test below would have nothing to judge, so an empty
            // answer stops the push too.
            if (branch->isEmpty())
                return StepOutcome{false, QStringLiteral("Push falhou: a branch atual ainda não foi lida.")};
            if (GitProtectedBranches::isProtected(*branch))
                return heldForConfirmation({GitDestructiveAction::PushToProtected{*branch}});
            // Builds the usual write operation and runs it at once with the same service.
            return written(push, QStringLiteral("Push realizado"))(s);
        };
        return plan;
    }
    if (type == u"pull") {
        plan.operation = written(GitWrites::pull(), QStringLiteral("Pull realizado"));
        return plan;
    }
    if (type == u"checkout" || type == u"merge" || type == u"rebase") {
        const auto branch = param(params, QStringLiteral("branch"));
        if (!branch) {
            plan.failure = QStringLiteral("Branch não especificada");
            return plan;
        }
        // Tested before any of the three writes is built, because the name ends up in a git
        // command.
        if (optionLike(*branch))
            return refused(*branch);
        const QString b = *branch;
        if (type == u"checkout")
            plan.operation = written(GitWrites::checkoutBranch(b), QStringLiteral("Checkout: ") + b);
        else if (type == u"merge")
            plan.operation = written(GitWrites::merge(b), QStringLiteral("Merge de ") + b);
        else
            plan.operation = written(GitWrites::rebase(b), QStringLiteral("Rebase em ") + b);
        return plan;
    }
    if (type == u"createbranch" || type == u"deletebranch") {
        const auto name = param(params, QStringLiteral("name"));
        if (!name) {
            plan.failure = QStringLiteral("Nome da branch não especificado");
            return plan;
        }
        if (optionLike(*name))
            return refused(*name);
        const QString n = *name;
        // Creation ignores "force". For deletion, "true" leads to an operation that only asks for
        // confirmation, and anything else deletes with the force argument false.
        if (type == u"createbranch") {
            plan.operation = written(GitWrites::createBranch(n), QStringLiteral("Branch criada: ") + n);
        } else if (param(params, QStringLiteral("force")) == QStringLiteral("true")) {
            plan.operation = [n](const GitService &) { return heldForConfirmation({GitDestructiveAction::ForceDeleteBranch{n}}); };
        } else {
            plan.operation = written(GitWrites::deleteBranch(n, false), QStringLiteral("Branch deletada: ") + n);
        }
        return plan;
    }
    if (type == u"stashsave") {
        // The message is optional: when it is missing, the empty optional is passed on instead of
        // an error.
        plan.operation = written(GitWrites::stashSave(param(params, QStringLiteral("message"))), QStringLiteral("Stash salvo"));
        return plan;
    }
    if (type == u"stashpop" || type == u"stashdrop") {
        // A missing index means 0, the newest stash in git's numbering. The raw text is kept so
        // that the error can quote what was sent.
        const QString raw = param(params, QStringLiteral("index")).value_or(QStringLiteral("0"));
        const auto index = stashIndex(raw);
        // A stash is named by a position the plan read earlier; one that does not read
        // as a position is refused rather than taken for the newest.
        if (!index) {
            plan.failure = QStringLiteral("Índice de stash inválido: ") + raw;
            return plan;
        }
        if (type == u"stashpop")
            plan.operation = written(GitWrites::stashPop(*index, {}), QStringLiteral("Stash aplicado"));
        else
            plan.operation = written(GitWrites::stashDrop(*index, {}), QStringLiteral("Stash removido"));
        return plan;
    }
    // Only the soft and mixed resets are accepted, which leave the files in the working tree as
    // they are. Another kind, such as "resethard", reaches the unknown-action failure at the end.
    if (type == u"revert" || type == u"cherrypick" || type == u"resetsoft" || type == u"resetmixed") {
        const auto hash = param(params, QStringLiteral("hash"));
        if (!hash) {
            plan.failure = type == u"revert" || type == u"cherrypick" ? QStringLiteral("Hash do commit não especificado")
                                                                     : QStringLiteral("Hash não especificado");
            return plan;
        }
        if (optionLike(*hash))
            return refused(*hash);
        const QString h = *hash;
        // Used in the result texts only; the writes get the hash as it was given.
        const QString shortHash = gitPrefixCharacters(h, 7);
        if (type == u"revert")
            plan.operation = written(GitWrites::revert(h), QStringLiteral("Revert de ") + shortHash);
        else if (type == u"cherrypick")
            plan.operation = written(GitWrites::cherryPick(h), QStringLiteral("Cherry-pick de ") + shortHash);
        else if (type == u"resetsoft")
            plan.operation = written(GitWrites::resetSoft(h), QStringLiteral("Soft reset para ") + shortHash);
        else
            plan.operation = written(GitWrites::resetMixed(h), QStringLiteral("Reset para ") + shortHash);
        return plan;
    }
    if (type == u"tag") {
        const auto name = param(params, QStringLiteral("name"));
        if (!name) {
            plan.failure = QStringLiteral("Nome da tag não especificado");
            return plan;
        }
        // Trimmed before the test because the operation trims too: " -d" would otherwise pass here
        // and become "-d" later. The refusal still quotes the name as given.
        if (optionLike(name->trimmed()))
            return refused(*name);
        const auto message = param(params, QStringLiteral("message"));
        const QString n = *name;
        plan.operation = [n, message](const GitService &s) {
            // The tab's checks: the name trimmed of blanks, not empty, not a tag already.
            QString trimmed = n;
            while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
                trimmed.remove(0, 1);
            while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
                trimmed.chop(1);
            if (trimmed.isEmpty())
                return StepOutcome{false, QStringLiteral("Nome da tag vazio")};
            // If the tags cannot be listed, the duplicate check is skipped and the result of the
            // write decides.
            if (const GitResult<QList<GitTag>> tags = s.tags()) {
                for (const GitTag &tag : *tags) {
                    if (tag.name == trimmed)
                        return StepOutcome{false, QStringLiteral("Tag '") + trimmed + QStringLiteral("' já existe")};
                }
            }
            return written(GitWrites::createTag(trimmed, message), QStringLiteral("Tag criada: ") + n)(s);
        };
        return plan;
    }
    // Quotes the type as it was sent, not in the lower case used for matching.
    plan.failure = QStringLiteral("Ação Git desconhecida: ") + action.type;
    return plan;
}

} // namespace

// Accepts a single name or a bracketed list. Without a leading "[" the whole value is one name,
// commas included: "a,b.txt" is one file. The list ["a.cpp", 'b.cpp'] gives a.cpp and b.cpp.
QStringList parseFileList(const QString &value)
{
    if (!value.startsWith(u'['))
        return {value};
    qsizetype a = 0;
    qsizetype b = value.size();
    while (a < b && (value.at(a) == u'[' || value.at(a) == u']'))
        ++a;
    while (b > a && (value.at(b - 1) == u'[' || value.at(b - 1) == u']'))
        --b;
    QStringList names;
    for (QString piece : value.mid(a, b - a).split(u',')) {
        // Blanks go before the quotes, since in a list like the one above the second piece starts
        // with a space that would hide its opening quote.
        piece = piece.trimmed();
        qsizetype s = 0;
        qsizetype e = piece.size();
        while (s < e && (piece.at(s) == u'"' || piece.at(s) == u'\''))
            ++s;
        while (e > s && (piece.at(e - 1) == u'"' || piece.at(e - 1) == u'\''))
            --e;
        piece = piece.mid(s, e - s);
        // Empty pieces are dropped, so "[a,,b]" gives two names and "[]" gives none.
        if (!piece.isEmpty())
            names.append(piece);
    }
    return names;
}

// Results keep the order of the actions, and there are as many of them. Since later steps run even
// after a failure, a commit following a failed checkout is still attempted, on the branch that was
// current before.
QList<GitActionResult> execute(const QList<GitAction> &actions, const GitService &service, const CancellationToken &cancel)
{
    QList<GitActionResult> results;
    results.reserve(actions.size());
    for (const GitAction &action : actions) {
        // The token is read between actions only: one already running is not interrupted by it,
        // and the remaining ones are listed as cancelled without being planned or run.
        if (cancel.isCancelled()) {
            results.append({action, false, QStringLiteral("Cancelado")});
            continue;
        }
        const ActionPlan plan = planFor(action);
        // The operation is called only when planning found no failure, so a refused action never
        // reaches the service.
        const StepOutcome outcome = plan.failure ? StepOutcome{false, *plan.failure} : plan.operation(service);
        results.append({action, outcome.success, outcome.message});
        if (!outcome.success)
            qCCritical(OrvLog::ai, "Git action '%s' failed: %s", qUtf8Printable(action.type), qUtf8Printable(outcome.message));
    }
    return results;
}

} // namespace GitActionExecutor

} // namespace orv
