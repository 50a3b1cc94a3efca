#pragma once
// The errors that can end an agent run, and the one Portuguese text the user reads
// for each (buildErrorDetail). Cancellation is not among them: it always reads
// "Execução cancelada pelo usuário.".
#include "ai/LLMError.h"
#include "models/PlanHarness.h"

#include <QString>
#include <QUuid>

#include <variant>

namespace orv {

// An approved plan frozen for one tab, started on another.
struct ApprovedPlanExecutionError {
    QUuid expected; // the tab of the approved snapshot
    QUuid actual;   // the tab the run was started on

    // "O plano aprovado pertence à aba <EXPECTED>, mas seria executado na aba <ACTUAL>."
    QString errorDescription() const;
    bool operator==(const ApprovedPlanExecutionError &) const = default;
};

// A failure of the connection below HTTP, with the code number of its cause
// (-1001 timed out, -1003 host not found, -1004 cannot connect, -1005 connection
// lost, -1009 not connected, -1200 secure connection failed, -1 anything else).
struct NetworkFailure {
    int code = -1;
    QString description;

    static NetworkFailure from(TransportFailure failure);
    bool operator==(const NetworkFailure &) const = default;
};

// Any other error: its type's name and its description.
struct OtherError {
    QString typeName;
    QString description;
    bool operator==(const OtherError &) const = default;
};

using ExecutorError = std::variant<NetworkFailure, LLMError, ApprovedPlanExecutionError, PlanHarnessError, OtherError>;

// The text reported through onError and written to the run log for an error that
// ended a run. Never fails.
QString buildErrorDetail(const ExecutorError &error);

} // namespace orv
