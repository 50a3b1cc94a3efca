/*
 * Defines the agent's settings, constant-initialised so that other static initialisers can read
 * them; unset keys give riskBased, an empty list and false.
 */
#include "config/AgentSettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

constinit const Setting<ApprovalMode> defaultApprovalMode =
    enumeration<ApprovalMode::riskBased>("defaultApprovalMode");
constinit const Setting<QStringList> autonomyWritablePaths = textList("autonomyWritablePaths", empty<QStringList>);
constinit const Setting<bool> sudoAutoAuthorize = boolean<false>("sudoAutoAuthorize");

} // namespace orv::Settings
