#pragma once
// The outcome of one native tool call. A failure or a refusal is a result with
// `isError` set, never an error value: the model reads it and carries on.
#include <QString>

namespace orv {

struct OrvToolResult {
    QString callId;
    QString toolName;
    QString content;
    bool isError = false;

    bool operator==(const OrvToolResult &) const = default;
};

} // namespace orv
