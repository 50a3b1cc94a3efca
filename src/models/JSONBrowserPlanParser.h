#pragma once
// Finds the browser agent's plan in a model's reply, by the same three extractions as
// JSONPlanParser. There is no text-only fallback for browser plans. Stateless.
#include "models/BrowserPlan.h"
#include "platform/Error.h"

#include <QString>

namespace orv::JSONBrowserPlanParser {

// The plan, or an error whose `message` is "Could not extract a valid browser plan. "
// followed by the detail (also in `detail`); a failure is logged on the ai channel.
[[nodiscard]] Result<BrowserPlan> parse(const QString &reply);

} // namespace orv::JSONBrowserPlanParser
