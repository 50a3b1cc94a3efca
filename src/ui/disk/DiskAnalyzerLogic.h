#pragma once
// The texts and rules of the disk tab's state views, banners and status bar, apart
// from the widgets. Pure.
#include "disk/DiskNode.h"

#include <QString>
#include <QStringList>

namespace orv::DiskAnalyzerLogic {

// The status banner's rule: a text that reads as an error (lower-cased, any of the
// Portuguese and English failure markers as a plain substring).
bool looksLikeErrorStatus(const QString &text);

// "1234 itens | 5,6 MB"
QString progressText(const DiskScanProgress &progress);
// "12 arquivos, 3 pastas | 5,6 MB"
QString summaryText(const DiskNode &root);
// "3 ignoradas"
QString skippedButtonText(qsizetype count);
// The popover's rows: at most 50 paths, and "… e mais N" past them (empty otherwise).
constexpr qsizetype kPopoverPaths = 50;
QString overflowText(qsizetype count);

} // namespace orv::DiskAnalyzerLogic
