#pragma once
// Settings of the clipboard history.
#include "config/Setting.h"

#include <QStringList>

namespace orv::Settings {

extern const Setting<bool> clipboardHistoryEnabled;
// Hours a copied item is kept: 12 by default, and never below 1.
extern const Setting<qint64> clipboardRetentionHours;
// Applications (by identifier) whose copies never enter the history; the password
// managers by default.
extern const Setting<QStringList> clipboardExcludedApps;

} // namespace orv::Settings
