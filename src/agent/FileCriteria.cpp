/*
 * Turns one file action into a list of paths that should exist, or be gone, once the action has
 * run. fileCriteria lower-cases the action's type, takes the matching branch, reads the parameters
 * that branch needs and appends criteria made by derived, with expected paths built by resolved or
 * inside. Flatten is the one branch that asks the folder planner; the others work from the
 * parameters alone. An unknown type, or an action lacking a parameter its branch can't replace
 * with a default, gives an empty list.
 */
#include "agent/FileCriteria.h"

#include "models/FileActionParameterParser.h"
#include "platform/PathNames.h"
#include "platform/PathText.h"

#include <QFileInfo>

namespace orv::FileCriteria {

namespace {

using K = SuccessCriterion::Kind;

// These limits keep a flatten of a large folder from filling the list. Twelve moves give two
// criteria each and eight folders give one each, so one flatten action yields at most 32.
constexpr int kShownMoves = 12;
constexpr int kShownFolders = 8;

// A relative path hangs from base: "a.txt" with base "/home/u" becomes "/home/u/a.txt". A path
// that starts with a slash ignores base. Both go through the same standardizing, so that the
// checker gets one form of path.
QString resolved(const QString &path, const QString &base)
{
    if (path.startsWith(QLatin1Char('/')))
        return PathText::standardized(path);
    return PathText::standardized(base + QLatin1Char('/') + path);
}

QString nameOf(const QString &path)
{
    return lastPathComponent(path);
}

// Drops the folder and just the last extension: "docs/report.pdf" gives "report", while
// "photos.tar.gz" gives "photos.tar".
QString stemOf(const QString &path)
{
    return QFileInfo(nameOf(path)).completeBaseName();
}

QString extensionOf(const QString &path)
{
    const QString name = nameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 marks a hidden file, not an extension, so ".profile" gives an empty
    // string, as does a name without a dot. "photos.tar.gz" gives "gz".
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// Destination of p inside a destination folder: the folder resolved, then p's name.
QString inside(const QString &folder, const QString &p, const QString &base)
{
    QString head = resolved(folder, base);
    // The root folder already ends with a slash; adding another would give "//name".
    if (!head.endsWith(QLatin1Char('/')))
        head += QLatin1Char('/');
    return head + nameOf(p);
}

// A rename or move needs both halves: a destination that exists doesn't show that the source is
// gone. The paths are part of the keys, so that the criteria of several files in one step get
// different keys.
void transition(QList<SuccessCriterion> &out, const ExecutionStep &step, const QString &source,
                const QString &destination)
{
    out.append(derived(step, QStringLiteral("source-absent-") + source, QStringLiteral("A origem não existe mais."),
                       K::pathAbsent, source));
    out.append(derived(step, QStringLiteral("destination-exists-") + destination, QStringLiteral("O destino existe."),
                       K::pathExists, destination));
}

} // namespace

QList<SuccessCriterion> fileCriteria(const FileAction &action, const ExecutionStep &step, const QString &base,
                                     const FolderPlanning &folders)
{
    // An action without parameters is treated as one with an empty map, so the branches below need
    // no separate check.
    const QMap<QString, QString> params = action.params.value_or(QMap<QString, QString>{});
    const auto param = [&params](const char *name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        // Absent and empty differ here: a key present with an empty value counts as given, and the
        // value_or defaults below don't replace it.
        return params.contains(key) ? std::optional(params.value(key)) : std::nullopt;
    };
    const QStringList files = FileActionParameterParser::fileList(param("files"));
    // The branches compare with lower-case literals, so "createFolder" and "CREATEFOLDER" both
    // reach the first one. A new branch must be written in lower case too.
    const QString type = action.type.toLower();
    QList<SuccessCriterion> out;

    if (type == u"createfolder") {
        if (const auto name = param("name"))
            out.append(derived(step, QStringLiteral("exists"), QStringLiteral("A pasta ") + *name + QStringLiteral(" existe."),
                               K::pathExists, resolved(*name, base)));
    } else if (type == u"rename") {
        const auto oldName = param("oldName");
        const auto newName = param("newName");
        // With one name missing there is no pair of paths to check, so no criterion is added.
        if (oldName && newName)
            transition(out, step, resolved(*oldName, base), resolved(*newName, base));
    } else if (type == u"move") {
        if (const auto destination = param("destination")) {
            for (const QString &p : files)
                transition(out, step, resolved(p, base), inside(*destination, p, base));
        }
    } else if (type == u"flatten") {
        // Removal is on by default: an absent parameter or a value other than "false", in whatever
        // case, means true.
        const bool removeEmpty =
            params.value(QStringLiteral("removeEmpty"), QStringLiteral("true")).toLower() != u"false";
        // The planner works out which files move and which folders go, since the action itself
        // doesn't list them. Without a plan there is nothing to name and the list stays empty.
        const auto plan = folders.flatten(base, removeEmpty, DryRunPlanner::kFlattenInventoryLimit);
        if (plan) {
            // Paths from the plan are used as they come, without resolved, unlike those read from
            // parameters.
            for (qsizetype i = 0; i < plan->moves.size() && i < kShownMoves; ++i)
                transition(out, step, plan->moves.at(i).source, plan->moves.at(i).destination);
            if (removeEmpty) {
                for (qsizetype i = 0; i < plan->foldersToRemove.size() && i < kShownFolders; ++i) {
                    const QString &folder = plan->foldersToRemove.at(i);
                    out.append(derived(step, QStringLiteral("empty-absent-") + folder,
                                       QStringLiteral("A pasta vazia ") + nameOf(folder) +
                                           QStringLiteral(" não existe mais no local original."),
                                       K::pathAbsent, folder));
                }
            }
        }
    } else if (type == u"delete") {
        // The key and the text keep the path as the action wrote it; the expected value is the
        // resolved one.
        for (const QString &p : files)
            out.append(derived(step, QStringLiteral("absent-") + p, p + QStringLiteral(" não existe mais no local original."),
                               K::pathAbsent, resolved(p, base)));
    } else if (type == u"compress") {
        const QString name = param("name").value_or(QStringLiteral("archive.zip"));
        out.append(derived(step, QStringLiteral("archive"),
                           QStringLiteral("O arquivo compactado ") + name + QStringLiteral(" existe."), K::pathExists,
                           resolved(name, base)));
    } else if (type == u"copy") {
        // A copy leaves its source in place, so only the file in the destination folder is
        // checked, not the source's absence.
        if (const auto destination = param("destination")) {
            for (const QString &p : files)
                out.append(derived(step, QStringLiteral("copy-") + p,
                                   QStringLiteral("A cópia de ") + p + QStringLiteral(" existe no destino."),
                                   K::pathExists, inside(*destination, p, base)));
        }
    } else if (type == u"extract" || type == u"unzip") {
        // The archive is looked up in the order "file", "archive", first entry of "files", then a
        // fixed name.
        const QString archive = param("file").value_or(
            param("archive").value_or(files.isEmpty() ? QStringLiteral("archive.zip") : files.first()));
        // Without a destination the folder takes the archive's stem and hangs from base, not from
        // the archive's own folder: "in/photos.zip" with base "/home/u" expects "/home/u/photos".
        const QString folder = param("destination").value_or(stemOf(archive));
        out.append(derived(step, QStringLiteral("extracted"),
                           QStringLiteral("O conteúdo extraído existe em ") + folder + QLatin1Char('.'), K::pathExists,
                           resolved(folder, base)));
    } else if (type == u"merge" || type == u"mergetxt") {
        const QString name = param("name").value_or(param("output").value_or(QStringLiteral("merged.txt")));
        out.append(derived(step, QStringLiteral("merged"),
                           QStringLiteral("O arquivo juntado ") + name + QStringLiteral(" existe."), K::pathExists,
                           resolved(name, base)));
    } else if (type == u"mergepdf" || type == u"topdf" || type == u"textpdf") {
        const QString fallback = type == u"textpdf" ? QStringLiteral("documento.pdf") : QStringLiteral("merged.pdf");
        const QString name = param("name").value_or(param("output").value_or(fallback));
        out.append(derived(step, QStringLiteral("pdf"), QStringLiteral("O PDF ") + name + QStringLiteral(" existe."),
                           K::pathExists, resolved(name, base)));
    } else if (type == u"pdftext") {
        // The output is "name", else "output", else the source's stem with ".txt":
        // "docs/report.pdf" expects "report.txt" directly under base.
        const QString name = param("name").value_or(param("output").value_or(
            stemOf(param("file").value_or(QStringLiteral("origem.pdf"))) + QStringLiteral(".txt")));
        out.append(derived(step, QStringLiteral("pdftext"),
                           QStringLiteral("O texto extraído ") + name + QStringLiteral(" existe."), K::pathExists,
                           resolved(name, base)));
    } else if (type == u"doctext" || type == u"extracttext") {
        const QStringList sources =
            files.isEmpty() ? QStringList{param("file").value_or(QStringLiteral("origem.docx"))} : files;
        const std::optional<QString> given = param("name") ? param("name") : param("output");
        for (const QString &p : sources) {
            // A given name can serve just one source. With "a.docx" and "b.docx" it is ignored and
            // the outputs are "a.md" and "b.md"; otherwise both criteria would expect the same
            // file.
            QString output = (sources.size() == 1 && given) ? *given : stemOf(p) + QStringLiteral(".md");
            // The result is Markdown, so another extension is replaced: "report.txt" becomes
            // "report.md" and "report" gains ".md", while "report.MD" stays as written.
            if (extensionOf(output).toLower() != u"md")
                output = stemOf(output) + QStringLiteral(".md");
            out.append(derived(step, QStringLiteral("doctext-") + p,
                               QStringLiteral("O Markdown extraído ") + output + QStringLiteral(" existe."),
                               K::pathExists, resolved(output, base)));
        }
    } else if (type == u"convert" || type == u"resize" || type == u"compressimage" || type == u"imagequality" ||
               type == u"rotate" || type == u"rotateimage") {
        for (const QString &p : files)
            out.append(derived(step, QStringLiteral("img-") + p,
                               QStringLiteral("A imagem processada a partir de ") + p + QStringLiteral(" existe."),
                               K::pathExists, resolved(p, base)));
    }
    return out;
}

} // namespace orv::FileCriteria
