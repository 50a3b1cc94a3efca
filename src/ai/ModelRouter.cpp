/*
 * Turns plan, browser and tool-calling requests into calls on a provider client made for that one
 * request. The plan paths choose between text messages and image parts, send them, and hand the
 * reply to a parser; for agent plans that step may ask the same client again, for browser plans it
 * may not. The tool loop instead grows a JSON conversation, sending all of it each round and
 * adding the model's tool requests and their results, until the model answers with text or the
 * rounds run out. The operations only read the router's members; what changes during a request
 * lives in local variables.
 */
#include "ai/ModelRouter.h"

#include "ai/GeminiProvider.h"
#include "ai/ModelCapabilities.h"
#include "ai/OllamaProvider.h"
#include "ai/OpenAIProvider.h"
#include "ai/ProviderSettings.h"
#include "ai/ProviderSupport.h"
#include "ai/RouterPromptSource.h"
#include "ai/ToolCallExecuting.h"
#include "config/ConfigStore.h"
#include "models/AgentInput.h"
#include "models/JSONBrowserPlanParser.h"
#include "platform/Check.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace orv {

namespace {

// The prompt source is an optional constructor argument, so operations that need it return this
// error before they would use a null pointer.
LLMError noPrompts()
{
    return LLMError::api(QStringLiteral("No prompt source for model requests"));
}

// Rewraps the parser's own error as an LLMError, so callers handle one error type for both a
// failed request and an unreadable reply.
LLMResult<BrowserPlan> browserPlanFrom(const QString &reply)
{
    Result<BrowserPlan> plan = JSONBrowserPlanParser::parse(reply);
    if (!plan)
        return std::unexpected(LLMError::parsing(plan.error().message));
    return std::move(*plan);
}

// The assistant turn that asked for `calls`, as the next request must repeat it.
QJsonObject assistantToolCallsMessage(const QList<OrvToolCall> &calls)
{
    // All calls of one round go into a single assistant message; each keeps its id, which the tool
    // results refer to later.
    QJsonArray entries;
    for (const OrvToolCall &call : calls) {
        // The arguments are a map of strings, so each value is written as a JSON string: a limit
        // of 5 goes out as "5".
        QJsonObject arguments;
        for (auto it = call.arguments.cbegin(); it != call.arguments.cend(); ++it)
            arguments.insert(it.key(), it.value());
        // The interface wants the arguments as a string that contains JSON, not as a nested
        // object: path = src becomes the text {"path":"src"}.
        QByteArray argumentsJson = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
        if (argumentsJson.isEmpty())
            argumentsJson = "{}";
        entries.append(QJsonObject{
            {QStringLiteral("id"), call.id},
            {QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), call.name},
                                                     {QStringLiteral("arguments"), QString::fromUtf8(argumentsJson)}}},
        });
    }
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                       {QStringLiteral("tool_calls"), entries}};
}

QJsonObject plainMessage(const QString &role, const QString &content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// Counts graphemes, so an accented letter or an emoji made of several code units counts once. The
// return type matches the %lld in the log calls, which a variadic call does not convert.
long long characters(const QString &text)
{
    return static_cast<long long>(Graphemes::count(text));
}

} // namespace

// The store and the session are kept as plain pointers and not owned; the prompt and tool sources
// are shared. Either source may be null, so the operations check them before use.
ModelRouter::ModelRouter(ConfigStore &configStore, const LLMSession &session,
                         std::shared_ptr<const RouterPromptSource> prompts, std::shared_ptr<const PlanningToolSource> tools,
                         ProviderEndpoints endpoints)
    : m_configStore(&configStore), m_session(&session), m_prompts(std::move(prompts)), m_tools(std::move(tools)),
      m_endpoints(std::move(endpoints))
{
}

// Only an absent model falls back to the setting; an empty string is passed on as it is. The
// setting is read in either case, because value_or evaluates its argument first.
std::unique_ptr<LLMProvider> ModelRouter::provider(ProviderType type, const std::optional<QString> &model,
                                                   bool jsonMode) const
{
    const ConfigStore &config = *m_configStore;
    switch (type) {
    case ProviderType::ollama:
        return std::make_unique<OllamaProvider>(config.get(Settings::ollamaBaseURL), model.value_or(config.get(Settings::ollamaModel)),
                                                jsonMode, m_prompts, *m_session);
    case ProviderType::openAI:
        // An address given to the constructor wins over the setting, which is read only when that
        // address is empty. Gemini below follows the same rule.
        return std::make_unique<OpenAIProvider>(
            config.secret(Settings::openAIAPIKey), model.value_or(config.get(Settings::openAIModel)), jsonMode, m_prompts,
            m_endpoints.openAI.isEmpty() ? QUrl(config.get(Settings::openAIBaseURL)) : m_endpoints.openAI,
            *m_session);
    case ProviderType::gemini:
        return std::make_unique<GeminiProvider>(
            config.secret(Settings::geminiAPIKey), model.value_or(config.get(Settings::geminiModel)), jsonMode, m_prompts,
            m_endpoints.gemini.isEmpty() ? QUrl(config.get(Settings::geminiBaseURL)) : m_endpoints.gemini,
            *m_session);
    }
    // Only a value outside the enumeration gets here. An Ollama client is still returned, so
    // callers need not handle a null pointer.
    ORV_CHECK(false, );
    return std::make_unique<OllamaProvider>(config.get(Settings::ollamaBaseURL), model.value_or(config.get(Settings::ollamaModel)), jsonMode,
                                            m_prompts, *m_session);
}

// An image alone is not enough: with "gpt-4o" it gives true, with "llama3" false, and the request
// then takes the text path. A model missing from the table also counts as unable to see, unless
// its name before a colon is known.
bool ModelRouter::takesVisionPath(const AgentInput &input)
{
    const bool hasImage = std::any_of(input.fileAttachments.cbegin(), input.fileAttachments.cend(),
                                      [](const FileAttachment &a) {
                                          return a.fileType == FileAttachment::AttachmentType::image;
                                      });
    return hasImage && capabilities(input.model).supportsVision;
}

LLMResult<AgentPlan> ModelRouter::generatePlan(const AgentInput &input, const CancellationToken &cancel) const
{
    ORV_CHECK(m_prompts, return std::unexpected(noPrompts()));
    const std::unique_ptr<LLMProvider> client = provider(input.provider, input.model, true);
    qCInfo(OrvLog::ai, "Routing to %s (%s)", qUtf8Printable(client->displayName()), qUtf8Printable(input.model));

    // On the text path the client does the whole job, prompt and parsing included; only the vision
    // path builds its parts and parses the reply here.
    if (!takesVisionPath(input))
        return client->generatePlan(input, cancel);

    const LLMResult<QString> reply =
        client->sendRaw(m_prompts->buildParts(input, input.tabMode, input.contextExtra), cancel);
    if (!reply)
        return std::unexpected(reply.error());
    // The user gets the first reply as a text answer rather than a failure.
    return planFromReply(*client, *m_prompts, *reply, cancel, UnparsablePlan::textOnly,
                         "Plan parse (vision) failed, retrying with repair prompt...");
}

// Unlike generatePlan, the text path is also built and parsed here. The chunks are for the
// caller's display; the plan is made from the complete reply returned at the end.
LLMResult<AgentPlan> ModelRouter::generatePlanStreaming(const AgentInput &input, const ChunkCallback &onChunk,
                                                        const CancellationToken &cancel) const
{
    ORV_CHECK(m_prompts, return std::unexpected(noPrompts()));
    const std::unique_ptr<LLMProvider> client = provider(input.provider, input.model, true);
    qCInfo(OrvLog::ai, "Routing streaming to %s (%s) [mode: %s]", qUtf8Printable(client->displayName()),
           qUtf8Printable(input.model), qUtf8Printable(toRaw(input.tabMode)));

    // The argument type picks the overload: parts carry the images, messages only text.
    const LLMResult<QString> reply =
        takesVisionPath(input)
            ? client->sendRawStreaming(m_prompts->buildParts(input, input.tabMode, input.contextExtra), onChunk,
                                       cancel)
            : client->sendRawStreaming(m_prompts->buildMessages(input, input.tabMode, input.contextExtra),
                                       onChunk, cancel);
    if (!reply)
        return std::unexpected(reply.error());
    return planFromReply(*client, *m_prompts, *reply, cancel, UnparsablePlan::textOnly,
                         "Streaming parse failed, retrying with repair prompt...");
}

// Does not test for the vision path, so the request goes out as plain messages even when an image
// is attached.
LLMResult<BrowserPlan> ModelRouter::generateBrowserPlan(const AgentInput &input,
                                                        const CancellationToken &cancel) const
{
    ORV_CHECK(m_prompts, return std::unexpected(noPrompts()));
    const std::unique_ptr<LLMProvider> client = provider(input.provider, input.model, true);
    qCInfo(OrvLog::ai, "Routing browser plan to %s (%s)", qUtf8Printable(client->displayName()),
           qUtf8Printable(input.model));
    const LLMResult<QString> reply = client->sendRaw(m_prompts->buildMessages(input), cancel);
    if (!reply)
        return std::unexpected(reply.error());
    return browserPlanFrom(*reply);
}

// Needs no prompt source, since the messages arrive ready-made. The router remembers nothing
// between calls, so the caller must pass the whole history each time.
LLMResult<BrowserPlan> ModelRouter::sendBrowserFollowUp(const QList<ChatMessage> &messages,
                                                        ProviderType providerType, const QString &model,
                                                        const CancellationToken &cancel) const
{
    const std::unique_ptr<LLMProvider> client = provider(providerType, model, true);
    const LLMResult<QString> reply = client->sendRaw(messages, cancel);
    if (!reply)
        return std::unexpected(reply.error());
    return browserPlanFrom(*reply);
}

// Example: in round 1 the model asks for two tools, so the conversation grows from 2 to 5 messages
// (one assistant turn, two results). If round 2 brings text, the result is completed with that
// text, two tool results and rounds = 2.
LLMResult<ToolCallingResult> ModelRouter::executeWithTools(const AgentInput &input,
                                                           const ToolCallCallback &onToolCall,
                                                           const StatusCallback &onStatus,
                                                           const CancellationToken &cancel) const
{
    const std::unique_ptr<LLMProvider> client = provider(input.provider, input.model, true);
    // Tested before the prompt source, so a client without tools gives "unsupported" and not an
    // error even when there are no prompts.
    if (!client->supportsToolCalling()) {
        qCInfo(OrvLog::ai, "Provider %s does not support tool calling, falling back to plan mode",
               qUtf8Printable(client->displayName()));
        return ToolCallingResult::unsupported();
    }
    ORV_CHECK(m_prompts, return std::unexpected(noPrompts()));
    // Without the native tools there is nothing to offer: the caller falls back to
    // plan mode as for a client without tools.
    ORV_CHECK(m_tools, return ToolCallingResult::unsupported());

    qCInfo(OrvLog::ai, "Starting tool calling flow with %s (%s)", qUtf8Printable(client->displayName()),
           qUtf8Printable(input.model));
    const QJsonArray tools = m_tools->openAITools(input.model);
    // One executor serves all rounds and is destroyed when the function returns.
    const std::unique_ptr<ToolCallExecuting> executor =
        m_tools->makeReadOnlyExecutor(input.currentDirectory, kToolOutputLimit);
    ORV_CHECK(executor, return ToolCallingResult::unsupported());
    // The conversation is the model's only memory of earlier rounds, since the full array is sent
    // again each time. It starts with these two messages and is only ever appended to.
    QJsonArray conversation{
        plainMessage(QStringLiteral("system"), m_prompts->buildToolCallingSystemPrompt(input.tabMode)),
        plainMessage(QStringLiteral("user"), m_prompts->buildToolCallingUserPrompt(input)),
    };
    QList<OrvToolResult> results;

    // The loop has no condition of its own; it ends through one of the returns inside.
    for (int round = 1;; ++round) {
        // Catches a cancellation that came while the previous round's tools were running, before
        // another request is sent.
        if (cancel.isCancelled())
            return std::unexpected(LLMError::cancelled());
        // Callers may pass no callback; calling an empty std::function would throw.
        if (onStatus)
            onStatus(QStringLiteral("Enviando para ") + client->displayName() + QStringLiteral(" (round ") +
                     QString::number(round) + QStringLiteral(")..."));

        const LLMResult<LLMToolResponse> response = client->sendWithTools(conversation, tools, cancel);
        if (!response)
            return std::unexpected(response.error());
        if (!response->isToolCalls()) {
            const QString text = response->finalText();
            qCInfo(OrvLog::ai, "Round %lld: LLM returned final content (%lld chars)", static_cast<long long>(round),
                   characters(text));
            return ToolCallingResult::completed(text, std::move(results), round);
        }

        const QList<OrvToolCall> calls = response->calls();
        qCInfo(OrvLog::ai, "Round %lld: LLM requested %lld tool(s)", static_cast<long long>(round),
               static_cast<long long>(calls.size()));
        // Has to come before the tool messages: the chat format accepts a tool result only after
        // the assistant turn that requested it.
        conversation.append(assistantToolCallsMessage(calls));
        for (const OrvToolCall &call : calls) {
            if (onToolCall)
                onToolCall(call.name, call.arguments);
            // A failed tool comes back as an ordinary result marked isError. Its text goes to the
            // model like any other, so the model can react to it and the loop goes on.
            OrvToolResult result = executor->execute(call, cancel);
            // The call id ties this result to its request, which matters when one round holds
            // several calls.
            conversation.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                            {QStringLiteral("tool_call_id"), result.callId},
                                            {QStringLiteral("content"), result.content}});
            qCInfo(OrvLog::ai, "Tool %s result: %s (%lld chars)", qUtf8Printable(result.toolName),
                   result.isError ? "ERROR" : "OK", characters(result.content));
            // Moved last, after the conversation and the log have read the result.
            results.append(std::move(result));
        }

        // Checked after the tools have run, so the results of round 10 are still returned to the
        // caller, though the model is not asked again and never sees them.
        if (round == kMaxToolRounds) {
            qCWarning(OrvLog::ai, "Tool calling reached max rounds (%lld)", static_cast<long long>(kMaxToolRounds));
            return ToolCallingResult::maxRoundsReached(std::move(results));
        }
    }
}

} // namespace orv
