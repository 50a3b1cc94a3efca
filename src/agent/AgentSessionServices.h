#pragma once
// What a tab's agent session needs of the rest of the application, in one struct that
// the application fills once at start-up and shares between the sessions of all tabs.
// Each member is a small function; `missingRequired()` names the required ones left
// unset, so the start-up wiring can refuse to run without them. The optional ones do
// nothing when unset. Called on the GUI thread unless a member says otherwise.
#include "agent/DeliveryProposal.h"
#include "agent/ExecutorRecords.h"
#include "agent/ExecutorServices.h"
#include "agent/PromptStores.h"
#include "ai/ModelRouter.h"
#include "memory/PersonalizationSources.h"
#include "models/AgentPlan.h"
#include "models/ConversationTurn.h"
#include "models/ExecutionPlan.h"
#include "models/HistoryEntry.h"
#include "models/TerminalTab.h"
#include "platform/Optional.h"
#include "safety/MCPCallRisk.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class BrowserAgent;
class TabKindRegistry;
class TerminalSession;

struct AgentSessionServices {
    // ---- Required ---------------------------------------------------------------------
    // The tab as it is now; none once it has closed.
    std::function<std::optional<TerminalTab>(const QUuid &tabId)> liveTab;
    // The tab's effective shell (its focused pane in a mosaic), started in `folder` when
    // it has none yet.
    std::function<std::shared_ptr<TerminalSession>(const TerminalTab &tab, const QString &folder)> terminal;
    // The context text of a request made in the tab, packed for the prompt.
    std::function<QString(const TerminalTab &tab, const QString &request)> requestContext;
    // The model router of a request; called for each one, so settings changes apply.
    std::function<ModelRouter()> router;
    // The backends of a run.
    std::function<ExecutorServices()> executorServices;
    // The folders in which the agent may write without asking.
    std::function<QStringList()> writablePaths;
    // What each kind of tab tells the agent (whether it takes requests, its prompts and
    // context); without it every tab would be prompted as a plain shell.
    std::shared_ptr<const TabKindRegistry> tabKinds;

    // ---- Optional ---------------------------------------------------------------------
    // The stores every prompt's personal blocks are read from; incomplete: the prompts
    // carry no personalisation (the start-up check names it).
    PersonalizationServices personalization;
    // The settings, skills and scratch folder every prompt reads; without a scratch
    // store no prompt can be built.
    PromptStores prompts;
    // The configured MCP servers' tools for the prompt, narrowed by the request.
    std::function<QString(const QString &request)> mcpToolsContext;
    // The read-only hints the running MCP servers gave for their tools; without them
    // every MCP call counts as a change. Read on the GUI thread, handed to workers.
    std::function<MCPCallRisk::ReadOnlyHints()> mcpReadOnlyHints;
    // The page driver the embedded browser attached to the tab, if any.
    std::function<std::shared_ptr<BrowserAgent>(const QUuid &tabId)> browserAgent;
    // The in-app notices of a tab ("approval:" + tab id; review ready).
    std::function<void(const QUuid &tabId, const QString &title)> postApprovalPending;
    std::function<void(const QUuid &tabId)> removeApprovalNotifications;
    // A run changed files in `folder`: the notice goes up when the folder is a git working
    // tree (asked off the GUI thread).
    std::function<void(const QUuid &tabId, const QString &title, const QString &folder)> postReviewReady;
    // The conversation history of finished requests (agentPlan entries).
    std::function<void(const HistoryEntry &)> appendHistory;
    // A typed request of a run (open a terminal in a folder).
    std::function<void(const QUuid &tabId, const AgentActionRequest &)> performAction;
    // The clock of start and end times; the system clock when unset.
    Optional<std::function<QDateTime()>> now = {};
    // A WhatsApp send the application carries out itself: the plan of its send calls,
    // prepared (instance and contact found, nothing sent), for approval. Asked before a
    // request's first plan (`afterPlan` false; nothing lets the model plan) and when a
    // run's plan ended without sending (`afterPlan` true; nothing ends the run as it is,
    // an error ends it failed). Answers once, on the GUI thread.
    std::function<void(const TerminalTab &tab, const QString &request, const QString &contextExtra,
                       const QList<ConversationTurn> &priorTurns, bool afterPlan,
                       std::function<void(DeliveryProposal)> answer)>
        directDelivery;
    // A dry-run confirmation of some tab waits for the user: the application shows one
    // at a time, so another tab's question is answered `cancel` at once.
    std::function<bool()> dryRunWaiting;
    // The checked-out branch of a git tab's folder, read fresh; none when not known.
    std::function<std::optional<QString>(const TerminalTab &tab)> gitBranch;
    // Keeps a pinned memory of the user's: a project's (`projectPath`, the project's
    // folder) or a global one (none).
    std::function<void(const QString &text, const std::optional<QString> &projectPath)> pinMemory;

    // The names of the required members that are unset, in declaration order.
    QStringList missingRequired() const
    {
        QStringList missing;
        const auto check = [&](bool set, const char *name) {
            if (!set)
                missing.append(QString::fromLatin1(name));
        };
        check(bool(liveTab), "liveTab");
        check(bool(terminal), "terminal");
        check(bool(requestContext), "requestContext");
        check(bool(router), "router");
        check(bool(executorServices), "executorServices");
        check(bool(writablePaths), "writablePaths");
        check(bool(tabKinds), "tabKinds");
        return missing;
    }
};

} // namespace orv
