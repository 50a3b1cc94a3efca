#include "platform/TextFolding.h"

#include <algorithm>

namespace orv::TextFolding {

QString fold(const QString &text)
{
    // Plain ASCII has no accents to drop: lower case is the whole folding, and costs a
    // fraction of the normalisations (the clipboard history folds megabytes at once).
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLower();
    // Canonical decomposition puts every accent (and the cedilla) in a combining
    // mark of its own, which is then dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.normalized(QString::NormalizationForm_C).toCaseFolded().toLower();
}

} // namespace orv::TextFolding
