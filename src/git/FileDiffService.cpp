/*
 * Runs the system diff on two paths and turns its output into DiffFile objects. diff picks
 * diffFiles or diffTexts by what the request holds; diffTexts first writes both texts to a
 * temporary folder, so both routes end in compare. There runDiff produces the raw text, gitStyle
 * replaces its header with one naming the labels, and UnifiedDiffParser reads the result. Errors
 * travel back as display text through std::expected.
 */
#include "git/FileDiffService.h"

#include "platform/ByteCount.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QScopeGuard>
#include <QUuid>

namespace orv {

// The labels are the bare file names, so two files with the same name in different folders get
// equal labels.
FileCompareRequest FileCompareRequest::files(const QString &left, const QString &right)
{
    return FileCompareRequest{Files{left, right}, QFileInfo(left).fileName(), QFileInfo(right).fileName()};
}

namespace FileDiffService {

namespace {

std::expected<QString, QString> runDiff(const QString &left, const QString &right)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/diff"));
    // -N treats a missing file as empty, so a file on one side alone shows as wholly added or
    // removed. The "--" keeps a path starting with a dash from being read as an option.
    process.setArguments({QStringLiteral("-u"), QStringLiteral("-N"), QStringLiteral("--"), left, right});
    // diff reads standard input for an operand named "-"; the null device gives it an immediate
    // end instead of a wait.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return std::unexpected(process.errorString());
    // QProcess drains both pipes while it waits, so a large diff cannot stall.
    process.waitForFinished(-1);
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    // A diff that crashed has no meaningful exit code, so -1 keeps it from passing for 0 or 1
    // below.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const auto decode = [](const QByteArray &bytes) -> std::optional<QString> {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        return decoder.hasError() ? std::nullopt : std::optional(text);
    };
    // diff exits with 0 for equal inputs and 1 for differing ones; both are successes. From 2 up
    // it means trouble, and the text on stderr becomes the error.
    if (status == 0 || status == 1)
        return decode(out).value_or(QString());
    const auto message = decode(err);
    return std::unexpected(message ? message->trimmed()
                                   : QStringLiteral("diff falhou (") + QString::number(status) + u')');
}

std::expected<QList<DiffFile>, QString> compare(const QString &left, const QString &right, const QString &leftLabel,
                                                const QString &rightLabel)
{
    auto output = runDiff(left, right);
    if (!output)
        return std::unexpected(output.error());
    return UnifiedDiffParser::parse(gitStyle(*output, leftLabel, rightLabel));
}

} // namespace

QString tooLargeText(qint64 bytes)
{
    return QStringLiteral("Arquivo grande demais para comparar aqui (") +
           formattedByteCount(bytes) + QStringLiteral(").");
}

QString gitStyle(const QString &output, const QString &leftLabel, const QString &rightLabel)
{
    if (output.trimmed().isEmpty())
        return {};
    QStringList lines = output.split(u'\n');
    // Only the header lines at the top are dropped. Further down, a removed line "-- x" also
    // appears as "--- x", but the loop has already stopped at the first "@@" line, so it stays.
    qsizetype first = 0;
    while (first < lines.size() &&
           (lines.at(first).startsWith(QStringLiteral("--- ")) || lines.at(first).startsWith(QStringLiteral("+++ "))))
        ++first;
    lines.remove(0, first);
    // With the labels a.txt and b.txt the text starts "diff --git a/a.txt b/b.txt", then "---
    // a/a.txt" and "+++ b/b.txt", followed by the hunks unchanged. The paths given to diff, which
    // may be temporary ones, are gone.
    return QStringLiteral("diff --git a/") + leftLabel + QStringLiteral(" b/") + rightLabel + QStringLiteral("\n--- a/") +
           leftLabel + QStringLiteral("\n+++ b/") + rightLabel + u'\n' + lines.join(u'\n');
}

std::expected<QList<DiffFile>, QString> diffFiles(const QString &left, const QString &right, const QString &leftLabel,
                                                  const QString &rightLabel)
{
    for (const QString &side : {left, right}) {
        const QFileInfo info(side);
        // A missing side passes, since -N handles it. The limit itself is allowed: 8388608 bytes
        // are compared, 8388609 are refused.
        if (info.exists() && info.size() > kMaxFileBytes)
            return std::unexpected(tooLargeText(info.size()));
    }
    return compare(left, right, leftLabel, rightLabel);
}

std::expected<QList<DiffFile>, QString> diffTexts(const QString &left, const QString &right, const QString &leftLabel,
                                                  const QString &rightLabel)
{
    // A fresh UUID for each call keeps simultaneous comparisons from overwriting each other's
    // files.
    const QString folder = QDir::tempPath() + QStringLiteral("/orv-diff-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("Não foi possível criar ") + folder);
    // The folder goes whatever happens below.
    const auto cleanup = qScopeGuard([&] { QDir(folder).removeRecursively(); });
    const QString leftPath = folder + QStringLiteral("/antes.txt");
    const QString rightPath = folder + QStringLiteral("/depois.txt");
    for (const auto &[path, text] : {std::pair{leftPath, left}, std::pair{rightPath, right}}) {
        QSaveFile file(path);
        // QSaveFile puts the file at its final path only on commit, so both commits must succeed
        // before diff reads the paths. An early return here still removes the folder through the
        // guard.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            return std::unexpected(file.errorString());
    }
    return compare(leftPath, rightPath, leftLabel, rightLabel);
}

std::expected<QList<DiffFile>, QString> diff(const FileCompareRequest &request)
{
    // The variant has two alternatives, so a source that is not Files is read as Texts.
    if (const auto *files = std::get_if<FileCompareRequest::Files>(&request.source))
        return diffFiles(files->left, files->right, request.leftLabel, request.rightLabel);
    const auto &texts = std::get<FileCompareRequest::Texts>(request.source);
    return diffTexts(texts.left, texts.right, request.leftLabel, request.rightLabel);
}

} // namespace FileDiffService

} // namespace orv
