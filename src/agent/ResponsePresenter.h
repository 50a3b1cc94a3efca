#pragma once
// Turns the text a command printed into figures, a table or a progress chart, for a run
// whose plan brought none. Five readers are tried in a fixed order (JSON, percent lines,
// key-value lines, columnar text, plain lines); each accepts the whole text or declines.
// Pure, no state; any thread.
#include "models/RichOutput.h"

#include <QString>

#include <optional>

namespace orv::ResponsePresenter {

// Exactly one of metrics, table and chart is set in an answer; nothing when no shape
// fits, and the caller shows the text itself. Only the first 200,000 characters count.
std::optional<RichOutput> derive(const QString &output);

} // namespace orv::ResponsePresenter
