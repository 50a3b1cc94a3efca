#pragma once
// One conversation of the history as Markdown, for the clipboard: a heading with its
// title and time span, then every turn from the oldest, with the request, the plan's
// title and explanation, the commands, each step's output and the result. Texts are
// written as they are (no escaping, no shortening); only the fences and inline code
// spans grow longer than any backtick run they enclose, so no command or output can
// end its block early. Dates are local time, "dd/MM/yyyy HH:mm:ss".
#include <QString>

namespace orv {

struct HistoryGroup;

namespace HistoryGroupExporter {

// `export` is a keyword; this is the group's export.
QString exportGroup(const HistoryGroup &group);

} // namespace HistoryGroupExporter

} // namespace orv
