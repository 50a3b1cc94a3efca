/*
 * Derives a follow-up request by copying the whole input, then replacing its text and host facts.
 */
#include "models/AgentInput.h"

namespace orv {

AgentInput AgentInput::replacingUserMessage(const QString &message) const
{
    AgentInput copy = *this;
    copy.userMessage = message;
    copy.operatingSystem = SystemFacts::operatingSystemName();
    copy.shell = SystemFacts::userShell();
    return copy;
}

} // namespace orv
