#pragma once
// Every prompt of an agent run: the messages of a plan request (system: personalisation,
// the shared header and the role text of the tab's kind; user: the user message of the
// tab's kind, built from the blocks below), the tool-calling request, the
// follow-up after each batch of commands, the MCP results block, the browser agent's
// messages and follow-up, the repair request and the conversation history block.
//
// The model router and its provider clients read it through RouterPromptSource. Outside
// text (terminal output, command output, MCP results, web pages, attached files) is
// fenced as untrusted data and redacted. Keeps nothing between calls; any thread.
#include "agent/PromptEnvironment.h"
#include "ai/RouterPromptSource.h"
#include "models/SuccessCriterion.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

struct BrowserActionResult;
struct ConversationTurn;
struct FileAttachment;
struct PriorRequest;
struct StepResult;

struct MCPToolResult;
// One MCP tool result as the results block renders it.
using MCPResultText = MCPToolResult;

class PromptBuilder final : public RouterPromptSource {
public:
    explicit PromptBuilder(PromptEnvironment environment);

    const PromptEnvironment &environment() const { return m_environment; }

    // --- RouterPromptSource ------------------------------------------------------
    // Browser messages for an input in browser mode, else the plan messages of its tab.
    QList<ChatMessage> buildMessages(const AgentInput &input) const override;
    QList<ChatMessage> buildMessages(const AgentInput &input, TabMode tabMode,
                                     const QString &contextExtra) const override;
    // The same with the image attachments as image parts of the last message.
    QList<LLMMessage> buildParts(const AgentInput &input, TabMode tabMode, const QString &contextExtra) const override;
    QString buildToolCallingSystemPrompt(TabMode tabMode) const override;
    QString buildToolCallingUserPrompt(const AgentInput &input) const override;
    // The one repair request after a plan reply that does not parse.
    QList<ChatMessage> buildRepairPrompt(const QString &rawResponse) const override;

    // --- User prompts of a plan request ---------------------------------------------
    // The plain user message: the machine, memories and history, the terminal's last
    // 50 lines, MCP tools, attachments and the request (or the active skill). The
    // request's context is not part of it.
    QString buildUserPrompt(const AgentInput &input, const PersonalBlocks &personal) const;
    // The blocks the user messages of the kinds of tab are built from (TabPrompts).
    // "System:", "Shell:" and "Current directory:" lines.
    QString environmentLines(const AgentInput &input) const;
    // Where large texts go instead of the prompt.
    QString scratchLine() const;
    QString memoryAndHistory(const AgentInput &input, const PersonalBlocks &personal) const;
    // The terminal's last `lines` lines fenced as untrusted, between `title` and `end`;
    // empty without terminal text.
    static QString terminalTail(const AgentInput &input, qsizetype lines, const QString &title, const QString &end);
    QString baseContextHeader(const AgentInput &input, const PersonalBlocks &personal, const QString &extraContext,
                              const QString &mcp) const;
    // The continuity block, the pre-plan hint and the fitted request, joined.
    QString closingUserBlock(const AgentInput &input) const;
    QString continuityBlock(const AgentInput &input) const;
    QString attachmentBlocks(const QList<FileAttachment> &attachments) const;

    struct SkillRequest {
        SkillInfo skill;
        QString message; // the request without its skill prefix
    };
    // A message "[SKILL: <name>]...\n\nUser request: <request>" whose skill exists.
    std::optional<SkillRequest> buildSkillContext(const QString &message) const;

    QString buildToolCallingUserPrompt(const AgentInput &input, const PersonalBlocks &personal) const;

    // --- Later exchanges of a run ---------------------------------------------------
    QString buildFollowUpMessage(const QString &originalRequest, const QList<StepResult> &results,
                                 const std::optional<QList<SuccessCriterion>> &successCriteria) const;
    static QString renderStepResults(const QList<StepResult> &results);
    // Empty for no results, so that the caller adds nothing.
    static QString buildMCPResultsContext(const QList<MCPResultText> &results);
    QString buildBrowserUserPrompt(const AgentInput &input, const PersonalBlocks &personal) const;
    QString buildBrowserFollowUpMessage(const QString &originalRequest, const QList<BrowserActionResult> &results,
                                        const QString &pageInfo) const;
    static QString browserRoleText();

    // --- History ------------------------------------------------------------------
    // Earlier turns of the tab and the older requests that no longer fit, oldest first;
    // empty with the history setting off or nothing to show.
    QString buildConversationHistoryBlock(const QList<ConversationTurn> &turns,
                                          const QList<PriorRequest> &priorRequests) const;

    static QString toolCallingSection(const PromptPlatform &platform);

private:
    QString compacted(const QString &request) const;

    PromptEnvironment m_environment;
};

} // namespace orv
