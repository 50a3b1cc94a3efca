/*
 * Maps each requested action name to a handler and runs the handlers one after another, collecting
 * one result per action. execute() resolves the working folder once, then builds a fresh Run for
 * each known action, holding its parameters and references to the shared boundary, log and
 * desktop. The handlers for creating, renaming, moving, copying and trashing turn their parameters
 * into paths and pass them to Run::recorded() with a body that does the work. recorded() checks
 * the paths before the body runs and logs the step around it. Handlers working file by file gather
 * those results into one through summary().
 */
#include "tools/FileActionExecutor.h"

#include "editor/TextFileTypes.h"
#include "files/FileNames.h"
#include "models/FileActionParameterParser.h"
#include "platform/DesktopOpener.h"
#include "platform/OrvLog.h"
#include "platform/PathNames.h"
#include "tools/FileActionSteps.h"
#include "tools/ToolNotices.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"
#include "utils/SafeFileOps.h"
#include "utils/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>

namespace orv {

using namespace FileActions;

namespace {

// Desktop used when the caller supplies none: editor requests go out as a signal on ToolNotices,
// the rest goes to DesktopOpener.
class SystemDesktop final : public FileActionDesktop {
public:
    explicit SystemDesktop(ToolNotices *notices) : m_notices(notices) {}
    // The editor's own rule (text types and pictures) once something listens for it.
    bool opensInEditor(const QString &path) const override
    {
        // The pointer test must come first, since notices may be null. Without a listener the
        // answer is false even for a text file, so openFile() falls through to the default
        // application instead of emitting a signal nobody receives.
        return m_notices && m_notices->editorListens() && TextFileTypes::shouldOpenInternally(path);
    }
    void openInEditor(const QString &path) override
    {
        if (m_notices)
            Q_EMIT m_notices->openFileInEditorRequested(path);
    }
    void openWithDefaultApplication(const QString &path) override { DesktopOpener::openWithDefaultApplication(path); }
    void reveal(const QString &path) override { DesktopOpener::reveal(path); }

private:
    // Borrowed, may be null, and has to outlive the executor.
    ToolNotices *m_notices;
};

QString failureText(const SafeFileOps::Failure &f)
{
    return f.message;
}

} // namespace

namespace FileActions {

std::optional<QString> Run::param(const char *key) const
{
    // Looks the key up rather than taking a default, so a parameter given as an empty string stays
    // distinct from one that is absent. Keys match case-sensitively.
    const auto it = params.constFind(QString::fromLatin1(key));
    if (it == params.cend())
        return std::nullopt;
    return it.value();
}

std::optional<QString> Run::paramEither(const char *first, const char *second) const
{
    // Presence decides, not content: an empty first value still wins over a filled second one.
    if (auto v = param(first))
        return v;
    return param(second);
}

QStringList Run::fileList(const char *key) const
{
    return FileActionParameterParser::fileList(param(key));
}

QString Run::under(const QString &relative) const
{
    // The value is always appended, even when it begins with a slash: with base /home/u/w,
    // "/x/a.txt" gives /home/u/w/x/a.txt. cleanPath() resolves ".." textually, so "../b" gives
    // /home/u/b. The result can therefore lie outside base, and containment is left to the
    // boundary check in recorded().
    return QDir::cleanPath(base + u'/' + relative);
}

QString Run::absoluteOrUnder(const QString &value) const
{
    // An absolute value ignores base altogether, so it too relies on the boundary check.
    return value.startsWith(u'/') ? QDir::cleanPath(value) : under(value);
}

FileActionResult Run::failed(const QString &message) const
{
    return FileActionResult{action, false, message, std::nullopt, std::nullopt};
}

FileActionResult Run::succeeded(const QString &message) const
{
    return FileActionResult{action, true, message, std::nullopt, std::nullopt};
}

// Order matters here: check every path, log the step as running, run the body, then log the
// outcome under the same id. The body finishes before this returns, which is why handlers can let
// their lambdas capture locals by reference.
FileActionResult Run::recorded(ExecutionStepKind kind, const QString &title, const QStringList &paths, RiskLevel risk,
                               const Body &body) const
{
    // Must be read before recordedUnits is raised below, or the planned id would never be used.
    const bool planned = recorder && recorder->stepId && recordedUnits == 0;
    const QUuid stepId = planned ? *recorder->stepId : QUuid::createUuid();
    for (const QString &path : paths) {
        // One path outside refuses the whole unit before anything is touched or logged. The result
        // still carries an id, although no step exists under it.
        if (const auto violation = boundary.violation(path)) {
            qCWarning(OrvLog::safety, "Ação de arquivo barrada pela fronteira: %s", qUtf8Printable(path));
            return FileActionResult{action, false, QStringLiteral("Recusado: ") + *violation, stepId, std::nullopt};
        }
    }
    // Counted only after the boundary check, so a refused unit leaves the planned id free. If the
    // first of three files is refused, the second one takes the planned step.
    ++recordedUnits;
    ExecutionStep step;
    // Without a recorder the work is still done and reported; only the log entries are left out.
    if (recorder) {
        step.id = stepId;
        step.sessionId = recorder->sessionId;
        step.tabId = recorder->tabId;
        step.timestamp = QDateTime::currentDateTime();
        step.kind = kind;
        step.title = title;
        step.detail = action.reason.value_or(QString());
        step.risk = risk;
        step.status = ExecutionStepStatus::running;
        step.affectedPaths = paths;
        step.userPrompt = recorder->userPrompt;
        // Written before the body starts, so the step is already in the log while long work is
        // under way.
        log.upsert(step);
    }
    // An error from the body becomes a failed step without an undo; a value supplies both the
    // output text and the undo.
    const auto outcome = body(stepId);
    if (!outcome) {
        const QString text = QStringLiteral("Erro: ") + outcome.error();
        if (recorder) {
            step.timestamp = QDateTime::currentDateTime();
            step.status = ExecutionStepStatus::failed;
            step.errorMessage = text;
            log.upsert(step);
        }
        return FileActionResult{action, false, text, stepId, std::nullopt};
    }
    if (recorder) {
        // The finish time overwrites the start time in the same step object, which keeps its id
        // and paths.
        step.timestamp = QDateTime::currentDateTime();
        step.status = ExecutionStepStatus::completed;
        step.output = outcome->message;
        step.rollback = outcome->rollback;
        log.upsert(step);
    }
    return FileActionResult{action, true, outcome->message, stepId, std::nullopt};
}

// Success means at least one file went through, so a partial result counts as success and the
// numbers tell the rest: two of three files give "2/3" before the text. An empty list gives "0/0"
// and failure.
FileActionResult summary(const Run &run, const QList<FileActionResult> &perFile, const QString &what)
{
    const qsizetype ok = std::count_if(perFile.begin(), perFile.end(), [](const auto &r) { return r.success; });
    FileActionResult result{run.action, ok > 0,
                            QString::number(ok) + u'/' + QString::number(perFile.size()) + u' ' + what, std::nullopt,
                            std::nullopt};
    // The planned step represents the whole action when there is one. Otherwise the last file's id
    // stands in, and the ids of the earlier files are found only in their own log entries.
    if (run.recorder && run.recorder->stepId)
        result.stepId = run.recorder->stepId;
    else if (!perFile.isEmpty())
        result.stepId = perFile.last().stepId;
    return result;
}

std::expected<void, QString> writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("Não foi possível criar a pasta ") + folder);
    // The temporary file sits in the target's own folder so that the final rename stays within one
    // directory and the finished name never shows half-written content.
    const QString temporary = SafeFileOps::temporarySibling(folder, QStringLiteral("write"));
    QFile file(temporary);
    // Written data may still be in QFile's buffer, so the flush is part of the test: a full disk
    // can show up only there. A short write counts as failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        // Read before close(), which resets the device's error string.
        const QString error = file.errorString();
        file.close();
        QFile::remove(temporary);
        return std::unexpected(error);
    }
    file.close();
    // If the rename fails, for instance because the name is already taken, the temporary file is
    // removed so that no stray copy stays in the folder.
    if (auto renamed = SafeFileOps::renameNoReplace(temporary, path); !renamed) {
        QFile::remove(temporary);
        return std::unexpected(failureText(renamed.error()));
    }
    return {};
}

FileActionResult createFolder(const Run &run)
{
    // A missing name and an empty one are treated alike; an empty one would otherwise resolve to
    // the working folder itself.
    const QString name = run.param("name").value_or(QString());
    if (name.isEmpty())
        return run.failed(QStringLiteral("Nome da pasta não especificado"));
    const QString folder = run.under(name);
    return run.recorded(ExecutionStepKind::fileCreateFolder, QStringLiteral("Criar pasta: ") + name, {folder},
                        RiskLevel::low, [&](const QUuid &) -> std::expected<Work, QString> {
                            // The undo removes only the highest folder this step made; a
                            // folder that was already there is not the step's to remove.
                            QString topCreated;
                            // Walks up from the wanted folder to the first one that exists,
                            // keeping the last missing one. For "a/b/c" where only "a" exists, it
                            // passes c and b and stops at a, so topCreated is a/b. This has to run
                            // before mkpath(), after which nothing would be missing.
                            for (QString p = folder; !SafeFileOps::exists(p); p = QFileInfo(p).path()) {
                                topCreated = p;
                                // The root is its own parent, so without this stop the walk could
                                // loop forever.
                                if (p == QFileInfo(p).path())
                                    break;
                            }
                            if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
                                return std::unexpected(QStringLiteral("Não foi possível criar a pasta ") + folder);
                            Work work{QStringLiteral("Pasta criada: ") + name, std::nullopt};
                            // Empty when the folder already existed: the step then completes
                            // without an undo.
                            if (!topCreated.isEmpty())
                                work.rollback = RollbackStore::confirmCreated(RollbackOperation::deleteCreated(topCreated));
                            return work;
                        });
}

FileActionResult rename(const Run &run)
{
    const auto oldName = run.param("oldName");
    const auto newName = run.param("newName");
    if (!oldName || !newName)
        return run.failed(QStringLiteral("Nomes não especificados"));
    // Both names count from the working folder, not from the file's own. Renaming "docs/a.txt" to
    // "b.txt" therefore moves it up into the working folder; to stay in docs the new name has to
    // be "docs/b.txt".
    const QString from = run.under(*oldName), to = run.under(*newName);
    return run.recorded(ExecutionStepKind::fileRename,
                        QStringLiteral("Renomear: ") + *oldName + QStringLiteral(" → ") + *newName, {from, to},
                        RiskLevel::medium, [&](const QUuid &) -> std::expected<Work, QString> {
                            // An occupied new name makes the step fail instead of overwriting what
                            // is there.
                            if (auto moved = SafeFileOps::moveNoReplace(from, to); !moved)
                                return std::unexpected(failureText(moved.error()));
                            return Work{QStringLiteral("Renomeado: ") + *oldName + QStringLiteral(" → ") + *newName,
                                        RollbackOperation::moveBack(to, from)};
                        });
}

FileActionResult trash(const Run &run)
{
    const QStringList files = run.fileList("files");
    if (files.isEmpty())
        return run.failed(QStringLiteral("Nenhum arquivo para deletar"));
    QList<FileActionResult> results;
    // Each file is its own unit with its own undo, so one failure leaves the others unaffected.
    for (const QString &file : files) {
        const QString url = run.under(file);
        results.append(run.recorded(ExecutionStepKind::fileDelete, QStringLiteral("Mover para Lixeira: ") + file, {url},
                                    RiskLevel::high, [&](const QUuid &) -> std::expected<Work, QString> {
                                        const auto trashed = Trash::moveToTrash(url);
                                        if (!trashed)
                                            return std::unexpected(failureText(trashed.error()));
                                        // The undo needs both the original path and what
                                        // moveToTrash() returned, since the path alone does not
                                        // tell which trashed item to bring back.
                                        return Work{QStringLiteral("Movido para Lixeira: ") + file,
                                                    RollbackOperation::restoreFromTrash(url, *trashed)};
                                    }));
    }
    return summary(run, results, QStringLiteral("arquivo(s) movido(s) para a Lixeira"));
}

namespace {

// The destination folder of "move" and "copy", created when it lies inside the boundary.
QString destinationFolder(const Run &run, const QString &destination)
{
    // Runs before any recorded() call, so it makes its own boundary check before creating folders.
    // The folder is neither logged nor covered by an undo. An outside destination is returned
    // uncreated, and recorded() then judges the targets below it.
    const QString dest = run.absoluteOrUnder(destination);
    if (!SafeFileOps::exists(dest) && !run.boundary.violation(dest))
        QDir().mkpath(dest);
    return dest;
}

} // namespace

FileActionResult move(const Run &run)
{
    const QStringList files = run.fileList("files");
    const auto destination = run.param("destination");
    if (!destination || files.isEmpty())
        return run.failed(QStringLiteral("Arquivos ou destino não especificados"));
    const QString dest = destinationFolder(run, *destination);
    QList<FileActionResult> results;
    for (const QString &file : files) {
        // Sources of a move always resolve below base, unlike those of copy(), which may be
        // absolute.
        const QString source = run.under(file);
        // Only the last component is kept: "sub/a.txt" lands as dest/a.txt. Two sources with the
        // same name thus share one target, and the second fails because nothing is replaced.
        const QString target = dest + u'/' + lastPathComponent(file);
        results.append(run.recorded(ExecutionStepKind::fileMove,
                                    QStringLiteral("Mover: ") + file + QStringLiteral(" → ") + lastPathComponent(dest) + u'/',
                                    {source, target}, RiskLevel::medium, [&](const QUuid &) -> std::expected<Work, QString> {
                                        if (auto moved = SafeFileOps::moveNoReplace(source, target); !moved)
                                            return std::unexpected(failureText(moved.error()));
                                        return Work{QStringLiteral("Movido: ") + file,
                                                    RollbackOperation::moveBack(target, source)};
                                    }));
    }
    return summary(run, results, QStringLiteral("arquivo(s) movido(s)"));
}

FileActionResult duplicate(const Run &run)
{
    const auto file = run.param("file");
    if (!file)
        return run.failed(QStringLiteral("Arquivo não especificado"));
    const QString source = run.under(*file);
    const QString name = lastPathComponent(source);
    const QString ext = FileNames::extensionOf(name);
    // The extension comes without its dot, hence the extra character: "report.pdf" loses four
    // characters to become "report", and the copy is "report copy.pdf". A name without an
    // extension just gets " copy" appended.
    const QString stem = ext.isEmpty() ? name : name.chopped(ext.size() + 1);
    const QString copyName =
        ext.isEmpty() ? QString(stem + QStringLiteral(" copy")) : QString(stem + QStringLiteral(" copy.") + ext);
    // The copy goes beside its source. No number is added to the name, so duplicating again while
    // the first copy exists fails.
    const QString target = QFileInfo(source).path() + u'/' + copyName;
    return run.recorded(ExecutionStepKind::fileDuplicate, QStringLiteral("Duplicar: ") + *file, {source, target},
                        RiskLevel::low, [&](const QUuid &) -> std::expected<Work, QString> {
                            if (auto copied = SafeFileOps::copyNoReplace(source, target); !copied)
                                return std::unexpected(failureText(copied.error()));
                            return Work{QStringLiteral("Duplicado: ") + *file + QStringLiteral(" → ") + copyName,
                                        RollbackStore::confirmCreated(RollbackOperation::deleteCreated(target))};
                        });
}

FileActionResult copy(const Run &run)
{
    const QStringList files = run.fileList("files");
    const auto destination = run.param("destination");
    if (!destination || files.isEmpty())
        return run.failed(QStringLiteral("Arquivos ou destino não especificados"));
    const QString dest = destinationFolder(run, *destination);
    QList<FileActionResult> results;
    for (const QString &file : files) {
        // Accepts an absolute source, so a file from outside the working folder can be copied if
        // the boundary allows its path.
        const QString source = run.absoluteOrUnder(file);
        const QString target = dest + u'/' + lastPathComponent(source);
        results.append(run.recorded(ExecutionStepKind::fileDuplicate,
                                    QStringLiteral("Copiar: ") + file + QStringLiteral(" → ") + lastPathComponent(dest) + u'/',
                                    {source, target}, RiskLevel::medium, [&](const QUuid &) -> std::expected<Work, QString> {
                                        if (auto copied = SafeFileOps::copyNoReplace(source, target); !copied)
                                            return std::unexpected(failureText(copied.error()));
                                        // Undoing a copy removes only the target, as the source
                                        // was never changed.
                                        return Work{QStringLiteral("Copiado: ") + file,
                                                    RollbackStore::confirmCreated(RollbackOperation::deleteCreated(target))};
                                    }));
    }
    return summary(run, results, QStringLiteral("arquivo(s) copiado(s)"));
}

FileActionResult openTerminal(const Run &run)
{
    FileActionResult result = run.succeeded(QStringLiteral("OPEN_TERMINAL:") + run.base);
    // Nothing is opened here: the caller reads the folder from this field and opens the terminal
    // itself.
    result.openTerminalFolder = run.base;
    return result;
}

FileActionResult openFile(const Run &run)
{
    const auto file = run.param("file");
    if (!file)
        return run.failed(QStringLiteral("Arquivo não especificado"));
    const QString url = run.under(*file);
    // The desktop decides who opens the file. Either way the request is only handed over, so
    // success does not mean that a window appeared.
    if (run.desktop.opensInEditor(url)) {
        run.desktop.openInEditor(url);
        return run.succeeded(QStringLiteral("Abrindo no editor: ") + *file);
    }
    run.desktop.openWithDefaultApplication(url);
    return run.succeeded(QStringLiteral("Abrindo: ") + *file);
}

FileActionResult reveal(const Run &run)
{
    const auto file = run.param("file");
    // Without a file the working folder itself is revealed.
    run.desktop.reveal(file ? run.under(*file) : run.base);
    return run.succeeded(QStringLiteral("Revelado no gerenciador de arquivos"));
}

} // namespace FileActions

struct FileActionExecutor::Private {
    Services services;
    // Initialized from services, so it must stay declared after it: members are built in
    // declaration order.
    SystemDesktop systemDesktop{services.notices};
};

FileActionExecutor::FileActionExecutor(Services services) : d(std::make_unique<Private>(std::move(services))) {}

// Defined here, where Private is complete, because unique_ptr needs the full type to delete it.
FileActionExecutor::~FileActionExecutor() = default;

QList<FileActionResult> FileActionExecutor::execute(const QList<FileAction> &actions, const QString &directory,
                                                    const std::optional<FileActionRecorder> &recorder,
                                                    const CancellationToken &cancel) const
{
    using Handler = FileActionResult (*)(const Run &);
    // Names must be in lower case, because the requested type is lowered before the lookup:
    // "createFolder" finds "createfolder". Names sharing an entry are aliases for one handler.
    static const QList<std::pair<QStringList, Handler>> table{
        {{QStringLiteral("createfolder")}, &createFolder},
        {{QStringLiteral("rename")}, &FileActions::rename},
        {{QStringLiteral("delete")}, &trash},
        {{QStringLiteral("move")}, &FileActions::move},
        {{QStringLiteral("duplicate")}, &duplicate},
        {{QStringLiteral("openterminal")}, &openTerminal},
        {{QStringLiteral("openfile")}, &openFile},
        {{QStringLiteral("openinfinder")}, &reveal},
        {{QStringLiteral("copy")}, &FileActions::copy},
        {{QStringLiteral("extract"), QStringLiteral("unzip")}, &extract},
        {{QStringLiteral("merge"), QStringLiteral("mergetxt")}, &mergeText},
        {{QStringLiteral("mergepdf"), QStringLiteral("topdf")}, &mergePdf},
        {{QStringLiteral("textpdf")}, &textPdf},
        {{QStringLiteral("pdftext")}, &pdfText},
        {{QStringLiteral("doctext"), QStringLiteral("extracttext")}, &docText},
        {{QStringLiteral("convert")}, &FileActions::convertImages},
        {{QStringLiteral("resize")}, &resizeImages},
        {{QStringLiteral("compressimage"), QStringLiteral("imagequality")}, &FileActions::compressImages},
        {{QStringLiteral("rotate"), QStringLiteral("rotateimage")}, &rotateImages},
        {{QStringLiteral("organizebytype"), QStringLiteral("organize")}, &organizeByType},
        {{QStringLiteral("flatten")}, &flatten},
        {{QStringLiteral("compress")}, &compress},
    };

    QList<FileActionResult> results;
    if (actions.isEmpty())
        return results;
    // A relative directory is resolved against the process's current folder: with /home/u current,
    // "docs/" becomes /home/u/docs. The boundary and all handlers rely on this one absolute form.
    const QString base = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(directory));
    const FileActionBoundary boundary(base);
    ExecutionLogStore &log = d->services.log;
    RollbackStore &rollback = d->services.rollback;
    // A desktop supplied by the caller wins; the built-in one is only the fallback.
    FileActionDesktop &desktop = d->services.desktop ? *d->services.desktop : d->systemDesktop;

    for (const FileAction &action : actions) {
        const QString type = action.type.toLower();
        Handler handler = nullptr;
        for (const auto &[names, h] : table)
            if (names.contains(type)) {
                handler = h;
                break;
            }
        FileActionResult result;
        if (!handler) {
            result = FileActionResult{action, false, QStringLiteral("Ação desconhecida: ") + action.type, std::nullopt,
                                      std::nullopt};
        } else {
            // Built anew for each action so that recordedUnits starts at zero. Missing parameters
            // become an empty map, which the handlers see as absent keys. Several members refer to
            // locals of this function, so a Run must not outlive the call.
            const Run run{action, action.params.value_or(QMap<QString, QString>()), base, boundary, recorder, log,
                          rollback, desktop, d->services.extractDocumentText, cancel};
            result = handler(run);
        }
        // Has to come before the append, which moves the message out of result.
        if (!result.success)
            qCWarning(OrvLog::ai, "File action '%s' failed: %s", qUtf8Printable(action.type),
                       qUtf8Printable(result.message));
        results.append(std::move(result));
    }
    return results;
}

} // namespace orv
