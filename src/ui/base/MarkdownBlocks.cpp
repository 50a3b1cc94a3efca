/*
 * Splits Markdown into headings, fenced code, tables and running text, and turns inline markup
 * into HTML. parse works line by line and leaves inline markers in the blocks as they are;
 * inlineHtml renders one piece of text through InlineWriter, which calls itself for the inside of
 * emphasis and link labels. Source characters are escaped as they are written out, so markup typed
 * in the text shows as text. columnWidths sizes a table from its cells. No state is kept between
 * calls.
 */
#include "ui/base/MarkdownBlocks.h"

#include "platform/Graphemes.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::MarkdownBlocks {

namespace {

const QString kFence = u"```"_s;

bool isBlankish(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Tabs and space separators off both ends; line breaks stay.
QString trimBlanks(const QString &s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isBlankish(s.at(start)))
        ++start;
    while (end > start && isBlankish(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

// Line breaks too.
bool isBlankText(const QString &s)
{
    // all_of is true for an empty text, which is how flush in parse skips an empty pending list.
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) {
        return isBlankish(c) || c == u'\n' || c == u'\r' || c.category() == QChar::Separator_Line ||
               c.category() == QChar::Separator_Paragraph;
    });
}

// Quotes are escaped as well because anchor() puts the result inside an href attribute.
QString escapeHtml(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"_s; break;
        case '<': out += u"&lt;"_s; break;
        case '>': out += u"&gt;"_s; break;
        case '"': out += u"&quot;"_s; break;
        case '\n': out += u"<br>"_s; break;
        default: out += c;
        }
    }
    return out;
}

// Limits backslash escapes: "\*" gives a plain star, while a backslash before a letter stays, as
// in "C:\dir".
bool isPunctuation(QChar c)
{
    return c.unicode() < 128 && c.isPunct();
}

// Reads the text once from left to right. A branch that recognises a construct writes it whole and
// moves past it; otherwise control falls through to the end of the loop, which writes one escaped
// character and goes on with the next.
class InlineWriter {
public:
    QString render(QStringView s)
    {
        QString out;
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s.at(i);
            // Tested first, so an escaped marker is written out before it can open a span here.
            if (c == u'\\' && i + 1 < s.size() && isPunctuation(s.at(i + 1))) {
                out += escapeHtml(s.sliced(i + 1, 1));
                i += 2;
                continue;
            }
            if (c == u'`') {
                qsizetype run = 0;
                while (i + run < s.size() && s.at(i + run) == u'`')
                    ++run;
                // A code span closes only at a run of the same length: in "``a`b``" the single
                // backtick is passed over, close is 5, the code is "a`b" and reading goes on at 7.
                // Without a close the whole opening run is written at once, so its later backticks
                // are not tried as openers.
                const qsizetype close = findBacktickRun(s, i + run, run);
                if (close < 0) {
                    out += s.sliced(i, run).toString();
                    i += run;
                    continue;
                }
                QStringView code = s.sliced(i + run, close - i - run);
                // One space at each end is dropped, which lets code start or end with a backtick.
                // The size check matters for a single space, which is both front and back and
                // would give a negative length.
                if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ')
                    code = code.sliced(1, code.size() - 2);
                out += u"<code>"_s + escapeHtml(code) + u"</code>"_s;
                i = close + run;
                continue;
            }
            if (c == u'*' || c == u'_' || c == u'~') {
                // On failure the marker is plain text: in "2 * 3" the star precedes a blank and is
                // written as it stands.
                if (const auto span = delimited(s, i)) {
                    out += span->html;
                    i = span->end;
                    continue;
                }
            }
            if (c == u'[') {
                if (const auto link = this->link(s, i)) {
                    out += link->html;
                    i = link->end;
                    continue;
                }
            }
            if (c == u'<') {
                // Only http, https and mailto addresses without spaces become links; something
                // like "<b>" is escaped and shown. The lower-case copy serves the comparison
                // alone, and the link keeps the address as typed.
                const qsizetype close = s.indexOf(u'>', i + 1);
                if (close > i) {
                    const QString address = s.sliced(i + 1, close - i - 1).toString();
                    const QString lower = address.toLower();
                    if (!address.contains(u' ') &&
                        (lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s) ||
                         lower.startsWith(u"mailto:"_s))) {
                        out += anchor(address, escapeHtml(address));
                        i = close + 1;
                        continue;
                    }
                }
            }
            out += escapeHtml(s.sliced(i, 1));
            ++i;
        }
        return out;
    }

private:
    // A rendered construct; `end` is the index of the first source character after it, where
    // render() goes on.
    struct Span {
        QString html;
        qsizetype end = 0;
    };

    // Measures each run whole and jumps over those of another length, so one backtick is not
    // matched inside a run of three. Gives -1 when there is no match.
    static qsizetype findBacktickRun(QStringView s, qsizetype from, qsizetype run)
    {
        qsizetype j = from;
        while (j < s.size()) {
            if (s.at(j) != u'`') {
                ++j;
                continue;
            }
            qsizetype k = 0;
            while (j + k < s.size() && s.at(j + k) == u'`')
                ++k;
            if (k == run)
                return j;
            j += k;
        }
        return -1;
    }

    // The address comes in raw and is escaped here; innerHtml must already be HTML, or it would
    // reach the output unescaped.
    static QString anchor(const QString &address, const QString &innerHtml)
    {
        return u"<a href=\""_s + escapeHtml(address) + u"\">"_s + innerHtml + u"</a>"_s;
    }

    // **strong**, __strong__, *em*, _em_, ~~strike~~: the closing marker follows a
    // non-blank, the opening one precedes a non-blank; underscores never open or close
    // inside a word.
    std::optional<Span> delimited(QStringView s, qsizetype i)
    {
        const QChar c = s.at(i);
        qsizetype run = 0;
        while (i + run < s.size() && s.at(i + run) == c)
            ++run;
        // The double marker is tried before the single one, so "**a**" is strong and not emphasis
        // around stars. Strikethrough needs a run of exactly two.
        qsizetype width = c == u'~' ? 2 : std::min<qsizetype>(run, 2);
        if (c == u'~' && run != 2)
            return std::nullopt;
        // Keeps names such as snake_case whole: an underscore after a letter or digit opens
        // nothing.
        if (c == u'_' && i > 0 && s.at(i - 1).isLetterOrNumber())
            return std::nullopt;
        for (; width >= 1; --width) {
            const qsizetype open = i + width;
            if (open >= s.size() || s.at(open).isSpace())
                continue;
            const QString marker(width, c);
            qsizetype close = -1;
            // Starting at open + 1 leaves at least one character inside. A rejected match moves
            // the search by a single character, so overlapping markers are tried too: in "***a***"
            // the "**" at 4 is refused because a star follows, the one at 5 is taken, and the
            // inside "*a*" is rendered as emphasis within strong.
            for (qsizetype from = open + 1; (close = s.indexOf(marker, from)) >= 0; from = close + 1) {
                const bool blankBefore = s.at(close - 1).isSpace();
                const bool sameAfter = close + width < s.size() && s.at(close + width) == c;
                const bool wordAfter =
                    c == u'_' && close + width < s.size() && s.at(close + width).isLetterOrNumber();
                if (!blankBefore && !sameAfter && !wordAfter)
                    break;
            }
            if (close < 0)
                continue;
            // Rendered again from the source, so emphasis, code and links can nest inside.
            const QString inner = render(s.sliced(open, close - open));
            const QString tag = c == u'~' ? u"s"_s : (width == 2 ? u"b"_s : u"i"_s);
            return Span{u'<' + tag + u'>' + inner + u"</"_s + tag + u'>', close + width};
        }
        return std::nullopt;
    }

    std::optional<Span> link(QStringView s, qsizetype i)
    {
        int depth = 0;
        qsizetype textEnd = -1;
        // Brackets are counted so that a label may hold a pair of its own: in "[a [b] c](u)" the
        // first ']' brings the depth to 1 and the second to 0. A backslash skips the next
        // character, so an escaped bracket does not count.
        for (qsizetype j = i; j < s.size(); ++j) {
            if (s.at(j) == u'\\') {
                ++j;
                continue;
            }
            if (s.at(j) == u'[')
                ++depth;
            else if (s.at(j) == u']' && --depth == 0) {
                textEnd = j;
                break;
            }
        }
        if (textEnd < 0 || textEnd + 1 >= s.size() || s.at(textEnd + 1) != u'(')
            return std::nullopt;
        const qsizetype close = s.indexOf(u')', textEnd + 2);
        if (close < 0)
            return std::nullopt;
        QString target = trimBlanks(s.sliced(textEnd + 2, close - textEnd - 2).toString());
        if (const qsizetype blank = target.indexOf(u' '); blank >= 0)
            target.truncate(blank); // a title after the address is not shown
        if (target.startsWith(u'<') && target.endsWith(u'>'))
            target = target.mid(1, target.size() - 2);
        return Span{anchor(target, render(s.sliced(i + 1, textEnd - i - 1))), close + 1};
    }
};

} // namespace

// True for a line of only '|', '-', ':' and spaces with at least one '|' and one '-': "| --- | :-:
// |" passes, while a bare "---" does not.
bool isTableSeparator(const QString &line)
{
    QString compact = line;
    compact.remove(u' ');
    if (!compact.contains(u'-') || !compact.contains(u'|'))
        return false;
    compact.remove(u'|');
    compact.remove(u'-');
    compact.remove(u':');
    return compact.isEmpty();
}

// Outer pipes leave an empty piece at each end, and at most one is dropped per end, so "| a | | b
// |" gives "a", "" and "b" and the empty middle cell keeps its column. A lone "|" gives no cells.
QStringList parseTableRow(const QString &line)
{
    QStringList cells;
    for (const QString &piece : line.split(u'|'))
        cells << trimBlanks(piece);
    if (!cells.isEmpty() && cells.first().isEmpty())
        cells.removeFirst();
    if (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells;
}

// The fence is tested first, so '#' and '|' lines inside code are not taken for headings or
// tables. Lines that match nothing collect in `pending`, and each other kind of block calls
// flush() before adding itself, which keeps the blocks in source order.
QList<MarkdownBlock> parse(const QString &content)
{
    const QStringList lines = content.split(u'\n');
    QList<MarkdownBlock> blocks;
    QStringList pending;
    // Pending lines become one block of the default kind, with blank lines between them kept; if
    // they are all blank they are dropped.
    const auto flush = [&] {
        const QString joined = pending.join(u'\n');
        pending.clear();
        if (isBlankText(joined))
            return;
        MarkdownBlock block;
        block.text = joined;
        blocks << block;
    };

    qsizetype i = 0;
    while (i < lines.size()) {
        const QString trimmed = trimBlanks(lines.at(i));
        if (trimmed.startsWith(kFence)) {
            flush();
            MarkdownBlock block;
            block.kind = MarkdownBlock::Kind::codeBlock;
            const QString language = trimBlanks(trimmed.mid(3));
            if (!language.isEmpty())
                block.language = language;
            QStringList code;
            qsizetype j = i + 1;
            // Takes the untrimmed lines, so the code keeps its indentation. An unclosed fence runs
            // to the end of the text.
            while (j < lines.size() && !trimBlanks(lines.at(j)).startsWith(kFence))
                code << lines.at(j++);
            block.text = code.join(u'\n');
            blocks << block;
            i = j + 1; // past the closing fence, or past the end
            continue;
        }
        // Stays 0 for "#### x" or "#x", which remain running text.
        int level = 0;
        if (trimmed.startsWith(u"### "_s))
            level = 3;
        else if (trimmed.startsWith(u"## "_s))
            level = 2;
        else if (trimmed.startsWith(u"# "_s))
            level = 1;
        if (level > 0) {
            flush();
            qsizetype k = 0;
            while (k < trimmed.size() && (trimmed.at(k) == u'#' || trimmed.at(k) == u' '))
                ++k;
            MarkdownBlock block;
            block.kind = MarkdownBlock::Kind::heading;
            block.level = level;
            block.text = trimmed.mid(k);
            blocks << block;
            ++i;
            continue;
        }
        // A row with '|' opens a table only if a separator line comes next; otherwise it stays
        // running text.
        if (trimmed.contains(u'|') && !isTableSeparator(trimmed) && i + 1 < lines.size() &&
            isTableSeparator(trimBlanks(lines.at(i + 1)))) {
            flush();
            MarkdownBlock block;
            block.kind = MarkdownBlock::Kind::table;
            block.headers = parseTableRow(trimmed);
            qsizetype j = i + 2;
            while (j < lines.size()) {
                // The line that ends the table is not consumed: i is set to it, and the outer loop
                // reads it afresh.
                const QString row = trimBlanks(lines.at(j));
                if (!row.contains(u'|') || isTableSeparator(row))
                    break;
                block.rows << parseTableRow(row);
                ++j;
            }
            // Cells can be missing altogether, as with a header line of "|"; the table is then
            // left out, though its lines are still consumed.
            if (!block.headers.isEmpty())
                blocks << block;
            i = j;
            continue;
        }
        pending << lines.at(i);
        ++i;
    }
    flush();
    return blocks;
}

QList<qreal> columnWidths(const QStringList &headers, const QList<QStringList> &rows)
{
    QList<qreal> widths;
    for (qsizetype c = 0; c < headers.size(); ++c) {
        qsizetype longest = Graphemes::count(headers.at(c));
        // Rows may be shorter than the header; cells beyond the last header have no column and are
        // not measured.
        for (const QStringList &row : rows) {
            if (c < row.size())
                longest = std::max(longest, Graphemes::count(row.at(c)));
        }
        // A longest count of 10 gives 95; 3 gives 42.5, raised to 60; 40 gives 320, cut to 250.
        widths << std::clamp(qreal(longest) * 7.5 + 20, 60.0, 250.0);
    }
    return widths;
}

QString inlineHtml(const QString &run)
{
    // HTML would otherwise collapse runs of spaces into one; pre-wrap keeps them and still lets
    // long lines wrap.
    return u"<span style=\"white-space: pre-wrap;\">"_s + InlineWriter().render(run) + u"</span>"_s;
}

} // namespace orv::MarkdownBlocks
