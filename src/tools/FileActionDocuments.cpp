// Document and image file actions: text files joined, PDFs made from files and
// texts, document text extracted, images converted, resized, recompressed and
// rotated. Every output is a new file under a free name, except the joined text,
// which writes the file it is given after backing up what was there.
#include "files/BatchFileActions.h"
#include "files/FileNames.h"
#include "platform/AtomicFile.h"
#include "platform/PathNames.h"
#include "tools/FileActionSteps.h"
#include "tools/ToolArguments.h"
#include "utils/RollbackStore.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace orv::FileActions {

namespace {

// Reads strictly: one invalid byte sequence rejects the whole file, so damaged or binary content
// never reaches a joined text or a PDF as replacement characters.
std::expected<QString, QString> readUtf8(const QString &path)
{
    const auto bytes = readWholeFile(path);
    if (!bytes)
        return std::unexpected(path + QStringLiteral(": ") + bytes.error());
    // Stateless treats the bytes as complete, so a character cut off at the end of the file is an
    // error and not something held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Naming QString here matters: decode() returns a proxy that converts only when assigned to a
    // string. With auto, the error check below would run before any decoding.
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::unexpected(QStringLiteral("O arquivo não é texto UTF-8: ") + path);
    return text;
}

// Drops the folders and the last extension, so "out/report.pdf" gives "report". The extra 1
// removes the dot, since the extension is measured without it.
QString baseNameOf(const QString &name)
{
    const QString last = lastPathComponent(name);
    const QString ext = FileNames::extensionOf(last);
    return ext.isEmpty() ? last : last.chopped(ext.size() + 1);
}

QStringList resolvedAll(const Run &run, const QStringList &files)
{
    QStringList out;
    for (const QString &f : files)
        out.append(run.absoluteOrUnder(f));
    return out;
}

QStringList namesOf(const QStringList &paths)
{
    QStringList names;
    for (const QString &p : paths)
        names.append(lastPathComponent(p));
    return names;
}

// Pairs a message with an undo that deletes the file. Callers use it once the output has been
// written, never ahead of it.
Work createdFile(const QString &message, const QString &path)
{
    return Work{message, RollbackStore::confirmCreated(RollbackOperation::deleteCreated(path))};
}

// The extractor is a hook carried by the run and may be unset. Testing it first turns that case
// into a message for the user.
std::expected<QString, QString> extractText(const Run &run, const QString &path)
{
    if (!run.extractDocumentText)
        return std::unexpected(QStringLiteral("A extração de texto de documentos não está disponível nesta versão: ")
                               + lastPathComponent(path));
    return run.extractDocumentText(path);
}

// Parses to a wide integer and narrows only after a range check, so 3000000000 gives no value
// instead of wrapping to a negative int. Missing, unparsable and oversized input look alike to
// callers, which then fail or use a default.
std::optional<int> integerParam(const Run &run, const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto v = ToolArguments::parseInteger(*text);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

// Shared frame of the four image actions: it resolves the inputs, runs op on them inside one
// recorded step and lists the output names after the done text. A successful op must return at
// least one path, since last() is taken from its result. Callers refuse an empty file list
// beforehand.
template <typename Op>
FileActionResult imageStep(const Run &run, const QStringList &files, const QString &title, const char *done, Op op)
{
    const QStringList inputs = resolvedAll(run, files);
    return run.recorded(ExecutionStepKind::fileWrite, title, inputs, RiskLevel::low,
                        [&](const QUuid &) -> std::expected<Work, QString> {
                            const BatchFileActions::Outcome<QStringList> outputs = op(inputs);
                            if (!outputs)
                                return std::unexpected(outputs.error().description());
                            return createdFile(QString::fromUtf8(done) + namesOf(*outputs).join(QStringLiteral(", ")),
                                               outputs->last());
                        });
}

} // namespace

// Joins the files in the order given. Everything is read into memory before the output is touched,
// so an unreadable input leaves the old output as it was, and the output may itself be one of the
// inputs.
FileActionResult mergeText(const Run &run)
{
    const QStringList files = run.fileList("files");
    if (files.isEmpty())
        return run.failed(QStringLiteral("Nenhum arquivo para juntar"));
    const QString output = run.absoluteOrUnder(run.paramEither("name", "output").value_or(QStringLiteral("merged.txt")));
    const QStringList inputs = resolvedAll(run, files);
    return run.recorded(ExecutionStepKind::fileWrite,
                        QStringLiteral("Juntar ") + QString::number(files.size()) + QStringLiteral(" arquivo(s) → ")
                            + lastPathComponent(output),
                        inputs + QStringList{output}, RiskLevel::medium,
                        [&](const QUuid &stepId) -> std::expected<Work, QString> {
                            QString text;
                            for (qsizetype i = 0; i < inputs.size(); ++i) {
                                const auto part = readUtf8(inputs[i]);
                                if (!part)
                                    return std::unexpected(part.error());
                                // Leaves one blank line between parts and ends the text with a
                                // newline. For "a" and "b\n": "a" becomes "a\n", the separator
                                // makes it "a\n\n", and the result is "a\n\nb\n".
                                if (i > 0)
                                    text += u'\n';
                                text += *part;
                                if (!text.endsWith(u'\n'))
                                    text += u'\n';
                            }
                            // The output may be a file of the user's: its content is kept for the undo.
                            const auto undo = run.rollback.backupForWrite(output, stepId);
                            if (!undo)
                                return std::unexpected(QStringLiteral("Escrita cancelada: não foi possível criar backup para rollback."));
                            if (auto written = writeFileAtomically(output, text.toUtf8(), FileAccess::asBefore); !written)
                                return std::unexpected(written.error());
                            return Work{QStringLiteral("Juntos em: ") + lastPathComponent(output),
                                        RollbackStore::confirmCreated(*undo)};
                        });
}

FileActionResult mergePdf(const Run &run)
{
    const QStringList files = run.fileList("files");
    if (files.isEmpty())
        return run.failed(QStringLiteral("Nenhum arquivo para PDF"));
    const QString name = run.paramEither("name", "output").value_or(QStringLiteral("merged.pdf"));
    const QStringList inputs = resolvedAll(run, files);
    return run.recorded(ExecutionStepKind::fileWrite,
                        QStringLiteral("PDF: ") + QString::number(files.size()) + QStringLiteral(" arquivo(s) → ") + name,
                        inputs, RiskLevel::medium, [&](const QUuid &) -> std::expected<Work, QString> {
                            // The generator gets a folder and a bare name and returns the path it
                            // really used. The message and the undo rely on that path, not on the
                            // requested name.
                            const auto pdf = BatchFileActions::mergeToPDF(inputs, run.base, baseNameOf(name));
                            if (!pdf)
                                return std::unexpected(pdf.error().description());
                            return createdFile(QStringLiteral("PDF criado: ") + lastPathComponent(*pdf), *pdf);
                        });
}

// Makes a PDF either from text in the parameters or from a text file. Given both, the text wins;
// an empty text counts as missing and lets the file be used.
FileActionResult textPdf(const Run &run)
{
    const std::optional<QString> text = run.paramEither("content", "text");
    const std::optional<QString> file = run.param("file");
    const bool useText = text && !text->isEmpty();
    if (!useText && !(file && !file->isEmpty()))
        return run.failed(QStringLiteral("Informe file ou content para gerar o PDF"));
    const QString name = run.paramEither("name", "output").value_or(QStringLiteral("documento.pdf"));
    return run.recorded(ExecutionStepKind::fileWrite, QStringLiteral("PDF a partir de texto → ") + name,
                        {run.under(name)}, RiskLevel::medium, [&](const QUuid &) -> std::expected<Work, QString> {
                            QString body;
                            if (useText) {
                                body = *text;
                            } else {
                                // The file is read inside the step, so an unreadable or non-UTF-8
                                // file is reported as that step's failure.
                                const auto read = readUtf8(run.absoluteOrUnder(*file));
                                if (!read)
                                    return std::unexpected(read.error());
                                body = *read;
                            }
                            const auto pdf = BatchFileActions::generatePDF(body, run.base, baseNameOf(name));
                            if (!pdf)
                                return std::unexpected(pdf.error().description());
                            return createdFile(QStringLiteral("PDF criado: ") + lastPathComponent(*pdf), *pdf);
                        });
}

FileActionResult pdfText(const Run &run)
{
    const auto file = run.param("file");
    if (!file)
        return run.failed(QStringLiteral("PDF de origem não especificado"));
    const QString source = run.absoluteOrUnder(*file);
    const auto name = run.paramEither("name", "output");
    return run.recorded(ExecutionStepKind::fileWrite, QStringLiteral("Texto do PDF: ") + lastPathComponent(source), {source},
                        RiskLevel::low, [&](const QUuid &) -> std::expected<Work, QString> {
                            // Without a requested name the source supplies it: "report.pdf"
                            // becomes "report.txt". The extension of a requested name is replaced
                            // in the same way.
                            const QString base = baseNameOf(name ? *name : source);
                            const auto text = extractText(run, source);
                            if (!text)
                                return std::unexpected(text.error());
                            // The target is chosen only after extraction has succeeded, so a
                            // failed extraction creates no file. The text goes to the base folder,
                            // wherever the source lies.
                            const auto target = FileNames::uniqueDestination(run.under(base + QStringLiteral(".txt")));
                            if (!target)
                                return std::unexpected(QStringLiteral("Sem nome livre para ") + base + QStringLiteral(".txt"));
                            if (auto written = writeNewFile(*target, text->toUtf8()); !written)
                                return std::unexpected(written.error());
                            return createdFile(QStringLiteral("Texto extraído: ") + lastPathComponent(*target), *target);
                        });
}

FileActionResult docText(const Run &run)
{
    QStringList files = run.fileList("files");
    // A single "file" is looked at only when "files" is empty, so the list wins if both are given.
    if (files.isEmpty())
        if (const auto file = run.param("file"))
            files = QStringList{*file};
    if (files.isEmpty())
        return run.failed(QStringLiteral("Arquivo de origem não especificado"));
    const auto name = run.paramEither("name", "output");
    const QStringList inputs = resolvedAll(run, files);
    return run.recorded(ExecutionStepKind::fileWrite,
                        QStringLiteral("Texto estruturado: ") + QString::number(files.size()) + QStringLiteral(" arquivo(s)"),
                        inputs, RiskLevel::low, [&](const QUuid &) -> std::expected<Work, QString> {
                            QStringList written;
                            for (const QString &source : inputs) {
                                // A requested name applies only to a lone input. With several, all
                                // would ask for the same name, so each output is called after its
                                // own source.
                                const QString base = inputs.size() == 1 && name ? baseNameOf(*name) : baseNameOf(source);
                                const auto text = extractText(run, source);
                                if (!text)
                                    return std::unexpected(text.error());
                                // Each result lands beside its source and not in the base folder:
                                // "/a/x.docx" gives "/a/x.md", or another free name if that one is
                                // taken.
                                const QString wanted = QFileInfo(source).absolutePath() + u'/' + base + QStringLiteral(".md");
                                const auto target = FileNames::uniqueDestination(wanted);
                                if (!target || !writeNewFile(*target, text->toUtf8()))
                                    return std::unexpected(target.value_or(wanted));
                                written.append(*target);
                            }
                            // last() needs a non-empty list, which holds here: no files at all was
                            // refused above, and each pass of the loop either appends a path or
                            // returns.
                            return createdFile(QStringLiteral("Texto extraído: ") + namesOf(written).join(QStringLiteral(", ")),
                                               written.last());
                        });
}

FileActionResult convertImages(const Run &run)
{
    const QStringList files = run.fileList("files");
    const QString format = run.param("format").value_or(QStringLiteral("jpeg"));
    if (files.isEmpty())
        return run.failed(QStringLiteral("Nenhuma imagem para converter"));
    return imageStep(run, files,
                     QStringLiteral("Converter ") + QString::number(files.size()) + QStringLiteral(" imagem(ns) → ") + format,
                     "Convertidas: ", [&](const QStringList &in) { return BatchFileActions::convertImages(in, format, run.base); });
}

// Width has no default: a missing, unparsable, oversized, zero or negative value ends in the same
// message as an empty file list, before any step is recorded.
FileActionResult resizeImages(const Run &run)
{
    const QStringList files = run.fileList("files");
    const auto width = integerParam(run, run.param("width"));
    if (!width || files.isEmpty() || *width <= 0)
        return run.failed(QStringLiteral("Informe files e width"));
    return imageStep(run, files, QStringLiteral("Redimensionar para ") + QString::number(*width) + QStringLiteral("px"),
                     "Redimensionadas: ", [&](const QStringList &in) { return BatchFileActions::resizeImages(in, *width, run.base); });
}

FileActionResult compressImages(const Run &run)
{
    const QStringList files = run.fileList("files");
    // Unlike the width when resizing, a quality that is missing or cannot be read as an int is not
    // an error; it becomes 80, and the step title shows the value used.
    const int quality = integerParam(run, run.param("quality")).value_or(80);
    if (files.isEmpty())
        return run.failed(QStringLiteral("Nenhuma imagem para comprimir"));
    return imageStep(run, files,
                     QStringLiteral("Comprimir ") + QString::number(files.size()) + QStringLiteral(" imagem(ns) qualidade ")
                         + QString::number(quality),
                     "Comprimidas: ", [&](const QStringList &in) { return BatchFileActions::compressImages(in, quality, run.base); });
}

FileActionResult rotateImages(const Run &run)
{
    const QStringList files = run.fileList("files");
    // The angle may come under either key. Without a readable one the images turn by 90, and the
    // title states the angle applied.
    const int degrees = integerParam(run, run.paramEither("degrees", "angle")).value_or(90);
    if (files.isEmpty())
        return run.failed(QStringLiteral("Nenhuma imagem para girar"));
    return imageStep(run, files,
                     QStringLiteral("Girar ") + QString::number(files.size()) + QStringLiteral(" imagem(ns) ")
                         + QString::number(degrees) + QStringLiteral("°"),
                     "Giradas: ", [&](const QStringList &in) { return BatchFileActions::rotateImages(in, degrees, run.base); });
}

} // namespace orv::FileActions
