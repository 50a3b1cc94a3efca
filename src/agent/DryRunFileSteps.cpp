// The planned step of one file action: what will happen, in Portuguese, the paths it
// touches, its kind and its risk.
#include "agent/DryRunSteps.h"

#include "models/FileActionParameterParser.h"
#include "platform/OrvLog.h"
#include "platform/PathNames.h"

#include <QDir>
#include <QFileInfo>

namespace orv::DryRunSteps {

// Joins a base folder and a name with one slash at the seam: trailing slashes come off the base
// and leading ones off the name, so "/a/b//" and "/c.txt" give "/a/b/c.txt". A name that starts
// with a slash therefore lands inside the base, which is why toolWritePath and destinationPath
// test for absolute paths before calling this. A name that is empty or all slashes returns the
// trimmed base.
QString under(const QString &base, const QString &name)
{
    QString head = base;
    // The size check keeps a root base of "/" from being trimmed to nothing. The return below then
    // sees the slash already in place, so "/" and "x" give "/x", not "//x".
    while (head.size() > 1 && head.endsWith(QLatin1Char('/')))
        head.chop(1);
    QString tail = name;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    if (tail.isEmpty())
        return head;
    return head.endsWith(QLatin1Char('/')) ? QString(head + tail) : QString(head + QLatin1Char('/') + tail);
}

// Yields the path a native tool call would write, or nothing when the call is not write_file or
// its path is blank. stepForToolCall uses that empty result to choose a general step with no
// affected path.
std::optional<QString> toolWritePath(const OrvPlanToolCall &call, const QString &baseDirectory)
{
    if (call.name != u"write_file")
        return std::nullopt;
    const QString path = call.arguments.value(QStringLiteral("path")).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    // Dropping the tilde leaves the slash in place, so "~/notes/a.txt" becomes the home path
    // followed by "/notes/a.txt". A form such as "~name/x" does not match and is resolved under
    // the base folder like any relative path.
    if (path == u"~" || path.startsWith(u"~/"))
        return QDir::cleanPath(QDir::homePath() + path.mid(1));
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // Cleaning after the join folds dot segments, so "../x.txt" with base "/a/b" is reported as
    // "/a/x.txt". The result can thus lie outside the base folder, and the step shows where it
    // really points.
    return QDir::cleanPath(under(baseDirectory, path));
}

// Plans one native tool call. The title is the tool name, followed by a space and the path when
// there is one. toolName relies on that layout to read the name back, so the name must stay first.
ExecutionStep stepForToolCall(const OrvPlanToolCall &call, const Common &common, const QString &baseDirectory)
{
    const std::optional<QString> path = toolWritePath(call, baseDirectory);
    if (!path)
        return make(common, ExecutionStepKind::toolCall, call.name, QStringLiteral("Tool nativa após aprovação"),
                     call.riskLevel());
    const QFileInfo info(*path);
    // The disk is consulted here, so the wording and the risk depend on what exists when the
    // preview is built. An existing directory does not count as a file to overwrite and keeps the
    // general wording.
    const bool overwrites = info.exists() && !info.isDir();
    const bool appends = call.arguments.value(QStringLiteral("append")).trimmed().toLower() == u"true";
    QString detail = QStringLiteral("Tool nativa após aprovação: ") + *path;
    RiskLevel risk = call.riskLevel();
    if (overwrites) {
        detail = (appends ? QStringLiteral("Acrescenta texto a ") : QStringLiteral("Sobrescreve ")) + *path +
                 QStringLiteral(", que já existe.");
        // Touching an existing file raises the risk to at least medium, for appending as well as
        // for replacing. Taking the maximum keeps a higher risk that the call already carries.
        risk = std::max(risk, RiskLevel::medium);
    }
    return make(common, ExecutionStepKind::toolCall, call.name + QLatin1Char(' ') + *path, detail, risk, {*path});
}

// Recovers the tool name from a step made by stepForToolCall by taking the text before the first
// space: "write_file /a/b c.txt" gives "write_file", whatever spaces the path holds.
QString toolName(const ExecutionStep &step)
{
    return step.title.section(QLatin1Char(' '), 0, 0);
}

namespace {

// Limits the moves listed in a step's detail. Titles and the "… +" line still count from the full
// plan, so the reader learns the true size.
constexpr int kShownMoves = 12;
// Limits the paths stored on a reorganising step. It counts entries, not moves, and a move uses
// two of them: its source and its destination.
constexpr int kMaxAffectedPaths = 80;

// A destination that starts with a slash is taken as it stands. Passing it through under() would
// strip the slash and put "/x" inside the base folder.
QString destinationPath(const QString &base, const QString &destination)
{
    return destination.startsWith(QLatin1Char('/')) ? destination : under(base, destination);
}

QStringList underAll(const QString &base, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(under(base, name));
    return paths;
}

// Drops just the last extension, so "backup.zip" gives "backup" while "data.tar.gz" gives
// "data.tar". The extract step uses it as the default destination.
QString stem(const QString &path)
{
    return QFileInfo(lastPathComponent(path)).completeBaseName();
}

// Writes parameters as ["a": "1", "b": "2"], or [:] when there are none. QMap iterates in key
// order, so the same parameters give the same text. Values are not escaped: this is for display,
// not for parsing back.
QString mapText(const QMap<QString, QString> &params)
{
    if (params.isEmpty())
        return QStringLiteral("[:]");
    QStringList pairs;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        pairs.append(QLatin1Char('"') + it.key() + QStringLiteral("\": \"") + it.value() + QLatin1Char('"'));
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString collisionLine(int count)
{
    return QStringLiteral("Conflitos de nome resolvidos: ") + QString::number(count) +
           QStringLiteral(" (sufixo \" (2)\").");
}

// Asks the folder planner for the real moves and describes them. A planner failure is not passed
// on: it is logged and a general step on the base folder takes its place, so the file action still
// has a step of its own.
ExecutionStep organizeByTypeStep(const Common &common, const QString &base, const FolderPlanning &folders)
{
    const auto plan = folders.organizeByType(base);
    if (!plan) {
        qCDebug(OrvLog::ai, "Organize-by-type preview unavailable: %s", qUtf8Printable(plan.error()));
        return make(common, ExecutionStepKind::fileMove, QStringLiteral("Organizar arquivos por tipo"),
                    QStringLiteral("Cria uma pasta por extensão na raiz e move só os arquivos soltos (não achata subpastas)."),
                    RiskLevel::medium, {base});
    }
    const QString title = plan->moves.isEmpty()
                              ? QStringLiteral("Organizar por tipo (nada na raiz)")
                              : QStringLiteral("Organizar ") + QString::number(plan->moves.size()) +
                                    QStringLiteral(" arquivo(s) em ") + QString::number(plan->folderNames.size()) +
                                    QStringLiteral(" pasta(s) por tipo");
    QStringList lines;
    for (const QString &name : plan->folderNames)
        lines.append(QStringLiteral("Pasta ") + name + QLatin1Char('/'));
    // With 15 moves this lists 12, and the line after the loop adds "… +3 movimentos". With 12 or
    // fewer the extra line is left out.
    for (qsizetype i = 0; i < plan->moves.size() && i < kShownMoves; ++i) {
        const FolderPlanning::SortMove &move = plan->moves.at(i);
        lines.append(lastPathComponent(move.source) + QStringLiteral(" → ") + move.folderName + QLatin1Char('/'));
    }
    if (plan->moves.size() > kShownMoves)
        lines.append(QStringLiteral("… +") + QString::number(plan->moves.size() - kShownMoves) +
                     QStringLiteral(" movimentos"));
    if (plan->collisionCount > 0)
        lines.append(collisionLine(plan->collisionCount));
    if (plan->skippedDirectories > 0)
        lines.append(QStringLiteral("Pastas da raiz não são movidas: ") + QString::number(plan->skippedDirectories) +
                     QLatin1Char('.'));
    if (plan->skippedPackages > 0)
        lines.append(QStringLiteral("Pacotes (.app/projetos) preservados: ") + QString::number(plan->skippedPackages) +
                     QLatin1Char('.'));
    // The type folders go in before the moves so that they come first when the list is cut. With 5
    // folders and 50 moves there are 105 entries. The first 80 hold the 5 folders, 37 complete
    // moves and the source of the next one.
    QStringList paths = underAll(base, plan->folderNames);
    for (const FolderPlanning::SortMove &move : plan->moves)
        paths << move.source << move.destination;
    return make(common, ExecutionStepKind::fileMove, title, lines.join(QLatin1Char('\n')), RiskLevel::medium,
                paths.mid(0, kMaxAffectedPaths));
}

// Works like organizeByTypeStep, with the same fallback when planning fails, but is rated high on
// both paths, since files leave their subfolders and emptied folders may go to the trash.
ExecutionStep flattenStep(const Common &common, const QString &base, const QMap<QString, QString> &params,
                          const FolderPlanning &folders)
{
    // Removal is on unless the parameter says "false" in any letter case. A missing value, or an
    // unexpected one such as "0", leaves it on. The same flag goes to the planner and decides
    // whether the trash line appears, so the two agree.
    const bool removeEmpty = params.value(QStringLiteral("removeEmpty"), QStringLiteral("true")).toLower() != u"false";
    const auto plan = folders.flatten(base, removeEmpty, DryRunPlanner::kFlattenInventoryLimit);
    if (!plan) {
        qCDebug(OrvLog::ai, "Flatten preview unavailable: %s", qUtf8Printable(plan.error()));
        return make(common, ExecutionStepKind::fileMove, QStringLiteral("Achatar arquivos na raiz"),
                    QStringLiteral("Move arquivos de subpastas para ") + base +
                        QStringLiteral(", resolve conflitos de nome e remove pastas vazias."),
                    RiskLevel::high, {base});
    }
    QStringList lines;
    for (qsizetype i = 0; i < plan->moves.size() && i < kShownMoves; ++i) {
        const FolderPlanning::FlattenMove &move = plan->moves.at(i);
        lines.append(lastPathComponent(move.source) + QStringLiteral(" → ") + lastPathComponent(move.destination));
    }
    if (plan->moves.size() > kShownMoves)
        lines.append(QStringLiteral("… +") + QString::number(plan->moves.size() - kShownMoves) +
                     QStringLiteral(" movimentos"));
    if (removeEmpty)
        lines.append(QStringLiteral("Em seguida, ") + QString::number(plan->foldersToRemove.size()) +
                     QStringLiteral(" pasta(s) vazia(s) vão para a Lixeira."));
    if (plan->collisionCount > 0)
        lines.append(collisionLine(plan->collisionCount));
    if (plan->keptPackages > 0)
        lines.append(QStringLiteral("Projetos/.app preservados como pacote atômico: ") +
                     QString::number(plan->keptPackages) + QLatin1Char('.'));
    QStringList paths;
    for (const FolderPlanning::FlattenMove &move : plan->moves)
        paths << move.source << move.destination;
    // Folders to remove go last, so they are the first to fall off at the cap: 40 moves already
    // fill the 80 entries. Their number still shows in the detail text.
    paths += plan->foldersToRemove;
    return make(common, ExecutionStepKind::fileMove,
                QStringLiteral("Achatar ") + QString::number(plan->moves.size()) + QStringLiteral(" item(ns) na raiz"),
                lines.join(QLatin1Char('\n')), RiskLevel::high, paths.mid(0, kMaxAffectedPaths));
}

} // namespace

// Maps one file action to one step by testing its lower-cased type against each known name in
// turn. Every branch returns, so an action yields exactly one step, and a type that matches
// nothing reaches the general step at the end. Apart from the two reorganising types, the step is
// built from the parameters alone, without looking at the disk.
ExecutionStep stepForFileAction(const FileAction &action, const Common &common, const QString &base,
                                const FolderPlanning &folders)
{
    using K = ExecutionStepKind;
    const QMap<QString, QString> params = action.params.value_or(QMap<QString, QString>{});
    // Tells a missing parameter from one that is present but empty. An empty value is returned as
    // it is, so the fallbacks chained on this lambda apply only when the key is absent.
    const auto param = [&params](const char *name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        return params.contains(key) ? std::optional(params.value(key)) : std::nullopt;
    };
    // A missing parameter becomes a visible mark instead of an error. A rename without "newName"
    // is previewed as "a.txt → ?", and the mark also ends up in the affected paths.
    const auto orMark = [&param](const char *name, const QString &fallback = QStringLiteral("?")) {
        return param(name).value_or(fallback);
    };
    const QStringList files = FileActionParameterParser::fileList(param("files"));
    const QString n = QString::number(files.size());
    // Used for matching only. The general step at the end shows action.type in its original letter
    // case, which fileActionSteps needs to recognise it.
    const QString type = action.type.toLower();

    if (type == u"createfolder") {
        const QString name = orMark("name");
        return make(common, K::fileCreateFolder, QStringLiteral("Criar pasta: ") + name,
                    QStringLiteral("Cria uma nova pasta dentro de ") + base + QLatin1Char('.'), RiskLevel::low,
                    {under(base, name)});
    }
    if (type == u"rename") {
        const QString oldName = orMark("oldName");
        const QString newName = orMark("newName");
        return make(common, K::fileRename, QStringLiteral("Renomear: ") + oldName + QStringLiteral(" → ") + newName,
                    QStringLiteral("Renomeia o arquivo/pasta no diretório."), RiskLevel::medium,
                    {under(base, oldName), under(base, newName)});
    }
    if (type == u"delete") {
        // The single-item test also guards files.first(), which must not be called on an empty
        // list. With no files the title falls to the counted form and reads "Mover 0 item(ns) para
        // a Lixeira".
        const QString title = files.size() == 1
                                  ? QString(QStringLiteral("Mover para Lixeira: ") + files.first())
                                  : QString(QStringLiteral("Mover ") + n + QStringLiteral(" item(ns) para a Lixeira"));
        return make(common, K::fileDelete, title,
                    QStringLiteral("Itens vão para a Lixeira (recuperáveis manualmente):\n") +
                        files.join(QLatin1Char('\n')),
                    RiskLevel::high, underAll(base, files));
    }
    if (type == u"move" || type == u"copy") {
        const bool move = type == u"move";
        const QString destination = orMark("destination");
        // The title keeps the destination as the plan wrote it, while the detail and the affected
        // paths use the resolved one, so a relative "docs" can be seen as a full path.
        const QString resolved = destinationPath(base, destination);
        return make(common, move ? K::fileMove : K::fileDuplicate,
                    (move ? QStringLiteral("Mover ") : QStringLiteral("Copiar ")) + n + QStringLiteral(" item(ns) → ") +
                        destination,
                    (move ? QStringLiteral("Move:\n") : QStringLiteral("Copia:\n")) + files.join(QLatin1Char('\n')) +
                        QStringLiteral("\nPara: ") + resolved,
                    RiskLevel::medium, underAll(base, files) << resolved);
    }
    if (type == u"flatten")
        return flattenStep(common, base, params, folders);
    if (type == u"organizebytype" || type == u"organize")
        return organizeByTypeStep(common, base, folders);
    if (type == u"duplicate") {
        const QString file = orMark("file");
        return make(common, K::fileDuplicate, QStringLiteral("Duplicar: ") + file,
                    QStringLiteral("Cria uma cópia ao lado do original."), RiskLevel::low, {under(base, file)});
    }
    if (type == u"compress") {
        const QString name = orMark("name", QStringLiteral("archive.zip"));
        return make(common, K::fileCompress, QStringLiteral("Comprimir ") + n + QStringLiteral(" item(ns) → ") + name,
                    QStringLiteral("Gera ") + name + QLatin1Char('.'), RiskLevel::low, underAll(base, files));
    }
    if (type == u"extract" || type == u"unzip") {
        // The archive name is looked up in order: "file", then "archive", then the first entry of
        // "files", then the "?" mark.
        const QString archive = param("file").value_or(
            param("archive").value_or(files.isEmpty() ? QStringLiteral("?") : files.first()));
        // Without a destination the archive's own name is used, so "fotos.zip" is previewed as
        // extracting to "fotos".
        const QString destination = param("destination").value_or(stem(archive));
        return make(common, K::fileCompress, QStringLiteral("Extrair: ") + archive + QStringLiteral(" → ") + destination,
                    QStringLiteral("Extrai o archive para ") + destination + QLatin1Char('.'), RiskLevel::medium,
                    {under(base, archive)});
    }
    if (type == u"merge" || type == u"mergetxt") {
        // "name" wins over "output" when both are given, and the default applies when neither is.
        // The two PDF branches below follow the same order with their own defaults.
        const QString output = param("name").value_or(param("output").value_or(QStringLiteral("merged.txt")));
        return make(common, K::fileWrite, QStringLiteral("Juntar ") + n + QStringLiteral(" arquivo(s) → ") + output,
                    QStringLiteral("Concatena os arquivos em ") + output + QLatin1Char('.'), RiskLevel::medium,
                    underAll(base, files));
    }
    if (type == u"mergepdf" || type == u"topdf") {
        const QString output = param("name").value_or(param("output").value_or(QStringLiteral("merged.pdf")));
        return make(common, K::fileWrite, QStringLiteral("PDF: ") + n + QStringLiteral(" arquivo(s) → ") + output,
                    QStringLiteral("Gera ") + output + QStringLiteral(" via PDFKit."), RiskLevel::medium,
                    underAll(base, files));
    }
    if (type == u"textpdf") {
        const QString output = param("name").value_or(param("output").value_or(QStringLiteral("documento.pdf")));
        return make(common, K::fileWrite, QStringLiteral("PDF a partir de texto → ") + output,
                    QStringLiteral("Gera PDF paginado."), RiskLevel::medium, {under(base, output)});
    }
    if (type == u"pdftext") {
        const QString file = orMark("file");
        return make(common, K::fileWrite, QStringLiteral("Extrair texto do PDF: ") + file,
                    QStringLiteral("Salva .txt ao lado do PDF."), RiskLevel::low, {under(base, file)});
    }
    if (type == u"doctext" || type == u"extracttext") {
        // The list takes precedence and the single "file" parameter is read only when the list is
        // empty. The title and the affected paths then share one list whichever form the plan
        // used.
        const QStringList sources = files.isEmpty() ? QStringList{orMark("file")} : files;
        return make(common, K::fileWrite, QStringLiteral("Extrair Markdown: ") + sources.join(QStringLiteral(", ")),
                    QStringLiteral("Salva .md estruturado ao lado do original (PDF, DOCX, PPTX, XLSX)."),
                    RiskLevel::low, underAll(base, sources));
    }
    if (type == u"convert") {
        return make(common, K::fileWrite,
                    QStringLiteral("Converter ") + n + QStringLiteral(" imagem(ns) → ") +
                        orMark("format", QStringLiteral("jpeg")),
                    QStringLiteral("Converte via sips."), RiskLevel::low, underAll(base, files));
    }
    if (type == u"resize") {
        const QString width = orMark("width");
        return make(common, K::fileWrite, QStringLiteral("Redimensionar para ") + width + QStringLiteral("px"),
                    QStringLiteral("sips --resampleWidth ") + width + QLatin1Char('.'), RiskLevel::low,
                    underAll(base, files));
    }
    if (type == u"compressimage" || type == u"imagequality") {
        const QString quality = orMark("quality", QStringLiteral("80"));
        return make(common, K::fileWrite,
                    QStringLiteral("Comprimir ") + n + QStringLiteral(" imagem(ns) qualidade ") + quality,
                    QStringLiteral("sips JPEG quality ") + quality + QLatin1Char('.'), RiskLevel::low,
                    underAll(base, files));
    }
    if (type == u"rotate" || type == u"rotateimage") {
        // "degrees" is preferred to "angle", and 90 is used when both are absent. The value stays
        // text and is shown without being checked as a number.
        const QString degrees = param("degrees").value_or(param("angle").value_or(QStringLiteral("90")));
        return make(common, K::fileWrite,
                    QStringLiteral("Girar ") + n + QStringLiteral(" imagem(ns) ") + degrees + QStringLiteral("°"),
                    QStringLiteral("sips -r ") + degrees + QLatin1Char('.'), RiskLevel::low, underAll(base, files));
    }
    if (type == u"openterminal") {
        return make(common, K::fileOpen, QStringLiteral("Abrir terminal em ") + base, QString(), RiskLevel::readOnly,
                    {base});
    }
    if (type == u"openfile") {
        const QString file = orMark("file");
        return make(common, K::fileOpen, QStringLiteral("Abrir arquivo: ") + file,
                    QStringLiteral("Abre com o app padrão do sistema."), RiskLevel::readOnly, {under(base, file)});
    }
    if (type == u"openinfinder") {
        const std::optional<QString> file = param("file");
        // An empty "file" is treated like a missing one and means the base folder itself.
        if (!file || file->isEmpty())
            return make(common, K::fileOpen, QStringLiteral("Mostrar pasta no gerenciador de arquivos"), QString(), RiskLevel::readOnly,
                        {base});
        return make(common, K::fileOpen, QStringLiteral("Mostrar ") + *file + QStringLiteral(" no gerenciador de arquivos"), QString(),
                    RiskLevel::readOnly, {under(base, *file)});
    }
    // The title must stay "Ação: " followed by the untouched type, because fileActionSteps
    // rebuilds that exact text to find this step. Its kind is toolCall, not a file kind, so the
    // title is the sole link back to the file action. Unknown actions are rated medium.
    return make(common, K::toolCall, QStringLiteral("Ação: ") + action.type,
                QStringLiteral("Parâmetros: ") + mapText(params), RiskLevel::medium);
}

} // namespace orv::DryRunSteps
