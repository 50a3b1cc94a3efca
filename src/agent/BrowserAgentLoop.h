#pragma once
// One request to the browser agent of a tab with a web page open: it asks the model for
// a browser plan, has the page driver perform the plan's actions one by one, sends the
// results and the new page back for the next plan, and stops when the model returns no
// actions or a limit is reached (15 actions per request, 5 rounds).
//
// Page scripts ("runJS"), filled fields ("fill") and loads of another origin or of a
// non-http(s) address ("navigate") wait for the user's answer through
// onApprovalNeeded; a refused action is a failed result and the loop goes on.
//
// The loop writes nothing of the tab itself: it reports to its owner through the
// callbacks, each called on the GUI thread. It lives on the GUI thread; model requests
// run on the global thread pool and answer back queued. Made with create() and kept by
// its owner until one of onComplete, onFailed or onCancelled has been called (exactly
// one is, exactly once); dropping it earlier ends it silently.
#include "agent/BrowserActionResult.h"
#include "ai/LLMError.h"
#include "ai/LLMMessage.h"
#include "models/BrowserPlan.h"
#include "models/ExecutionPlan.h"
#include "models/ConversationTurn.h"
#include "models/PriorRequest.h"
#include "models/StepResult.h"
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class BrowserAgent;
class CancellationToken;
class ModelRouter;
class PromptBuilder;
struct AgentInput;

class BrowserAgentLoop : public std::enable_shared_from_this<BrowserAgentLoop> {
public:
    static constexpr int kMaxActions = 15;
    static constexpr int kMaxRounds = 5; // the first plan is round 0

    static inline const QString kAnalysingPageStatus = QStringLiteral("Analisando página...");
    static inline const QString kGeneratingStatus = QStringLiteral("Gerando plano de ações no browser...");
    static inline const QString kAnalysingResultsStatus = QStringLiteral("Analisando resultados...");
    static inline const QString kCancelledMessage = QStringLiteral("Execução cancelada pelo usuário.");
    static inline const QString kFailedPause =
        QStringLiteral("O item anterior falhou. Continuar ou descartar os restantes?");
    static inline const QString kRefusedOutput = QStringLiteral("Ação recusada pelo usuário");

    // The two model requests; both block a worker thread and honour the token.
    struct Model {
        std::function<LLMResult<BrowserPlan>(const AgentInput &, const CancellationToken &)> firstPlan;
        std::function<LLMResult<BrowserPlan>(const QList<ChatMessage> &, ProviderType, const QString &model,
                                             const CancellationToken &)>
            followUp;

        static Model from(const ModelRouter &router);
    };

    struct Request {
        QString message;           // the request as submitted
        TerminalTab tab;           // the tab as it was when the request started
        std::optional<QUrl> pageURL; // the page the tab shows, until the driver reports another
    };

    // The earlier turns of the tab that fit the model's window beside `otherTokens`.
    struct Conversation {
        QList<ConversationTurn> turns;
        QList<PriorRequest> priorRequests;
    };

    // How a request ended, with what the tab keeps of it.
    struct Outcome {
        QString title;                       // the last plan's; empty after a failure
        QString summary;                     // explanation, a blank line, final note; "Erro: …" after a failure
        QString error;                       // the failure's description; empty after a completion
        std::optional<RichOutput> richOutput; // the last plan's
        QList<StepResult> results;           // one per action performed, in order
        ConversationTurn turn;
    };

    struct Callbacks {
        std::function<Conversation(int contextWindow, int otherTokens)> conversation;
        std::function<void(const QString &status)> onStatus;
        std::function<void(const StepResult &)> onStep;
        // Asks the user about one action; `answer` may be called at once or later, once.
        // Without this callback every such action is refused.
        std::function<void(const BrowserAction &, std::function<void(bool approved)> answer)> onApprovalNeeded;
        std::function<void(const Outcome &)> onComplete;
        std::function<void(const Outcome &)> onFailed;
        std::function<void()> onCancelled;
    };

    static std::shared_ptr<BrowserAgentLoop> create(std::shared_ptr<BrowserAgent> driver, Model model,
                                                    const PromptBuilder &prompts, Callbacks callbacks);
    ~BrowserAgentLoop();
    BrowserAgentLoop(const BrowserAgentLoop &) = delete;
    BrowserAgentLoop &operator=(const BrowserAgentLoop &) = delete;

    // Starts the request; returns before anything is read or asked.
    void start(const Request &request, const CancellationToken &cancel);
    bool isFinished() const;

    // Whether `action` waits for the user on a page at `page`: every "runJS" and "fill",
    // and a "navigate" anywhere but an http(s) address of the page's own origin.
    static bool needsApproval(const BrowserAction &action, const std::optional<QUrl> &page);
    // The step one action result shows on the tab, its texts redacted.
    static StepResult stepResult(const BrowserActionResult &result);
    // The one-step plan the user approves or refuses for `action`: its target (script,
    // field and value, or address) redacted as the detail, and the action with its target
    // as the plan's prompt.
    static ExecutionPlan approvalPlan(const BrowserAction &action, const QString &message, const QUuid &tabId);
    // "[4] click: Abre o menu"; `number` counts over the whole request.
    static QString actionStatus(int number, const BrowserAction &action);

private:
    struct Private;
    BrowserAgentLoop();
    std::unique_ptr<Private> d;

    void onFirstPage(const QString &pageInfo);
    void requestPlan(bool followUp, const AgentInput *input, const QList<ChatMessage> &messages);
    void onPlan(const LLMResult<BrowserPlan> &plan, bool followUp);
    void runRound();
    void nextAction();
    void readPage(std::function<void(const QString &)> done);
    void perform(const BrowserAction &action);
    void onActionDone(const BrowserActionResult &result);
    void onRoundPage(const QString &pageInfo);
    void notePage(const QString &pageInfo);
    void onTokenCancelled();
    bool stopIfCancelled();
    void complete();
    void fail(const QString &description);
    void finishCancelled();
};

} // namespace orv
