#pragma once
// One repository folder as the git tab sees it; one per git tab. It keeps the folder and
// its service, the reload, the confirmation gate of operations that lose work, the error
// alert and the toast, and hands out its parts (history, staging, refs, upkeep), each
// with its own state and signals. Lives on the GUI thread: every property changes there
// and every operation is called there. Operations run git on a worker and return at
// once; the optional `done` callback runs on the GUI thread when the operation has
// finished (toast set, reload done), and never after the model is gone. Repository
// operations never fail towards the caller: staging reports in errorMessage, the others
// in the toast.
//
// Results that arrive after the model moved to another folder are dropped, and so is a
// destructive action still waiting when it moves.
#include "git/GitDestructiveAction.h"
#include "git/GitError.h"
#include "git/GitRepoPrograms.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class GitHistoryModel;
class GitRefsModel;
class GitService;
class GitStagingModel;
class GitUpkeepModel;
struct GitWrite;

class GitViewModel : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void()>;

    explicit GitViewModel(const QString &repoPath, QObject *parent = nullptr);
    ~GitViewModel() override;

    // ---- The parts (owned here, alive as long as the model) --------------------------
    GitHistoryModel &history() const { return *m_history; }
    GitStagingModel &staging() const { return *m_staging; }
    GitRefsModel &refs() const { return *m_refs; }
    GitUpkeepModel &upkeep() const { return *m_upkeep; }

    // ---- State (read on the GUI thread) ---------------------------------------------
    const QString &repoPath() const { return m_repoPath; }
    // The folder's service; a new one after each relocation.
    std::shared_ptr<GitService> service() const { return m_service; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &toastMessage() const { return m_toastMessage; }
    bool toastIsError() const { return m_toastIsError; }
    bool isGitRepo() const { return m_isGitRepo; }
    const std::optional<GitDestructiveAction> &pendingDestructive() const { return m_pendingDestructive; }
    // The programs the repository names for git to run (hooks, filters, fsmonitor...),
    // read by each full reload; none until one has, or when the read failed.
    const std::optional<GitRepoProgramsReport> &repositoryPrograms() const { return m_repositoryPrograms; }

    // ---- Lifecycle ------------------------------------------------------------------
    void onAppear();
    void onDisappear();
    void relocate(const QString &path, Done done = {});
    // Reads everything; one asked while a reload reads runs again after it.
    void initialLoad(Done done = {});
    void refreshAll(Done done = {});
    // The status, the current branch and its distance to the upstream.
    void refreshStatus(Done done = {});
    void initRepo(const QString &initialBranch, Done done = {});
    void dismissToast();
    // The "Erro Git" alert was closed.
    void clearErrorMessage()
    {
        if (!m_errorMessage)
            return;
        m_errorMessage.reset();
        Q_EMIT errorMessageChanged();
    }

    // ---- Confirmation ---------------------------------------------------------------
    // Clears the gate and starts the stored operation; returns before it runs.
    void confirmPendingDestructive();
    // Confirms only when `shown` is still the action waiting (a confirmation belongs to
    // the action the sheet showed); otherwise nothing runs.
    void confirmPendingDestructive(const GitDestructiveAction &shown);
    void cancelPendingDestructive();

Q_SIGNALS:
    // One signal per group of properties; each is emitted on every assignment.
    void repositoryChanged(); // repoPath, isGitRepo
    void loadingChanged();    // isLoading
    void errorMessageChanged();
    void toastChanged();      // toastMessage, toastIsError
    void pendingDestructiveChanged();
    void repositoryProgramsChanged();

private:
    struct Private;
    friend struct Private;
    friend class GitHistoryModel;
    friend class GitRefsModel;
    friend class GitStagingModel;
    friend class GitUpkeepModel;

    // ---- What the parts run through --------------------------------------------------
    using Continuation = std::function<void(bool current)>;
    // `work` runs on a worker with the current service; the continuation it returns runs
    // on the GUI thread with whether the model is still on the same folder, and never
    // after the model is gone.
    void runTask(std::function<Continuation(const GitService &)> work);
    template <typename R>
    void run(std::function<R(const GitService &)> work, std::function<void(R, bool current)> then)
    {
        runTask([work = std::move(work), then = std::move(then)](const GitService &service) -> Continuation {
            auto result = std::make_shared<R>(work(service));
            return [then, result](bool current) { then(std::move(*result), current); };
        });
    }
    static void finish(const Done &done)
    {
        if (done)
            done();
    }
    void showToast(const QString &text, bool isError);
    void setErrorMessage(const std::optional<QString> &text);
    // The form of a changing operation: on success a full reload, then the write's
    // toast; on failure its failure toast and no reload. `succeeded` runs on success
    // before the reload.
    void runWrite(const GitWrite &write, Done done, std::function<void()> succeeded = {});
    // Waits for the user to confirm `action`; then `operation` runs (never after the
    // model is gone).
    void raise(const GitDestructiveAction &action, std::function<void(Done)> operation);

    QString m_repoPath;
    std::shared_ptr<GitService> m_service;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_toastMessage;
    bool m_toastIsError = false;
    bool m_isGitRepo = false;
    std::optional<GitDestructiveAction> m_pendingDestructive;
    std::optional<GitRepoProgramsReport> m_repositoryPrograms;
    std::unique_ptr<Private> d;
    // The parts, after the state they read.
    std::unique_ptr<GitHistoryModel> m_history;
    std::unique_ptr<GitStagingModel> m_staging;
    std::unique_ptr<GitRefsModel> m_refs;
    std::unique_ptr<GitUpkeepModel> m_upkeep;
};

} // namespace orv
