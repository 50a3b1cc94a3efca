#pragma once
#include "platform/RawEnum.h"

namespace orv {

// The kind of a tab; the raw value is what saved tabs, snapshots, addresses and prompts
// store. What a kind is called, shows and does is its area's registration (agent's
// TabKindRegistry, ui/tabs' TabViewRegistry); a new kind adds its value here and
// registers itself.
enum class TabMode {
    terminal,
    explorer,
    mosaic,
    git,
    diskAnalyzer,
    whatsapp,
    textEditor,
    settings,
    cockpit,
    timeline,
    remoteRepos
};

template <>
struct RawEnum<TabMode> {
    static constexpr std::pair<TabMode, std::string_view> table[] = {
        {TabMode::terminal, "terminal"},   {TabMode::explorer, "explorer"},
        {TabMode::mosaic, "mosaic"},       {TabMode::git, "git"},
        {TabMode::diskAnalyzer, "diskAnalyzer"}, {TabMode::whatsapp, "whatsapp"},
        {TabMode::textEditor, "textEditor"}, {TabMode::settings, "settings"},
        {TabMode::cockpit, "cockpit"},     {TabMode::timeline, "timeline"},
        {TabMode::remoteRepos, "remoteRepos"}};
};

} // namespace orv
