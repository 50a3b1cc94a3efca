/*
 * Carries out staging, diff and commit requests for one repository and holds the state a view
 * shows of them. Git work goes through the repository's run as two functions: the first gets only
 * the service and values copied in beforehand, the second receives the result and alone touches
 * the fields and emits signals. Staging and unstaging end in a light status refresh, while commits
 * end in a full reload. Writing a message and commit-and-push each chain two runs and keep a busy
 * flag up until the last has ended. A caller's Done is passed along these chains and called at
 * their end.
 */
#include "git/GitStagingModel.h"

#include "git/GitDestructiveAction.h"
#include "git/GitRefsModel.h"
#include "git/GitService.h"
#include "git/GitViewModel.h"
#include "git/GitWrites.h"
#include "safety/SecretRedactor.h"

#include <QPointer>

#include <expected>

namespace orv {

namespace {

// Keeps the order of the files, so the path at index i belongs to the file at index i. The worker
// functions then capture plain strings instead of whole status records.
QStringList stagingPathsOf(const QList<GitFileStatus> &files)
{
    QStringList paths;
    paths.reserve(files.size());
    for (const GitFileStatus &file : files)
        paths.append(file.path);
    return paths;
}

// Must end with the "Staged files:" line and its line break, because generateCommitMessage appends
// the file list directly behind it and the patch after that.
const QString kCommitMessageInstruction = QStringLiteral(
    "Analyze the following git staged changes and generate a concise, professional commit message.\n"
    "Follow the Conventional Commits format: type(scope): description\n"
    "Types: feat, fix, refactor, docs, style, test, chore, perf, ci, build\n"
    "Keep the first line under 72 characters.\n"
    "If needed, add a blank line then a brief body (max 2-3 lines).\n"
    "Return ONLY the commit message, nothing else. No markdown, no quotes, no explanation.\n\n"
    "Staged files:\n");

} // namespace

// Runs while the repository is itself still being constructed, so it may only store the reference
// and must not call through it.
GitStagingModel::GitStagingModel(GitViewModel &repository) : m_repository(repository) {}

GitStagingModel::~GitStagingModel() = default;

void GitStagingModel::setCommitMessage(const QString &text)
{
    m_commitMessage = text;
    Q_EMIT commitMessageChanged();
}

// Changes the flag alone. Path and diff stay loaded, so hiding and showing again needs no new
// read, whereas closeDiff drops both.
void GitStagingModel::setIsShowingDiff(bool showing)
{
    m_isShowingDiff = showing;
    Q_EMIT fileDiffChanged();
}

// Both lists are replaced before the one signal, so a listener does not see a new staged list
// beside an old unstaged one.
void GitStagingModel::setStatus(const QList<GitFileStatus> &staged, const QList<GitFileStatus> &unstaged)
{
    m_stagedFiles = staged;
    m_unstagedFiles = unstaged;
    Q_EMIT statusChanged();
}

// Called on relocation, once the new path and service are in place. The fields are emptied before
// the first signal, so a slot that reads several of them finds nothing of the old folder. The two
// busy flags are left alone, because the operation that raised one lowers it when it ends.
void GitStagingModel::clear()
{
    m_stagedFiles.clear();
    m_unstagedFiles.clear();
    m_selectedFilePath.reset();
    m_selectedFileDiff.reset();
    m_commitMessage.clear();
    Q_EMIT statusChanged();
    Q_EMIT fileDiffChanged();
    Q_EMIT commitMessageChanged();
}

void GitStagingModel::loadStatus(bool background, Done done)
{
    using Status = GitResult<std::pair<QList<GitFileStatus>, QList<GitFileStatus>>>;
    // The pair holds the staged files first and the unstaged ones second. When current is false
    // the repository has moved to another folder since the request, and neither the lists nor the
    // error may be shown.
    m_repository.run<Status>([background](const GitService &s) { return s.status(background); },
                             [this, done](Status result, bool current) {
                                 if (current) {
                                     if (result)
                                         setStatus(result->first, result->second);
                                     else
                                         m_repository.setErrorMessage(result.error().description());
                                 }
                                 // Needed for dropped and failed results too: a full reload counts
                                 // its loads down through done, and one that stayed silent would
                                 // keep that reload running for good.
                                 GitViewModel::finish(done);
                             });
}

void GitStagingModel::loadDiff(const GitFileStatus &file, bool staged, Done done)
{
    // Copied because file is a reference to the caller's record, which may be gone by the time the
    // worker runs.
    const QString path = file.path;
    // The selection is announced before git is asked, so a view can mark the file while its diff
    // is still being read.
    m_selectedFilePath = path;
    Q_EMIT fileDiffChanged();
    m_repository.run<GitResult<GitFileDiff>>(
        [path, staged](const GitService &s) { return s.diffForFile(path, staged); },
        [this, done](GitResult<GitFileDiff> result, bool current) {
            if (current) {
                if (result) {
                    m_selectedFileDiff = *result;
                    // Raised together with the diff and before the shared signal, so the panel
                    // opens with its content already there.
                    m_isShowingDiff = true;
                    Q_EMIT fileDiffChanged();
                } else {
                    m_repository.setErrorMessage(result.error().description());
                }
            }
            GitViewModel::finish(done);
        });
}

void GitStagingModel::closeDiff()
{
    m_isShowingDiff = false;
    m_selectedFileDiff.reset();
    m_selectedFilePath.reset();
    Q_EMIT fileDiffChanged();
}

// ---- Staging ------------------------------------------------------------------------

void GitStagingModel::staging(std::function<GitResult<void>(const GitService &)> work, Done done)
{
    // On success done is handed on to refreshStatus, which finishes it after status, branch and
    // ahead/behind have been read again. A failure finishes it here without a refresh. The bool is
    // ignored because the refresh reads whichever folder is open by then.
    m_repository.run<GitResult<void>>(std::move(work), [this, done](GitResult<void> result, bool) {
        if (result) {
            m_repository.refreshStatus(done);
            return;
        }
        m_repository.setErrorMessage(result.error().description());
        GitViewModel::finish(done);
    });
}

void GitStagingModel::stageFiles(const QList<GitFileStatus> &files, Done done)
{
    const QStringList paths = stagingPathsOf(files);
    staging([paths](const GitService &s) { return s.stage(paths); }, std::move(done));
}

void GitStagingModel::stagePaths(const QStringList &paths, Done done)
{
    // An empty list ends here without a git call or a refresh, but done is still called so that a
    // waiting caller can go on.
    if (paths.isEmpty()) {
        GitViewModel::finish(done);
        return;
    }
    staging([paths](const GitService &s) { return s.stage(paths); }, std::move(done));
}

void GitStagingModel::stageAll(Done done)
{
    staging([](const GitService &s) { return s.stageAll(); }, std::move(done));
}

void GitStagingModel::unstageFiles(const QList<GitFileStatus> &files, Done done)
{
    const QStringList paths = stagingPathsOf(files);
    staging([paths](const GitService &s) { return s.unstage(paths); }, std::move(done));
}

void GitStagingModel::unstagePaths(const QStringList &paths, Done done)
{
    // Same early end as in stagePaths: nothing to unstage means no git call, and done still runs.
    if (paths.isEmpty()) {
        GitViewModel::finish(done);
        return;
    }
    staging([paths](const GitService &s) { return s.unstage(paths); }, std::move(done));
}

void GitStagingModel::unstageAll(Done done)
{
    staging([](const GitService &s) { return s.unstageAll(); }, std::move(done));
}

// ---- Commit -------------------------------------------------------------------------

void GitStagingModel::commitChanges(Done done)
{
    // Trimming serves only the test. A message of three spaces is turned down, while " fix " is
    // handed on with its spaces.
    const QString message = m_commitMessage;
    if (message.trimmed().isEmpty()) {
        m_repository.showToast(QStringLiteral("Mensagem de commit vazia"), true);
        GitViewModel::finish(done);
        return;
    }
    // The field is emptied in the success callback, which runs before the reload. A failed commit
    // therefore leaves the text in place for another try.
    m_repository.runWrite(GitWrites::commit(message), std::move(done), [this] { setCommitMessage(QString()); });
}

// Works in two runs: the first reads the staged patch, then the GUI thread builds the prompt, and
// the second asks the model. Once the busy flag is up, a new way out must lower it, emit
// busyChanged and finish done, as fail and the success branch do.
void GitStagingModel::generateCommitMessage(const CommitMessageRouter &router, ProviderType provider,
                                            const QString &model, Done done)
{
    if (m_stagedFiles.isEmpty()) {
        m_repository.showToast(QStringLiteral("Nenhum arquivo staged para gerar mensagem"), true);
        GitViewModel::finish(done);
        return;
    }
    m_isGeneratingMessage = true;
    Q_EMIT busyChanged();
    // Shared exit for an unreadable patch, a failed request and an empty reply. The check for
    // staged files above does not use it, since the busy flag is not up at that point.
    const auto fail = [this, done](const QString &text) {
        m_repository.showToast(QStringLiteral("Falha ao gerar mensagem: ") + text, true);
        m_isGeneratingMessage = false;
        Q_EMIT busyChanged();
        GitViewModel::finish(done);
    };
    m_repository.run<GitResult<QString>>(
        [](const GitService &s) { return s.stagedDiffSummary(); },
        [this, router, provider, model, fail, done](GitResult<QString> summary, bool) {
            if (!summary) {
                fail(summary.error().description());
                return;
            }
            QStringList lines;
            // Read here on the GUI thread because the worker of the second run must not touch the
            // model's fields. Each line is the raw status, a space and the path.
            for (const GitFileStatus &file : std::as_const(m_stagedFiles))
                lines.append(toRaw(file.status) + u' ' + file.path);
            // The patch goes to a model outside: credentials in it are masked first.
            const QString content = kCommitMessageInstruction + lines.join(u'\n') + QStringLiteral("\n\n") +
                                    SecretRedactor::redact(*summary).text;
            const QList<QMap<QString, QString>> messages{
                {{QStringLiteral("role"), QStringLiteral("system")},
                 {QStringLiteral("content"),
                  QStringLiteral("You are a git commit message generator. Output only the commit message text, "
                                 "nothing else.")}},
                {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}}};
            // The service goes unused; this run exists to keep the blocking request off the GUI
            // thread. It holds one thread of the git pool until the model has answered.
            m_repository.run<std::expected<QString, QString>>(
                [router, provider, model, messages](const GitService &) -> std::expected<QString, QString> {
                    // The router may be an empty std::function, and calling that would throw. An
                    // empty router and one that returns no client end in the same failure text.
                    const auto client = router ? router(provider, model, false) : nullptr;
                    if (!client)
                        return std::unexpected(QStringLiteral("nenhum modelo disponível"));
                    return client->sendRaw(messages);
                },
                [this, fail, done](std::expected<QString, QString> reply, bool) {
                    if (!reply) {
                        fail(reply.error());
                        return;
                    }
                    QString text = reply->trimmed();
                    // A reply of "```", "fix: x" and "```" on three lines becomes "fix: x" with a
                    // line break on either side. That is why the text is trimmed a second time
                    // below.
                    text.remove(QStringLiteral("```"));
                    text = text.trimmed();
                    // An empty reply is no message: the field keeps what it had.
                    if (text.isEmpty()) {
                        fail(QStringLiteral("o modelo respondeu sem texto"));
                        return;
                    }
                    setCommitMessage(text);
                    m_repository.showToast(QStringLiteral("Mensagem gerada com IA"), false);
                    m_isGeneratingMessage = false;
                    Q_EMIT busyChanged();
                    GitViewModel::finish(done);
                });
        });
}

// Tests the message, then the staged files, then the branch, and stops at the first that fails, so
// the confirmation is raised only for a commit that has both a message and files.
void GitStagingModel::commitAndPush(Done done)
{
    if (m_commitMessage.trimmed().isEmpty()) {
        m_repository.showToast(QStringLiteral("Mensagem de commit vazia"), true);
        GitViewModel::finish(done);
        return;
    }
    if (m_stagedFiles.isEmpty()) {
        m_repository.showToast(QStringLiteral("Nenhum arquivo staged"), true);
        GitViewModel::finish(done);
        return;
    }
    const QString branch = m_repository.refs().currentBranch();
    if (GitProtectedBranches::isProtected(branch)) {
        m_repository.raise({GitDestructiveAction::PushToProtected{branch}},
                           [this](Done after) { performCommitAndPush(std::move(after)); });
        // Finishes when the question is raised, not when the push ends, because the user may never
        // confirm. The confirmed operation receives a Done of its own from the repository.
        GitViewModel::finish(done);
        return;
    }
    performCommitAndPush(std::move(done));
}

// Commit and push are two separate git calls, so a failed push leaves the commit standing. This is
// why the field is emptied right after the commit and the reload follows success and failure
// alike.
void GitStagingModel::performCommitAndPush(Done done)
{
    m_isCommitPushing = true;
    Q_EMIT busyChanged();
    const QString message = m_commitMessage;
    QPointer<GitStagingModel> self(this);
    // No value means success, a value is the error text. The busy flag stays up through the
    // reload, and the closing toast comes when the lists are fresh.
    const auto finish = [self, done](const std::optional<QString> &error) {
        if (!self)
            return;
        self->m_repository.initialLoad([self, error, done] {
            if (!self)
                return;
            if (error)
                self->m_repository.showToast(QStringLiteral("Erro: ") + *error, true);
            else
                self->m_repository.showToast(QStringLiteral("Commit + Push concluído com sucesso"), false);
            self->m_isCommitPushing = false;
            Q_EMIT self->busyChanged();
            GitViewModel::finish(done);
        });
    };
    m_repository.run<GitResult<void>>(
        [message](const GitService &s) { return s.commit(message); },
        [this, finish](GitResult<void> committed, bool) {
            if (!committed) {
                finish(committed.error().description());
                return;
            }
            // Copied before the next line empties the field, since the toast quotes the start of
            // it.
            const QString text = m_commitMessage;
            setCommitMessage(QString());
            m_repository.showToast(QStringLiteral("Commit: ") + gitPrefixCharacters(text, 40), false);
            m_repository.run<GitResult<void>>([](const GitService &s) { return s.push(); },
                                              [finish](GitResult<void> pushed, bool) {
                                                  finish(pushed ? std::nullopt
                                                                : std::optional(pushed.error().description()));
                                              });
        });
}

} // namespace orv

#include "moc_GitStagingModel.cpp"
