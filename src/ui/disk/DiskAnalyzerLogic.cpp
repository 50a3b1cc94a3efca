/*
 * Builds the disk tab's Portuguese display texts from counts and byte sizes, and recognises error
 * messages by their wording.
 */
#include "ui/disk/DiskAnalyzerLogic.h"

#include "platform/ByteCount.h"

#include <array>

using namespace Qt::StringLiterals;

namespace orv::DiskAnalyzerLogic {

bool looksLikeErrorStatus(const QString &text)
{
    // Markers must be lower case, because they are compared with lower-cased text. Cut stems cover
    // several endings: negad matches both negado and negada.
    static const std::array<QString, 16> markers{
        u"falha"_s,  u"erro"_s,   u"negad"_s,      u"permissão"_s, u"recusad"_s, u"não foi possível"_s,
        u"inválid"_s, u"impossível"_s, u"failed"_s, u"error"_s,     u"denied"_s,  u"permission"_s,
        u"cannot"_s, u"couldn't"_s, u"unable"_s,   u"invalid"_s};
    const QString lower = text.toLower();
    for (const QString &marker : markers) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

QString progressText(const DiskScanProgress &progress)
{
    return QString::number(progress.scannedItems) + u" itens | "_s + formattedByteCount(progress.bytesSeen);
}

QString summaryText(const DiskNode &root)
{
    return QString::number(root.fileCount) + u" arquivos, "_s + QString::number(root.folderCount) + u" pastas | "_s +
           formattedByteCount(root.size);
}

QString skippedButtonText(qsizetype count) { return QString::number(count) + u" ignoradas"_s; }

QString overflowText(qsizetype count)
{
    // The count is the total, not the remainder: 53 gives "… e mais 3", while 50 gives an empty
    // text.
    return count > kPopoverPaths ? u"… e mais "_s + QString::number(count - kPopoverPaths) : QString();
}

} // namespace orv::DiskAnalyzerLogic
