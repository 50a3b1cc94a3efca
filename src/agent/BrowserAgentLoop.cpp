/*
 * Drives a browser request as a chain of short steps, each started by the answer to the one
 * before, so the GUI thread is never held while the model thinks or the user decides. A round
 * reads the page, gets a plan from a pool thread, runs its actions one after another and reads the
 * page again for the follow-up. State lives in the private struct and is touched on the GUI thread
 * only; workers get copies. Answers come back through weak pointers and are dropped once the loop
 * is gone or `finished` is set. Cancellation is polled between steps, except that an open question
 * ends at once.
 */
#include "agent/BrowserAgentLoop.h"

#include "agent/BrowserAgent.h"
#include "agent/PromptBuilder.h"
#include "ai/ContextEstimator.h"
#include "ai/ModelCapabilities.h"
#include "ai/ModelRouter.h"
#include "models/AgentInput.h"
#include "platform/Cancellation.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>

namespace orv {

namespace {

const QString kGlobe = QStringLiteral("\U0001F310 ");

// Plain comparison is enough, because QUrl stores the scheme in lower case.
bool isWebScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// Whatever is not https gets 80, so this is meaningful only for the two web schemes; needsApproval
// checks both addresses for that before it compares origins.
int defaultPort(const QString &scheme)
{
    return scheme == u"https" ? 443 : 80;
}

// Scheme, host and port must all match. An https address without a port equals one with :443,
// since both compare as 443, while a subdomain or a change from https to http is another origin.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

// The address the page reports in its snapshot; none for an error object.
std::optional<QUrl> reportedURL(const QString &pageInfo)
{
    // Text that is not a JSON object parses to an empty one, so it ends in the same empty `url` as
    // an error object does.
    const QJsonObject object = QJsonDocument::fromJson(pageInfo.toUtf8()).object();
    const QString url = object.value(QStringLiteral("url")).toString();
    if (url.isEmpty())
        return std::nullopt;
    // Strict parsing rejects a malformed address instead of repairing it into one the page did not
    // report.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

} // namespace

struct BrowserAgentLoop::Private {
    std::shared_ptr<BrowserAgent> driver;
    Model model;
    std::unique_ptr<PromptBuilder> prompts;
    Callbacks callbacks;

    Request request;
    // Empty until start(); requestPlan dereferences it unchecked, so no request may be made before
    // that.
    std::optional<CancellationToken> cancel;
    CancellationToken::Registration cancelRegistration;
    // The last known address of the page, against which a "navigate" is judged.
    std::optional<QUrl> page;

    // The latest plan only: each follow-up replaces it, and the outcome takes its title and texts
    // from the one held at the end.
    BrowserPlan plan;
    // Grows over the whole request and is not cleared between rounds: its size is what counts
    // against kMaxActions, and every follow-up prompt gets the full list.
    QList<BrowserActionResult> results;
    QList<StepResult> steps;
    int round = 0;
    // Position in the current plan, back to 0 with each round, unlike the size of `results`.
    qsizetype actionIndex = 0;
    // Raised for every question to the user, so that a late answer to an abandoned one
    // is ignored.
    quint64 approvalTicket = 0;
    // True only while a question is open. It lets a cancellation end the run at once and makes a
    // second answer to the same question do nothing.
    bool awaitingApproval = false;
    bool finished = false;

    bool cancelled() const { return cancel && cancel->isCancelled(); }
};

BrowserAgentLoop::BrowserAgentLoop() : d(std::make_unique<Private>()) {}

// Defined here because the unique_ptr can delete Private only where that type is complete.
BrowserAgentLoop::~BrowserAgentLoop() = default;

std::shared_ptr<BrowserAgentLoop> BrowserAgentLoop::create(std::shared_ptr<BrowserAgent> driver, Model model,
                                                           const PromptBuilder &prompts, Callbacks callbacks)
{
    // The constructor is private, so make_shared cannot reach it. The loop must be owned by a
    // shared_ptr, or weak_from_this() would give empty pointers and every answer would be lost.
    std::shared_ptr<BrowserAgentLoop> loop(new BrowserAgentLoop());
    loop->d->driver = std::move(driver);
    loop->d->model = std::move(model);
    loop->d->prompts = std::make_unique<PromptBuilder>(prompts);
    loop->d->callbacks = std::move(callbacks);
    return loop;
}

BrowserAgentLoop::Model BrowserAgentLoop::Model::from(const ModelRouter &router)
{
    Model model;
    // The router is captured by value: the function is called later on a pool thread, when the
    // caller's reference may be gone.
    model.firstPlan = [router](const AgentInput &input, const CancellationToken &cancel) {
        return router.generateBrowserPlan(input, cancel);
    };
    model.followUp = [router](const QList<ChatMessage> &messages, ProviderType provider, const QString &name,
                              const CancellationToken &cancel) {
        return router.sendBrowserFollowUp(messages, provider, name, cancel);
    };
    return model;
}

bool BrowserAgentLoop::isFinished() const
{
    return d->finished;
}

// ---- Rules ------------------------------------------------------------------------------

bool BrowserAgentLoop::needsApproval(const BrowserAction &action, const std::optional<QUrl> &page)
{
    // These two wait whatever the page is, so they are decided before any address is looked at.
    if (action.action == u"runJS" || action.action == u"fill")
        return true;
    if (action.action != u"navigate")
        return false;
    // Without an address the driver loads nothing.
    if (!action.value || action.value->isEmpty())
        return false;
    // Doubt leads to a question: an unparsable target, an unknown page or a non-web scheme on
    // either side waits for the user. A relative target such as "/x" has no scheme and therefore
    // waits too, even though it would stay on the same site.
    const QUrl target(*action.value, QUrl::StrictMode);
    return !target.isValid() || !isWebScheme(target.scheme()) || !page || !page->isValid()
        || !isWebScheme(page->scheme()) || !sameOrigin(target, *page);
}

StepResult BrowserAgentLoop::stepResult(const BrowserActionResult &result)
{
    // Redacted once here, and both output streams below are filled from this text rather than from
    // the raw output.
    const SecretRedactor::Result out = SecretRedactor::redact(result.output);
    StepResult step;
    step.id = QUuid::createUuid();
    step.command = kGlobe + result.action.action;
    if (result.action.selector)
        step.command += QStringLiteral(" (") + *result.action.selector + QLatin1Char(')');
    step.output.command = result.action.action;
    step.output.stdoutText = out.text;
    // A failed action shows its text in both streams, since the output is then also the error
    // message.
    step.output.stderrText = result.success ? QString() : out.text;
    step.output.exitCode = result.success ? 0 : 1;
    step.output.timedOut = false;
    // One entry per kind in a stable order: two secrets of one kind and one of another give two
    // entries.
    QStringList kinds = out.kinds;
    kinds.removeDuplicates();
    kinds.sort();
    step.output.redactedSecrets = kinds;
    step.risk = RiskLevel::readOnly;
    step.wasBlocked = false;
    return step;
}

ExecutionPlan BrowserAgentLoop::approvalPlan(const BrowserAction &action, const QString &message,
                                            const QUuid &tabId)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ExecutionPlan plan;
    plan.id = QUuid::createUuid();
    plan.sessionId = QUuid::createUuid();
    plan.createdAt = now;

    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.sessionId = plan.sessionId;
    step.tabId = uuidText(tabId);
    step.timestamp = now;
    step.kind = ExecutionStepKind::toolCall;
    step.title = kGlobe + action.action + QStringLiteral(": ") + action.reason;
    QString target = action.value.value_or(QString());
    // For selector "#q" and value "tea" the target reads "#q = tea"; the other actions show the
    // value alone.
    if (action.action == u"fill")
        target = action.selector.value_or(QString()) + QStringLiteral(" = ") + target;
    // Redaction runs on the joined text, so the selector is covered as well as the value.
    step.detail = SecretRedactor::redact(target).text;
    step.risk = action.action == u"runJS" ? RiskLevel::high : RiskLevel::medium;
    step.dryRun = true;
    step.userPrompt = message;
    plan.steps.append(step);
    // The confirmation shows the plan's prompt in its header, while steps start folded:
    // what is about to run must be readable without unfolding anything.
    plan.userPrompt = step.detail.isEmpty() ? step.title : step.title + QLatin1Char('\n') + step.detail;
    return plan;
}

QString BrowserAgentLoop::actionStatus(int number, const BrowserAction &action)
{
    return QLatin1Char('[') + QString::number(number) + QStringLiteral("] ") + action.action + QStringLiteral(": ")
        + action.reason;
}

// ---- The run ----------------------------------------------------------------------------

void BrowserAgentLoop::start(const Request &request, const CancellationToken &cancel)
{
    d->request = request;
    d->page = request.pageURL;
    d->cancel = cancel;
    // A question to the user may be open when the run is stopped: the run ends at once
    // rather than waiting for an answer that may never come.
    const std::weak_ptr<BrowserAgentLoop> weak = weak_from_this();
    // The handler only posts to the application object, so the loop's state is touched on the GUI
    // thread whichever thread cancels. The weak pointer keeps the callback from prolonging the
    // loop's life.
    d->cancelRegistration = cancel.onCancel([weak] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const auto loop = weak.lock())
                    loop->onTokenCancelled();
            },
            Qt::QueuedConnection);
    });
    // Queued, so that the owner has stored the loop before any callback reaches it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            const auto loop = weak.lock();
            if (!loop || loop->d->finished)
                return;
            loop->readPage([weak](const QString &pageInfo) {
                if (const auto l = weak.lock())
                    l->onFirstPage(pageInfo);
            });
        },
        Qt::QueuedConnection);
}

void BrowserAgentLoop::onFirstPage(const QString &pageInfo)
{
    if (d->finished)
        return;
    // Done before planning, so that the first actions are judged against the address the page
    // reports and not the one the request came with.
    notePage(pageInfo);
    const TerminalTab &tab = d->request.tab;
    const ModelCapabilities caps = capabilities(tab.model);
    // The message and the snapshot take their share of the context window first; the owner fits
    // earlier turns into what is left. Without the callback the model gets no history.
    const qint64 otherTokens =
        ContextEstimator::tokens(d->request.message) + ContextEstimator::tokens(pageInfo);
    const Conversation conversation =
        d->callbacks.conversation ? d->callbacks.conversation(caps.contextWindow, int(otherTokens)) : Conversation{};

    AgentInput input;
    input.userMessage = d->request.message;
    input.currentDirectory = tab.currentDirectory;
    input.provider = tab.provider;
    input.model = tab.model;
    input.isBrowserMode = true;
    input.browserPageInfo = pageInfo;
    input.tabMode = tab.tabMode;
    input.conversationTurns = conversation.turns;
    input.priorRequests = conversation.priorRequests;

    // The first check of the token in a run: one cancelled before or during the page read stops
    // here, before a model request is spent.
    if (stopIfCancelled())
        return;
    if (d->callbacks.onStatus)
        d->callbacks.onStatus(kGeneratingStatus);
    // The address of a local is enough, because requestPlan copies the input before it returns.
    requestPlan(false, &input, {});
}

// `input` is read only for a first plan and must not be null then; `messages` is read only for a
// follow-up.
void BrowserAgentLoop::requestPlan(bool followUp, const AgentInput *input, const QList<ChatMessage> &messages)
{
    const std::weak_ptr<BrowserAgentLoop> weak = weak_from_this();
    const CancellationToken cancel = *d->cancel;
    const TerminalTab tab = d->request.tab;
    // The worker holds its own copy of the request functions: the loop may be gone when
    // the model answers.
    std::function<LLMResult<BrowserPlan>()> call;
    if (followUp) {
        call = [fn = d->model.followUp, messages, tab, cancel] {
            // A missing request function becomes an ordinary error result, so the run ends through
            // fail() instead of throwing on the worker.
            return fn ? fn(messages, tab.provider, tab.model, cancel)
                      : LLMResult<BrowserPlan>(std::unexpected(LLMError::api(QStringLiteral("No browser model"))));
        };
    } else {
        call = [fn = d->model.firstPlan, in = *input, cancel] {
            return fn ? fn(in, cancel)
                      : LLMResult<BrowserPlan>(std::unexpected(LLMError::api(QStringLiteral("No browser model"))));
        };
    }
    // The blocking call happens here, with captured copies only. The result is posted back and
    // silently dropped if the loop has been released meanwhile.
    QThreadPool::globalInstance()->start([weak, call, followUp] {
        const LLMResult<BrowserPlan> plan = call();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, plan, followUp] {
                if (const auto loop = weak.lock())
                    loop->onPlan(plan, followUp);
            },
            Qt::QueuedConnection);
    });
}

void BrowserAgentLoop::onPlan(const LLMResult<BrowserPlan> &plan, bool followUp)
{
    if (d->finished)
        return;
    if (!plan) {
        // A request stopped by its token comes back as an error, but it must end the run as
        // cancelled and not as failed.
        if (plan.error().isCancellation())
            finishCancelled();
        else
            fail(plan.error().userDescription());
        return;
    }
    // A plan that arrives after the user stopped the run is not acted on, not even to
    // complete with it.
    if (stopIfCancelled())
        return;
    d->plan = *plan;
    // The first plan stays round 0, so the fifth follow-up brings this to 5.
    if (followUp)
        ++d->round;
    runRound();
}

void BrowserAgentLoop::runRound()
{
    // The plan that meets a limit still supplies the final texts, but its actions are not run.
    // With kMaxRounds at 5, rounds 0 to 4 act and the plan of round 5 only closes the request.
    if (d->plan.browserActions.isEmpty() || d->results.size() >= kMaxActions || d->round >= kMaxRounds) {
        complete();
        return;
    }
    if (stopIfCancelled())
        return;
    d->actionIndex = 0;
    nextAction();
}

void BrowserAgentLoop::nextAction()
{
    if (stopIfCancelled())
        return;
    // The end of a round: the check above is also the one after the round.
    if (d->actionIndex >= d->plan.browserActions.size() || d->results.size() >= kMaxActions) {
        // Also reached in mid-plan at the action limit: after 12 results a plan of 5 actions runs
        // 3 and drops 2. One more follow-up is then requested, so the model can sum up, and
        // runRound completes with it.
        const std::weak_ptr<BrowserAgentLoop> weak = weak_from_this();
        readPage([weak](const QString &pageInfo) {
            if (const auto loop = weak.lock())
                loop->onRoundPage(pageInfo);
        });
        return;
    }
    const BrowserAction action = d->plan.browserActions.at(d->actionIndex);
    // Numbered by results so far, so the count runs on across rounds: after 4 results the next
    // action is [5].
    if (d->callbacks.onStatus)
        d->callbacks.onStatus(actionStatus(int(d->results.size()) + 1, action));
    if (!needsApproval(action, d->page)) {
        perform(action);
        return;
    }
    if (!d->callbacks.onApprovalNeeded) {
        // A refusal is recorded like any failed action, so the follow-up prompt tells the model
        // about it.
        onActionDone({action, kRefusedOutput, false});
        return;
    }
    // Ticket and flag are set before the callback is called, because it may answer before it
    // returns.
    const quint64 ticket = ++d->approvalTicket;
    d->awaitingApproval = true;
    const std::weak_ptr<BrowserAgentLoop> weak = weak_from_this();
    d->callbacks.onApprovalNeeded(action, [weak, ticket, action](bool approved) {
        const auto loop = weak.lock();
        // Drops an answer that is late, repeated or meant for an earlier question: ticket 2 does
        // nothing once 3 is open.
        if (!loop || loop->d->finished || !loop->d->awaitingApproval || loop->d->approvalTicket != ticket)
            return;
        loop->d->awaitingApproval = false;
        // The token may have been cancelled while its queued handler has not run yet; without this
        // check an approval in that gap would still perform the action.
        if (loop->stopIfCancelled())
            return;
        if (approved)
            loop->perform(action);
        else
            loop->onActionDone({action, kRefusedOutput, false});
    });
}

void BrowserAgentLoop::readPage(std::function<void(const QString &)> done)
{
    // The same answers the driver gives when its web view is gone.
    if (!d->driver) {
        // Answered before returning, so callers must be ready for `done` to run inside readPage.
        done(QStringLiteral(R"({"error": "Browser not attached"})"));
        return;
    }
    d->driver->getPageInfo(std::move(done));
}

void BrowserAgentLoop::perform(const BrowserAction &action)
{
    if (!d->driver) {
        onActionDone({action, QStringLiteral("Browser não está aberto"), false});
        return;
    }
    const std::weak_ptr<BrowserAgentLoop> weak = weak_from_this();
    d->driver->executeAction(action, [weak](const BrowserActionResult &result) {
        if (const auto loop = weak.lock())
            loop->onActionDone(result);
    });
}

// Every action ends here, whether performed, failed or refused. A driver that answers at once
// makes this and nextAction call each other recursively, to a depth bounded by kMaxActions.
void BrowserAgentLoop::onActionDone(const BrowserActionResult &result)
{
    if (d->finished)
        return;
    d->results.append(result);
    // A page read asked for by the plan itself refreshes the address in mid-round, so later
    // actions of the same plan are judged against it.
    if (result.success && result.action.action == u"getPageInfo")
        notePage(result.output);
    const StepResult step = stepResult(result);
    d->steps.append(step);
    if (d->callbacks.onStep)
        d->callbacks.onStep(step);
    // Advances after a failure too: one failed action does not stop the rest of the plan.
    ++d->actionIndex;
    nextAction();
}

void BrowserAgentLoop::onRoundPage(const QString &pageInfo)
{
    if (d->finished)
        return;
    notePage(pageInfo);
    const QString followUp = d->prompts->buildBrowserFollowUpMessage(d->request.message, d->results, pageInfo);
    // Each follow-up is a fresh two-message exchange without the model's earlier replies, so
    // whatever it must remember has to be in the follow-up text.
    const QList<ChatMessage> messages{ChatMessage{QStringLiteral("system"), PromptBuilder::browserRoleText()},
                                      ChatMessage{QStringLiteral("user"), followUp}};
    if (d->callbacks.onStatus)
        d->callbacks.onStatus(kAnalysingResultsStatus);
    requestPlan(true, nullptr, messages);
}

void BrowserAgentLoop::notePage(const QString &pageInfo)
{
    // An unreadable page leaves the earlier address in place instead of clearing it.
    if (const auto url = reportedURL(pageInfo))
        d->page = url;
}

void BrowserAgentLoop::onTokenCancelled()
{
    // With no question open nothing is done here: the pending driver or model answer leads to the
    // next stopIfCancelled.
    if (!d->finished && d->awaitingApproval)
        finishCancelled();
}

// True means the run has ended and onCancelled has been called, so the caller must return without
// doing more.
bool BrowserAgentLoop::stopIfCancelled()
{
    if (!d->cancelled())
        return false;
    finishCancelled();
    return true;
}

// ---- Endings ----------------------------------------------------------------------------

void BrowserAgentLoop::complete()
{
    // Set before the callback, so that anything arriving during or after it finds the run over and
    // a second ending cannot follow.
    d->finished = true;
    const BrowserPlan &plan = d->plan;
    Outcome outcome;
    outcome.title = plan.title;
    outcome.summary = plan.explanation + QStringLiteral("\n\n") + plan.finalNote;
    outcome.richOutput = plan.richOutput;
    outcome.results = d->steps;
    // With no steps this is true: a plan that only answers in words counts as a success.
    const bool succeeded = std::ranges::all_of(d->steps, [](const StepResult &s) { return s.output.succeeded(); });
    outcome.turn = ConversationTurn::make(d->request.message, nullptr, d->steps,
                                         kGlobe + plan.title + QLatin1Char('\n') + outcome.summary, succeeded,
                                         plan.richOutput, std::nullopt);
    // The owner may drop the loop from inside its callback: both stay alive until it returns.
    const auto keep = shared_from_this();
    if (const auto onComplete = d->callbacks.onComplete)
        onComplete(outcome);
}

// Steps already performed are kept in the outcome and the turn, so a model error in a later round
// does not hide what was done to the page.
void BrowserAgentLoop::fail(const QString &description)
{
    d->finished = true;
    qCCritical(OrvLog::ai, "Browser agent error: %s", qUtf8Printable(description));
    Outcome outcome;
    outcome.error = description;
    outcome.summary = QStringLiteral("Erro: ") + description;
    outcome.results = d->steps;
    outcome.turn = ConversationTurn::make(d->request.message, nullptr, d->steps, kGlobe + outcome.summary, false,
                                         std::nullopt, std::nullopt);
    const auto keep = shared_from_this();
    if (const auto onFailed = d->callbacks.onFailed)
        onFailed(outcome);
}

void BrowserAgentLoop::finishCancelled()
{
    d->finished = true;
    // Closes an open question, so its later answer is ignored. No outcome is handed over: the
    // owner has only the steps it received through onStep.
    d->awaitingApproval = false;
    const auto keep = shared_from_this();
    if (const auto onCancelled = d->callbacks.onCancelled)
        onCancelled();
}

} // namespace orv
