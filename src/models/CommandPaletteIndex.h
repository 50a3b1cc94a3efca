#pragma once
// The palette's ranking: a ladder of scores (exact, prefix, word start, inside a word,
// scattered letters) shortened by the length of the matched text, the title before the
// subtitle, then the kind's priority and the raw title as tie-breaks. Pure; any thread.
#include "models/CommandPaletteItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv::CommandPaletteIndex {

// At most `limit` of `items`, best first, unchanged. An empty query (after folding and
// trimming) orders by kind priority alone, keeping the input order within a priority.
QList<CommandPaletteItem> search(const QString &query, const QList<CommandPaletteItem> &items, int limit);

// The item's score against a normalised, non-empty query: the title's match + 100,
// else half the subtitle's (rounded down); none when neither matches.
std::optional<int> score(const CommandPaletteItem &item, const QString &normalizedQuery);
// Folded for case and accents, trimmed.
QString normalize(const QString &text);
// The score of a normalised, non-empty text against the normalised query; none when
// the query neither occurs in it nor is scattered through it in order.
std::optional<int> matchScore(const QString &text, const QString &query);
// Every character of `needle` occurs in `haystack` in the same order (greedy).
bool isSubsequence(const QString &needle, const QString &haystack);

} // namespace orv::CommandPaletteIndex
