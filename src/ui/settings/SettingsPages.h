#pragma once
// The settings pages that belong to no area: MCP servers, shortcuts, clipboard and the
// release notes. The areas register theirs beside their tab kinds.
namespace orv {

class SettingsPageRegistry;

void registerSettingsPages(SettingsPageRegistry &pages);

} // namespace orv
