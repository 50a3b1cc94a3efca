#pragma once
// The one folding used wherever Portuguese text is matched loosely (palette, snippets,
// clipboard, slugs, block search): accents and the cedilla drop, case folds.
#include <QString>

namespace orv::TextFolding {

QString fold(const QString &text);

} // namespace orv::TextFolding
