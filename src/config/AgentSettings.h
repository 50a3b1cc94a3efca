#pragma once
// Settings of the agent: the approval mode of new tabs, where it may write on its own,
// and whether it may use the stored sudo password without asking.
#include "config/Setting.h"
#include "models/ApprovalMode.h"

#include <QStringList>

namespace orv::Settings {

extern const Setting<ApprovalMode> defaultApprovalMode;
extern const Setting<QStringList> autonomyWritablePaths;
extern const Setting<bool> sudoAutoAuthorize;

} // namespace orv::Settings
