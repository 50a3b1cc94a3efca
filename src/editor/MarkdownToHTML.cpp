/*
 * Converts Markdown to HTML in one forward pass over the lines. convert() tests each trimmed line
 * against the block kinds in a fixed order; the branch that matches writes its HTML and moves the
 * line index past what it used, so the loop makes progress. List items leave their list open for
 * the next line, while the other branches close it first. Text outside code fences goes through
 * inlineMarkup(), which sets code spans aside, escapes the rest and then replaces markers by tags.
 */
#include "editor/MarkdownToHTML.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <functional>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

using Groups = QStringList;

const QRegularExpression &compiled(const QString &pattern)
{
    // The converter's handful of fixed patterns, compiled once per thread.
    static thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        // With Unicode properties on, \d and \s in the patterns also match digits and spaces
        // outside ASCII.
        QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        it = cache.insert(pattern, re);
    }
    return *it;
}

// Covers the tab and Unicode space separators such as the no-break space, but no line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isHorizontalSpace(s.at(b)))
        ++b;
    while (e > b && isHorizontalSpace(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Unlike trimmed(), this also strips line breaks and other white space.
QString trimmedAllSpace(const QString &s)
{
    qsizetype b = 0, e = s.size();
    auto space = [](QChar c) { return c.isSpace(); };
    while (b < e && space(s.at(b)))
        ++b;
    while (e > b && space(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QString escaped(QString s)
{
    // The ampersand must go first; otherwise the one in a fresh "&lt;" would be escaped again to
    // "&amp;lt;".
    s.replace(u'&', u"&amp;"_s);
    s.replace(u'<', u"&lt;"_s);
    s.replace(u'>', u"&gt;"_s);
    s.replace(u'"', u"&quot;"_s);
    return s;
}

// Finds all matches in the unchanged text first, then replaces them from the last to the first, so
// that a replacement of another length does not move the positions of matches still to be done.
QString replaceRegex(const QString &text, const QString &pattern, const std::function<QString(const Groups &)> &transform)
{
    const QRegularExpression &re = compiled(pattern);
    if (!re.isValid())
        return text;
    std::vector<QRegularExpressionMatch> matches;
    for (auto it = re.globalMatch(text); it.hasNext();)
        matches.push_back(it.next());
    QString out = text;
    for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
        Groups groups;
        // A group that took no part becomes an empty entry, which keeps group k at index k.
        for (int k = 0; k <= re.captureCount(); ++k)
            groups << (m->capturedStart(k) >= 0 ? m->captured(k) : QString());
        out.replace(m->capturedStart(0), m->capturedLength(0), transform(groups));
    }
    return out;
}

// A `$1`/`$2` template over every match.
QString replaceTemplate(const QString &text, const QString &pattern, const QString &templ)
{
    return replaceRegex(text, pattern, [&templ](const Groups &g) -> QString {
        QString out;
        for (qsizetype i = 0; i < templ.size(); ++i) {
            // Only one digit is read, so "$12" means group 1 followed by "2". A number without a
            // group gives nothing, and a `$` without a digit is copied.
            if (templ.at(i) == u'$' && i + 1 < templ.size() && templ.at(i + 1).isDigit()) {
                const int n = templ.at(i + 1).digitValue();
                if (n < g.size())
                    out += g.at(n);
                ++i;
            } else {
                out += templ.at(i);
            }
        }
        return out;
    });
}

// Counts the leading # signs and needs a space after them: "## Title" gives 2, while "#Title", a
// bare "##" and seven signs give nothing.
std::optional<int> headingLevel(const QString &t)
{
    int count = 0;
    while (count < t.size() && t.at(count) == u'#')
        ++count;
    if (count >= 1 && count <= 6 && count < t.size() && t.at(count) == u' ')
        return count;
    return std::nullopt;
}

const QString kNumbered = uR"(^\d+\.\s+(.*)$)"_s;
const QString kFence = u"```"_s;

// Exactly three characters count; "----" is ordinary text.
bool isRule(const QString &t)
{
    return t == u"---" || t == u"***" || t == u"___";
}

// The space after the marker is required, so a line that opens with "**bold**" is not taken for a
// list item.
bool isBullet(const QString &t)
{
    return t.startsWith(u"- ") || t.startsWith(u"* ") || t.startsWith(u"+ ");
}

// Tells convert() where a running paragraph has to stop. It expects a trimmed line.
bool isBlockStart(const QString &t)
{
    if (t.startsWith(u'#') && headingLevel(t))
        return true;
    return t.startsWith(kFence) || t.startsWith(u'>') || isRule(t) || isBullet(t) || compiled(kNumbered).match(t).hasMatch();
}

// Accepts lines such as "|---|:-:|". The pipe is required, so a plain "---" remains a rule.
bool isTableSeparator(const QString &raw)
{
    const QString t = trimmed(raw);
    if (!t.contains(u'|') || !t.contains(u'-'))
        return false;
    const QStringList pieces = t.split(u'|', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return false;
    for (const QString &piece : pieces) {
        const QString p = trimmed(piece);
        if (p.isEmpty())
            return false;
        for (QChar c : p)
            if (c != u'-' && c != u':')
                return false;
    }
    return true;
}

QStringList cells(const QString &line)
{
    QString t = trimmed(line);
    // The outer pipes go before the split, or "| a | b |" would gain an empty cell at each end.
    // Empty cells between inner pipes are kept.
    if (t.startsWith(u'|'))
        t.remove(0, 1);
    if (t.endsWith(u'|'))
        t.chop(1);
    QStringList out;
    for (const QString &piece : t.split(u'|'))
        out << trimmed(piece);
    return out;
}

// Expects the header at line s and a separator at s + 1, which is skipped unread. Rows follow
// until a line is blank or has no pipe. The second result is the number of lines used: a header, a
// separator and two rows give 4.
std::pair<QString, qsizetype> parseTable(const QStringList &lines, qsizetype s)
{
    QString html = u"<table>\n<thead>\n<tr>"_s;
    for (const QString &cell : cells(lines.at(s)))
        html += u"<th>"_s + MarkdownToHTML::inlineMarkup(cell) + u"</th>"_s;
    html += u"</tr>\n</thead>\n<tbody>\n"_s;
    qsizetype k = s + 2;
    while (k < lines.size()) {
        const QString t = trimmed(lines.at(k));
        if (t.isEmpty() || !t.contains(u'|'))
            break;
        html += u"<tr>"_s;
        for (const QString &cell : cells(lines.at(k)))
            html += u"<td>"_s + MarkdownToHTML::inlineMarkup(cell) + u"</td>"_s;
        html += u"</tr>\n"_s;
        ++k;
    }
    html += u"</tbody>\n</table>\n"_s;
    return {html, k - s};
}

// Works on text that is already escaped, so angle brackets and double quotes appear here as
// entities. Nothing is returned for an empty address, and the caller then leaves the image markup
// as it was.
std::optional<QString> imageDestination(const QString &raw)
{
    const QString t = trimmedAllSpace(raw);
    if (t.isEmpty())
        return std::nullopt;
    if (t.startsWith(u"&lt;")) {
        const qsizetype close = t.indexOf(u"&gt;");
        if (close >= 0) {
            // The 4 is the length of "&lt;": in "&lt;a b.png&gt;" the closing entity is at 11, so
            // 7 characters, "a b.png", are taken.
            const QString inner = t.mid(4, close - 4);
            if (inner.isEmpty())
                return std::nullopt;
            return inner;
        }
    }
    // Drops an optional quoted title after the address. An address with bare spaces does not match
    // and is used whole.
    const QRegularExpressionMatch m = compiled(uR"(^(\S+?)(?:\s+(?:&quot;.*?&quot;|'[^']*'))?$)"_s).match(t);
    if (m.hasMatch())
        return m.captured(1);
    return t;
}

} // namespace

QString MarkdownToHTML::inlineMarkup(const QString &text)
{
    QStringList store;
    // Each step runs only when its marker character is present: most lines have none.
    auto has = [](const QString &s, QChar c) { return s.contains(c); };
    // Code spans leave the text first, so that markers inside them are not read as markup. The
    // placeholder left behind contains none of the marker characters.
    QString working = !has(text, u'`') ? text : replaceRegex(text, u"`([^`]+)`"_s, [&store](const Groups &g) -> QString {
        store << escaped(g.at(1));
        return QString(QChar(0)) + u"CODE"_s + QString::number(store.size() - 1) + QChar(0);
    });
    // Escaping has to come before the first tag is written, or the tags themselves would be
    // escaped.
    working = escaped(working);
    // Images come before links, because the link pattern would also match the part of an image
    // after its exclamation mark.
    if (has(working, u'!'))
        working = replaceRegex(working, uR"(!\[([^\]]*)\]\(([^)]+)\))"_s, [](const Groups &g) -> QString {
        const auto address = imageDestination(g.at(2));
        if (!address)
            return g.at(0);
        return u"<img alt=\""_s + g.at(1) + u"\" src=\""_s + *address + u"\">"_s;
    });
    if (has(working, u'['))
        working = replaceTemplate(working, uR"(\[([^\]]+)\]\(([^)\s]+)\))"_s, u"<a href=\"$2\">$1</a>"_s);
    const bool star = has(working, u'*');
    // The double star runs before the single one; the other way round, "**a**" would become
    // "*<em>a</em>*".
    if (star)
        working = replaceTemplate(working, uR"(\*\*([^*]+)\*\*)"_s, u"<strong>$1</strong>"_s);
    // Single underscores are left alone, so snake_case names stay intact.
    if (has(working, u'_'))
        working = replaceTemplate(working, uR"(__([^_]+)__)"_s, u"<strong>$1</strong>"_s);
    if (star)
        working = replaceTemplate(working, uR"(\*([^*]+)\*)"_s, u"<em>$1</em>"_s);
    if (has(working, u'~'))
        working = replaceTemplate(working, uR"(~~([^~]+)~~)"_s, u"<del>$1</del>"_s);
    // Restored last, and not escaped again, since each span was escaped when it was stored.
    for (qsizetype n = 0; n < store.size(); ++n)
        working.replace(QString(QChar(0)) + u"CODE"_s + QString::number(n) + QChar(0),
                        u"<code>"_s + store.at(n) + u"</code>"_s);
    return working;
}

QString MarkdownToHTML::convert(const QString &markdown)
{
    QString text = markdown;
    // The pair must be replaced before the lone carriage return, or each CRLF would turn into two
    // line breaks.
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    QString out;
    out.reserve(text.size() * 5 / 4);
    // Holds the tag of the open list and never more than one, since a list of another kind closes
    // the current one first. Indented items therefore join the same level.
    QStringList stack;
    auto closeLists = [&] {
        while (!stack.isEmpty())
            out += u"</"_s + stack.takeLast() + u">\n"_s;
    };
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString t = trimmed(lines.at(i));
        // Tested first, so that lines inside a fence are consumed here and never seen by the other
        // branches. A fence without a closing line runs to the end of the text.
        if (t.startsWith(kFence)) {
            closeLists();
            const QString language = trimmed(t.mid(3));
            QString body;
            ++i;
            while (i < lines.size() && !trimmed(lines.at(i)).startsWith(kFence)) {
                // The untrimmed line is kept to preserve the code's indentation.
                body += lines.at(i) + u'\n';
                ++i;
            }
            out += u"<pre><code"_s;
            if (!language.isEmpty())
                out += u" class=\"language-"_s + escaped(language) + u'"';
            out += u">"_s + escaped(body) + u"</code></pre>\n"_s;
            ++i; // past the closing line (or the end)
            continue;
        }
        if (t.isEmpty()) {
            closeLists();
            ++i;
            continue;
        }
        if (const auto level = headingLevel(t)) {
            closeLists();
            const QString n = QString::number(*level);
            out += u"<h"_s + n + u">"_s + inlineMarkup(trimmed(t.mid(*level))) + u"</h"_s + n + u">\n"_s;
            ++i;
            continue;
        }
        if (isRule(t)) {
            closeLists();
            out += u"<hr>\n"_s;
            ++i;
            continue;
        }
        if (t.startsWith(u'>')) {
            closeLists();
            QString body;
            while (i < lines.size()) {
                const QString q = trimmed(lines.at(i));
                if (!q.startsWith(u'>'))
                    break;
                body += inlineMarkup(trimmed(q.mid(1))) + u"<br>\n"_s;
                ++i;
            }
            out += u"<blockquote>"_s + body + u"</blockquote>\n"_s;
            // No step is needed here: the inner loop has already moved past at least the line that
            // brought it in.
            continue;
        }
        // Tested before the list items, so a header such as "- a | b" above a separator starts a
        // table.
        if (t.contains(u'|') && i + 1 < lines.size() && isTableSeparator(lines.at(i + 1))) {
            closeLists();
            const auto [html, consumed] = parseTable(lines, i);
            out += html;
            i += consumed;
            continue;
        }
        if (isBullet(t)) {
            // Neighbouring items share one list; only the first item, or a change from numbered
            // items, opens a new one.
            if (stack.isEmpty() || stack.last() != u"ul") {
                closeLists();
                out += u"<ul>\n"_s;
                stack << u"ul"_s;
            }
            out += u"<li>"_s + inlineMarkup(t.mid(2)) + u"</li>\n"_s;
            ++i;
            continue;
        }
        // The written number is dropped, so a list that begins with "3." is numbered by the viewer
        // from 1.
        if (const QRegularExpressionMatch m = compiled(kNumbered).match(t); m.hasMatch()) {
            if (stack.isEmpty() || stack.last() != u"ol") {
                closeLists();
                out += u"<ol>\n"_s;
                stack << u"ol"_s;
            }
            out += u"<li>"_s + inlineMarkup(m.captured(1)) + u"</li>\n"_s;
            ++i;
            continue;
        }
        closeLists();
        // The first line is taken without a further test, which guarantees progress; the following
        // lines join it with line breaks until a blank line or another block.
        QString paragraph = inlineMarkup(t);
        ++i;
        while (i < lines.size()) {
            const QString next = trimmed(lines.at(i));
            if (next.isEmpty() || isBlockStart(next))
                break;
            paragraph += u"<br>\n"_s + inlineMarkup(next);
            ++i;
        }
        out += u"<p>"_s + paragraph + u"</p>\n"_s;
    }
    // Closes a list that runs up to the last line.
    closeLists();
    return out;
}

} // namespace orv
