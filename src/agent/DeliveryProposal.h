#pragma once
// What a direct WhatsApp delivery offers an agent run: the plan of its send calls and
// how the run of that plan is to be read when it ends.
#include "models/AgentPlan.h"
#include "models/StepResult.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orv {

// How a delivery's run went, read from its steps: the delivery's summary when every
// message went, else why and where the sends stopped.
struct DeliveryEnd {
    bool delivered = false;
    QString text;
};

// The plan of the sends, or why they could not be prepared; neither when a direct
// delivery does not apply.
struct DeliveryProposal {
    std::optional<AgentPlan> plan;
    std::optional<QString> error;
    // Reads the end of the plan's run from its steps; none: the run ends as any other.
    std::function<DeliveryEnd(const QList<StepResult> &)> outcome;
};

} // namespace orv
