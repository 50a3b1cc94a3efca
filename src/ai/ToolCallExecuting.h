#pragma once
// What the model router's tool-calling loop needs of the native tools: the tool
// definitions a model may be offered, and an executor that runs the calls of one
// loop. The native tools library implements both; the router only calls them, from
// the worker thread that runs the loop.
#include "ai/tools/OrvToolCall.h"
#include "ai/tools/OrvToolResult.h"
#include "platform/Cancellation.h"

#include <QJsonArray>
#include <QString>

#include <memory>

namespace orv {

// Runs the native tool calls of one tool-calling loop, one at a time, in the order
// given. Never fails: failures and refusals come back as results with `isError` set.
class ToolCallExecuting {
public:
    virtual ~ToolCallExecuting() = default;

    virtual OrvToolResult execute(const OrvToolCall &call, const CancellationToken &cancel) = 0;
};

// Where the loop gets its tools. Shared by any number of loops on any thread.
class PlanningToolSource {
public:
    virtual ~PlanningToolSource() = default;

    // The OpenAI function-tool objects {"type": "function", "function": {...}} that
    // the model's capabilities allow; empty when the model may not call tools.
    virtual QJsonArray openAITools(const QString &model) const = 0;

    // A fresh executor for one loop that may run only the read-only tools, works in
    // `workingDirectory`, cuts each result to `maxOutputChars` characters and keeps
    // no rollback records.
    virtual std::unique_ptr<ToolCallExecuting> makeReadOnlyExecutor(const QString &workingDirectory,
                                                                    int maxOutputChars) const = 0;
};

} // namespace orv
