#pragma once
// The rules of the skills pane and its editor, without a window: what a row shows,
// when "Salvar" is enabled, which names the editor refuses (no "/" could reach them),
// the skill that "Salvar" hands back, and when saving would replace another skill.
// Pure functions, any thread.
#include "models/Skill.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::SkillsSettingsLogic {

inline constexpr int kRowPreviewLength = 80;

// The symbols of the editor's grid, ten to a row.
const QStringList &iconOptions();

// "{{a}} {{b}}" from the stored parameters; empty when there are none.
QString rowParameters(const Skill &skill);
QString rowPreview(const Skill &skill);
QString deleteMessage(const Skill &skill);

// The name and the instruction hold more than spaces and tabs (a line break counts).
bool hasContent(const QString &text);
// Why "/" could never invoke the typed name (normalised as it would be stored): a
// leading "/" or a blank inside. None for a name the input bar reaches.
std::optional<QString> nameProblem(const QString &typedName);
bool canSave(const QString &name, const QString &instruction);

// The edited skill: `base`'s id and createdAt, the normalised name, the instruction
// as typed, the icon, its parameters, updatedAt `now`.
Skill edited(const Skill &base, const QString &name, const QString &instruction, const QString &icon,
             const QDateTime &now = QDateTime::currentDateTimeUtc());
// Another stored skill (a different id) that already has the edited skill's name.
std::optional<Skill> replacedBy(const Skill &edited, const QList<Skill> &stored);
QString replaceMessage(const Skill &other);

} // namespace orv::SkillsSettingsLogic
