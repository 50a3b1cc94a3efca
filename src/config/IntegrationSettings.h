#pragma once
// Settings of the desktop integration: search indexing, the dock menu and badge, the
// file-manager badges and the drop-down terminal's hot key. Key codes and modifier
// flags are kept in the stored key-code and modifier-flag values.
#include "config/Setting.h"

#include <QStringList>

namespace orv::Settings {

extern const Setting<bool> spotlightIndexingEnabled;
extern const Setting<bool> dockMenuEnabled;
extern const Setting<bool> dockAgentBadgeEnabled;
extern const Setting<bool> finderBadgesEnabled;
extern const Setting<QStringList> finderWatchedRoots;
// Bumped by the badge publisher at every snapshot: written without announcing it.
extern const Setting<qint64> finderSnapshotGeneration;
extern const Setting<bool> hotKeyEnabled;
// Nothing in the application writes the hot key itself.
extern const Setting<qint64> hotKeyCode;
extern const Setting<qint64> hotKeyModifiers;
extern const Setting<bool> hotKeyHideOnFocusLost;

} // namespace orv::Settings
