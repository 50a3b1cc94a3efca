#include "ui/explorer/FileCompareLogic.h"

#include "app/AppState.h"
#include "app/PanelState.h"
#include "files/FileItem.h"
#include "files/ToolRunner.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>

namespace orv {

FileCompareRequest FileCompareRequest::files(const QString &left, const QString &right)
{
    return FileCompareRequest{Files{left, right}, QFileInfo(left).fileName(), QFileInfo(right).fileName()};
}

namespace FileCompareLogic {

bool filesAreEqual(const QString &left, const QString &right)
{
    QFile a(left);
    QFile b(right);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    if (a.size() != b.size())
        return false;
    constexpr qint64 chunk = 1 << 20;
    while (!a.atEnd()) {
        if (a.read(chunk) != b.read(chunk))
            return false;
    }
    return true;
}

QString tooLargeText(qint64 bytes)
{
    return QStringLiteral("Arquivo grande demais para comparar aqui (") + formattedByteCount(bytes) +
           QStringLiteral(").");
}

namespace {

std::expected<QList<DiffFile>, QString> runDiff(const QString &left, const QString &right, const QString &leftLabel,
                                                const QString &rightLabel)
{
    const auto program = ToolRunner::resolve(QStringLiteral("diff"));
    if (!program)
        return std::unexpected(QStringLiteral("O programa diff não foi encontrado."));
    ToolRun run;
    run.program = *program;
    run.arguments = {QStringLiteral("-u"), QStringLiteral("-N"), QStringLiteral("--"), left, right};
    run.timeout = std::chrono::minutes(1);
    const ToolResult result = ToolRunner::run(run);
    if (!result.started)
        return std::unexpected(result.startError);
    if (result.timedOut || result.exitCode < 0 || result.exitCode >= 2) {
        const QString error = QString::fromUtf8(result.standardError).trimmed();
        if (!error.isEmpty())
            return std::unexpected(error);
        return std::unexpected(QStringLiteral("diff falhou (%1)").arg(result.exitCode));
    }
    const QString output = QString::fromUtf8(result.standardOutput);
    if (output.trimmed().isEmpty())
        return QList<DiffFile>();
    DiffFile file;
    file.path = rightLabel.isEmpty() ? leftLabel : rightLabel;
    file.hunks = UnifiedDiff::parseHunks(output);
    if (file.hunks.isEmpty())
        return QList<DiffFile>();
    return QList<DiffFile>{file};
}

} // namespace

std::expected<QList<DiffFile>, QString> diff(const FileCompareRequest &request)
{
    if (const auto *files = std::get_if<FileCompareRequest::Files>(&request.source)) {
        for (const QString &side : {files->left, files->right}) {
            const QFileInfo info(side);
            if (info.exists() && info.size() > kMaxFileBytes)
                return std::unexpected(tooLargeText(info.size()));
        }
        return runDiff(files->left, files->right, request.leftLabel, request.rightLabel);
    }
    const auto &texts = std::get<FileCompareRequest::Texts>(request.source);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/orv-diff-XXXXXX"));
    if (!folder.isValid())
        return std::unexpected(folder.errorString());
    const QString left = folder.filePath(QStringLiteral("antes.txt"));
    const QString right = folder.filePath(QStringLiteral("depois.txt"));
    for (const auto &[path, text] : {std::pair{left, texts.left}, std::pair{right, texts.right}}) {
        if (auto written = writeFileAtomically(path, text.toUtf8()); !written)
            return std::unexpected(written.error());
    }
    return runDiff(left, right, request.leftLabel, request.rightLabel);
}

std::optional<FileCompareRequest> &storedRequest()
{
    static std::optional<FileCompareRequest> request;
    return request;
}

void openCompare(AppState &state, const std::optional<FileCompareRequest> &request)
{
    if (request) {
        storedRequest() = *request;
        state.panels().setIsShowingCompare(true);
        return;
    }
    const QStringList picked = QFileDialog::getOpenFileNames(nullptr, QStringLiteral("Comparar dois arquivos"));
    if (picked.isEmpty())
        return;
    if (picked.size() != 2) {
        state.panels().showTransientStatus(QStringLiteral("Escolha exatamente dois arquivos para comparar"));
        return;
    }
    storedRequest() = FileCompareRequest::files(picked.at(0), picked.at(1));
    state.panels().setIsShowingCompare(true);
}

} // namespace FileCompareLogic

} // namespace orv
