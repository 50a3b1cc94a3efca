#pragma once
// The planning rules every plan request and tool-calling request carries in its system
// message: the language, the plan contract, the ban on promises, how actions compose,
// the copilot stance, the request cycle, the tools this machine has, large texts and the
// one-JSON-object answer, then the tab's index of what it does natively. Each block is
// one function; the header joins them. Pure apart from the environment's profile; any
// thread.
#include "models/TabMode.h"

#include <QString>

#include <optional>

namespace orv {

struct PromptEnvironment;
struct PromptPlatform;
struct MachineProfile;

namespace PromptShared {

// The whole header for a tab of `tabMode`, its kind's index last. Given a user message, its pre-plan hint
// (when there is one) stands between the answer format and the tab index.
QString header(TabMode tabMode, const std::optional<QString> &userMessage, const PromptEnvironment &environment);

// The tools found on this machine, or the empty text for a profile never collected.
QString toolPresenceBlock(const MachineProfile &profile, const PromptPlatform &platform);

QString planContractBlock();
QString antiPromiseBlock();
QString compositionBlock(const PromptPlatform &platform);
QString copilotBlock(const PromptPlatform &platform);
// Also carried by the correction after a plan without action.
QString requestCycleBlock(const PromptPlatform &platform);
QString largeContextBlock();
QString answerFormatBlock();
// The block of the tab's kind (the environment's tab kinds), empty for a kind without one.
QString tabIndex(TabMode tabMode, const PromptEnvironment &environment);

} // namespace PromptShared

} // namespace orv
