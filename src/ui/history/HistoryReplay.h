#pragma once
// What sending a history entry again does: an agent entry becomes a new request for
// the active tab's agent (through the tab's queue); a shell entry's first command is
// typed into the active tab's shell, but only when the command guard lets it through,
// as a re-run from the blocks panel; a shell entry without commands does nothing.
#include "models/HistoryEntry.h"

#include <QString>

namespace orv::HistoryReplay {

struct Action {
    enum class Kind { nothing, agentRequest, shellLine, refused };
    Kind kind = Kind::nothing;
    QString text; // the request, the line, or why the line is refused
};

Action decide(const HistoryEntry &entry);

} // namespace orv::HistoryReplay
