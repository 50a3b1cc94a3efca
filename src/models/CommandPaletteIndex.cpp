/*
 * Ranks palette items against a typed query. search() folds the query once and scores each item
 * through score(), which folds title and subtitle the same way and hands them to matchScore(). The
 * ranked records hold indexes, so items are copied only for the final list. Matching works on
 * whole user-perceived characters, which Characters finds. Nothing is kept between calls, so a
 * search with a non-empty query folds every title again.
 */
#include "models/CommandPaletteIndex.h"

#include "platform/TextFolding.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace orv::CommandPaletteIndex {

namespace {

// Where the user-perceived characters of a text begin, with the end as last entry.
// Most folded text has one UTF-16 unit per character; only the rest pays for the
// boundary finder.
class Characters {
public:
    explicit Characters(const QString &text) : m_text(text)
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
        for (const char16_t *end = p + text.size(); p != end; ++p) {
            // A carriage return counts because CR LF is one character of two units. Nothing else
            // below U+0300 joins its neighbour, so plain Latin text stays on the fast path.
            if (*p == u'\r' || (*p >= 0x300 && isJoining(QChar(*p)))) {
                m_simple = false;
                break;
            }
        }
        if (m_simple)
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype at = 0;
        // toNextBoundary() gives the text size after the last character and -1 past it; both end
        // the loop. The size is then pushed once as the end mark that at() and count() rely on.
        while (at >= 0 && at < text.size()) {
            m_starts.push_back(at);
            at = finder.toNextBoundary();
        }
        m_starts.push_back(text.size());
    }

    bool isSimple() const { return m_simple; }
    const char16_t *units() const { return reinterpret_cast<const char16_t *>(m_text.utf16()); }
    qsizetype count() const { return m_simple ? m_text.size() : qsizetype(m_starts.size()) - 1; }
    bool isBoundary(qsizetype unit) const
    {
        return m_simple || std::binary_search(m_starts.begin(), m_starts.end(), unit);
    }
    QStringView at(qsizetype index) const
    {
        if (m_simple)
            return QStringView(m_text).sliced(index, 1);
        return QStringView(m_text).sliced(m_starts[index], m_starts[index + 1] - m_starts[index]);
    }
    // The index of the character that begins at `unit` (a boundary).
    qsizetype indexAt(qsizetype unit) const
    {
        if (m_simple)
            return unit;
        return std::lower_bound(m_starts.begin(), m_starts.end(), unit) - m_starts.begin();
    }

private:
    static bool isJoining(QChar c)
    {
        if (c.isSurrogate() || c.unicode() == 0x200D || (c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F))
            return true;
        const QChar::Category cat = c.category();
        return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing
               || (c.unicode() >= 0x1100 && c.unicode() <= 0x11FF);
    }

    // A reference, not a copy: the string must outlive this object.
    const QString &m_text;
    bool m_simple = true;
    std::vector<qsizetype> m_starts;
};

// The first occurrence of `query` that begins and ends on character boundaries.
qsizetype findWhole(const QString &text, const Characters &chars, const QString &query)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(query, from);
        if (at < 0)
            return -1;
        if (chars.isBoundary(at) && chars.isBoundary(at + query.size()))
            return at;
        // Steps on by one unit, not past the rejected hit, because a valid hit may overlap it.
        from = at + 1;
    }
}

bool subsequence(const Characters &needle, const Characters &haystack)
{
    // With both sides simple a character is one unit, so raw units are compared. If either side is
    // not, both go through at(), which serves the two forms alike.
    if (needle.isSimple() && haystack.isSimple()) {
        const char16_t *h = haystack.units();
        const char16_t *hEnd = h + haystack.count();
        const char16_t *n = needle.units();
        for (const char16_t *nEnd = n + needle.count(); n != nEnd; ++n) {
            while (h != hEnd && *h != *n)
                ++h;
            if (h == hEnd)
                return false;
            ++h;
        }
        return true;
    }
    qsizetype h = 0;
    const qsizetype hn = haystack.count();
    for (qsizetype n = 0; n < needle.count(); ++n) {
        const QStringView wanted = needle.at(n);
        while (h < hn && haystack.at(h) != wanted)
            ++h;
        if (h == hn)
            return false;
        // Moves past the used character, so a doubled letter in the needle needs two in the
        // haystack: "ss" is not found in "sun".
        ++h;
    }
    return true;
}

bool isLetter(QStringView character)
{
    if (character.isEmpty())
        return false;
    const char32_t first = character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(character[0], character[1])
                               : character[0].unicode();
    return QChar::isLetter(first);
}

// One candidate for sorting. The title is filled only for a non-empty query, as the order for an
// empty one does not compare titles.
struct Ranked {
    qsizetype index;
    int score;
    int priority;
    QString title; // the raw title, canonically composed
};

QString composed(const QString &title)
{
    // Below U+0300 nothing composes: most titles skip the normalisation.
    const char16_t *p = reinterpret_cast<const char16_t *>(title.utf16());
    for (const char16_t *end = p + title.size(); p != end; ++p) {
        if (*p >= 0x300)
            return title.normalized(QString::NormalizationForm_C);
    }
    return title;
}

// UTF-16 units compared in code point order: surrogates (U+D800...U+DFFF) stand for
// code points above U+FFFF, so they must sort after U+E000...U+FFFF.
bool inCodePointOrder(const QString &a, const QString &b)
{
    const char16_t *x = reinterpret_cast<const char16_t *>(a.utf16());
    const char16_t *y = reinterpret_cast<const char16_t *>(b.utf16());
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] == y[i])
            continue;
        // Closes the gap and moves surrogates to the top: 0xE000 becomes 0xD800 and 0xFFFF becomes
        // 0xF7FF, while 0xD800 becomes 0xF800 and 0xDFFF becomes 0xFFFF.
        const auto rank = [](char16_t u) {
            return u >= 0xE000 ? int(u) - 0x800 : u >= 0xD800 ? int(u) + 0x2000 : int(u);
        };
        return rank(x[i]) < rank(y[i]);
    }
    return a.size() < b.size();
}

} // namespace

QString normalize(const QString &text)
{
    return TextFolding::fold(text).trimmed();
}

bool isSubsequence(const QString &needle, const QString &haystack)
{
    return subsequence(Characters(needle), Characters(haystack));
}

// The caps keep the rungs apart: a prefix gives 600 to 799, a word start 400 to 599, a hit inside
// a word 200 to 399, scattered letters 50 to 199. For the query "view", "view log" has 8
// characters and gets 792, "log view" 592 and "review" 394.
std::optional<int> matchScore(const QString &text, const QString &query)
{
    if (text == query)
        return 1000;
    const Characters chars(text);
    // Cut down before the cast so that a huge count cannot overflow int; the rungs below cap it
    // far lower.
    const int length = int(std::min<qsizetype>(chars.count(), 1'000'000));
    if (text.startsWith(query) && chars.isBoundary(query.size()))
        return 800 - std::min(length, 200);
    const qsizetype at = findWhole(text, chars, query);
    if (at >= 0) {
        // The character before the first whole hit decides, and anything but a letter, so also a
        // digit or an underscore, lets a word start.
        const bool wordStart = at == 0 || !isLetter(chars.at(chars.indexAt(at) - 1));
        return (wordStart ? 600 : 400) - std::min(length, 200);
    }
    if (subsequence(Characters(query), chars))
        return 200 - std::min(length, 150);
    return std::nullopt;
}

// The subtitle is tried only when the title does not match, even if it would score more. An exact
// subtitle gives 500, above a title hit inside a word (at most 499) and below a title that starts
// with the query (at least 700).
std::optional<int> score(const CommandPaletteItem &item, const QString &normalizedQuery)
{
    const QString title = normalize(item.title);
    if (!title.isEmpty()) {
        if (const auto s = matchScore(title, normalizedQuery))
            return *s + 100;
    }
    if (!item.subtitle)
        return std::nullopt;
    const QString subtitle = normalize(*item.subtitle);
    if (subtitle.isEmpty())
        return std::nullopt;
    if (const auto s = matchScore(subtitle, normalizedQuery))
        return *s / 2;
    return std::nullopt;
}

QList<CommandPaletteItem> search(const QString &query, const QList<CommandPaletteItem> &items, int limit)
{
    limit = std::max(limit, 0);
    const QString q = normalize(query);
    std::vector<Ranked> ranked;
    ranked.reserve(size_t(items.size()));

    if (q.isEmpty()) {
        for (qsizetype i = 0; i < items.size(); ++i)
            ranked.push_back({i, 0, CommandPaletteItem::priority(items[i].kind), {}});
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const Ranked &a, const Ranked &b) { return a.priority > b.priority; });
    } else {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const CommandPaletteItem &item = items[i];
            const std::optional<int> score = CommandPaletteIndex::score(item, q);
            if (score)
                ranked.push_back({i, *score, CommandPaletteItem::priority(item.kind), composed(item.title)});
        }
        // Items equal in score, priority and title keep their input order, since the sort is
        // stable.
        std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
            if (a.score != b.score)
                return a.score > b.score;
            if (a.priority != b.priority)
                return a.priority > b.priority;
            return inCodePointOrder(a.title, b.title);
        });
    }

    QList<CommandPaletteItem> out;
    const qsizetype n = std::min<qsizetype>(limit, qsizetype(ranked.size()));
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(items[ranked[size_t(i)].index]);
    return out;
}

} // namespace orv::CommandPaletteIndex
