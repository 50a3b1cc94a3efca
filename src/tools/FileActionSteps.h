#pragma once
// Inside the file-action executor: the state of one action while it runs, the
// recorded unit of work (boundary check, running step, body, completed or failed
// step) and the handlers by family. Not part of the library's interface.
#include "models/ExecutionStep.h"
#include "tools/FileActionBoundary.h"
#include "tools/FileActionExecutor.h"

#include <QMap>

namespace orv::FileActions {

// What a unit of work did: the text for the user and how to undo it.
struct Work {
    QString message;
    std::optional<RollbackOperation> rollback;
};
// The work itself, given the step id; the error is the text after "Erro: ".
using Body = std::function<std::expected<Work, QString>(const QUuid &stepId)>;

struct Run {
    FileAction action;
    QMap<QString, QString> params;
    QString base; // the working folder, absolute
    const FileActionBoundary &boundary;
    const std::optional<FileActionRecorder> &recorder;
    ExecutionLogStore &log;
    RollbackStore &rollback;
    FileActionDesktop &desktop;
    const std::function<std::expected<QString, QString>(const QString &)> &extractDocumentText;
    CancellationToken cancel;
    // Units of work recorded so far: the planned step names the first one only.
    mutable int recordedUnits = 0;

    std::optional<QString> param(const char *key) const;
    // The first key that is present, else the second's, else nothing.
    std::optional<QString> paramEither(const char *first, const char *second) const;
    QStringList fileList(const char *key) const;
    // base/x, as a path component appended to the working folder.
    QString under(const QString &relative) const;
    // x itself when it begins with "/", else base/x.
    QString absoluteOrUnder(const QString &value) const;

    FileActionResult failed(const QString &message) const;
    FileActionResult succeeded(const QString &message) const;
    // One unit of work: refused (no step) when a path lies outside the boundary;
    // otherwise logged running, then completed with its undo or failed. The first unit
    // of an action takes the planned step's id; each later one (the further files of
    // one action) an id of its own, so that no file's record and undo replace another's.
    FileActionResult recorded(ExecutionStepKind kind, const QString &title, const QStringList &paths, RiskLevel risk,
                              const Body &body) const;
};

// "delete", "move", "copy": one recorded unit per file, then one summary result.
FileActionResult summary(const Run &run, const QList<FileActionResult> &perFile, const QString &what);

// Writes a new file beside its final name and renames it in without replacing.
std::expected<void, QString> writeNewFile(const QString &path, const QByteArray &bytes);

FileActionResult createFolder(const Run &run);
FileActionResult rename(const Run &run);
FileActionResult trash(const Run &run);
FileActionResult move(const Run &run);
FileActionResult duplicate(const Run &run);
FileActionResult copy(const Run &run);
FileActionResult openTerminal(const Run &run);
FileActionResult openFile(const Run &run);
FileActionResult reveal(const Run &run);

FileActionResult extract(const Run &run);
FileActionResult compress(const Run &run);
FileActionResult organizeByType(const Run &run);
FileActionResult flatten(const Run &run);

FileActionResult mergeText(const Run &run);
FileActionResult mergePdf(const Run &run);
FileActionResult textPdf(const Run &run);
FileActionResult pdfText(const Run &run);
FileActionResult docText(const Run &run);
FileActionResult convertImages(const Run &run);
FileActionResult resizeImages(const Run &run);
FileActionResult compressImages(const Run &run);
FileActionResult rotateImages(const Run &run);

} // namespace orv::FileActions
