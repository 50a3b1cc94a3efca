#pragma once
// A shell command offered to the user, read from the model's prose instead of a plan.
#include <QString>

namespace orv {

struct SuggestedCommand {
    enum class Origin { modelProse };

    QString command;
    Origin origin = Origin::modelProse;

    bool operator==(const SuggestedCommand &) const = default;
};

} // namespace orv
