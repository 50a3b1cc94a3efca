/*
 * Defines the risk scale and its two texts: the raw one in the RawEnum table and the one from
 * label() for people. The comparisons follow the declaration order, so a new level must be
 * declared at its place in the scale.
 */
#pragma once
#include "platform/RawEnum.h"

namespace orv {

// Ordered by declaration: readOnly < low < medium < high < blocked.
enum class RiskLevel { readOnly, low, medium, high, blocked };

template <>
struct RawEnum<RiskLevel> {
    // These texts differ from the labels: readOnly is "readOnly" here and "Read Only" in label().
    static constexpr std::pair<RiskLevel, std::string_view> table[] = {{RiskLevel::readOnly, "readOnly"},
                                                                       {RiskLevel::low, "low"},
                                                                       {RiskLevel::medium, "medium"},
                                                                       {RiskLevel::high, "high"},
                                                                       {RiskLevel::blocked, "blocked"}};
};

// The English text wherever a risk is written for a person.
inline QString label(RiskLevel r)
{
    switch (r) {
    case RiskLevel::readOnly: return QStringLiteral("Read Only");
    case RiskLevel::low: return QStringLiteral("Low");
    case RiskLevel::medium: return QStringLiteral("Medium");
    case RiskLevel::high: return QStringLiteral("High");
    case RiskLevel::blocked: return QStringLiteral("Blocked");
    }
    // Reached only by a value outside the enumerators, such as one from a cast.
    return {};
}

} // namespace orv
