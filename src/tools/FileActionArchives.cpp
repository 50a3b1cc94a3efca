// Archive and folder-organising file actions: extract, compress (zip), organise by
// type and flatten.
#include "files/ArchiveService.h"
#include "files/ToolRunner.h"
#include "platform/PathNames.h"
#include "tools/FileActionSteps.h"
#include "tools/FolderReorganizers.h"
#include "utils/RollbackStore.h"
#include "utils/SafeFileOps.h"
#include "utils/Trash.h"

#include <QDir>
#include <QFileInfo>

namespace orv::FileActions {

// Takes the archive from "file", then "archive", then the first entry of "files". A later key is
// tried only when the earlier one is absent: a "file" that is present but empty fails without
// looking at "archive".
FileActionResult extract(const Run &run)
{
    std::optional<QString> chosen = run.param("file");
    if (!chosen)
        chosen = run.param("archive");
    if (!chosen) {
        const QStringList files = run.fileList("files");
        if (!files.isEmpty())
            chosen = files.first();
    }
    if (!chosen || chosen->isEmpty())
        return run.failed(QStringLiteral("Arquivo compactado não especificado"));
    const QString archive = run.absoluteOrUnder(*chosen);
    QString destination;
    // Three cases: a destination that is given but empty means the base folder, a non-empty one is
    // resolved against it, and a missing one becomes a folder under the base named after the
    // archive.
    if (const auto given = run.param("destination")) {
        destination = given->isEmpty() ? run.base : run.absoluteOrUnder(*given);
    } else {
        // Only the last extension goes: report.tar.gz unpacks into "report.tar".
        const QString name = lastPathComponent(archive);
        const qsizetype dot = name.lastIndexOf(u'.');
        // A dot at position 0 does not count as an extension, so ".backup" keeps its whole name,
        // as does a name with no dot.
        destination = run.under(dot > 0 ? name.left(dot) : name);
    }
    return run.recorded(ExecutionStepKind::fileCompress, QStringLiteral("Extrair: ") + lastPathComponent(archive),
                        {archive, destination}, RiskLevel::medium, [&](const QUuid &) -> std::expected<Work, QString> {
                            // The members always land in a folder made for them (inside the
                            // destination when that exists already), so the undo never
                            // removes a folder that was there before.
                            const auto folder = ArchiveService::extractAll(archive, destination, run.cancel);
                            if (!folder)
                                return std::unexpected(folder.error().description());
                            // Message and undo both use the folder extractAll reports, not the
                            // requested destination, because the two can differ.
                            return Work{QStringLiteral("Extraído em: ") + lastPathComponent(*folder),
                                        RollbackStore::confirmCreated(RollbackOperation::deleteCreated(*folder))};
                        });
}

// Works in three stages: check every path, find the zip program, then run it from the base folder.
// Each stage returns its own message, so nothing is started once an earlier one fails.
FileActionResult compress(const Run &run)
{
    const QStringList files = run.fileList("files");
    if (files.isEmpty())
        return run.failed(QStringLiteral("Nenhum arquivo para comprimir"));
    const QString name = run.param("name").value_or(QStringLiteral("archive.zip"));
    const QString archive = run.under(name);
    // The archive heads the list so that the place written to passes the same boundary check as
    // the files read.
    QStringList paths{archive};
    for (const QString &file : files)
        paths.append(run.absoluteOrUnder(file));
    // All paths are checked before anything runs; a single refused path cancels the whole action
    // and not just that file.
    for (const QString &path : paths)
        if (const auto violation = run.boundary.violation(path))
            return run.failed(QStringLiteral("Recusado: ") + *violation);

    const auto zip = ToolRunner::resolve(QStringLiteral("zip"));
    if (!zip)
        return run.failed(QStringLiteral("Erro: o programa zip não está instalado."));
    // Names reach zip as exact arguments: "./" keeps a leading "-" from reading as an
    // option, and -nw keeps "*" and "?" in names from reading as patterns.
    QStringList arguments{QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-nw"), archive};
    for (const QString &file : files)
        arguments.append(file.startsWith(u'-') ? QStringLiteral("./") + file : file);
    ToolRun job;
    job.program = *zip;
    job.arguments = arguments;
    // Relative names in the argument list are resolved by zip itself, so it has to start in the
    // base folder for them to mean the same files.
    job.workingDirectory = run.base;
    job.cancel = run.cancel;
    const ToolResult result = ToolRunner::run(job);
    // A program that could not be launched has a start error to show; one that ran and failed gets
    // only the general message below.
    if (!result.started)
        return run.failed(QStringLiteral("Erro: ") + result.startError);
    if (!result.succeeded())
        return run.failed(QStringLiteral("Erro ao comprimir"));
    return run.succeeded(QStringLiteral("Comprimido em: ") + name);
}

// Plans first, then creates the folders, then moves the files one by one. A plan without moves is
// a success, so running it again on an organised folder is not an error.
FileActionResult organizeByType(const Run &run)
{
    const auto plan = FolderByTypeOrganizer::plan(run.base);
    if (!plan)
        return run.failed(QStringLiteral("Falha ao organizar por tipo: ") + plan.error());
    if (plan->moves.isEmpty())
        return run.succeeded(
            QStringLiteral("Nada para organizar: não há arquivos na raiz (pastas e pacotes ficam onde estão)."));
    // All target folders exist before the first move, since a move does not create its
    // destination's parent. If a folder cannot be created, the action stops with no file moved.
    for (const QString &folderName : plan->folderNames) {
        const QString folder = run.base + u'/' + folderName;
        if (!SafeFileOps::exists(folder) && !QDir().mkpath(folder))
            return run.failed(QStringLiteral("Falha ao organizar por tipo: não foi possível criar ") + folder);
    }
    int moved = 0;
    for (const FolderByTypeMove &m : plan->moves) {
        const QString name = lastPathComponent(m.source);
        const QString label = name + QStringLiteral(" → ") + m.folderName + u'/';
        // Each move is a step of its own with its own undo, so one failure neither stops the
        // remaining files nor affects the undo of those already moved.
        const FileActionResult r = run.recorded(
            ExecutionStepKind::fileMove, QStringLiteral("Organizar: ") + label, {m.source, m.destination},
            RiskLevel::medium, [&](const QUuid &) -> std::expected<Work, QString> {
                if (auto done = SafeFileOps::moveNoReplace(m.source, m.destination); !done)
                    return std::unexpected(done.error().message);
                return Work{QStringLiteral("Movido: ") + label, RollbackOperation::moveBack(m.destination, m.source)};
            });
        moved += r.success ? 1 : 0;
    }
    const QString message = QStringLiteral("Organizados ") + QString::number(moved) + u'/'
        + QString::number(plan->moves.size()) + QStringLiteral(" arquivo(s) em ") + QString::number(plan->folderNames.size())
        + QStringLiteral(" pasta(s) por tipo.");
    // Anything short of all moves is reported as a failure with the counts, for instance "3/5",
    // though the three files stay in their new folders.
    return moved == plan->moves.size() ? run.succeeded(message) : run.failed(message);
}

// Runs in two phases: nested items move to the root first, and only if every move worked do the
// emptied folders go to the trash.
FileActionResult flatten(const Run &run)
{
    // Only "false", in any case, turns removal off. Other values such as "0" or "no" leave it on,
    // as does leaving the parameter out.
    const bool removeEmpty = run.param("removeEmpty").value_or(QStringLiteral("true")).toLower() != u"false";
    const auto plan = FolderFlattener::plan(run.base, removeEmpty, 50000);
    if (!plan)
        return run.failed(plan.error());
    // Folders that are already empty are work too, so the early exit needs both lists to be empty.
    if (plan->moves.isEmpty() && plan->emptyDirectories.isEmpty())
        return run.succeeded(QStringLiteral("Nada para achatar: não há arquivos aninhados."));
    int moved = 0;
    for (const FolderFlattenMove &m : plan->moves) {
        const FileActionResult r = run.recorded(
            ExecutionStepKind::fileMove, QStringLiteral("Achatar: ") + lastPathComponent(m.source), {m.source, m.destination},
            RiskLevel::high, [&](const QUuid &) -> std::expected<Work, QString> {
                if (auto done = SafeFileOps::moveNoReplace(m.source, m.destination); !done)
                    return std::unexpected(done.error().message);
                return Work{QStringLiteral("Movido para a raiz: ") + lastPathComponent(m.destination),
                            RollbackOperation::moveBack(m.destination, m.source)};
            });
        moved += r.success ? 1 : 0;
    }
    // The list of empty folders was planned on the assumption that every move succeeds. After a
    // failed move a listed folder may still hold its file, so removal is skipped altogether.
    if (moved != plan->moves.size())
        return run.failed(QStringLiteral("Achatamento parcial: ") + QString::number(moved) + u'/'
                          + QString::number(plan->moves.size())
                          + QStringLiteral(" item(ns). Pastas vazias não foram removidas."));
    int trashed = 0;
    if (removeEmpty) {
        for (const QString &folder : plan->emptyDirectories) {
            // The plan predates the moves, so each folder is looked at again on disk. One that has
            // gone, or that holds something after all, is passed over without counting as a
            // failure.
            if (!QFileInfo(folder).isDir() || !FolderFlattener::isEffectivelyEmpty(folder))
                continue;
            const QString name = lastPathComponent(folder);
            const FileActionResult r = run.recorded(
                ExecutionStepKind::fileDelete, QStringLiteral("Lixeira (pasta vazia): ") + name, {folder}, RiskLevel::high,
                [&](const QUuid &) -> std::expected<Work, QString> {
                    const auto where = Trash::moveToTrash(folder);
                    if (!where)
                        return std::unexpected(where.error().message);
                    return Work{QStringLiteral("Pasta vazia na Lixeira: ") + name,
                                RollbackOperation::restoreFromTrash(folder, *where)};
                });
            trashed += r.success ? 1 : 0;
        }
    }
    // The result is a success even if some folders could not be trashed: the files are all in the
    // root by now, and the last count shows how many folders went.
    return run.succeeded(QStringLiteral("Achatados ") + QString::number(moved) + QStringLiteral(" item(ns) na raiz (")
                         + QString::number(plan->collisionCount) + QStringLiteral(" conflito(s) resolvido(s)); ")
                         + QString::number(trashed) + QStringLiteral(" pasta(s) vazia(s) na Lixeira."));
}

} // namespace orv::FileActions
