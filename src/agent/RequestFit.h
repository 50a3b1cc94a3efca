#pragma once
// Keeps the model from executing a guess: before planning, the user block asks it to
// restate the need of a request that changes something; after planning, a plan whose
// analysis does not state the need and target, or that repeats a command class that
// already failed, is rejected. The failure comes from the amendment request built after
// an approved plan stopped half-way, in its section opened by "O que falhou:". Pure
// apart from the scratch store; any thread.
#include "platform/RawEnum.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct AgentPlan;
struct PromptEnvironment;

namespace RequestFit {

// How a shell command goes about producing an image.
enum class ApproachClass { pillow, imagemagick, sipsPadHex, other };

// "Pedido do usuário: " with the compacted message, plus the adjustment block when the
// message needs an action.
QString fittedUserBlock(const QString &message, const PromptEnvironment &environment);
bool needsNeedRestatement(const QString &message);
std::optional<QString> weakUnderstandingReason(const AgentPlan &plan, const QString &userMessage);
std::optional<QString> repeatingFailedApproach(const AgentPlan &plan, const QString &userMessage);

std::optional<QString> failedSection(const QString &text);
QStringList backtickCommands(const QString &text);
ApproachClass approachClass(const QString &command);
QSet<ApproachClass> approachClasses(const QString &textWithFailedSection);

} // namespace RequestFit

template <>
struct RawEnum<RequestFit::ApproachClass> {
    using A = RequestFit::ApproachClass;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::pillow, "pillow"}, {A::imagemagick, "imagemagick"}, {A::sipsPadHex, "sips-pad-hex"}, {A::other, "other"}};
};

} // namespace orv
