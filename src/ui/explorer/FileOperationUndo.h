#pragma once
// Puts back what one finished file-operation batch did, from the steps it recorded in
// the execution log (one run per batch): copies are removed while they are still the
// copies that were made, moves and renames go back where they came from (never over
// anything), trashed items come back from the Trash. The timeline offers the same undo
// step by step; the operations panel offers it for the last batch.
#include "models/ExecutionStep.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

namespace orv {

class ExecutionLogStore;
class RollbackStore;

namespace FileOperationUndo {

// The batch's steps that still have an undo to run, newest first.
QList<ExecutionStep> undoableSteps(const ExecutionLogStore &log, const QUuid &batchId);

struct Outcome {
    int undone = 0;
    QStringList failures; // "name: reason"
    QList<ExecutionStep> undoneSteps;
};
// Runs the undos in order (blocking: a worker thread).
Outcome run(const RollbackStore &rollback, const QList<ExecutionStep> &steps);
// "3 item(ns) desfeito(s)", with the failures after it.
QString summary(const Outcome &outcome);

} // namespace FileOperationUndo

} // namespace orv
