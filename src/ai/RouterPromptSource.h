#pragma once
// Where the model router gets the prompts of its requests: the plan prompts that
// the provider clients use (PlanPromptSource) plus the forms the router builds
// itself. The prompting layer implements it; the router and its clients only read
// from it, so one source may serve any number of requests on any thread.
#include "ai/LLMMessage.h"
#include "ai/PlanPromptSource.h"
#include "models/TabMode.h"

#include <QList>
#include <QString>

namespace orv {

struct AgentInput;

class RouterPromptSource : public PlanPromptSource {
public:
    // buildMessages(input): for an input in browser mode the browser agent's
    // messages, otherwise the plan messages of the input's tab mode.
    using PlanPromptSource::buildMessages;

    // The plain chat messages (system, then user) of a plan request for `tabMode`
    // with the extra context of that mode.
    virtual QList<ChatMessage> buildMessages(const AgentInput &input, TabMode tabMode,
                                             const QString &contextExtra) const = 0;
    // The same request with the image attachments as image parts.
    virtual QList<LLMMessage> buildParts(const AgentInput &input, TabMode tabMode,
                                         const QString &contextExtra) const = 0;

    // The system and user prompts of the native tool-calling phase. The user prompt
    // carries the user's personalisation as it stands when it is built.
    virtual QString buildToolCallingSystemPrompt(TabMode tabMode) const = 0;
    virtual QString buildToolCallingUserPrompt(const AgentInput &input) const = 0;
};

} // namespace orv
