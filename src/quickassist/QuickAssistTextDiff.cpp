/*
 * Splits two texts into runs of white space and of other characters, finds a longest common
 * subsequence of these tokens and reports the result as unchanged, removed and added segments.
 * segments() tokenizes both sides, aligns them and merges neighbours of one kind; changeCount()
 * counts on that result. When either side has more than kMaxTokens tokens the alignment, whose
 * table grows with the product of both sizes, is skipped.
 */
#include "quickassist/QuickAssistTextDiff.h"

#include <vector>

namespace orv::QuickAssistTextDiff {

namespace {

// Ids are given after the merge, so they run from 0 without gaps and match the positions in the
// list.
QList<Segment> compact(const QList<Segment> &segments)
{
    QList<Segment> out;
    for (const Segment &s : segments) {
        if (s.text.isEmpty())
            continue;
        if (!out.isEmpty() && out.back().kind == s.kind)
            out.back().text += s.text;
        else
            out.append(s);
    }
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i].id = int(i);
    return out;
}

QList<Segment> align(const QStringList &a, const QStringList &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // One flat table of (n + 1) × (m + 1) cells, filled from the end.
    std::vector<int> table(size_t((n + 1) * (m + 1)), 0);
    // cell(i, j) is the length of the longest common subsequence of a from i and b from j; the
    // last row and column stay 0 as its base.
    const auto cell = [&](qsizetype i, qsizetype j) -> int & { return table[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    }
    QList<Segment> out;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            out.append({0, Segment::Kind::unchanged, a[i]});
            ++i;
            ++j;
        } else if (cell(i + 1, j) < cell(i, j + 1)) {
            // Only a strictly better cell puts the addition first; on a tie the removal leads, so
            // "a" against "b" gives removed "a", then added "b".
            out.append({0, Segment::Kind::added, b[j]});
            ++j;
        } else {
            out.append({0, Segment::Kind::removed, a[i]});
            ++i;
        }
    }
    for (; i < n; ++i)
        out.append({0, Segment::Kind::removed, a[i]});
    for (; j < m; ++j)
        out.append({0, Segment::Kind::added, b[j]});
    return out;
}

} // namespace

QStringList tokenize(const QString &text)
{
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        // The end test comes first so that text[i] is not read past the end; "a b" gives "a", " ",
        // "b", and an empty text gives no tokens.
        if (i == text.size() || text[i].isSpace() != text[start].isSpace()) {
            tokens.append(text.mid(start, i - start));
            start = i;
        }
    }
    return tokens;
}

QList<Segment> segments(const QString &oldText, const QString &newText)
{
    const QStringList a = tokenize(oldText);
    const QStringList b = tokenize(newText);
    if (a.size() <= kMaxTokens && b.size() <= kMaxTokens)
        return compact(align(a, b));
    return compact({{0, Segment::Kind::removed, oldText}, {0, Segment::Kind::added, newText}});
}

int changeCount(const QString &oldText, const QString &newText)
{
    int runs = 0;
    bool inRun = false;
    for (const Segment &s : segments(oldText, newText)) {
        const bool changed = s.kind != Segment::Kind::unchanged;
        // A removal next to an addition is one change: "old" against "new" has two segments but
        // counts 1.
        if (changed && !inRun)
            ++runs;
        inRun = changed;
    }
    return runs;
}

} // namespace orv::QuickAssistTextDiff
