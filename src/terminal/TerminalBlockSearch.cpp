/*
 * Finds the blocks whose command or output contains a query, walking the list from its end and
 * comparing folded text on both sides.
 */
#include "terminal/TerminalBlockSearch.h"

#include "terminal/PlainText.h"
#include "platform/TextFolding.h"

#include <QChar>
#include <QStringView>

namespace orv {

QString TerminalBlockSearch::fold(const QString &text)
{
    return TextFolding::fold(text);
}

QList<TerminalBlockSearch::Hit> TerminalBlockSearch::search(const QString &query, const QList<TerminalBlock> &blocks,
                                                            qsizetype limit)
{
    QList<Hit> hits;
    const QString needle = fold(query);
    // Each text contains the empty string, so an empty query would otherwise match all blocks.
    if (needle.isEmpty())
        return hits;
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it) {
        const TerminalBlock &block = *it;
        Hit hit{block, std::nullopt, fold(block.command).contains(needle)};
        if (!block.output.isEmpty()) {
            for (QStringView line : QStringView(block.output).split(u'\n')) {
                if (line.endsWith(u'\r')) // an agent's output may still hold CR LF line ends
                    line.chop(1);
                // The first matching line becomes the excerpt, in its original spelling; folding
                // serves only the comparison.
                if (fold(line.toString()).contains(needle)) {
                    hit.excerpt = PlainText::trimmedOfSpacesAndTabs(line).toString();
                    break;
                }
            }
        }
        if (hit.matchedCommand || hit.excerpt)
            hits.append(std::move(hit));
    }
    // A negative limit means no limit. Otherwise the matches nearest the list's end stay: 2 of 5
    // keeps the last two.
    if (limit >= 0 && hits.size() > limit)
        hits.resize(limit);
    return hits;
}

} // namespace orv
