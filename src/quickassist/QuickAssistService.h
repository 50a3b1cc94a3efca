#pragma once
// The engine behind the floating Quick Assist panel: the one object that holds a
// session's state (what was captured and from where, its classification, the thread
// of answers, the editable draft, the last write-back) and the derived views the panel
// shows. The panel starts a session, runs actions, chips and typed instructions,
// applies or copies the result and ends the session; every change is announced by
// changed() (toastChanged() and streamingTextChanged() for the frequent ones).
//
// Capture, paste, the context screenshot and recognition run off the GUI thread; their
// results come back to it. The model is reached through Quick Assist's own provider
// clients, not the model router. GUI thread.
#include "ai/LLMMessage.h"
#include "models/ProviderType.h"
#include "quickassist/QuickAssistFraming.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistTypes.h"
#include "quickassist/ScreenOCR.h"
#include "quickassist/SelectionCapture.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class ClipboardHistoryStore;
class ConfigStore;
class LLMProvider;
class LLMSession;
class QuickAssistMetricsStore;
class QuickAssistProfileStore;
class QuickAssistRecentsStore;
struct QuickAssistCustomAction;
struct QuickAssistFidelityFinding;

class QuickAssistService : public QObject {
    Q_OBJECT
public:
    struct SensitivePrompt {
        QString message;
        QString redactedText;
        QString task;
        QString requestLabel;
        bool isRewrite = false;
        std::optional<QuickAssistAction> action;
        bool operator==(const SensitivePrompt &) const = default;
    };
    struct LearningSuggestion {
        QString message;
        QString bundleID;
        QString appName;
        QString guidance;
        bool operator==(const LearningSuggestion &) const = default;
    };

    // What the service reaches outside itself. The blocking ones are called off the
    // GUI thread; every one may be left empty in a test (then it does nothing).
    struct Platform {
        std::function<QuickAssistCapture()> capture;
        std::function<std::optional<QuickAssistSource>()> frontmostSource;
        // Writes `text` into the source (then Return when asked); true when posted.
        std::function<bool(const QString &text, const std::optional<QuickAssistSource> &source, bool submit)> paste;
        // Undoes the last paste in the source; true when the undo was sent.
        std::function<bool(const std::optional<QuickAssistSource> &source)> undo;
        // The context screenshot of the screen under the pointer.
        std::function<std::optional<QuickAssistScreenshot>()> screenshot;
        // Recognises a marked region.
        std::function<std::optional<ScreenOCR::Result>(const QImage &region)> recognize;
        // Readies the recognition ahead of a region (the overlay is up); returns at once.
        std::function<void()> prepareRecognition;
        // The application's own clipboard write (GUI thread).
        std::function<void(const QString &text)> copy;
        // Whether results may be written into other windows (not on Wayland); yes when empty.
        std::function<bool()> canWriteBack;
        // The provider client of a request; the configured one when empty.
        std::function<std::unique_ptr<LLMProvider>(ProviderType type, const QString &model)> makeProvider;
    };
    struct Services {
        ConfigStore &config;
        const LLMSession &session;
        QuickAssistProfileStore &profiles;
        QuickAssistOutcomeStore &outcomes;
        QuickAssistRecentsStore &recents;
        QuickAssistMetricsStore &metrics;
        Platform platform;
    };

    // Marks a region of the screen; answers none when the user cancelled, and none with
    // the reason when the screen cannot be read here. Set by the panel controller (its
    // overlay, or the desktop's portal).
    using RegionDone = std::function<void(std::optional<QImage> region, const QString &failure)>;
    using RegionPicker = std::function<void(RegionDone done)>;

    // The capture's clipboard writes and the service's platform over this desktop, with
    // the application's own clipboard writes going through `clipboard`.
    static SelectionCapture::Services desktopCaptureServices(ClipboardHistoryStore &clipboard);
    // `recognisers`: what reads the marked regions.
    static Platform desktopPlatform(SelectionCapture &capture, ConfigStore &config, ClipboardHistoryStore &clipboard,
                                    std::shared_ptr<ScreenOCR::RecogniserPool> recognisers);
    explicit QuickAssistService(Services services, QObject *parent = nullptr);
    ~QuickAssistService() override;

    void setRegionPicker(RegionPicker picker);
    // Readies the recognition of a region about to be marked (the models load meanwhile).
    void prepareRecognition() const;

    // ---- Session ------------------------------------------------------------------
    // Both cancel earlier work and reset first. `done` hears the end of the capture
    // (startOCRSession: false when no region was marked; true with a failed phase when
    // the screen could not be read, so that the panel says why).
    void startSession(std::function<void()> done = {});
    void startOCRSession(std::function<void(bool)> done = {});
    void endSession();
    void cancelWork();
    void resetSession();
    void loadScreenshot();

    // ---- Published state ----------------------------------------------------------
    const QuickAssistPhase &phase() const;
    const QString &originalText() const;
    const std::optional<QuickAssistSource> &source() const;
    const std::optional<QuickAssistScreenshot> &screenshot() const;
    const std::optional<QuickAssistContext> &context() const;
    const std::optional<QuickAssistScreenshot> &region() const;
    bool isOCR() const;
    bool isCapturingScreenshot() const;
    const QList<QuickAssistTurn> &turns() const;
    const QString &streamingText() const;
    const std::optional<QString> &lastActionLabel() const;
    const std::optional<QString> &pendingRequest() const;
    bool usedClipboardFallback() const;
    const std::optional<QString> &toast() const;
    const QuickAssistIntent &intent() const;
    QuickAssistAudience audience() const;
    void setAudience(QuickAssistAudience audience);
    QuickAssistApplyScope scope() const;
    void setScope(QuickAssistApplyScope scope);
    const QString &draft() const;
    void setDraft(const QString &draft);
    const std::optional<QuickAssistAppliedRecord> &applied() const;
    const QStringList &lastContextSources() const;
    const QList<QuickAssistFollowUp> &followUps() const;
    const std::optional<QuickAssistReplyIntent> &replyIntent() const;
    void setReplyIntent(std::optional<QuickAssistReplyIntent> intent);
    const std::optional<SensitivePrompt> &sensitivePrompt() const;
    // The panel's answer to the sensitive prompt: send the redacted text, or drop it.
    void confirmSensitivePrompt();
    void declineSensitivePrompt();
    const std::optional<LearningSuggestion> &learningSuggestion() const;
    void dismissLearningSuggestion();
    bool rejectedCurrentSuggestion() const;
    int focusRequest() const;
    void requestFocus();
    bool includeScreenshot() const;
    void setIncludeScreenshot(bool include);
    bool needsAccessibilityRepair() const;
    void setNeedsAccessibilityRepair(bool needs);

    // ---- Derived views ------------------------------------------------------------
    ProviderType providerType() const;
    // "Local" only for an Ollama server on this machine.
    QString providerLabel() const;
    // Set when the text would travel unencrypted to another machine.
    std::optional<QString> providerWarning() const;
    QString effectiveModel() const;
    bool supportsVision() const;
    bool hasText() const;
    QString workingText() const;
    QString comparisonText() const;
    std::optional<QString> replaceableText() const;
    QString currentOutput() const;
    bool draftWasEdited() const;
    bool canRejectSuggestion() const;
    bool canShowDiff() const;
    QList<QuickAssistFidelityFinding> fidelityFindings() const;
    QuickAssistApplyMode applyMode() const;
    QList<QuickAssistApplyScope> scopeOptions() const;
    bool showsReplyIntents() const;
    bool shouldAutoDescribeImage() const;
    QList<QuickAssistAction> primaryActions() const;
    QList<QuickAssistAction> overflowActions() const;
    QList<QuickAssistCustomAction> customActions() const;
    QString displayLabel(QuickAssistAction action) const;
    QStringList contextSources() const;
    QString contextSummary() const;
    static QString originLabel(QuickAssistOrigin origin);

    // ---- Requests -----------------------------------------------------------------
    void run(QuickAssistAction action);
    void run(const QuickAssistFollowUp &chip);
    void run(const QuickAssistCustomAction &action);
    void runFreeform(const QString &text);
    void retryLast();
    void cancelRun();
    // The request without the guard: the panel's answer to a sensitive prompt.
    void dispatchRequest(const QString &text, const QString &task, const QString &requestLabel, bool isRewrite,
                         std::optional<QuickAssistAction> action);
    static QString cleanup(const QString &answer);

    // ---- Write-back, grading, learning --------------------------------------------
    // `done` hears whether the text was written (or copied, in copy-only mode).
    void applyToSource(bool submit, std::function<void(bool)> done = {});
    void copyResult();
    void undoApply(std::function<void(bool)> done = {});
    void rejectCurrentSuggestion();
    void acceptLearningSuggestion();

    // The text the model was sent with the last request (tests, and the guard's proof).
    const QList<LLMMessage> &history() const;

Q_SIGNALS:
    void changed();
    void streamingTextChanged();
    void toastChanged();

private:
    QString ollamaBaseURL() const;
    bool screenshotIsSafe() const;
    bool writesBack() const;
    bool providerIsConfigured() const;
    QList<QuickAssistScreenshot> visionImages() const;
    bool describesImage() const;
    QString task(QuickAssistAction action) const;
    std::unique_ptr<LLMProvider> makeProvider() const;
    void send(const QString &task, const QString &requestLabel, bool isRewrite, std::optional<QuickAssistAction> action);
    void sendFollowUp(const QString &text);
    QStringList describeContext(bool useContext, qsizetype imageCount) const;
    void dispatch(const QString &requestLabel, bool isRewrite);
    void finish(const QString &response, const QString &requestLabel, bool isRewrite);
    void fail(const QString &message);
    void recordUse(const QString &result, bool submit, bool writesToSource);
    void recordGrade(QuickAssistSuggestionGrade grade, const QString &applied);
    void evaluateLearningSuggestion();
    void showToast(const QString &text);
    void copyToClipboard(const QString &text);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
