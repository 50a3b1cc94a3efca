/*
 * Defines the Quick Assist and OCR settings as constants, each tying a storage key to its default
 * and to the functions that read and write its stored text. Plain Booleans and integers come from
 * the shared builders, while the local functions serve values with rules of their own. constinit
 * has them initialised at compile time, so code running during static initialisation can already
 * use them.
 */
#include "config/QuickAssistSettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

namespace {
// Always yields a value, so "TRUE" or "1" reads as off instead of counting as unreadable.
std::optional<bool> parseOcrEnabled(const QString &stored)
{
    return stored == u"true";
}

// The outer optional says whether the text could be read and is always filled here; the inner one
// is empty when no model is chosen.
std::optional<std::optional<QString>> parseModel(const QString &stored)
{
    return stored.isEmpty() ? std::optional<QString>() : std::optional(stored);
}

// Returning the inner optional fills the outer one, so unknown text counts as read, with no
// provider as its value.
std::optional<std::optional<ProviderType>> parseProvider(const QString &stored)
{
    return fromRaw<ProviderType>(stored);
}

QString formatProvider(const std::optional<ProviderType> &value)
{
    return value ? toRaw(*value) : QString();
}

// "none" names no action, like any other text that is not an action's raw value.
std::optional<std::optional<QuickAssistAction>> parseAction(const QString &stored)
{
    return fromRaw<QuickAssistAction>(stored);
}

// "none" reads back through parseAction() as no action, so the round trip holds.
QString formatAction(const std::optional<QuickAssistAction> &value)
{
    return value ? toRaw(*value) : QStringLiteral("none");
}
} // namespace

constinit const Setting<bool> quickAssistEnabled = boolean<true>("quickAssistEnabled");
constinit const Setting<qint64> quickAssistKeyCode = integer<40>("quickAssistKeyCode");             // K
// 0x100000 is command and 0x080000 is option; ocrModifiers below keeps the command bit and adds
// 0x040000 for control.
constinit const Setting<qint64> quickAssistModifiers = integer<0x180000>("quickAssistModifiers");   // option + command
constinit const Setting<bool> ocrEnabled{"ocrEnabled", constant<true>, parseOcrEnabled, formatBool};
constinit const Setting<qint64> ocrKeyCode = integer<31>("ocrKeyCode");                             // O
constinit const Setting<qint64> ocrModifiers = integer<0x140000>("ocrModifiers");                   // control + command
constinit const Setting<bool> quickAssistIncludeScreenshot = boolean<true>("quickAssistIncludeScreenshot");
constinit const Setting<bool> quickAssistSensitiveGuard = boolean<true>("quickAssistSensitiveGuard");
constinit const Setting<bool> quickAssistLearnPreferences = boolean<false>("quickAssistLearnPreferences");
constinit const Setting<bool> quickAssistMetricsEnabled = boolean<false>("quickAssistMetricsEnabled");
constinit const Setting<qint64> quickAssistContextChars = integer<6000>("quickAssistContextChars");
constinit const Setting<std::optional<QString>> quickAssistModel{"quickAssistModel", empty<std::optional<QString>>,
                                                                 parseModel, formatOptionalText};
constinit const Setting<std::optional<ProviderType>> quickAssistProvider{
    "quickAssistProvider", empty<std::optional<ProviderType>>, parseProvider, formatProvider};
constinit const Setting<std::optional<QuickAssistAction>> quickAssistDefaultAction{
    "quickAssistDefaultAction", empty<std::optional<QuickAssistAction>>, parseAction, formatAction};
constinit const Setting<std::optional<QString>> quickAssistPanelFrame{
    "quickAssistPanelFrame", empty<std::optional<QString>>, parseOptionalText, formatOptionalText};

} // namespace orv::Settings
