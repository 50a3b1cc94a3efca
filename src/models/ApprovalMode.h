/*
 * Names the approval choices in two ways: the RawEnum table pairs each with an identifier, and
 * label() gives its display text.
 */
#pragma once
#include "platform/RawEnum.h"

namespace orv {

// How much a tab's agent may do without asking.
enum class ApprovalMode { autoAll, riskBased, alwaysAsk, manualOnly, autoReadOnly };

template <>
struct RawEnum<ApprovalMode> {
    // These strings are separate from the ones label() returns: riskBased is "riskBased" here but
    // "Por Risco" there, so a label can be reworded without touching this table.
    static constexpr std::pair<ApprovalMode, std::string_view> table[] = {
        {ApprovalMode::autoAll, "autoAll"},
        {ApprovalMode::riskBased, "riskBased"},
        {ApprovalMode::alwaysAsk, "alwaysAsk"},
        {ApprovalMode::manualOnly, "manualOnly"},
        {ApprovalMode::autoReadOnly, "autoReadOnly"}};
};

inline QString label(ApprovalMode m)
{
    switch (m) {
    case ApprovalMode::autoAll: return QStringLiteral("Auto \u26A1");
    case ApprovalMode::riskBased: return QStringLiteral("Por Risco");
    case ApprovalMode::alwaysAsk: return QStringLiteral("Perguntar");
    case ApprovalMode::manualOnly: return QStringLiteral("Manual");
    case ApprovalMode::autoReadOnly: return QStringLiteral("Auto Leitura");
    }
    // Reached only when m holds a number outside the enumerators, for instance after a cast; the
    // label is then empty.
    return {};
}

} // namespace orv
