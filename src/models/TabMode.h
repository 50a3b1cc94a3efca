#pragma once
#include "platform/RawEnum.h"

namespace orv {

// The kind of a tab; the raw value is what saved tabs, snapshots and prompts store.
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

QString defaultTitle(TabMode mode);
// The symbol name of a tab of this mode (mapped to a theme icon by the platform table).
QString tabIcon(TabMode mode);

} // namespace orv
