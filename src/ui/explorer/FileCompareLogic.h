#pragma once
// The comparison sheet's request and the comparison itself, through FileDiffService
// (`diff -u -N` of the two sides). Files whose bytes are equal are never handed to
// diff; differing files over 8 MiB are refused. Blocking; any thread.
#include "git/FileDiffService.h"
#include "models/UnifiedDiff.h"

#include <QList>
#include <QString>

#include <expected>
#include <optional>
#include <variant>

namespace orv {

class FilePicking;
class PanelState;

namespace FileCompareLogic {

constexpr qint64 kMaxFileBytes = FileDiffService::kMaxFileBytes;

// True when both files hold the same bytes; read in chunks.
bool filesAreEqual(const QString &left, const QString &right);
// Nothing listed when the sides do not differ; the error is the text to show.
std::expected<QList<DiffFile>, QString> diff(const FileCompareRequest &request);
// "Arquivo grande demais para comparar aqui (9,1 MB)."
QString tooLargeText(qint64 bytes);

// The request of the comparison sheet, kept once it is opened (nothing clears it).
std::optional<FileCompareRequest> &storedRequest();
// Stores the request and raises the sheet; without one, asks for two files first.
void openCompare(PanelState &panels, FilePicking &picker, const std::optional<FileCompareRequest> &request);

} // namespace FileCompareLogic

} // namespace orv
