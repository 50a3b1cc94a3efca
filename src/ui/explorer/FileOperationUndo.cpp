#include "ui/explorer/FileOperationUndo.h"

#include "platform/PathNames.h"
#include "platform/SystemErrorText.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace orv::FileOperationUndo {

namespace {

// A folder the user made goes again only while it is empty: rmdir refuses anything
// else by itself, even what lands in it while the undo runs. Its times may have moved
// (a file came and went); its device and inode must still be the ones it was made with.
Result<void> removeMadeFolder(const RollbackOperation &op)
{
    const QByteArray path = QFile::encodeName(op.path);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return {}; // already gone: nothing left to undo
    const QString sameItem = QStringLiteral("%1:%2:").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    if (!S_ISDIR(st.st_mode) || (op.createdIdentity && !op.createdIdentity->startsWith(sameItem)))
        return std::unexpected(Error::of(QStringLiteral("não é mais a pasta que foi criada; nada foi apagado")));
    if (::rmdir(path.constData()) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST)
            return std::unexpected(Error::of(QStringLiteral("a pasta não está mais vazia e foi mantida")));
        return std::unexpected(Error::of(systemErrorText(errno)));
    }
    return {};
}

} // namespace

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
        const bool madeFolder = step.kind == ExecutionStepKind::fileCreateFolder &&
                                step.rollback->kind == RollbackOperation::Kind::deleteCreated;
        if (auto done = madeFolder ? removeMadeFolder(*step.rollback) : rollback.undo(*step.rollback); !done) {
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
