#pragma once
// Whether a line typed into a tab's input bar is a shell line or a request for the
// agent. Pure; any thread. The input bar calls it for every submitted line and while
// the user types.
#include "agent/InputRoute.h"

#include <QString>

#include <optional>

namespace orv {

enum class InputIntent { shell, agent };

// How a tab's kind wants the lines typed in it read while the route is automatic.
enum class LineRoute {
    shellOrAgent, // a command line goes to the shell, anything else to the agent
    agent,        // everything to the agent unless forced to the shell ("!", ">", "$")
};

namespace InputClassifier {

// The first word of a line that makes a short line (or one with a shell operator) a
// shell line where lines are read (LineRoute::shellOrAgent). Exact, case-sensitive.
bool isShellCommand(const QString &word);

// The line is never changed; which marker the input bar removes is its own business.
InputIntent classify(const QString &line, LineRoute lineRoute);

// The route applied first: terminal gives shell, agent gives agent, automatic (or an
// unreadable stored route) asks classify() with the active tab's line route
// (shellOrAgent when no tab is active).
InputIntent intent(const QString &line, std::optional<InputRoute> route, LineRoute lineRoute);

} // namespace InputClassifier

} // namespace orv
