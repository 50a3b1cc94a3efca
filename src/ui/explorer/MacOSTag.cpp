/*
 * Holds the fixed tag table and answers a colour lookup by scanning it in order, falling back to
 * the same grey that the last entry uses.
 */
#include "ui/explorer/MacOSTag.h"

namespace orv {

namespace {
const QColor kGray(142, 142, 147);
}

const QList<MacOSTag> &MacOSTag::allTags()
{
    static const QList<MacOSTag> tags{
        {QStringLiteral("Red"), QStringLiteral("Vermelho"), QColor(255, 59, 48)},
        {QStringLiteral("Orange"), QStringLiteral("Laranja"), QColor(255, 149, 0)},
        {QStringLiteral("Yellow"), QStringLiteral("Amarelo"), QColor(255, 204, 0)},
        {QStringLiteral("Green"), QStringLiteral("Verde"), QColor(52, 199, 89)},
        {QStringLiteral("Blue"), QStringLiteral("Azul"), QColor(0, 122, 255)},
        {QStringLiteral("Purple"), QStringLiteral("Roxo"), QColor(175, 82, 222)},
        {QStringLiteral("Gray"), QStringLiteral("Cinza"), kGray},
    };
    return tags;
}

QColor MacOSTag::colorFor(const QString &tagName)
{
    for (const MacOSTag &tag : allTags()) {
        // Both spellings match, so "Red" and "Vermelho" give QColor(255, 59, 48); case counts, so
        // "red" falls through to the grey.
        if (tag.id == tagName || tag.name == tagName)
            return tag.color;
    }
    return kGray;
}

} // namespace orv
