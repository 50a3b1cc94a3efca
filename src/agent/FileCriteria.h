#pragma once
// The success criteria that prove a file action's result on disk. Private to the
// criteria deriver.
#include "agent/SuccessCriteriaDeriver.h"

namespace orv::FileCriteria {

// A derived criterion of `step`: id "auto-<STEP>-<stable suffix of key>", the step as
// its one source, required.
SuccessCriterion derived(const ExecutionStep &step, const QString &key, const QString &description,
                         SuccessCriterion::Kind kind, const std::optional<QString> &expected);

QList<SuccessCriterion> fileCriteria(const FileAction &action, const ExecutionStep &step,
                                     const QString &baseDirectory, const FolderPlanning &folders);

} // namespace orv::FileCriteria
