#include "ui/explorer/FileOperationUndo.h"

#include "platform/PathNames.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <algorithm>

namespace orv::FileOperationUndo {

QList<ExecutionStep> undoableSteps(const ExecutionLogStore &log, const QUuid &batchId)
{
    QList<ExecutionStep> steps;
    for (const ExecutionStep &step : log.steps(batchId)) {
        if (step.rollback && step.status == ExecutionStepStatus::completed)
            steps.append(step);
    }
    // The last file first: a later step may rest on an earlier one.
    std::sort(steps.begin(), steps.end(),
              [](const ExecutionStep &a, const ExecutionStep &b) { return a.timestamp > b.timestamp; });
    return steps;
}

Outcome run(const RollbackStore &rollback, const QList<ExecutionStep> &steps)
{
    Outcome outcome;
    for (const ExecutionStep &step : steps) {
        if (auto done = rollback.undo(*step.rollback); !done) {
            outcome.failures.append(lastPathComponent(step.output.isEmpty() ? step.title : step.output) +
                                    QStringLiteral(": ") + done.error().message);
            continue;
        }
        ++outcome.undone;
        outcome.undoneSteps.append(step);
    }
    return outcome;
}

QString summary(const Outcome &outcome)
{
    QString text = QStringLiteral("%1 item(ns) desfeito(s)").arg(outcome.undone);
    if (!outcome.failures.isEmpty())
        text += QStringLiteral(" · ") + QString::number(outcome.failures.size()) + QStringLiteral(" falhou");
    return text;
}

} // namespace orv::FileOperationUndo
