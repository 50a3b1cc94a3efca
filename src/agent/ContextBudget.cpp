/*
 * Packs context items greedily into a token limit and turns items into prompt text. fit() sorts by
 * importance to choose, then by age to present; render() keeps the order it is given.
 */
#include "agent/ContextBudget.h"

#include "platform/Graphemes.h"

#include <QStringList>

#include <algorithm>

namespace orv::ContextBudget {

using namespace Qt::StringLiterals;

int estimatedTokens(const ContextItem &item)
{
    // The division rounds down: 7 characters cost 1, and an empty text still costs 1.
    return std::max<int>(1, int(Graphemes::count(item.text) / 4));
}

Result fit(const QList<ContextItem> &items, int limit)
{
    Result result;
    QList<ContextItem> candidates;
    for (const ContextItem &item : items) {
        if (item.sensitivity == ContextItem::Sensitivity::secret)
            result.excluded.append(item);
        else
            candidates.append(item);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const ContextItem &a, const ContextItem &b) {
        if (a.priority != b.priority)
            return int(a.priority) > int(b.priority);
        if (a.freshness != b.freshness)
            return int(a.freshness) > int(b.freshness);
        return a.createdAt > b.createdAt;
    });
    for (const ContextItem &item : std::as_const(candidates)) {
        const int tokens = estimatedTokens(item);
        // Reaching the limit exactly is allowed. With limit 10 and costs 6, 5 and 4, the first
        // enters, the second would make 11 and is left out, the third makes 10 and enters.
        if (result.estimatedTokens + tokens > limit) {
            result.excluded.append(item);
            continue;
        }
        result.included.append(item);
        result.estimatedTokens += tokens;
    }
    std::stable_sort(result.included.begin(), result.included.end(),
                     [](const ContextItem &a, const ContextItem &b) { return a.createdAt < b.createdAt; });
    return result;
}

QString render(const QList<ContextItem> &items)
{
    QStringList blocks;
    for (const ContextItem &item : items) {
        // The heading added here is not part of the cost that estimatedTokens() counted.
        if (item.text.startsWith(u"==="))
            blocks.append(item.text);
        else
            blocks.append(u"=== "_s + ContextItem::label(item.origin).toUpper() + u" ("_s +
                          ContextItem::label(item.freshness) + u") ===\n"_s + item.text);
    }
    return blocks.join(u"\n\n"_s);
}

} // namespace orv::ContextBudget
