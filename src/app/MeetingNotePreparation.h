#pragma once
// The palette's "Preparar reunião do workspace": a new meeting page in the active
// workspace's meeting folder (its first folder resource that exists, else the active
// tab's folder, else the default folder), built from the workspace's objective, next
// step, shelf and file resources and the folder's earlier pages; it opens in the
// editor, and the skill that turns notes into decisions is added when missing. GUI thread.
#include <QString>

#include <optional>

namespace orv {

class AppState;
class ShelfStore;
class SkillStore;

namespace MeetingNotePreparation {

// The written page, or nothing when the folder or the page could not be written (the
// reason is shown as the transient status).
std::optional<QString> prepare(AppState &state, ShelfStore &shelf, SkillStore &skills);

} // namespace MeetingNotePreparation

} // namespace orv
