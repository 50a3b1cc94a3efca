/*
 * Holds one git model per tab, created on request and moved when the tab's folder changes, plus a
 * single review model shared by the whole state. Models are retired with deleteLater, because
 * views may still be using them, and the review signal goes out once m_review has its new value.
 * It also gives out a factory for commit message clients and a short branch lookup that needs no
 * model.
 */
#include "app/GitState.h"

#include "agent/AgentModelRouter.h"
#include "app/TabListState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "git/AgentReviewModel.h"
#include "git/GitProgramNoticeStore.h"
#include "git/GitService.h"
#include "git/GitViewModel.h"
#include "memory/PersonalizationSources.h"

#include <QDir>
#include <QFileInfo>

namespace orv {

namespace {

QString comparableFolder(const QString &folder)
{
    // Resolves symlinks so that two routes to one folder compare equal. A path that does not exist
    // gives an empty result, and the cleaned text is used instead.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool sameOrNested(const QString &a, const QString &b)
{
    const auto within = [](const QString &inner, const QString &outer) {
        // The next character must be a slash: "/a/repo" contains "/a/repo/src" but not "/a/repo2",
        // whose character at index 7 is "2". The ends-with case covers the root "/". Reading that
        // index is in range because equal paths are settled before this is called.
        return inner.startsWith(outer) && (outer.endsWith(u'/') || inner.at(outer.size()) == u'/');
    };
    return !a.isEmpty() && !b.isEmpty() && (a == b || within(a, b) || within(b, a));
}

// The model router's client behind the engine's small interface.
class RouterCommitMessageClient final : public CommitMessageClient {
public:
    explicit RouterCommitMessageClient(std::unique_ptr<LLMProvider> provider) : m_provider(std::move(provider)) {}
    std::expected<QString, QString> sendRaw(const QList<QMap<QString, QString>> &messages) override
    {
        QList<ChatMessage> chat;
        for (const auto &message : messages)
            chat.append({message.value(QStringLiteral("role")), message.value(QStringLiteral("content"))});
        auto reply = m_provider->sendRaw(chat, CancellationToken());
        // Provider errors are flattened to their description, as the small interface carries plain
        // text.
        if (!reply)
            return std::unexpected(reply.error().errorDescription());
        return *reply;
    }

private:
    std::unique_ptr<LLMProvider> m_provider;
};

} // namespace

GitState::GitState(TabListState &tabs, ConfigStore &config, const LLMSession &llm, const QString &baseDirectory,
                   StoreWriter &writer, QObject *parent)
    : QObject(parent), m_tabs(tabs), m_config(config), m_llm(llm),
      m_programNotices(std::make_unique<GitProgramNoticeStore>(baseDirectory, writer))
{
}

GitState::~GitState() = default;

GitViewModel *GitState::gitViewModel(const QUuid &tabId)
{
    const std::optional<TerminalTab> tab = m_tabs.tab(tabId);
    if (!tab)
        return nullptr;
    // The folder is worked out at each call, so asking for the model is also what makes it follow
    // the tab. A tab without a directory uses the configured default.
    const QString folder =
        tab->currentDirectory.isEmpty() ? m_config.get(Settings::defaultDirectory) : tab->currentDirectory;
    GitViewModel *model = m_models.value(tabId);
    if (!model) {
        model = new GitViewModel(folder, this);
        m_models.insert(tabId, model);
    } else if (model->repoPath() != folder) {
        model->relocate(folder);
    }
    return model;
}

// Neither creates nor relocates, so the model may still be on the tab's earlier folder.
GitViewModel *GitState::existingGitViewModel(const QUuid &tabId) const
{
    return m_models.value(tabId);
}

void GitState::dropTab(const QUuid &tabId)
{
    if (GitViewModel *model = m_models.take(tabId))
        model->deleteLater(); // a view may still be unwinding a call into it
}

void GitState::reloadRepository(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QString changed = comparableFolder(folder);
    for (GitViewModel *model : std::as_const(m_models)) {
        // Nesting counts in both directions: a change in "/a/repo/src" refreshes a model on
        // "/a/repo", and the reverse.
        if (sameOrNested(comparableFolder(model->repoPath()), changed))
            model->refreshAll();
    }
}

void GitState::openAgentReview(const QUuid &tabId)
{
    const std::optional<TerminalTab> tab = m_tabs.tab(tabId);
    if (tab)
        openAgentReviewOfFolder(tab->currentDirectory);
}

void GitState::openAgentReviewOfFolder(const QString &folder)
{
    // A view may still show the previous review until it follows the signal.
    if (m_review)
        m_review.release()->deleteLater();
    // Replaced and reloaded before the signal, so listeners that fetch the review get the new one.
    m_review = std::make_unique<AgentReviewModel>(AgentReviewModel::WorkingTree{folder});
    m_review->reload();
    Q_EMIT agentReviewModelChanged();
}

void GitState::closeAgentReview()
{
    if (!m_review)
        return;
    // release() empties m_review first, so listeners find no review when the signal arrives.
    m_review.release()->deleteLater();
    Q_EMIT agentReviewModelChanged();
}

CommitMessageRouter GitState::commitMessageRouter() const
{
    // The closure captures the settings and the session, not this object. It may outlive GitState
    // but not those two.
    ConfigStore *config = &m_config;
    const LLMSession *llm = &m_llm;
    return [config, llm](ProviderType provider, const QString &model, bool jsonMode) -> std::shared_ptr<CommitMessageClient> {
        // The commit messages ask the provider directly: no prompt of the builder, so no
        // personalisation.
        const ModelRouter router = makeAgentModelRouter(*config, *llm, PromptEnvironment::standard({}, {config, nullptr, nullptr}));
        // A router is built for each call, and the client owns the provider it returns.
        return std::make_shared<RouterCommitMessageClient>(router.provider(provider, model, jsonMode));
    };
}

std::optional<QString> GitState::currentBranch(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    GitRunOptions options;
    // The wait is capped at three seconds. A failure, a timeout or empty output gives none; on a
    // detached HEAD git answers "HEAD", and that word is returned.
    options.backgroundRead = true;
    options.timeout = std::chrono::seconds(3);
    auto branch = GitService(folder).run({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")},
                                         options);
    if (!branch || branch->isEmpty())
        return std::nullopt;
    return *branch;
}

} // namespace orv

#include "moc_GitState.cpp"
