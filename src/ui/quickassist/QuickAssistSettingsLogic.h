#pragma once
// The Quick Assist pane's rules, apart from its widgets: the editing copies that
// load() fills (reading only, never writing), the model menu, the usage and quality
// figures and their percentages, and the few texts that depend on values. Pure or
// read-only; tested without a window.
#include "models/ProviderType.h"
#include "models/QuickAssistAction.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

class ConfigStore;
class ProviderAvailability;
class QuickAssistProfileStore;
struct QuickAssistMetrics;
struct QuickAssistFollowUp;

namespace QuickAssistSettingsLogic {

inline constexpr int kFieldWidth = 280;

// The editing copies of the settings, as load() leaves them.
struct Values {
    bool enabled = true;
    qint64 keyCode = 40;
    qint64 modifiers = 0;
    bool includeScreenshot = true;
    std::optional<QuickAssistAction> defaultAction;
    bool ocrEnabled = true;
    qint64 ocrKeyCode = 31;
    qint64 ocrModifiers = 0;
    qint64 contextChars = 6000;
    std::optional<ProviderType> provider;
    std::optional<QString> model;
    bool sensitiveGuard = true;
    bool learnPreferences = false;
    bool metricsEnabled = false;
    QString personalStyle;
    QString actionDraft;
    QString followUpLabelDraft;
    QString followUpInstructionDraft;
};

// Reads the configuration and the profile store; writes nothing. `editingAction` and
// `editingFollowUpID` pick the drafts.
Values load(const ConfigStore &config, const QuickAssistProfileStore &profiles, QuickAssistAction editingAction,
            const QString &editingFollowUpID);

// The catalogue chip with that id, else the first one.
QuickAssistFollowUp selectedFollowUp(const QString &editingFollowUpID);

// The provider Quick Assist uses: the chosen one, else the application's default.
ProviderType effectiveProvider(const ConfigStore &config, const std::optional<ProviderType> &provider);
// The model used when none is chosen.
QString automaticModelName(const ConfigStore &config, ProviderType provider);
// The models of the menu: those available, else the provider's whole catalogue.
QStringList modelItems(const ProviderAvailability *availability, ProviderType provider);

// The "Texto ao redor" choices.
struct ContextChoice {
    QString title;
    qint64 chars;
};
QList<ContextChoice> contextChoices();

// "—" without a value, else the share as a rounded whole percentage.
QString percent(std::optional<double> share);
// numerator / denominator; none when the denominator is below 1.
std::optional<double> rate(qint64 numerator, qint64 denominator);

struct Figure {
    QString value;
    QString label;
    bool operator==(const Figure &) const = default;
};
// The usage summary's two rows of figures and its time line (none without samples).
QList<Figure> usageFigures(const QuickAssistMetrics &m);
QList<Figure> gradeFigures(const QuickAssistMetrics &m);
std::optional<QString> averageTimeLine(const QuickAssistMetrics &m);

// The conflict warnings of the two hot keys.
inline const QString kQuickAssistConflict = QStringLiteral("Este atalho já é usado pelo drop-down do terminal.");
inline const QString kOCRConflict = QStringLiteral("Este atalho já é usado por outro recurso do app.");

// The applications the profile editor offers: name and the id the stores use.
struct KnownApp {
    QString name;
    QString bundle;
};
const QList<KnownApp> &knownApps();
// The known application's name when `bundleID` is exactly one of theirs.
std::optional<QString> knownAppName(const QString &bundleID);

// The custom action editor's bundle list: one id a line; writing splits at line
// breaks, trims spaces and tabs and drops empty lines.
QString bundlesText(const QStringList &ids);
QStringList parseBundlesText(const QString &text);

} // namespace QuickAssistSettingsLogic
} // namespace orv
