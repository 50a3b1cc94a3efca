#pragma once
// Finding in the text of the small-file editor: literal (case-insensitive unless asked)
// or a regular expression (Unicode properties; case-insensitive unless asked), forward
// from a position with wrap-around, backward before a position with wrap-around, and
// counting without overlap. A pattern that does not compile matches nothing. Positions
// are UTF-16 code units of the text. Pure functions.
#include <QString>

#include <optional>

namespace orv {

struct EditorFindQuery {
    QString text;
    bool regex = false;
    bool caseSensitive = false;
};

struct EditorFindMatch {
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const EditorFindMatch &, const EditorFindMatch &) = default;
};

namespace EditorFindLogic {
// The first match at or after `start`, else the first from the beginning up to `start`.
std::optional<EditorFindMatch> findNext(const QString &text, const EditorFindQuery &query, qsizetype start);
// The last match lying wholly before `start` (literal) or starting before it (regex),
// else the last match of the text.
std::optional<EditorFindMatch> findPrevious(const QString &text, const EditorFindQuery &query, qsizetype start);
// Non-overlapping matches; 0 for an empty query or a pattern that does not compile.
int count(const QString &text, const EditorFindQuery &query);
// 1-based line and column (UTF-16 units) of a position; only line feeds start lines.
std::pair<int, int> caretPosition(const QString &text, qsizetype position);
} // namespace EditorFindLogic

} // namespace orv
