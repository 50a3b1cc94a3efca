/*
 * Searches a string held in memory for a literal or a regular expression and turns a position into
 * a line and column. Each search returns early on an empty query, clamps its start into the text,
 * then takes the literal path through QString's own search or the regex path through a freshly
 * compiled pattern. Nothing is kept between calls, so the caller supplies the position from which
 * the next step goes on.
 */
#include "ui/editor/EditorFindLogic.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::EditorFindLogic {

namespace {

// No multiline option is set, so `^` and `$` do not match at inner line breaks unless the pattern
// itself asks for it with `(?m)`.
std::optional<QRegularExpression> compiledFindPattern(const EditorFindQuery &query)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!query.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(query.text, options);
    if (!re.isValid())
        return std::nullopt;
    return re;
}

Qt::CaseSensitivity sensitivity(const EditorFindQuery &query)
{
    return query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// The first regex match that starts within [from, to) and ends by `to`.
std::optional<EditorFindMatch> firstRegexMatch(const QString &text, const QRegularExpression &re, qsizetype from,
                                               qsizetype to)
{
    // The view is cut at `to` but still begins at 0, so offsets are positions in the text and a
    // lookbehind can see what precedes `from`.
    const QRegularExpressionMatch m = re.match(QStringView(text).first(to), from);
    if (!m.hasMatch())
        return std::nullopt;
    return EditorFindMatch{m.capturedStart(), m.capturedLength()};
}

} // namespace

std::optional<EditorFindMatch> findNext(const QString &text, const EditorFindQuery &query, qsizetype start)
{
    if (query.text.isEmpty())
        return std::nullopt;
    start = std::clamp<qsizetype>(start, 0, text.size());
    if (!query.regex) {
        qsizetype at = text.indexOf(query.text, start, sensitivity(query));
        if (at < 0) {
            // Wrapped: the match must lie wholly before `start` (it may be the selection).
            at = text.indexOf(query.text, 0, sensitivity(query));
            // With "xab", query "ab" and start 2, the hit at 1 ends at 3, past 2, so nothing is
            // returned. Testing the first hit is enough: later ones end further on.
            if (at < 0 || at + query.text.size() > start)
                return std::nullopt;
        }
        return EditorFindMatch{at, query.text.size()};
    }
    const auto re = compiledFindPattern(query);
    if (!re)
        return std::nullopt;
    if (auto m = firstRegexMatch(text, *re, start, text.size()))
        return m;
    return firstRegexMatch(text, *re, 0, start);
}

std::optional<EditorFindMatch> findPrevious(const QString &text, const EditorFindQuery &query, qsizetype start)
{
    if (query.text.isEmpty())
        return std::nullopt;
    start = std::clamp<qsizetype>(start, 0, text.size());
    if (!query.regex) {
        const Qt::CaseSensitivity cs = sensitivity(query);
        // lastIndexOf takes where a match may begin, so start minus the length makes it end by
        // `start`. In "ab ab", start 3 searches back from 1 and finds 0. A negative index would
        // count from the end, hence the guard.
        qsizetype at = start - query.text.size() >= 0 ? text.lastIndexOf(query.text, start - query.text.size(), cs) : -1;
        if (at < 0)
            at = text.lastIndexOf(query.text, -1, cs);
        if (at < 0)
            return std::nullopt;
        return EditorFindMatch{at, query.text.size()};
    }
    const auto re = compiledFindPattern(query);
    if (!re)
        return std::nullopt;
    std::optional<EditorFindMatch> before;
    std::optional<EditorFindMatch> last;
    QRegularExpressionMatchIterator it = re->globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const EditorFindMatch match{m.capturedStart(), m.capturedLength()};
        // Matches come in ascending order, so the last one stored is the nearest. With matches at
        // 2, 7 and 12, start 9 gives 7; start 2 has none before it and gives 12.
        if (match.location < start)
            before = match;
        last = match;
    }
    return before ? before : last;
}

int count(const QString &text, const EditorFindQuery &query)
{
    if (query.text.isEmpty())
        return 0;
    if (!query.regex) {
        int n = 0;
        qsizetype at = 0;
        const Qt::CaseSensitivity cs = sensitivity(query);
        while (at < text.size() && (at = text.indexOf(query.text, at, cs)) >= 0) {
            ++n;
            // Stepping over the whole hit keeps matches apart: "aa" in "aaaa" counts 2, not 3.
            at += std::max<qsizetype>(query.text.size(), 1);
        }
        return n;
    }
    const auto re = compiledFindPattern(query);
    if (!re)
        return 0;
    int n = 0;
    QRegularExpressionMatchIterator it = re->globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

std::pair<int, int> caretPosition(const QString &text, qsizetype position)
{
    const qsizetype p = std::clamp<qsizetype>(position, 0, text.size());
    const QStringView before = QStringView(text).first(p);
    const int line = int(before.count(u'\n')) + 1;
    const qsizetype lineStart = before.lastIndexOf(u'\n') + 1;
    return {line, int(std::max<qsizetype>(p - lineStart + 1, 1))};
}

} // namespace orv::EditorFindLogic
