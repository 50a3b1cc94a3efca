#pragma once
// The Quick Assist pane of the settings: eight cards (hot keys and permissions, model,
// behaviour, writing style and application profiles, action prompts, the user's own
// actions, follow-up chips, suggestion quality). Showing the pane loads the editing
// copies from the configuration and the four stores and writes nothing; every change
// made through a control is written at once, except typed text, which is written
// after a pause (and when the pane hides). The writes themselves reach the disk on the
// store writer's thread; a failed write of a Quick Assist file, and a store file that
// could not be read, show in a line at the top of the pane. GUI thread.
#include "models/ProviderType.h"
#include "models/QuickAssistAction.h"
#include "platform/DelayTimer.h"
#include "ui/quickassist/QuickAssistSettingsLogic.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace orv {

class AreaServices;
class ConfigStore;
class HotKeyManager;
class ProviderAvailability;
class QuickAssistMetricsStore;
class QuickAssistOutcomeStore;
class QuickAssistProfileStore;
class StoreWriter;
class TimerSource;
class ShortcutRecorderView;
struct Error;
struct QuickAssistCustomAction;

class QuickAssistSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        ConfigStore &config;
        QuickAssistProfileStore &profiles;
        QuickAssistMetricsStore &metrics;
        QuickAssistOutcomeStore &outcomes;
        // None: the model menu offers the catalogues.
        ProviderAvailability *availability = nullptr;
        // None: no binding is updated.
        HotKeyManager *hotKeys = nullptr;
        // Whether other programs' text can be read now (the session's accessibility).
        std::function<bool()> accessibilityTrusted;
        std::function<void()> enableAccessibility;
        // Whether the screen can be read for the context screenshot.
        std::function<bool()> screenCaptureAllowed;
        // Whose failed writes the pane shows; none: it shows none.
        StoreWriter *writer = nullptr;
        // Where the pause after typing takes its time; the system's when none.
        TimerSource *timers = nullptr;
    };
    // Over the areas' stores and the shared services.
    static Environment sharedEnvironment(ConfigStore &config, const AreaServices &areas, HotKeyManager *hotKeys,
                                         ProviderAvailability *availability);

    explicit QuickAssistSettingsView(Environment environment, QWidget *parent = nullptr);
    ~QuickAssistSettingsView() override;

    const QuickAssistSettingsLogic::Values &values() const { return m_values; }
    // Reads every setting again, as showing the pane does.
    void load();
    // Writes the typed text still waiting for its pause.
    void flushPendingText();
    static int typingPauseMs() { return 400; }

    // The open sheet or alert, for tests; null when none.
    QWidget *openSheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *shortcutSection();
    QWidget *modelSection();
    QWidget *behaviorSection();
    QWidget *styleSection();
    QWidget *promptsSection();
    QWidget *customActionsSection();
    QWidget *suggestionsSection();
    QWidget *qualitySection();

    ShortcutRecorderView *makeRecorder(bool ocr, QWidget *parent);
    void refreshAll();
    void refreshShortcut();
    void refreshModel();
    void refreshBehavior();
    void refreshMetrics();
    void refreshProfiles();
    void refreshPrompt();
    void refreshCustomActions();
    void refreshFollowUp();
    void refreshQuality();
    void refreshAccessibility();
    void showFailure(const QString &text);

    void writeStyle();
    void writePrompt();
    void persistFollowUpDraft();
    void editCustomAction(const QuickAssistCustomAction &action, bool isNew);
    void confirmDelete(const QuickAssistCustomAction &action);
    void confirmClearOutcomes();
    void editProfile(const QString &bundleID, const QString &displayName, const QString &guidance);
    void setSheet(QWidget *sheet);

    Environment m_env;
    QuickAssistSettingsLogic::Values m_values;
    bool m_loading = false;
    bool m_accessibilityTrusted = true;
    QuickAssistAction m_editingAction = QuickAssistAction::improve;
    QString m_editingFollowUpID = QStringLiteral("another");
    std::optional<QString> m_conflict;
    std::optional<QString> m_ocrConflict;

    // Typed text waits for a pause before it is written.
    DelayTimer m_styleTimer;
    DelayTimer m_promptTimer;
    DelayTimer m_followUpTimer;

    QLabel *m_failure = nullptr;
    QWidget *m_repairHolder = nullptr;
    QWidget *m_repairCard = nullptr;
    QWidget *m_enabledPart = nullptr;
    QVBoxLayout *m_enabledColumn = nullptr;
    QWidget *m_enabledSwitch = nullptr;
    ShortcutRecorderView *m_recorder = nullptr;
    ShortcutRecorderView *m_ocrRecorder = nullptr;
    QLabel *m_conflictLabel = nullptr;
    QLabel *m_ocrConflictLabel = nullptr;
    QWidget *m_ocrSwitch = nullptr;
    QComboBox *m_providerMenu = nullptr;
    QComboBox *m_modelMenu = nullptr;
    QComboBox *m_defaultActionMenu = nullptr;
    QComboBox *m_contextMenu = nullptr;
    QWidget *m_screenshotSwitch = nullptr;
    QWidget *m_screenWarning = nullptr;
    QWidget *m_guardSwitch = nullptr;
    QWidget *m_learnSwitch = nullptr;
    QWidget *m_metricsSwitch = nullptr;
    QWidget *m_metricsSummary = nullptr;
    QVBoxLayout *m_metricsColumn = nullptr;
    QPlainTextEdit *m_styleEditor = nullptr;
    QVBoxLayout *m_profilesColumn = nullptr;
    QComboBox *m_actionMenu = nullptr;
    QLabel *m_promptMarker = nullptr;
    QPlainTextEdit *m_promptEditor = nullptr;
    QLabel *m_promptCounter = nullptr;
    QWidget *m_promptReset = nullptr;
    QVBoxLayout *m_customColumn = nullptr;
    QComboBox *m_followUpMenu = nullptr;
    QLabel *m_followUpMarker = nullptr;
    QLineEdit *m_followUpLabel = nullptr;
    QPlainTextEdit *m_followUpEditor = nullptr;
    QWidget *m_followUpReset = nullptr;
    QVBoxLayout *m_qualityColumn = nullptr;
    QPointer<QWidget> m_sheet;
};

} // namespace orv
