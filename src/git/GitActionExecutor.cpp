#include "git/GitActionExecutor.h"

#include "git/GitRecords.h"
#include "git/GitViewModel.h"
#include "platform/OrvLog.h"

#include <QPointer>

#include <memory>

namespace orv {

namespace GitActionExecutor {

namespace {

// What one view-model operation reported: the last toast and error text it set.
struct Watch {
    std::optional<QString> toast;
    bool toastIsError = false;
    std::optional<QString> error;
    std::optional<GitDestructiveAction> raised;
    QList<QMetaObject::Connection> connections;

    void start(GitViewModel *model)
    {
        connections << QObject::connect(model, &GitViewModel::toastChanged, model, [this, model] {
            if (model->toastMessage()) {
                toast = model->toastMessage();
                toastIsError = model->toastIsError();
            }
        });
        connections << QObject::connect(model, &GitViewModel::errorMessageChanged, model, [this, model] {
            error = model->errorMessage();
        });
        connections << QObject::connect(model, &GitViewModel::pendingDestructiveChanged, model, [this, model] {
            raised = model->pendingDestructive();
        });
    }
    void stop()
    {
        for (const auto &c : connections)
            QObject::disconnect(c);
        connections.clear();
    }
};

struct Outcome {
    bool success = false;
    QString message;
};

using Operation = std::function<void(GitViewModel &, GitViewModel::Done)>;

// One action: either a failure decided before any operation, or the operation with the
// text its success reports.
struct Plan {
    std::optional<QString> failure;
    Operation operation;
    QString successText;
    bool watchToast = true;  // a failure toast means the action failed
    bool watchError = false; // an error text means the action failed (staging)
};

std::optional<QString> param(const QMap<QString, QString> &params, const QString &key)
{
    const auto it = params.constFind(key);
    return it == params.constEnd() ? std::nullopt : std::optional(*it);
}

// Names and hashes come from a model's plan: one that git would read as an option is
// refused.
bool optionLike(const QString &value)
{
    return value.startsWith(u'-');
}

std::optional<qint64> stashIndex(const QString &value)
{
    QString digits = value;
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

Plan planFor(const GitAction &action)
{
    const QMap<QString, QString> params = action.params.value_or(QMap<QString, QString>());
    const QString type = action.type.toLower();
    Plan plan;
    const auto refused = [&plan](const QString &value) {
        plan.failure = QStringLiteral("Parâmetro recusado (parece uma opção do git): ") + value;
        return plan;
    };

    if (type == u"stage" || type == u"unstage") {
        const bool stage = type == u"stage";
        if (param(params, QStringLiteral("all")) == QStringLiteral("true")) {
            plan.operation = [stage](GitViewModel &m, GitViewModel::Done done) {
                stage ? m.stageAll(std::move(done)) : m.unstageAll(std::move(done));
            };
            plan.successText = stage ? QStringLiteral("Todos os arquivos staged") : QStringLiteral("Todos os arquivos unstaged");
        } else if (const auto files = param(params, QStringLiteral("files"))) {
            const QStringList names = parseFileList(*files);
            plan.operation = [stage, names](GitViewModel &m, GitViewModel::Done done) {
                stage ? m.stagePaths(names, std::move(done)) : m.unstagePaths(names, std::move(done));
            };
            plan.successText = (stage ? QStringLiteral("Staged: ") : QStringLiteral("Unstaged: ")) + names.join(QStringLiteral(", "));
        } else {
            plan.failure = stage ? QStringLiteral("Parâmetros inválidos para stage") : QStringLiteral("Parâmetros inválidos para unstage");
        }
        plan.watchToast = false;
        plan.watchError = true;
        return plan;
    }
    if (type == u"commit") {
        const auto message = param(params, QStringLiteral("message"));
        if (!message || message->isEmpty()) {
            plan.failure = QStringLiteral("Mensagem de commit vazia");
            return plan;
        }
        // The plan's message goes to the commit; the user's field gets its text back.
        plan.operation = [message = *message](GitViewModel &m, GitViewModel::Done done) {
            const QString typed = m.commitMessage();
            m.setCommitMessage(message);
            QPointer<GitViewModel> model(&m);
            m.commitChanges([model, typed, done] {
                if (model && model->toastIsError())
                    model->setCommitMessage(typed);
                if (done)
                    done();
            });
        };
        plan.successText = QStringLiteral("Commit: ") + gitPrefixCharacters(*message, 60);
        return plan;
    }
    if (type == u"push" || type == u"pull") {
        const bool push = type == u"push";
        plan.operation = [push](GitViewModel &m, GitViewModel::Done done) {
            push ? m.push(std::move(done)) : m.pull(std::move(done));
        };
        plan.successText = push ? QStringLiteral("Push realizado") : QStringLiteral("Pull realizado");
        return plan;
    }
    if (type == u"checkout" || type == u"merge" || type == u"rebase") {
        const auto branch = param(params, QStringLiteral("branch"));
        if (!branch) {
            plan.failure = QStringLiteral("Branch não especificada");
            return plan;
        }
        if (optionLike(*branch))
            return refused(*branch);
        const QString b = *branch;
        if (type == u"checkout") {
            plan.operation = [b](GitViewModel &m, GitViewModel::Done done) { m.checkoutBranch(b, std::move(done)); };
            plan.successText = QStringLiteral("Checkout: ") + b;
        } else if (type == u"merge") {
            plan.operation = [b](GitViewModel &m, GitViewModel::Done done) { m.mergeBranch(b, std::move(done)); };
            plan.successText = QStringLiteral("Merge de ") + b;
        } else {
            plan.operation = [b](GitViewModel &m, GitViewModel::Done done) { m.rebaseBranch(b, std::move(done)); };
            plan.successText = QStringLiteral("Rebase em ") + b;
        }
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
        if (type == u"createbranch") {
            plan.operation = [n](GitViewModel &m, GitViewModel::Done done) { m.createBranch(n, std::move(done)); };
            plan.successText = QStringLiteral("Branch criada: ") + n;
        } else {
            const bool force = param(params, QStringLiteral("force")) == QStringLiteral("true");
            plan.operation = [n, force](GitViewModel &m, GitViewModel::Done done) {
                m.deleteBranch(n, force, std::move(done));
            };
            plan.successText = QStringLiteral("Branch deletada: ") + n;
        }
        return plan;
    }
    if (type == u"stashsave") {
        const auto message = param(params, QStringLiteral("message"));
        plan.operation = [message](GitViewModel &m, GitViewModel::Done done) { m.stashSave(message, std::move(done)); };
        plan.successText = QStringLiteral("Stash salvo");
        return plan;
    }
    if (type == u"stashpop" || type == u"stashdrop") {
        const QString raw = param(params, QStringLiteral("index")).value_or(QStringLiteral("0"));
        const auto index = stashIndex(raw);
        // A stash is named by a position the plan read earlier; one that does not read
        // as a position is refused rather than taken for the newest.
        if (!index) {
            plan.failure = QStringLiteral("Índice de stash inválido: ") + raw;
            return plan;
        }
        const bool pop = type == u"stashpop";
        const qint64 i = *index;
        plan.operation = [pop, i](GitViewModel &m, GitViewModel::Done done) {
            pop ? m.stashPop(i, std::move(done)) : m.stashDrop(i, std::move(done));
        };
        plan.successText = pop ? QStringLiteral("Stash aplicado") : QStringLiteral("Stash removido");
        return plan;
    }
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
        const QString shortHash = gitPrefixCharacters(h, 7);
        if (type == u"revert") {
            plan.operation = [h](GitViewModel &m, GitViewModel::Done done) { m.revertCommit(h, std::move(done)); };
            plan.successText = QStringLiteral("Revert de ") + shortHash;
        } else if (type == u"cherrypick") {
            plan.operation = [h](GitViewModel &m, GitViewModel::Done done) { m.cherryPick(h, std::move(done)); };
            plan.successText = QStringLiteral("Cherry-pick de ") + shortHash;
        } else if (type == u"resetsoft") {
            plan.operation = [h](GitViewModel &m, GitViewModel::Done done) { m.resetSoft(h, std::move(done)); };
            plan.successText = QStringLiteral("Soft reset para ") + shortHash;
        } else {
            plan.operation = [h](GitViewModel &m, GitViewModel::Done done) { m.resetMixed(h, std::move(done)); };
            plan.successText = QStringLiteral("Reset para ") + shortHash;
        }
        return plan;
    }
    if (type == u"tag") {
        const auto name = param(params, QStringLiteral("name"));
        if (!name) {
            plan.failure = QStringLiteral("Nome da tag não especificado");
            return plan;
        }
        if (optionLike(name->trimmed()))
            return refused(*name);
        const auto message = param(params, QStringLiteral("message"));
        const QString n = *name;
        plan.operation = [n, message](GitViewModel &m, GitViewModel::Done done) {
            m.createTag(n, message, std::move(done));
        };
        plan.successText = QStringLiteral("Tag criada: ") + n;
        return plan;
    }
    plan.failure = QStringLiteral("Ação Git desconhecida: ") + action.type;
    return plan;
}

struct Run {
    QList<GitAction> actions;
    QPointer<GitViewModel> model;
    std::function<void(QList<GitActionResult>)> done;
    QList<GitActionResult> results;
    QMetaObject::Connection destroyed;
    std::unique_ptr<Watch> watch;
    bool finished = false;

    void record(const GitAction &action, bool success, const QString &message)
    {
        results.append({action, success, message});
        if (!success)
            qCCritical(OrvLog::ai, "Git action '%s' failed: %s", qUtf8Printable(action.type), qUtf8Printable(message));
    }

    void finish()
    {
        if (finished)
            return;
        finished = true;
        QObject::disconnect(destroyed);
        if (watch)
            watch->stop();
        auto callback = std::move(done);
        auto out = std::move(results);
        if (callback)
            callback(std::move(out));
    }

    // The model went away while an action was running: nothing more can run.
    void modelGone()
    {
        if (finished)
            return;
        watch.reset(); // its connections died with the model
        for (qsizetype i = results.size(); i < actions.size(); ++i)
            record(actions.at(i), false, QStringLiteral("A aba Git foi fechada antes da ação terminar"));
        finish();
    }
};

void step(const std::shared_ptr<Run> &run)
{
    if (run->finished)
        return;
    if (run->results.size() == run->actions.size()) {
        run->finish();
        return;
    }
    if (!run->model) {
        run->modelGone();
        return;
    }
    const GitAction &action = run->actions.at(run->results.size());
    const Plan plan = planFor(action);
    if (plan.failure) {
        run->record(action, false, *plan.failure);
        step(run);
        return;
    }
    GitViewModel &model = *run->model;
    const std::optional<GitDestructiveAction> pendingBefore = model.pendingDestructive();
    run->watch = std::make_unique<Watch>();
    run->watch->start(&model);
    plan.operation(model, [run, plan, action, pendingBefore] {
        if (run->finished || !run->model)
            return;
        GitViewModel &m = *run->model;
        run->watch->stop();
        const Watch watch{run->watch->toast, run->watch->toastIsError, run->watch->error, run->watch->raised, {}};
        run->watch.reset();
        if (watch.raised && m.pendingDestructive() == watch.raised && watch.raised != pendingBefore) {
            // Held for the user's confirmation: not done, and not left waiting in a
            // model the user cannot see.
            const QString title = watch.raised->title();
            m.cancelPendingDestructive();
            run->record(action, false,
                        QStringLiteral("Não executado sem confirmação: ") + title + QStringLiteral(" (repita na aba Git)"));
        } else if (plan.watchToast && watch.toast && watch.toastIsError) {
            run->record(action, false, action.type.toLower() == u"commit" ? QStringLiteral("Falha no commit") : *watch.toast);
        } else if (plan.watchError && watch.error) {
            run->record(action, false, *watch.error);
        } else {
            run->record(action, true, plan.successText);
        }
        step(run);
    });
}

} // namespace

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
        piece = piece.trimmed();
        qsizetype s = 0;
        qsizetype e = piece.size();
        while (s < e && (piece.at(s) == u'"' || piece.at(s) == u'\''))
            ++s;
        while (e > s && (piece.at(e - 1) == u'"' || piece.at(e - 1) == u'\''))
            --e;
        piece = piece.mid(s, e - s);
        if (!piece.isEmpty())
            names.append(piece);
    }
    return names;
}

void execute(const QList<GitAction> &actions, GitViewModel *viewModel, std::function<void(QList<GitActionResult>)> done)
{
    auto run = std::make_shared<Run>();
    run->actions = actions;
    run->model = viewModel;
    run->done = std::move(done);
    if (viewModel)
        run->destroyed = QObject::connect(viewModel, &QObject::destroyed, [run] { run->modelGone(); });
    step(run);
}

} // namespace GitActionExecutor

} // namespace orv
