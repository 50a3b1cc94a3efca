#pragma once
// The settings pages of transcription and of file content analysis.
namespace orv {

class SettingsPageRegistry;

void registerMediaSettingsPages(SettingsPageRegistry &pages);

} // namespace orv
