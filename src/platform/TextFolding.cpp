#include "platform/TextFolding.h"

#include <array>

namespace orv::TextFolding {

namespace {

QString foldSlowly(const QString &text)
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

// Latin-1 has no combining marks and none of its letters compose with a neighbour, so
// its text folds one character at a time; 0 marks a character that folds to more than
// one. Searches fold thousands of short texts a keystroke and the clipboard history
// megabytes at once: this spares them the two normalisations.
const std::array<char16_t, 256> &latin1Table()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const QString folded = foldSlowly(QString(QChar(char16_t(c))));
            t[size_t(c)] = folded.size() == 1 ? folded.at(0).unicode() : char16_t(0);
        }
        return t;
    }();
    return table;
}

} // namespace

QString fold(const QString &text)
{
    const char16_t *table = latin1Table().data();
    const qsizetype n = text.size();
    QString out(n, Qt::Uninitialized);
    const char16_t *from = reinterpret_cast<const char16_t *>(text.utf16());
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i];
        if (c > 0xFF || (table[c] == 0 && c != 0))
            return foldSlowly(text);
        to[i] = table[c];
    }
    return out;
}

} // namespace orv::TextFolding
