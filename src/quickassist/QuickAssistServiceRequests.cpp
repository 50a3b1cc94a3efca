// Requests: the entry points of the panel, the guard, the assembly of the messages,
// the streamed call through Quick Assist's own provider client, and the answer.
#include "quickassist/QuickAssistService.h"

#include "ai/GeminiProvider.h"
#include "ai/LLMProvider.h"
#include "ai/OllamaProvider.h"
#include "ai/OpenAIProvider.h"
#include "ai/ProviderSettings.h"
#include "config/ConfigStore.h"
#include "config/MemorySettings.h"
#include "config/QuickAssistSettings.h"
#include "platform/OrvLog.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistPrompt.h"
#include "quickassist/QuickAssistSensitivity.h"
#include "quickassist/QuickAssistServicePrivate.h"
#include "safety/SecretRedactor.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

// Passes a built-in action to send() with its task, its label and whether the answer is meant to
// replace the text.
void QuickAssistService::run(QuickAssistAction action)
{
    d->lastActionLabel = displayLabel(action);
    // Set before send(), because dispatchRequest() copies the audience into the prompt options.
    // The value stays for later requests until something sets it again.
    if (action == QuickAssistAction::agentPrompt)
        d->audience = QuickAssistAudience::codingAgent;
    // These four actions answer about the content and leave the draft alone. The others count as
    // rewrites, whose proposal finish() puts into the draft, so a new action is a rewrite unless
    // it is added here.
    const bool rewrite = action != QuickAssistAction::explain && action != QuickAssistAction::summarize &&
                         action != QuickAssistAction::findProblem && action != QuickAssistAction::askScreen;
    send(task(action), displayLabel(action), rewrite, action);
}

// After an earlier answer a chip continues the thread and goes straight to dispatch() with the
// extended history. Otherwise it starts a new request through send(), under the last action, with
// the checks and context policy that belong to it.
void QuickAssistService::run(const QuickAssistFollowUp &chip)
{
    d->adjustmentsThisSession.append(chip.label);
    d->lastActionLabel = chip.label;
    if (!d->history.isEmpty() && !d->turns.isEmpty()) {
        // finish() adds an answer to turns but not to history, so it is put in here. Without it
        // the model would see two user messages in a row and not know what the chip refers to.
        d->history.append({QStringLiteral("assistant"), {ContentPart::fromText(d->turns.back().response)}});
        d->history.append(QuickAssistPrompt::followUpMessage(chip.instruction, chip.rewrites));
        dispatch(chip.label, chip.rewrites);
        return;
    }
    send(chip.instruction, chip.label, chip.rewrites, d->lastAction);
}

void QuickAssistService::run(const QuickAssistCustomAction &action)
{
    d->lastActionLabel = action.name;
    // With no action the context policy and the learning examples are chosen for none; the result
    // counts as a rewrite.
    send(action.objective, action.name, true, std::nullopt);
}

// Typed text continues the thread once there is a history and starts a new request before that.
// Blank input is ignored.
void QuickAssistService::runFreeform(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return;
    d->lastActionLabel.reset();
    if (!d->history.isEmpty()) {
        sendFollowUp(text);
        return;
    }
    const bool conversational = QuickAssistPrompt::looksConversational(text);
    std::optional<QuickAssistAction> action;
    // Without text, send() refuses most actions, so one is picked that it lets through: askScreen
    // for a region the model can see, otherwise write. With text the action stays empty.
    if (!hasText())
        action = d->region && supportsVision() ? QuickAssistAction::askScreen : QuickAssistAction::write;
    send(text, text, !conversational, action);
}

void QuickAssistService::sendFollowUp(const QString &typed)
{
    // The last answer has to be quoted to the model, and back() on an empty list is undefined.
    if (d->turns.isEmpty())
        return;
    // The earlier messages went out redacted; a typed follow-up does too.
    const QString text =
        d->services.config.get(Settings::quickAssistSensitiveGuard) ? SecretRedactor::redact(typed).text : typed;
    // Classification, message and label all use the redacted text, so the label kept in the turn
    // does not bring the secret back.
    const bool rewrite = !QuickAssistPrompt::looksConversational(text);
    d->history.append({QStringLiteral("assistant"), {ContentPart::fromText(d->turns.back().response)}});
    d->history.append(QuickAssistPrompt::followUpMessage(text, rewrite));
    dispatch(text, rewrite);
}

// Asks the last question again. After a finished run the history still ends with that question,
// since its answer went only into turns; removing the turn is therefore enough. With two turns the
// history is system, question, first answer, second question, and it is sent unchanged.
void QuickAssistService::retryLast()
{
    if (d->turns.isEmpty() || d->history.isEmpty())
        return;
    const QuickAssistTurn last = d->turns.takeLast();
    dispatch(last.request, last.isRewrite);
}

// Raising the generation makes queued chunks and a late reply of the old run fail their check,
// while the token stops the provider itself. The old token stays with its run and a new one takes
// its place.
void QuickAssistService::cancelRun()
{
    ++d->runGeneration;
    d->runCancel.cancel();
    d->runCancel = CancellationToken();
    // Only a running phase is rolled back, so a failure message or a capture is not overwritten.
    // With earlier turns the panel returns to the last answer, otherwise to the ready state.
    if (d->phase.is(QuickAssistPhase::Kind::running)) {
        d->phase = d->turns.isEmpty() ? QuickAssistPhase::ready() : QuickAssistPhase::done();
        d->streamingText.clear();
        d->pendingRequest.reset();
    }
    Q_EMIT changed();
}

// Changes the phase only; turns, history and draft stay as they were.
void QuickAssistService::fail(const QString &message)
{
    d->phase = QuickAssistPhase::failed(message);
    Q_EMIT changed();
}

// The gate for new requests. It checks for content, then the provider, then sensitive material,
// and ends in fail(), in a stored prompt that waits for the panel, or in dispatchRequest().
// Follow-ups to an earlier answer do not pass here.
void QuickAssistService::send(const QString &task, const QString &requestLabel, bool isRewrite,
                              std::optional<QuickAssistAction> action)
{
    if (!hasText()) {
        const bool writes = action == QuickAssistAction::write || action == QuickAssistAction::askScreen;
        // With a region, a vision model may run any action and other models only write or
        // askScreen; without a region only those two pass. So summarize with a region and a vision
        // model gives !(true || false), which is false, and goes on, while without a region it
        // gives !false and is refused.
        const bool refused = d->region ? !(supportsVision() || writes) : !writes;
        if (refused)
            return fail(QStringLiteral("Não há conteúdo para trabalhar. Descreva o que você quer escrever."));
    }
    if (!providerIsConfigured())
        return fail(QStringLiteral("Configure a chave de API do provedor ") + displayName(providerType()) +
                    QStringLiteral(" nas preferências."));
    const QString working = workingText();
    if (d->services.config.get(Settings::quickAssistSensitiveGuard)) {
        // A password need not look like a secret, so the field's role and the source decide by
        // themselves, with no offer to send a redacted version.
        if (d->elementRole == QuickAssistCapture::kPasswordRole)
            return fail(QStringLiteral("Isto é um campo de senha. O Quick Assist não lê esse conteúdo."));
        if (d->source && QuickAssistSensitivity::isPasswordManager(d->source->bundleID))
            return fail(QStringLiteral("Este é um gerenciador de senhas. O Quick Assist não envia conteúdo daqui."));
        // Everything that would travel is checked: the text, the context around it and
        // the task (a typed request can hold a key as well).
        QStringList kinds;
        // Keeps each kind once, in the order found, so a kind present in both the text and the
        // context is named a single time in the message.
        const auto collect = [&kinds](const QString &text) {
            for (const QString &kind : SecretRedactor::redact(text).kinds) {
                if (!kinds.contains(kind))
                    kinds.append(kind);
            }
        };
        collect(working);
        collect(task);
        if (d->context) {
            collect(d->context->before);
            collect(d->context->after);
        }
        if (!kinds.isEmpty()) {
            // Only the text and the task are stored redacted. The context is not part of the
            // prompt, because dispatchRequest() redacts it while the guard is on.
            d->sensitivePrompt = SensitivePrompt{QStringLiteral("Este conteúdo parece conter ") +
                                                     kinds.join(QStringLiteral(", ")) +
                                                     QStringLiteral(". Enviar sem esses trechos?"),
                                                 SecretRedactor::redact(working).text,
                                                 SecretRedactor::redact(task).text, requestLabel, isRewrite, action};
            Q_EMIT changed();
            return;
        }
    }
    dispatchRequest(working, task, requestLabel, isRewrite, action);
}

void QuickAssistService::confirmSensitivePrompt()
{
    if (!d->sensitivePrompt)
        return;
    // Copied before the reset, since dispatchRequest() takes its strings by reference and they
    // would be gone with the optional.
    const SensitivePrompt p = *d->sensitivePrompt;
    d->sensitivePrompt.reset();
    // Goes past send(), which would check the original text again and raise the same prompt once
    // more.
    dispatchRequest(p.redactedText, p.task, p.requestLabel, p.isRewrite, p.action);
}

void QuickAssistService::declineSensitivePrompt()
{
    d->sensitivePrompt.reset();
    Q_EMIT changed();
}

QStringList QuickAssistService::describeContext(bool useContext, qsizetype imageCount) const
{
    QStringList labels;
    // A selection is named by where it came from, another scope by its own label.
    if (hasText())
        labels.append(d->scope == QuickAssistApplyScope::selection ? originLabel(d->intent.origin)
                                                                    : QuickAssistScope::label(d->scope));
    if (useContext && d->context) {
        switch (d->context->kind) {
        case QuickAssistContext::Kind::textField: labels.append(QStringLiteral("Texto ao redor")); break;
        case QuickAssistContext::Kind::document: labels.append(QStringLiteral("Página")); break;
        case QuickAssistContext::Kind::conversation: labels.append(QStringLiteral("Conversa")); break;
        }
    }
    if (imageCount > 0)
        labels.append(d->isOCR ? QStringLiteral("Recorte da tela") : QStringLiteral("Tela"));
    return labels;
}

// Builds a new history from the text, task, context and pictures and gives it to dispatch(). The
// old history is replaced, so earlier exchanges are not sent again, although their turns stay in
// the list.
void QuickAssistService::dispatchRequest(const QString &text, const QString &task, const QString &requestLabel,
                                         bool isRewrite, std::optional<QuickAssistAction> action)
{
    const bool guard = d->services.config.get(Settings::quickAssistSensitiveGuard);
    const auto policy = QuickAssistContextPolicy::forAction(action, d->isOCR, d->intent.inConversation);
    const bool useContext = policy.useContext && d->context && !d->context->isEmpty();

    QList<QuickAssistScreenshot> images;
    bool imageIsSubject = false;
    // The order matters. A region with blank text is the subject and goes out even if the policy
    // wants no images; next comes the policy's own choice; last, a region still goes along to a
    // vision model.
    if (qaIsBlank(text) && d->region && supportsVision()) {
        images = {*d->region};
        imageIsSubject = true;
    } else if (policy.useImages) {
        images = visionImages();
    } else if (supportsVision() && d->region) {
        images = {*d->region};
    }
    // A screenshot of what holds a secret would carry it past the redaction.
    if (guard && !screenshotIsSafe() && !d->isOCR)
        images.removeIf([this](const QuickAssistScreenshot &s) { return d->screenshot && s == *d->screenshot; });

    QString decorated = task;
    if (action == QuickAssistAction::reply && d->replyIntent)
        decorated += QStringLiteral("\n\n") + instruction(*d->replyIntent);

    // A copy, so that redacting it leaves the captured context whole for later requests.
    std::optional<QuickAssistContext> context = useContext ? d->context : std::nullopt;
    if (guard && context) {
        context->before = SecretRedactor::redact(context->before).text;
        context->after = SecretRedactor::redact(context->after).text;
    }

    const QuickAssistOutcomeStore &outcomes = d->services.outcomes;
    QuickAssistPrompt::Options options;
    // Taken from the list after the removal above, so the system message does not speak of a
    // picture that is not sent.
    options.hasScreenshot = !images.isEmpty();
    if (context)
        options.contextKind = context->kind;
    options.isOCR = d->isOCR;
    options.situation = d->intent.situation;
    options.isGeneration = action == QuickAssistAction::reply || action == QuickAssistAction::write;
    options.separatesInference = action == QuickAssistAction::explain || action == QuickAssistAction::findProblem ||
                                 action == QuickAssistAction::askScreen;
    options.audience = d->audience;
    options.scope = d->scope;
    options.inConversation = d->intent.inConversation;
    options.preferences = d->services.profiles.promptBlock(d->source ? d->source->bundleID : std::nullopt,
                                                           d->source ? std::optional(d->source->name) : std::nullopt);
    options.learningExamples =
        d->services.config.get(Settings::quickAssistMetricsEnabled) ? outcomes.promptBlock(action) : QString();
    options.imageIsSubject = imageIsSubject;
    options.customInstructions = d->services.config.get(Settings::customInstructions);

    // The system message comes first and the user message second; each follow-up then appends an
    // assistant and a user message.
    d->history = {LLMMessage{QStringLiteral("system"), {ContentPart::fromText(QuickAssistPrompt::system(options))}},
                  QuickAssistPrompt::userMessage(text, decorated, d->source, images, context)};
    d->requestBaseText = text;
    d->lastContextSources = describeContext(useContext, images.size());
    d->lastAction = action;
    // Tells the metrics whether this is the session's first request, so it must run before the
    // flag is set.
    d->services.metrics.recordRequest(action, !d->didRecordRequest);
    d->didRecordRequest = true;
    dispatch(requestLabel, isRewrite);
}

// Reads type, model and key anew for each run, so a changed setting counts from the next request.
// A hook from the platform takes precedence over the configured client.
std::unique_ptr<LLMProvider> QuickAssistService::makeProvider() const
{
    const ProviderType type = providerType();
    const QString model = effectiveModel();
    if (d->services.platform.makeProvider)
        return d->services.platform.makeProvider(type, model);
    ConfigStore &config = d->services.config;
    switch (type) {
    case ProviderType::ollama:
        return std::make_unique<OllamaProvider>(ollamaBaseURL(), model, false, nullptr, d->services.session);
    case ProviderType::openAI:
        return std::make_unique<OpenAIProvider>(config.secret(Settings::openAIAPIKey), model, false, nullptr,
                                                QUrl(config.get(Settings::openAIBaseURL)), d->services.session);
    case ProviderType::gemini:
        return std::make_unique<GeminiProvider>(config.secret(Settings::geminiAPIKey), model, false, nullptr,
                                                QUrl(config.get(Settings::geminiBaseURL)), d->services.session);
    }
    return nullptr;
}

// Sends the history as it stands. The blocking call runs on a pool thread, while chunks and the
// final reply return to the GUI thread and are checked against the generation there. If run 3 is
// in flight when a retry starts run 4, whatever 3 still delivers compares 3 with 4 and is dropped.
void QuickAssistService::dispatch(const QString &requestLabel, bool isRewrite)
{
    d->runCancel.cancel();
    d->runCancel = CancellationToken();
    const quint64 generation = ++d->runGeneration;
    d->phase = QuickAssistPhase::running();
    d->streamingText.clear();
    d->pendingRequest = requestLabel;
    Q_EMIT changed();

    // Shared, so the worker's lambda keeps the client alive for as long as the call runs, even if
    // the service is gone.
    std::shared_ptr<LLMProvider> client = makeProvider();
    // The worker gets copies because the GUI thread may append to the history or swap the token
    // meanwhile.
    const QList<LLMMessage> history = d->history;
    const bool hasImages = std::any_of(history.cbegin(), history.cend(), [](const LLMMessage &m) { return m.hasImage(); });
    const CancellationToken cancel = d->runCancel;
    QPointer<QuickAssistService> self(this);
    const auto onChunk = [self, generation](const QString &soFar) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, soFar] {
                // Checked when the event runs, not when it was posted. The phase test is needed
                // too: finish() does not raise the generation, so a chunk arriving after the
                // answer would put text back into streamingText.
                if (!self || generation != self->d->runGeneration ||
                    !self->d->phase.is(QuickAssistPhase::Kind::running))
                    return;
                // Each chunk holds the whole text so far, so it replaces the old one and is not
                // appended.
                self->d->streamingText = soFar;
                Q_EMIT self->streamingTextChanged();
            },
            Qt::QueuedConnection);
    };
    QtConcurrent::run([client, history, hasImages, cancel, onChunk]() -> LLMResult<QString> {
        if (!client)
            return std::unexpected(LLMError::cancelled());
        if (hasImages)
            return client->sendRawStreaming(history, onChunk, cancel);
        return client->sendRawStreaming(flattened(history), onChunk, cancel);
    }).then(this, [this, generation, requestLabel, isRewrite](const LLMResult<QString> &reply) {
        // Runs on the service's thread through the context argument, so it may touch d. A newer
        // run or cancelRun() has already set the state, and this reply must not change it.
        if (generation != d->runGeneration)
            return;
        if (reply) {
            finish(*reply, requestLabel, isRewrite);
            return;
        }
        if (reply.error().isCancellation())
            return;
        const QString message = reply.error().userDescription();
        qCCritical(OrvLog::ai, "QuickAssist request failed: %s", qUtf8Printable(reply.error().errorDescription()));
        d->phase = QuickAssistPhase::failed(message);
        d->streamingText.clear();
        d->pendingRequest.reset();
        Q_EMIT changed();
    });
}

// Turns a reply into a finished turn. Any answer is added to turns, but the draft changes only for
// a rewrite, so a question about the text leaves an edited proposal in place.
void QuickAssistService::finish(const QString &response, const QString &requestLabel, bool isRewrite)
{
    d->streamingText.clear();
    d->pendingRequest.reset();
    std::optional<QString> review;
    QString proposal = response;
    if (isRewrite) {
        // A rewrite may come with a review beside the proposal; they are separated so that the
        // remarks do not end up in the text to be applied.
        const auto parsed = QuickAssistStructuredReply::parse(response);
        review = parsed.review;
        proposal = parsed.proposal;
    }
    const QString text = cleanup(proposal);
    d->turns.append({QUuid::createUuid(), requestLabel, text, review, isRewrite});
    if (isRewrite) {
        // Both start out equal; an edit changes only the draft.
        d->draft = text;
        d->lastGeneratedProposal = text;
        d->rejectedCurrentSuggestion = false;
    }
    // Rebuilt from the last action for each answer, with every chip passed through the profile
    // store.
    d->followUps.clear();
    for (const QuickAssistFollowUp &chip : QuickAssistFollowUp::suggestions(d->lastAction))
        d->followUps.append(d->services.profiles.resolved(chip));
    d->phase = QuickAssistPhase::done();
    Q_EMIT changed();
}

// Removes one code fence around the whole answer and then one pair of quotes. An answer of three
// lines, a fence, "Olá" and a fence, loses its first and last line, then the quotes, and gives
// Olá.
QString QuickAssistService::cleanup(const QString &answer)
{
    QString text = answer.trimmed();
    if (text.startsWith(QStringLiteral("```"))) {
        QStringList lines = text.split(u'\n');
        // Two lines are the least that can hold an opening and a closing fence. The first is
        // dropped whole, together with a language name behind the fence.
        if (lines.size() >= 2 && lines.first().startsWith(QStringLiteral("```"))) {
            QString last = lines.last();
            while (!last.isEmpty() && (last.back() == u' ' || last.back() == u'\t'))
                last.chop(1);
            while (!last.isEmpty() && (last.front() == u' ' || last.front() == u'\t'))
                last.remove(0, 1);
            // Only a bare fence on the last line closes the block, so an answer that opens with
            // code and goes on in prose keeps its fences.
            if (last == QStringLiteral("```")) {
                lines.removeFirst();
                lines.removeLast();
                text = lines.join(u'\n');
            }
        }
    }
    const std::pair<QChar, QChar> pairs[] = {{u'"', u'"'}, {u'“', u'”'}, {u'\'', u'\''}};
    for (const auto &[open, close] : pairs) {
        // Three characters leave at least one between the quotes; an empty pair stays as it is.
        if (text.size() >= 3 && text.front() == open && text.back() == close) {
            const QString inner = text.mid(1, text.size() - 2);
            // Another closing quote inside means the outer two need not belong together: "a" and
            // "b" would otherwise become a" and "b.
            if (!inner.contains(close)) {
                text = inner;
                break;
            }
        }
    }
    // Trimmed again, because taking off a fence or quotes can bare blanks or empty lines at the
    // ends.
    return text.trimmed();
}

} // namespace orv
