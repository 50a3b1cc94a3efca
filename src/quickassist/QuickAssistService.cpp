/*
 * Sets up the session object and gives the panel its plain reads and writes of the session state.
 * Many getters hand out references into the shared Private, so what they refer to changes as the
 * session moves on. The setters store a value and emit changed(), which tells the panel to read
 * again. The toast is cleared by a timer prepared in the constructor, while the request code works
 * on the same Private.
 */
#include "quickassist/QuickAssistService.h"

#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "quickassist/QuickAssistServicePrivate.h"

namespace orv {

// Services is moved into Private, but its stores are references, so whoever builds the service
// must keep them alive longer than it.
QuickAssistService::QuickAssistService(Services services, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(std::move(services)))
{
    // Seeds the session's copy from the setting; includeScreenshot() answers from this copy and
    // does not read the config again.
    d->includeScreenshot = d->services.config.get(Settings::quickAssistIncludeScreenshot);
    // One shot of 1800 ms. Starting a running QTimer again restarts its count, so a newer toast
    // can have its full time.
    d->toastTimer.setSingleShot(true);
    d->toastTimer.setInterval(1800);
    connect(&d->toastTimer, &QTimer::timeout, this, [this] {
        d->toast.reset();
        Q_EMIT toastChanged();
        Q_EMIT changed();
    });
}

// Defined here, where Private is complete, as unique_ptr needs. A run in flight holds its own
// copies of the token and the client, so cancelling stops it without waiting for the worker.
QuickAssistService::~QuickAssistService()
{
    d->runCancel.cancel();
}

void QuickAssistService::setRegionPicker(RegionPicker picker)
{
    d->regionPicker = std::move(picker);
}

void QuickAssistService::prepareRecognition() const
{
    // The hook may be empty, and calling an empty std::function would throw.
    if (d->services.platform.prepareRecognition)
        d->services.platform.prepareRecognition();
}

const QuickAssistPhase &QuickAssistService::phase() const { return d->phase; }
const QString &QuickAssistService::originalText() const { return d->originalText; }
const std::optional<QuickAssistSource> &QuickAssistService::source() const { return d->source; }
const std::optional<QuickAssistScreenshot> &QuickAssistService::screenshot() const { return d->screenshot; }
const std::optional<QuickAssistContext> &QuickAssistService::context() const { return d->context; }
const std::optional<QuickAssistScreenshot> &QuickAssistService::region() const { return d->region; }
bool QuickAssistService::isOCR() const { return d->isOCR; }
bool QuickAssistService::isCapturingScreenshot() const { return d->isCapturingScreenshot; }
const QList<QuickAssistTurn> &QuickAssistService::turns() const { return d->turns; }
const QString &QuickAssistService::streamingText() const { return d->streamingText; }
const std::optional<QString> &QuickAssistService::lastActionLabel() const { return d->lastActionLabel; }
const std::optional<QString> &QuickAssistService::pendingRequest() const { return d->pendingRequest; }
bool QuickAssistService::usedClipboardFallback() const { return d->usedClipboardFallback; }
const std::optional<QString> &QuickAssistService::toast() const { return d->toast; }
const QuickAssistIntent &QuickAssistService::intent() const { return d->intent; }
QuickAssistAudience QuickAssistService::audience() const { return d->audience; }
QuickAssistApplyScope QuickAssistService::scope() const { return d->scope; }
const QString &QuickAssistService::draft() const { return d->draft; }
const std::optional<QuickAssistAppliedRecord> &QuickAssistService::applied() const { return d->applied; }
const QStringList &QuickAssistService::lastContextSources() const { return d->lastContextSources; }
const QList<QuickAssistFollowUp> &QuickAssistService::followUps() const { return d->followUps; }
const std::optional<QuickAssistReplyIntent> &QuickAssistService::replyIntent() const { return d->replyIntent; }
const std::optional<QuickAssistService::SensitivePrompt> &QuickAssistService::sensitivePrompt() const { return d->sensitivePrompt; }
const std::optional<QuickAssistService::LearningSuggestion> &QuickAssistService::learningSuggestion() const { return d->learningSuggestion; }
bool QuickAssistService::rejectedCurrentSuggestion() const { return d->rejectedCurrentSuggestion; }
int QuickAssistService::focusRequest() const { return d->focusRequest; }
bool QuickAssistService::includeScreenshot() const { return d->includeScreenshot; }
bool QuickAssistService::needsAccessibilityRepair() const { return d->needsAccessibilityRepair; }
const QList<LLMMessage> &QuickAssistService::history() const { return d->history; }

// Takes effect with the next dispatchRequest(), which copies the audience into the prompt options;
// a follow-up reuses the system message already built.
void QuickAssistService::setAudience(QuickAssistAudience audience)
{
    d->audience = audience;
    Q_EMIT changed();
}

void QuickAssistService::setScope(QuickAssistApplyScope scope)
{
    d->scope = scope;
    Q_EMIT changed();
}

void QuickAssistService::setDraft(const QString &draft)
{
    // Setting the same text again emits nothing. Without this an editor that writes its text back
    // on changed() would go round in a loop.
    if (d->draft == draft)
        return;
    d->draft = draft;
    Q_EMIT changed();
}

void QuickAssistService::setReplyIntent(std::optional<QuickAssistReplyIntent> intent)
{
    d->replyIntent = intent;
    Q_EMIT changed();
}

void QuickAssistService::dismissLearningSuggestion()
{
    d->learningSuggestion.reset();
    Q_EMIT changed();
}

void QuickAssistService::requestFocus()
{
    // A counter and not a flag: two requests in a row take it from 0 to 1 to 2, so a view that
    // remembers the last value notices both and nobody has to clear it.
    ++d->focusRequest;
    Q_EMIT changed();
}

void QuickAssistService::setNeedsAccessibilityRepair(bool needs)
{
    d->needsAccessibilityRepair = needs;
    Q_EMIT changed();
}

} // namespace orv

#include "moc_QuickAssistService.cpp"
