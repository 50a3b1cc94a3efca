#pragma once
// The agent's settings pages: personalisation, learned context, skills, routines and autonomy.
namespace orv {

class SettingsPageRegistry;

void registerAgentSettingsPages(SettingsPageRegistry &pages);

} // namespace orv
