#pragma once
#include "platform/RawEnum.h"

#include <QList>

namespace orv {

// One page of the settings tab. The raw values are the case names; the declaration
// order is the order of the header picker and, within a section, of the sidebar.
enum class SettingsPane {
    providers,
    transcription,
    fileAnalysis,
    quickAssist,
    personalization,
    learnedContext,
    skills,
    routines,
    clipboard,
    automations,
    general,
    releaseNotes,
    terminal,
    integration,
    mcp,
    whatsapp,
    shortcuts,
    permissions,
    autonomy
};

// The sidebar groups of the panes.
enum class SettingsPaneSection { ai, app, integrations };

template <>
struct RawEnum<SettingsPane> {
    static constexpr std::pair<SettingsPane, std::string_view> table[] = {
        {SettingsPane::providers, "providers"},
        {SettingsPane::transcription, "transcription"},
        {SettingsPane::fileAnalysis, "fileAnalysis"},
        {SettingsPane::quickAssist, "quickAssist"},
        {SettingsPane::personalization, "personalization"},
        {SettingsPane::learnedContext, "learnedContext"},
        {SettingsPane::skills, "skills"},
        {SettingsPane::routines, "routines"},
        {SettingsPane::clipboard, "clipboard"},
        {SettingsPane::automations, "automations"},
        {SettingsPane::general, "general"},
        {SettingsPane::releaseNotes, "releaseNotes"},
        {SettingsPane::terminal, "terminal"},
        {SettingsPane::integration, "integration"},
        {SettingsPane::mcp, "mcp"},
        {SettingsPane::whatsapp, "whatsapp"},
        {SettingsPane::shortcuts, "shortcuts"},
        {SettingsPane::permissions, "permissions"},
        {SettingsPane::autonomy, "autonomy"}};
};

template <>
struct RawEnum<SettingsPaneSection> {
    static constexpr std::pair<SettingsPaneSection, std::string_view> table[] = {
        {SettingsPaneSection::ai, "ai"}, {SettingsPaneSection::app, "app"},
        {SettingsPaneSection::integrations, "integrations"}};
};

QString title(SettingsPane pane);
// A symbol name.
QString icon(SettingsPane pane);
SettingsPaneSection section(SettingsPane pane);
// The section's panes in declaration order.
QList<SettingsPane> panes(SettingsPaneSection section);
// The header of the section in the sidebar.
QString title(SettingsPaneSection section);

} // namespace orv
