#pragma once
#include "platform/RawEnum.h"

namespace orv {

// The application-wide light or dark appearance chosen by the user.
enum class AppearanceMode { system, light, dark };

template <>
struct RawEnum<AppearanceMode> {
    static constexpr std::pair<AppearanceMode, std::string_view> table[] = {
        {AppearanceMode::system, "system"}, {AppearanceMode::light, "light"}, {AppearanceMode::dark, "dark"}};
};

} // namespace orv
