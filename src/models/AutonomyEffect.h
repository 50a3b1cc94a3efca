#pragma once
#include "platform/RawEnum.h"

namespace orv {

// The kinds of effect an action can have, by which autonomy profiles decide and
// objective contracts forbid. It lives with the plan records because contracts carry
// it; the safety layer's profiles use the same enumeration.
enum class AutonomyEffect { readFile, writeFile, runCommand, gitWrite, network, externalMessage, privileged };

template <>
struct RawEnum<AutonomyEffect> {
    using E = AutonomyEffect;
    static constexpr std::pair<E, std::string_view> table[] = {{E::readFile, "readFile"},
                                                               {E::writeFile, "writeFile"},
                                                               {E::runCommand, "runCommand"},
                                                               {E::gitWrite, "gitWrite"},
                                                               {E::network, "network"},
                                                               {E::externalMessage, "externalMessage"},
                                                               {E::privileged, "privileged"}};
};

} // namespace orv
