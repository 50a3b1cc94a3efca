#pragma once
// Whether a line typed into a tab's input bar is a shell line or a request for the
// agent. Pure; any thread. The input bar calls it for every submitted line and while
// the user types.
#include "agent/InputRoute.h"
#include "models/TabMode.h"

#include <QString>

#include <optional>

namespace orv {

enum class InputIntent { shell, agent };

namespace InputClassifier {

// The first word of a line that makes a short line (or one with a shell operator) a
// shell line in a terminal tab. Exact, case-sensitive.
bool isShellCommand(const QString &word);

// The line is never changed; which marker the input bar removes is its own business.
InputIntent classify(const QString &line, TabMode tabMode);

// The route applied first: terminal gives shell, agent gives agent, automatic (or an
// unreadable stored route) asks classify() with the active tab's mode, terminal when no
// tab is active.
InputIntent intent(const QString &line, std::optional<InputRoute> route, std::optional<TabMode> activeTabMode);

} // namespace InputClassifier

} // namespace orv
