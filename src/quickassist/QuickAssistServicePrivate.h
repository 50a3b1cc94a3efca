/*
 * Keeps the mutable state of a session in one struct, so that its layout can change without
 * touching the public header. The published fields are what the getters return; the others carry a
 * request from one step to the next, such as the history and last action a follow-up builds on.
 * There is no lock: requests change these fields on the GUI thread and give their worker copies.
 */
#pragma once
// The session state behind QuickAssistService, shared by its source files.
#include "quickassist/QuickAssistService.h"

#include "platform/Cancellation.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace orv {

struct QuickAssistService::Private {
    explicit Private(Services s) : services(std::move(s)) {}

    Services services;
    RegionPicker regionPicker;

    // Published
    QuickAssistPhase phase = QuickAssistPhase::capturing();
    QString originalText;
    std::optional<QuickAssistSource> source;
    std::optional<QuickAssistScreenshot> screenshot;
    std::optional<QuickAssistContext> context;
    // The marked part of the screen. With blank text it becomes the subject of a request to a
    // vision model, while screenshot is only context.
    std::optional<QuickAssistScreenshot> region;
    bool isOCR = false;
    bool isCapturingScreenshot = false;
    QList<QuickAssistTurn> turns;
    QString streamingText;
    std::optional<QString> lastActionLabel;
    std::optional<QString> pendingRequest;
    bool usedClipboardFallback = false;
    std::optional<QString> toast;
    QuickAssistIntent intent;
    QuickAssistAudience audience = QuickAssistAudience::unknown;
    QuickAssistApplyScope scope = QuickAssistApplyScope::selection;
    QString draft;
    std::optional<QuickAssistAppliedRecord> applied;
    QStringList lastContextSources;
    QList<QuickAssistFollowUp> followUps;
    std::optional<QuickAssistReplyIntent> replyIntent;
    std::optional<SensitivePrompt> sensitivePrompt;
    std::optional<LearningSuggestion> learningSuggestion;
    bool rejectedCurrentSuggestion = false;
    int focusRequest = 0;
    bool includeScreenshot = true;
    bool needsAccessibilityRepair = false;

    // Private
    QList<LLMMessage> history;
    // send() compares this with the password role and refuses the request on a match.
    std::optional<QString> elementRole;
    // The text the last request was built on, redacted if the user confirmed a sensitive prompt.
    QString requestBaseText;
    std::optional<QuickAssistAction> lastAction;
    std::optional<QDateTime> sessionStartedAt;
    QStringList adjustmentsThisSession;
    bool didRecordRequest = false;
    bool didUseResult = false;
    // The proposal as generated, kept apart from draft, which the user may edit.
    QString lastGeneratedProposal;

    // Background work: each start bumps its generation; a result of an older one is
    // dropped. The run also carries a token that stops the provider.
    quint64 captureGeneration = 0;
    quint64 screenshotGeneration = 0;
    quint64 runGeneration = 0;
    CancellationToken runCancel;
    bool runActive = false;
    QTimer toastTimer;
};

} // namespace orv
