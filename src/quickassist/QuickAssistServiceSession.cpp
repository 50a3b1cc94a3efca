// A session's life: the two ways of starting one, ending and resetting it, and the
// context screenshot taken beside it.
#include "quickassist/QuickAssistService.h"

#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistServicePrivate.h"
#include "quickassist/QuickAssistSensitivity.h"
#include "safety/SecretRedactor.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace orv {

namespace {

// Runs `work` on the pool and hands its result to `done` on `context`'s thread, unless
// the context is gone by then.
template <typename T>
void offThread(QObject *context, std::function<T()> work, std::function<void(T)> done)
{
    // Passing the context to then() queues the continuation on that object's thread. `done` may
    // therefore touch session state without a lock, while `work` runs on a pool thread and should
    // use only what it captured.
    QtConcurrent::run(std::move(work)).then(context, std::move(done));
}

} // namespace

// Clears the old session at once, then captures on the pool and fills the session in the callback.
// Listeners see the capturing phase first and the ready phase later. `done` runs only if this
// capture is still the current one; a superseded start drops it without a call.
void QuickAssistService::startSession(std::function<void()> done)
{
    cancelWork();
    resetSession();
    d->phase = QuickAssistPhase::capturing();
    Q_EMIT changed();
    // The number is taken after cancelWork, which bumps the same counter. A later start or
    // cancelWork moves the counter on, and the callback then finds its copy out of date.
    const quint64 generation = ++d->captureGeneration;
    // The function is copied out here so that the worker never reads `d`.
    auto capture = d->services.platform.capture;
    offThread<QuickAssistCapture>(
        this, [capture] { return capture ? capture() : QuickAssistCapture{}; },
        [this, generation, done](QuickAssistCapture c) {
            // The worker cannot be interrupted, so a late result is discarded here. Without this
            // check an old capture would overwrite the text and source of a newer session.
            if (generation != d->captureGeneration)
                return;
            d->originalText = c.text;
            d->source = c.source;
            d->usedClipboardFallback = c.usedClipboardFallback;
            d->context = c.context;
            d->elementRole = c.elementRole;
            QuickAssistSignals s;
            s.appName = c.source ? c.source->name : QString();
            s.bundleID = c.source ? c.source->bundleID : std::nullopt;
            s.windowTitle = c.source ? c.source->windowTitle : std::nullopt;
            s.targetIsEditable = c.targetIsEditable;
            s.hasSelection = c.hasSelection;
            s.origin = c.origin;
            s.text = c.text;
            // The order matters: inferAudience takes the situation that classify has just worked
            // out.
            d->intent = QuickAssistIntent::classify(s);
            d->audience = inferAudience(s, d->intent.situation);
            d->scope = QuickAssistScope::infer(c.origin, c.text, c.context);
            d->sessionStartedAt = QDateTime::currentDateTimeUtc();
            d->services.metrics.recordSessionOpened();
            // The phase becomes ready even when nothing was captured. A missing capture function
            // yields an empty QuickAssistCapture, so this path has no failed phase.
            d->phase = QuickAssistPhase::ready();
            Q_EMIT changed();
            // This has to follow the assignments above, because screenshotIsSafe judges the
            // picture by the captured text, source and element role.
            loadScreenshot();
            if (done)
                done();
        });
}

// Runs as a chain: optional screenshot, region picker, text recognition, then finishRegion. `done`
// gets false when no recognition result came about, and true when the session has something to
// show, which includes a failure message. If another session or a cancel overtakes the chain,
// `done` is not called.
void QuickAssistService::startOCRSession(std::function<void(bool)> done)
{
    cancelWork();
    resetSession();
    d->isOCR = true;
    d->phase = QuickAssistPhase::capturing();
    Q_EMIT changed();
    const quint64 generation = ++d->captureGeneration;
    // The region picker gets no context object that would tie its callback to this service, so the
    // lambdas hold a guarded pointer and test it before each use.
    QPointer<QuickAssistService> self(this);

    // The last step for both outcomes. An empty `result` means cancelled or not recognized, and
    // leaves the session fields untouched; otherwise the region, text and intent are stored
    // together.
    const auto finishRegion = [self, generation, done](std::optional<QuickAssistScreenshot> held,
                                                       std::optional<ScreenOCR::Result> result) {
        if (!self || generation != self->d->captureGeneration)
            return;
        auto &d = self->d;
        if (!result) {
            if (done)
                done(false);
            return;
        }
        d->region = result->region;
        // This shot was finished before the picker opened, so the picker itself cannot appear in
        // it.
        d->screenshot = held;
        d->originalText = result->text;
        d->source = d->services.platform.frontmostSource ? d->services.platform.frontmostSource() : std::nullopt;
        const bool vision = self->supportsVision();
        QuickAssistSignals s;
        s.appName = d->source ? d->source->name : QString();
        s.bundleID = d->source ? d->source->bundleID : std::nullopt;
        s.windowTitle = d->source ? d->source->windowTitle : std::nullopt;
        s.origin = QuickAssistOrigin::screenText;
        s.text = result->text;
        s.isOCR = true;
        // With a vision model the region can be the subject by itself, so the classifier is told
        // so even when the text is blank.
        s.hasImageSubject = vision;
        d->intent = QuickAssistIntent::classifyOCR(s);
        d->audience = QuickAssistAudience::myself;
        d->scope = QuickAssistApplyScope::selection;
        d->sessionStartedAt = QDateTime::currentDateTimeUtc();
        d->services.metrics.recordSessionOpened();
        // Blank text fails only when the model cannot read images. An empty recognition with a
        // vision model is ready, and describesImage then holds; the same region with a text-only
        // model ends in the failed phase, though `done` still gets true.
        if (!qaIsBlank(result->text) || vision)
            d->phase = QuickAssistPhase::ready();
        else
            d->phase = QuickAssistPhase::failed(
                QStringLiteral("Não reconheci texto nesse recorte, e o modelo atual não interpreta imagem."));
        Q_EMIT self->changed();
        if (done)
            done(true);
    };

    // Runs after the screenshot, or directly when none is wanted. The generation is tested here
    // and again after the picker, since a new session can start during either wait.
    const auto pickRegion = [self, generation, finishRegion, done](std::optional<QuickAssistScreenshot> held) {
        if (!self || generation != self->d->captureGeneration)
            return;
        if (!self->d->regionPicker) {
            if (done)
                done(false);
            return;
        }
        self->d->regionPicker([self, generation, finishRegion, held, done](std::optional<QImage> image,
                                                                          const QString &failure) {
            if (!self || generation != self->d->captureGeneration)
                return;
            // A failure text is tested before the image, so an error reaches the user as a failed
            // phase rather than passing for a cancelled pick.
            if (!failure.isEmpty()) {
                self->d->phase = QuickAssistPhase::failed(failure);
                Q_EMIT self->changed();
                if (done)
                    done(true);
                return;
            }
            if (!image || image->isNull()) {
                finishRegion(std::nullopt, std::nullopt);
                return;
            }
            auto recognize = self->d->services.platform.recognize;
            const QImage region = *image;
            // Without a recognizer the worker returns an empty optional, which finishRegion
            // reports as false, just like a cancelled pick.
            offThread<std::optional<ScreenOCR::Result>>(
                self, [recognize, region] { return recognize ? recognize(region) : std::nullopt; },
                [finishRegion, held](std::optional<ScreenOCR::Result> result) { finishRegion(held, result); });
        });
    };

    if (d->includeScreenshot && d->services.platform.screenshot) {
        auto shoot = d->services.platform.screenshot;
        offThread<std::optional<QuickAssistScreenshot>>(this, [shoot] { return shoot(); }, pickRegion);
    } else {
        pickRegion(std::nullopt);
    }
}

// Counts an abandon when a request was recorded but its result was neither applied nor rejected.
// The two flags are cleared by resetSession, so this must run before the next start for the
// abandon to be counted. The text and turns stay until that start.
void QuickAssistService::endSession()
{
    if (d->didRecordRequest && !d->didUseResult)
        d->services.metrics.recordAbandon();
    cancelWork();
    d->screenshot.reset();
    d->context.reset();
    d->region.reset();
    Q_EMIT changed();
}

// Makes work in flight harmless instead of waiting for it: each counter that moves on turns the
// matching pending callbacks into no-ops.
void QuickAssistService::cancelWork()
{
    ++d->captureGeneration;
    ++d->screenshotGeneration;
    ++d->runGeneration;
    // The old token is cancelled before a fresh one replaces it. In the other order the cancel
    // would hit the new token, and the next run would start out cancelled.
    d->runCancel.cancel();
    d->runCancel = CancellationToken();
    d->toastTimer.stop();
    // A screenshot callback that is out of date returns before it clears this flag, so it has to
    // be cleared here or it would stay set.
    d->isCapturingScreenshot = false;
}

// Puts the session fields back to their starting values but leaves the generation counters and the
// cancel token alone. That is why both starts call cancelWork first; otherwise a late callback
// could fill the cleared fields again.
void QuickAssistService::resetSession()
{
    d->phase = QuickAssistPhase::capturing();
    d->originalText.clear();
    d->screenshot.reset();
    d->context.reset();
    d->region.reset();
    d->isOCR = false;
    d->turns.clear();
    d->streamingText.clear();
    d->lastActionLabel.reset();
    d->pendingRequest.reset();
    d->usedClipboardFallback = false;
    d->toast.reset();
    d->intent = QuickAssistIntent{};
    d->audience = QuickAssistAudience::unknown;
    d->scope = QuickAssistApplyScope::selection;
    d->draft.clear();
    d->applied.reset();
    d->lastContextSources.clear();
    d->followUps.clear();
    d->replyIntent.reset();
    d->sensitivePrompt.reset();
    d->learningSuggestion.reset();
    d->rejectedCurrentSuggestion = false;
    d->needsAccessibilityRepair = false;
    d->history.clear();
    d->adjustmentsThisSession.clear();
    d->elementRole.reset();
    d->lastAction.reset();
    d->sessionStartedAt.reset();
    d->requestBaseText.clear();
    d->lastGeneratedProposal.clear();
    d->didRecordRequest = false;
    d->didUseResult = false;
    Q_EMIT changed();
}

bool QuickAssistService::screenshotIsSafe() const
{
    // A picture of a password field, a password manager or a text that holds secrets
    // would carry them past the guard.
    if (d->elementRole == QuickAssistCapture::kPasswordRole)
        return false;
    if (d->source && QuickAssistSensitivity::isPasswordManager(d->source->bundleID))
        return false;
    // Redaction is run only for its findings: one kind of secret found is enough to refuse the
    // picture, and the redacted text is thrown away.
    return SecretRedactor::redact(d->originalText).kinds.isEmpty();
}

void QuickAssistService::loadScreenshot()
{
    // An OCR session takes its screenshot before the region is picked, so it must not take a
    // second one here.
    if (!d->includeScreenshot || d->isOCR || !d->services.platform.screenshot || !screenshotIsSafe())
        return;
    d->isCapturingScreenshot = true;
    Q_EMIT changed();
    // Screenshots have their own counter because one can be requested again within the same
    // session, when the user turns the option on.
    const quint64 generation = ++d->screenshotGeneration;
    auto shoot = d->services.platform.screenshot;
    offThread<std::optional<QuickAssistScreenshot>>(
        this, [shoot] { return shoot(); },
        [this, generation](std::optional<QuickAssistScreenshot> shot) {
            if (generation != d->screenshotGeneration)
                return;
            // A failed shot arrives as an empty optional and is stored as such; the capturing flag
            // is cleared either way.
            d->screenshot = shot;
            d->isCapturingScreenshot = false;
            Q_EMIT changed();
        });
}

// Turning the option off keeps a screenshot already taken, and visionImages leaves it out while
// the option is off. Turning it on again reuses that picture, and only a session without one takes
// a new shot.
void QuickAssistService::setIncludeScreenshot(bool include)
{
    if (include == d->includeScreenshot)
        return;
    d->includeScreenshot = include;
    d->services.config.set(Settings::quickAssistIncludeScreenshot, include);
    Q_EMIT changed();
    if (include && !d->screenshot)
        loadScreenshot();
}

} // namespace orv
