#pragma once
// Sends a document, or a functional summary of it, to a WhatsApp contact through the
// user's WhatsApp MCP server, without a model: the heuristics that decide whether a
// request asks for such a send (and to whom, and which document), the preparation
// (instance list and contact search, which change nothing) that ends in a plan the user
// approves, and the sending of that plan, one message after another. Also the prompt
// block that reminds a model of an unfinished send.
//
// Only the share block the application wrote and the lines it wrote itself count as
// context: text inside untrusted fences (chats, output, pages) never names a file or a
// recipient. Hidden folders and credential stores are never read. GUI thread, except
// the pure functions (any thread); files are read off the GUI thread.
#include "agent/DeliveryProposal.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"
#include "models/StepResult.h"
#include "whatsapp/WhatsAppSummaryBuilder.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orv {

class MCPManager;
class ModelRouter;
struct MCPToolResult;
enum class ProviderType;

namespace WhatsAppDeliveryOrchestrator {

inline constexpr qsizetype kReadLimit = 5 * 1024 * 1024;

// The server of the first listed tool whose name begins with "whatsapp_".
std::optional<QString> whatsAppServerName(const MCPManager &mcp);

bool hasExplicitWhatsAppSendIntent(const QString &text);
bool hasSendIntent(const QString &text);
bool mentionsChatRelay(const QString &text);
bool hasCompletedWhatsAppSend(const ConversationTurn &turn);
bool hasPendingWhatsAppFlow(const QList<ConversationTurn> &priorTurns);
bool isContinuationRequest(const QString &text, const QList<ConversationTurn> &priorTurns);

bool isPlausiblePersonName(const QString &name);
std::optional<QString> looksLikePersonName(const QString &text);
std::optional<QString> extractRecipientFromText(const QString &text);
std::optional<QString> extractRecipientFromBlob(const QString &blob);
std::optional<QString> extractRecipient(const QString &text, const QList<ConversationTurn> &priorTurns,
                                        const QString &contextExtra);

struct ShareMeta {
    QString path;
    QString fileName;
    std::optional<QString> recipientHint;
    std::optional<WhatsAppSummaryBuilder::DeliveryIntent> deliveryMode;
    bool operator==(const ShareMeta &) const = default;
};
std::optional<ShareMeta> parseShareMeta(const QString &contextExtra);

struct Payload {
    QString fileName;
    QString fullText;
    bool operator==(const Payload &) const = default;
};
// Reads at most kReadLimit bytes of each candidate file. Blocking: call it off the GUI
// thread. `latin1Fallback`: a file that is not UTF-8 is read as ISO Latin-1.
std::optional<Payload> resolvePayload(const QString &contextExtra, bool latin1Fallback);
std::optional<QString> extractDirectory(const QString &text);
std::optional<QString> extractContentBlock(const QString &text);
// Hidden folders and the usual credential stores are never sent.
bool isPrivatePath(const QString &path);

// Whether a direct delivery applies; these read candidate files (blocking, off the GUI
// thread). `serverName` is whatsAppServerName(), read on the GUI thread.
bool canDeliverImmediately(const std::optional<QString> &serverName, const QString &userMessage,
                           const QString &contextExtra, const QList<ConversationTurn> &priorTurns);
bool shouldAutoDeliver(const std::optional<QString> &serverName, const QString &userMessage,
                       const QString &contextExtra, const QList<ConversationTurn> &priorTurns);

// The pending-send block, or none when no earlier send is unfinished.
std::optional<QString> buildPendingContextBlock(const QString &userMessage, const QList<ConversationTurn> &priorTurns,
                                                const QString &contextExtra);

struct DeliveryError {
    enum class Kind {
        listInstancesFailed,
        contactNotFound,
        noPhoneNumber,
        sendFailed,
        partialSend,
        mcpNotConnected,
        noContent,
        noRecipient,
        noInstance,
        emptyContent,
        cancelled
    };
    Kind kind = Kind::noContent;
    QString text;
    int sent = 0;
    int total = 0;
    int failedAt = 0;
    // The steps made before the failure.
    QList<StepResult> steps;

    QString description() const;
};

// What the user approves before anything is sent.
struct DeliveryPlan {
    QString server;
    QString instanceId;
    QString recipientName;
    QString phoneNumber;
    QString fileName;
    QStringList messages;
    QList<StepResult> steps; // the list and search calls already made
    // "Enviar 3 mensagem(ns) para Ana (5511…) — relatorio.md", then the first lines.
    QString preview() const;
};

struct DeliveryReport {
    QString recipientName;
    QString phoneNumber;
    int messagesSent = 0;
    QString fileName;
    QList<StepResult> stepResults;
    QString summary() const;
};

// A summary of a document that is not in Portuguese, by the tab's model; none: the
// functional summary.
using Summarizer = std::function<void(const QString &fullText, const QString &fileName,
                                      std::function<void(std::optional<QString>)> done)>;
// Asks the tab's model for a short functional summary in Brazilian Portuguese, off the
// GUI thread; answers on the GUI thread, none when the model fails or says nothing.
Summarizer modelSummarizer(const ModelRouter &router, ProviderType provider, const QString &model);

// The steps of one MCP call.
StepResult stepFrom(const MCPToolResult &result, const QString &label);
std::optional<QString> parseInstanceId(const QString &content);
struct ChatMatch {
    QString name;
    std::optional<QString> phoneNumber;
    bool operator==(const ChatMatch &) const = default;
};
std::optional<ChatMatch> bestChatMatch(const QList<QJsonObject> &chats, const QString &query);

// Server, document, recipient, instance, contact and messages; sends nothing.
void prepare(MCPManager &mcp, const QString &userMessage, const QString &contextExtra,
             const QList<ConversationTurn> &priorTurns, Summarizer summarizer,
             std::function<void(std::expected<DeliveryPlan, DeliveryError>)> done);

struct SendOptions {
    std::chrono::milliseconds minPause{300};
    std::chrono::milliseconds maxPause{800};
    // Checked before each message: once set, nothing more is sent.
    std::shared_ptr<std::atomic_bool> cancelled;
};
// Sends the approved plan's messages in order; the first failed part ends the delivery.
void send(MCPManager &mcp, const DeliveryPlan &plan, SendOptions options,
          std::function<void(std::expected<DeliveryReport, DeliveryError>)> done);

// How the run of an approved plan's sends went, from the run's steps in order: the
// report when every message was accepted, else where the sends stopped (a failed part,
// or a run that ended before the last message).
std::expected<DeliveryReport, DeliveryError> reportOf(const DeliveryPlan &plan, const QList<StepResult> &results);

// Before a request is planned, or after a model's plan ran without sending it.
enum class DeliveryPhase { immediate, fallback };
// `plan`: the send calls, for approval, with `outcome` reading their run's end (logged
// when it failed); `error`, after a plan only: why no delivery could be prepared.
using DirectDeliveryAnswer = DeliveryProposal;
// The request as an agent plan of send calls for approval, when the phase's predicate
// says a direct delivery applies; neither plan nor error otherwise. A failed preparation
// is logged: before planning the model then plans, after a plan its description comes back.
void planDirectDelivery(MCPManager &mcp, DeliveryPhase phase, const QString &userMessage, const QString &contextExtra,
                        const QList<ConversationTurn> &priorTurns, Summarizer summarizer,
                        std::function<void(DirectDeliveryAnswer)> answer);
AgentPlan agentPlanFor(const DeliveryPlan &plan);

} // namespace WhatsAppDeliveryOrchestrator

} // namespace orv
