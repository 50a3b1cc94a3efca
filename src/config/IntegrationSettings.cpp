/*
 * Defines the desktop-integration settings, each binding a stored key to its value form and
 * default; constinit rules out trouble with the initialization order between source files.
 */
#include "config/IntegrationSettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

constinit const Setting<bool> spotlightIndexingEnabled = boolean<true>("spotlightIndexingEnabled");
constinit const Setting<bool> dockMenuEnabled = boolean<true>("dockMenuEnabled");
constinit const Setting<bool> dockAgentBadgeEnabled = boolean<true>("dockAgentBadgeEnabled");
constinit const Setting<bool> finderBadgesEnabled = boolean<true>("finderBadgesEnabled");
constinit const Setting<QStringList> finderWatchedRoots = textList("finderWatchedRoots", empty<QStringList>);
// Telling every settings observer at each snapshot would only make views redraw for nothing.
constinit const Setting<qint64> finderSnapshotGeneration{"finderSnapshotGeneration", constant<qint64(0)>,
                                                         parseInteger, formatInteger, false};
// Off by default, yet the code and modifiers below have defaults of their own, so turning this on
// alone already gives a complete combination.
constinit const Setting<bool> hotKeyEnabled = boolean<false>("hotKeyEnabled");
constinit const Setting<qint64> hotKeyCode = integer<50>("hotKeyCode");                  // grave accent
// The default is a single flag bit, 1048576 in decimal.
constinit const Setting<qint64> hotKeyModifiers = integer<0x100000>("hotKeyModifiers");  // Ctrl: Ctrl+` opens the drop-down
constinit const Setting<bool> hotKeyHideOnFocusLost = boolean<true>("hotKeyHideOnFocusLost");

} // namespace orv::Settings
