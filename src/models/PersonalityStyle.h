/*
 * Defines the answer styles and the word that stands for each in text.
 */
#pragma once
#include "platform/RawEnum.h"

namespace orv {

// The answer style chosen by the user.
enum class PersonalityStyle { professional, direct, friendly, technical };

template <>
struct RawEnum<PersonalityStyle> {
    // A new style needs its own row here, since conversions go through this table.
    static constexpr std::pair<PersonalityStyle, std::string_view> table[] = {
        {PersonalityStyle::professional, "professional"},
        {PersonalityStyle::direct, "direct"},
        {PersonalityStyle::friendly, "friendly"},
        {PersonalityStyle::technical, "technical"}};
};

} // namespace orv
