/*
 * Tells whether two files differ, turns a difference into diff hunks or an error text, and opens
 * the comparison sheet. diff() compares the bytes first, then checks the sizes, and hands what is
 * left to FileDiffService. openCompare() fills the one static slot behind storedRequest() before
 * it raises the PanelState flag, so whatever reacts to the flag finds the request in place.
 */
#include "ui/explorer/FileCompareLogic.h"

#include "app/PanelState.h"
#include "files/FileItem.h"
#include "files/FilePicking.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orv {

namespace FileCompareLogic {

bool filesAreEqual(const QString &left, const QString &right)
{
    QFile a(left);
    QFile b(right);
    // A side that cannot be opened counts as different, so diff() goes on to the size test and the
    // service instead of reporting equality.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    if (a.size() != b.size())
        return false;
    // Chunks of 1,048,576 bytes bound the memory used: two 3 MiB files take three rounds. The
    // sizes match by now, so testing the end of one file is enough, and two empty files are equal
    // without a read.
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

std::expected<QList<DiffFile>, QString> diff(const FileCompareRequest &request)
{
    if (const auto *files = std::get_if<FileCompareRequest::Files>(&request.source)) {
        // Equal bytes need no diff program; an oversized differing file keeps the
        // explorer's own size text.
        if (filesAreEqual(files->left, files->right))
            return QList<DiffFile>();
        // The limit holds for each side and is strict: a side of exactly kMaxFileBytes still goes
        // to the service, as does a missing side.
        for (const QString &side : {files->left, files->right}) {
            const QFileInfo info(side);
            if (info.exists() && info.size() > kMaxFileBytes)
                return std::unexpected(tooLargeText(info.size()));
        }
    }
    return FileDiffService::diff(request);
}

std::optional<FileCompareRequest> &storedRequest()
{
    static std::optional<FileCompareRequest> request;
    return request;
}

void openCompare(PanelState &panels, FilePicking &picker, const std::optional<FileCompareRequest> &request)
{
    if (request) {
        storedRequest() = *request;
        panels.setIsShowingCompare(true);
        return;
    }
    const std::optional<QStringList> chosen = picker.run(OrvFilePickerRequest{
        .purpose = OrvFilePickerRequest::Purpose::openFiles,
        .title = QStringLiteral("Comparar dois arquivos"),
        .message = QStringLiteral("Escolha os dois arquivos a comparar."),
        .prompt = QStringLiteral("Comparar"),
        .initialDirectory = std::nullopt,
        .allowedContentTypes = {},
        .allowsMultipleSelection = true,
        .canCreateDirectories = false,
        .suggestedName = std::nullopt});
    if (!chosen || chosen->isEmpty())
        return;
    const QStringList picked = *chosen;
    if (picked.size() != 2) {
        panels.showTransientStatus(QStringLiteral("Escolha exatamente dois arquivos para comparar"));
        return;
    }
    storedRequest() = FileCompareRequest::files(picked.at(0), picked.at(1));
    panels.setIsShowingCompare(true);
}

} // namespace FileCompareLogic

} // namespace orv
