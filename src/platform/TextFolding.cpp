#include "platform/TextFolding.h"

namespace orv::TextFolding {

QString fold(const QString &text)
{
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
