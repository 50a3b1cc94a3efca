#pragma once
// Where the input bar sends a line: always the shell, always the agent, or line by line
// (the classifier decides). The chosen route is kept in the standard defaults under
// kInputRouteKey; an unreadable stored value behaves as `automatic`.
#include "platform/RawEnum.h"

#include <QString>

namespace orv {

enum class InputRoute { automatic, terminal, agent };

template <>
struct RawEnum<InputRoute> {
    static constexpr std::pair<InputRoute, std::string_view> table[] = {
        {InputRoute::automatic, "automatic"}, {InputRoute::terminal, "terminal"}, {InputRoute::agent, "agent"}};
};

inline constexpr char kInputRouteKey[] = "input.route";

// What the input bar shows for a route: its label, its symbol name and its help text.
QString label(InputRoute route);
QString symbolName(InputRoute route);
QString helpText(InputRoute route);

} // namespace orv
