#pragma once
// The one door through which the agent and the other AI features reach a model. It
// builds the provider client for a provider and model from the settings and the
// secret store (read afresh on every call, so a changed setting or key takes effect
// with the next request) and runs the plan, streamed-plan, browser-plan, browser
// follow-up and native tool-calling requests: the vision path, the one repair of an
// unparsable plan and the ten-round limit of the tool loop live here.
//
// A plain value that keeps nothing between calls. Every operation blocks the calling
// thread (a worker, never the GUI thread) while the client talks; any number may run
// at once. Callbacks are called on that thread.
#include "ai/LLMProvider.h"
#include "ai/tools/OrvToolResult.h"
#include "models/BrowserPlan.h"
#include "models/ProviderType.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ConfigStore;
class LLMSession;
class PlanningToolSource;
class RouterPromptSource;
struct AgentInput;

// How a tool-calling loop ended.
struct ToolCallingResult {
    enum class Kind {
        completed,        // the model gave its final text in round `rounds`
        maxRoundsReached, // the model still asked for tools when the round limit came
        unsupported,      // the client cannot call tools; nothing was sent
    };

    Kind kind = Kind::unsupported;
    QString content; // completed: the final text
    // Every tool result, in execution order; empty for unsupported.
    QList<OrvToolResult> toolResults;
    int rounds = 0; // completed: the round of the final text

    static ToolCallingResult completed(QString content, QList<OrvToolResult> results, int rounds)
    {
        return {Kind::completed, std::move(content), std::move(results), rounds};
    }
    static ToolCallingResult maxRoundsReached(QList<OrvToolResult> results)
    {
        return {Kind::maxRoundsReached, {}, std::move(results), 0};
    }
    static ToolCallingResult unsupported() { return {}; }

    bool operator==(const ToolCallingResult &) const = default;
};

// Where the router's clients send: empty addresses mean the address settings (the
// public services unless changed). The Ollama address is a setting only.
struct ProviderEndpoints {
    QUrl openAI;
    QUrl gemini;
};

class ModelRouter {
public:
    // The most times the tool-calling loop asks the model.
    static constexpr int kMaxToolRounds = 10;
    // The cap of each tool result the model reads, in characters.
    static constexpr int kToolOutputLimit = 4000;

    // Called with a tool's name and arguments just before it runs.
    using ToolCallCallback = std::function<void(const QString &name, const QMap<QString, QString> &arguments)>;
    // Called with a status line at the start of each round.
    using StatusCallback = std::function<void(const QString &status)>;

    // `session` carries every request of the clients; `prompts` builds every prompt
    // (needed by all operations but provider()); `tools` serves the tool-calling loop.
    // The store and the session must outlive every call.
    ModelRouter(ConfigStore &configStore, const LLMSession &session, std::shared_ptr<const RouterPromptSource> prompts = {},
                std::shared_ptr<const PlanningToolSource> tools = {}, ProviderEndpoints endpoints = {});

    ConfigStore &configStore() const { return *m_configStore; }

    // The client of `type` for `model`, else the provider's model setting, else its
    // default. Never fails: a missing key gives a client with an empty key, which
    // fails with LLMError::missingAPIKey on its first request.
    std::unique_ptr<LLMProvider> provider(ProviderType type, const std::optional<QString> &model,
                                          bool jsonMode) const;

    // One plan for a request. An unparsable reply on the vision path is repaired
    // once and then answered as text; without it the client's own plan request runs.
    [[nodiscard]] LLMResult<AgentPlan> generatePlan(const AgentInput &input, const CancellationToken &cancel) const;
    // The same with the reply streamed to `onChunk` (the whole text so far); the
    // repair reply is not streamed.
    [[nodiscard]] LLMResult<AgentPlan> generatePlanStreaming(const AgentInput &input, const ChunkCallback &onChunk,
                                                             const CancellationToken &cancel) const;

    // The browser agent's first plan for a web-page tab, and its next plan from its
    // own message history. No repair: a reply that is no browser plan is a parsing error.
    [[nodiscard]] LLMResult<BrowserPlan> generateBrowserPlan(const AgentInput &input,
                                                             const CancellationToken &cancel) const;
    [[nodiscard]] LLMResult<BrowserPlan> sendBrowserFollowUp(const QList<ChatMessage> &messages,
                                                             ProviderType providerType, const QString &model,
                                                             const CancellationToken &cancel) const;

    // The native tool-calling loop: the model may run read-only tools for up to
    // kMaxToolRounds rounds before it answers. Tool failures never end it; a
    // provider error or cancellation (checked before each round) does.
    [[nodiscard]] LLMResult<ToolCallingResult> executeWithTools(const AgentInput &input,
                                                                const ToolCallCallback &onToolCall,
                                                                const StatusCallback &onStatus,
                                                                const CancellationToken &cancel) const;

    // Whether images of the input travel as image parts: it has an image attachment
    // and its model can see.
    static bool takesVisionPath(const AgentInput &input);

private:
    ConfigStore *m_configStore;
    const LLMSession *m_session;
    std::shared_ptr<const RouterPromptSource> m_prompts;
    std::shared_ptr<const PlanningToolSource> m_tools;
    ProviderEndpoints m_endpoints;
};

} // namespace orv
