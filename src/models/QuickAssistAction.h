/*
 * Names the quick-assist actions and gives each a text form through RawEnum.
 */
#pragma once
#include "platform/RawEnum.h"

namespace orv {

enum class QuickAssistAction {
    fix,
    improve,
    review,
    reply,
    explain,
    summarize,
    findProblem,
    write,
    askScreen,
    agentPrompt,
    formal,
    casual,
    shorten,
    expand,
    translateEN,
    translatePT
};

template <>
struct RawEnum<QuickAssistAction> {
    using A = QuickAssistAction;
    // Sixteen rows, one for each enumerator and in the same order; a new action needs its row here
    // as well. The texts are literals of their own, so renaming an enumerator does not change its
    // text.
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::fix, "fix"},           {A::improve, "improve"},         {A::review, "review"},
        {A::reply, "reply"},       {A::explain, "explain"},         {A::summarize, "summarize"},
        {A::findProblem, "findProblem"}, {A::write, "write"},       {A::askScreen, "askScreen"},
        {A::agentPrompt, "agentPrompt"}, {A::formal, "formal"},     {A::casual, "casual"},
        {A::shorten, "shorten"},   {A::expand, "expand"},           {A::translateEN, "translateEN"},
        {A::translatePT, "translatePT"}};
};

} // namespace orv
