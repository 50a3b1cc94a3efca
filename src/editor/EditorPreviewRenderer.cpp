/*
 * Turns the text of an editor document into one HTML page for the preview, and maps local image
 * files to and from addresses in a private scheme. render refuses over-long text, then branches on
 * the kind: Markdown is converted and its image addresses rewritten, JSON is parsed into a tree
 * and written back sorted, tables are parsed into rows, and HTML goes out as it came. JSON, table
 * and notice text is escaped before page wraps it in the themed style sheet. Problems with the
 * content are reported as a notice inside the page, not as an error to the caller.
 */
#include "editor/EditorPreviewRenderer.h"

#include "editor/MarkdownToHTML.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

QString escapedHtml(QString s)
{
    // The ampersand goes first: replaced later, it would hit the entities just written and turn
    // "<" into "&amp;lt;".
    s.replace(u'&', u"&amp;"_s);
    s.replace(u'<', u"&lt;"_s);
    s.replace(u'>', u"&gt;"_s);
    s.replace(u'"', u"&quot;"_s);
    return s;
}

// Counts user-visible characters, so a letter with a combining accent counts once. The loop gives
// up when count passes stopAfter, so the result is exact up to stopAfter and otherwise stopAfter +
// 1: with a limit of 3, "abcdef" gives 4.
qsizetype graphemeCount(const QString &text, qsizetype stopAfter)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0 && count <= stopAfter)
        ++count;
    return count;
}

// CSS colours for one theme. The two tables below fill the fields by position and the fields share
// one type, so a new or moved field needs the same place in both; a swap would still compile.
struct Palette {
    const char *text, *bg, *link, *codeBg, *border, *quoteBar, *quoteText, *headBorder, *zebra, *meta;
};

constexpr Palette kLight{"#1d1d1f", "#ffffff", "#0066cc", "#f2f2f5", "#d8d8dd", "#d0d0d5", "#555555",
                         "rgba(0,0,0,0.15)", "rgba(0,0,0,0.04)", "#888888"};
constexpr Palette kDark{"#e8e8ea", "#1e1e1e", "#6cb6ff", "#2b2b2b", "#3a3a3a", "#4a4a4a", "#b0b0b3",
                        "rgba(255,255,255,0.14)", "rgba(255,255,255,0.05)", "#9a9a9e"};

QString css(bool isDark)
{
    const Palette &p = isDark ? kDark : kLight;
    auto c = [](const char *v) { return QString::fromLatin1(v); };
    QString s;
    // color-scheme makes the browser engine draw its own parts, such as scroll bars, to match the
    // theme.
    s += u"html { color-scheme: "_s + (isDark ? u"dark"_s : u"light"_s) + u"; }\n"_s;
    s += u"body { font-family: -apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"Helvetica Neue\", sans-serif; font-size: 15px; line-height: 1.6; margin: 0; padding: 24px 28px; color: "_s
         + c(p.text) + u"; background: "_s + c(p.bg) + u"; -webkit-text-size-adjust: 100%; }\n"_s;
    s += u"h1,h2,h3,h4,h5,h6 { line-height: 1.25; margin: 1.4em 0 0.5em; font-weight: 600; color: "_s + c(p.text) + u"; }\n"_s;
    s += u"h1 { font-size: 1.9em; border-bottom: 1px solid "_s + c(p.headBorder) + u"; padding-bottom: .3em; }\n"_s;
    s += u"h2 { font-size: 1.5em; border-bottom: 1px solid "_s + c(p.headBorder) + u"; padding-bottom: .2em; }\n"_s;
    s += u"h3 { font-size: 1.25em; }\n"_s;
    s += u"h4 { font-size: 1.1em; }\n"_s;
    s += u"p { margin: 0.6em 0; }\n"_s;
    s += u"a { color: "_s + c(p.link) + u"; text-decoration: none; }\n"_s;
    s += u"a:hover { text-decoration: underline; }\n"_s;
    s += u"code { font-family: \"SF Mono\", ui-monospace, Menlo, monospace; font-size: 0.88em; color: "_s + c(p.text)
         + u"; background: "_s + c(p.codeBg) + u"; padding: 0.15em 0.4em; border-radius: 5px; }\n"_s;
    s += u"pre { background: "_s + c(p.codeBg) + u"; color: "_s + c(p.text)
         + u"; padding: 14px 16px; border-radius: 10px; overflow: auto; }\n"_s;
    // Code inside a pre block sheds the background and padding of the inline code rule, since the
    // block has its own. The two-element selector outranks the plain code rule.
    s += u"pre code { color: "_s + c(p.text) + u"; background: none; padding: 0; font-size: 0.85em; }\n"_s;
    s += u"pre.json { white-space: pre; }\n"_s;
    s += u"blockquote { margin: 0.8em 0; padding: 0.2em 1em; border-left: 4px solid "_s + c(p.quoteBar)
         + u"; color: "_s + c(p.quoteText) + u"; }\n"_s;
    s += u"ul, ol { padding-left: 1.6em; margin: 0.6em 0; }\n"_s;
    s += u"li { margin: 0.2em 0; }\n"_s;
    s += u"hr { border: none; border-top: 1px solid "_s + c(p.border) + u"; margin: 1.5em 0; }\n"_s;
    s += u"img { max-width: 100%; height: auto; border-radius: 6px; }\n"_s;
    s += u"table { border-collapse: collapse; margin: 1em 0; width: 100%; font-size: 0.92em; }\n"_s;
    s += u"th, td { border: 1px solid "_s + c(p.border) + u"; padding: 6px 10px; text-align: left; color: "_s
         + c(p.text) + u"; }\n"_s;
    s += u"th { background: "_s + c(p.codeBg) + u"; font-weight: 600; }\n"_s;
    s += u"tr:nth-child(even) td { background: "_s + c(p.zebra) + u"; }\n"_s;
    s += u".notice { padding: 10px 14px; background: rgba(255,196,0,0.15); border: 1px solid rgba(255,196,0,0.4); border-radius: 8px; margin-bottom: 12px; }\n"_s;
    s += u".meta { color: "_s + c(p.meta) + u"; font-size: 0.85em; }\n"_s;
    return s;
}

// Inserts body as it stands, so callers must pass finished HTML in which plain text is already
// escaped.
QString page(const QString &body, bool isDark)
{
    return u"<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<style>"_s
           + css(isDark) + u"</style>\n</head>\n<body>"_s + body + u"</body>\n</html>"_s;
}

// Takes plain text and escapes it here; a message escaped beforehand would show its entities to
// the reader.
QString notice(const QString &message)
{
    return u"<div class=\"notice\">"_s + escapedHtml(message) + u"</div>"_s;
}

// ---- JSON: validated and re-indented with sorted keys, numbers kept as written --------

struct JsonNode {
    // Tells which field below holds the data; the others stay empty. Strings, numbers, true, false
    // and null share one kind because the writer copies their tokens unchanged.
    enum class Kind { object, array, scalar } kind = Kind::scalar;
    QString scalar; // the token as written (strings with their quotes and escapes)
    // Source order and repeated keys are kept here; sorting waits until writeJson.
    std::vector<std::pair<QString, std::unique_ptr<JsonNode>>> members; // key token, value
    std::vector<std::unique_ptr<JsonNode>> elements;
};

// Recursive-descent reader: document calls value, which calls itself for members and elements
// while m_pos moves forward. A null node means failure and is passed straight up, with the reason
// in error(). Position and error are not reset, so a reader serves one document call.
class JsonReader {
public:
    explicit JsonReader(const QString &text) : m_text(text) {}
    std::unique_ptr<JsonNode> document()
    {
        auto node = value(0);
        if (!node)
            return nullptr;
        // value stops right after its last token, so trailing blanks are skipped before the end
        // check. Whatever is left is an error: "1 2" reads 1 and fails at position 2.
        skipSpace();
        if (m_pos != m_text.size())
            return fail(u"conteúdo inesperado após o valor"_s);
        return node;
    }
    QString error() const { return m_error; }

private:
    // Keeps the first failure with the position reached, in UTF-16 units from 0, and returns null
    // so that a caller can fail and return in one statement.
    std::unique_ptr<JsonNode> fail(const QString &what)
    {
        if (m_error.isEmpty())
            m_error = what + u" (posição "_s + QString::number(m_pos) + u")"_s;
        return nullptr;
    }
    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            // JSON allows just these four characters as white space; QChar::isSpace would accept
            // others too, such as the no-break space.
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++m_pos;
        }
    }
    // Needs m_pos on the opening quote. Returns the token with its quotes and escapes and leaves
    // m_pos after the closing quote. On failure it records no message, so the caller must do that.
    std::optional<QString> string()
    {
        const qsizetype start = m_pos++;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == u'"') {
                ++m_pos;
                return m_text.mid(start, m_pos - start);
            }
            if (c == u'\\') {
                if (m_pos + 1 >= m_text.size())
                    break;
                const QChar e = m_text.at(m_pos + 1);
                if (e == u'u') {
                    // k counts from the backslash: offsets 2 to 5 are the four hex digits, which
                    // makes the whole escape six characters long.
                    for (int k = 2; k < 6; ++k)
                        if (m_pos + k >= m_text.size() || !isxdigit(m_text.at(m_pos + k).toLatin1()))
                            return std::nullopt;
                    m_pos += 6;
                    continue;
                }
                if (!QStringLiteral("\"\\/bfnrt").contains(e))
                    return std::nullopt;
                m_pos += 2;
                continue;
            }
            // JSON wants control characters escaped, so a raw tab or line break inside a string is
            // refused.
            if (c.unicode() < 0x20)
                return std::nullopt;
            ++m_pos;
        }
        return std::nullopt;
    }
    // Reads one value after optional white space and leaves m_pos just past it. depth is 0 at the
    // root and grows by one per nesting. The limit bounds this recursion and, through the tree it
    // builds, that of writeJson and of the node destructors.
    std::unique_ptr<JsonNode> value(int depth)
    {
        if (depth > 512)
            return fail(u"aninhamento profundo demais"_s);
        skipSpace();
        if (m_pos >= m_text.size())
            return fail(u"valor ausente"_s);
        auto node = std::make_unique<JsonNode>();
        const QChar c = m_text.at(m_pos);
        if (c == u'{') {
            node->kind = JsonNode::Kind::object;
            ++m_pos;
            skipSpace();
            // The empty object needs its own case because the loop demands a key first. The same
            // demand refuses a trailing comma, since "}" is not a quote.
            if (m_pos < m_text.size() && m_text.at(m_pos) == u'}') {
                ++m_pos;
                return node;
            }
            for (;;) {
                skipSpace();
                if (m_pos >= m_text.size() || m_text.at(m_pos) != u'"')
                    return fail(u"chave de objeto esperada"_s);
                auto key = string();
                if (!key)
                    return fail(u"texto inválido"_s);
                skipSpace();
                if (m_pos >= m_text.size() || m_text.at(m_pos) != u':')
                    return fail(u"':' esperado"_s);
                ++m_pos;
                auto member = value(depth + 1);
                if (!member)
                    return nullptr;
                node->members.emplace_back(*key, std::move(member));
                skipSpace();
                if (m_pos < m_text.size() && m_text.at(m_pos) == u',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text.at(m_pos) == u'}') {
                    ++m_pos;
                    return node;
                }
                return fail(u"',' ou '}' esperado"_s);
            }
        }
        if (c == u'[') {
            node->kind = JsonNode::Kind::array;
            ++m_pos;
            skipSpace();
            // Without this case the loop would ask value for an element and fail on the "]". A
            // trailing comma, as in [1,], does meet that failure.
            if (m_pos < m_text.size() && m_text.at(m_pos) == u']') {
                ++m_pos;
                return node;
            }
            for (;;) {
                auto element = value(depth + 1);
                if (!element)
                    return nullptr;
                node->elements.push_back(std::move(element));
                skipSpace();
                if (m_pos < m_text.size() && m_text.at(m_pos) == u',') {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text.at(m_pos) == u']') {
                    ++m_pos;
                    return node;
                }
                return fail(u"',' ou ']' esperado"_s);
            }
        }
        if (c == u'"') {
            auto s = string();
            if (!s)
                return fail(u"texto inválido"_s);
            node->scalar = *s;
            return node;
        }
        for (const char *literal : {"true", "false", "null"}) {
            const QString l = QString::fromLatin1(literal);
            // A prefix test is enough: for "truex" the literal is taken, and the leftover x fails
            // in the caller's check for a comma, a closing bracket or the end.
            if (QStringView(m_text).mid(m_pos).startsWith(l)) {
                m_pos += l.size();
                node->scalar = l;
                return node;
            }
        }
        // For "01" just the 0 matches, and the 1 is then refused by the caller. The token stays
        // text, so 1.50 or a very long integer loses no digits.
        static const QRegularExpression number(uR"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)"_s);
        // The match is anchored at m_pos; otherwise the search would run ahead and find a number
        // later in the text.
        const QRegularExpressionMatch m =
            number.match(m_text, m_pos, QRegularExpression::NormalMatch,
                             QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch() && m.capturedLength() > 0) {
            node->scalar = m.captured(0);
            m_pos += m.capturedLength();
            return node;
        }
        return fail(u"caractere inesperado"_s);
    }

    // A reference, not a copy: the text must outlive the reader, so a temporary must not be passed
    // in.
    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

// Appends node to out at two spaces per level. The caller has already indented the first line, so
// scalars and opening brackets go out bare, while a closing bracket adds its own pad.
// {"b":1,"a":[2]} gives six lines, indented by 0, 2, 4, 2, 2 and 0, with "a" first.
void writeJson(const JsonNode &node, int indent, QString &out)
{
    const QString pad(indent * 2, u' ');
    const QString inner((indent + 1) * 2, u' ');
    if (node.kind == JsonNode::Kind::scalar) {
        out += node.scalar;
        return;
    }
    if (node.kind == JsonNode::Kind::array) {
        if (node.elements.empty()) {
            out += u"[]"_s;
            return;
        }
        out += u"[\n"_s;
        for (size_t i = 0; i < node.elements.size(); ++i) {
            out += inner;
            writeJson(*node.elements[i], indent + 1, out);
            out += i + 1 < node.elements.size() ? u",\n"_s : u"\n"_s;
        }
        out += pad + u']';
        return;
    }
    if (node.members.empty()) {
        out += u"{}"_s;
        return;
    }
    // Pointers are sorted because the node is const and its members own their children, which
    // cannot be copied.
    std::vector<const std::pair<QString, std::unique_ptr<JsonNode>> *> sorted;
    for (const auto &member : node.members)
        sorted.push_back(&member);
    // Keys compare as written tokens by UTF-16 code unit, so "B" comes before "a". The stable sort
    // leaves repeated keys in source order.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->first < b->first; });
    out += u"{\n"_s;
    for (size_t i = 0; i < sorted.size(); ++i) {
        out += inner + sorted[i]->first + u" : "_s;
        writeJson(*sorted[i]->second, indent + 1, out);
        out += i + 1 < sorted.size() ? u",\n"_s : u"\n"_s;
    }
    out += pad + u'}';
}

QString jsonBody(const QString &text)
{
    JsonReader reader(text);
    const auto root = reader.document();
    // Text that fails to parse is still shown in full, as written, below the reason and position.
    if (!root) {
        return notice(u"JSON inválido: "_s + reader.error()) + u"<pre class=\"json\">"_s + escapedHtml(text)
               + u"</pre>"_s;
    }
    QString pretty;
    writeJson(*root, 0, pretty);
    return u"<pre class=\"json\">"_s + escapedHtml(pretty) + u"</pre>"_s;
}

// ---- Tables ---------------------------------------------------------------------------

std::vector<QStringList> parseCSV(const QString &input, QChar delimiter)
{
    QString text = input;
    // Leaves the loop one row separator to look for. It also changes line breaks inside quoted
    // cells; a lone \r stays in its cell.
    text.replace(u"\r\n"_s, u"\n"_s);
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool inQuotes = false;
    // Scans in two states, inside and outside quotes. With a comma as delimiter, a,"b,""c""" gives
    // the cells a and b,"c": inside quotes the comma is text and a doubled quote stands for one.
    // An unclosed quote takes the rest of the text into its cell.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        if (c == u'"') {
            inQuotes = true;
        } else if (c == delimiter) {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            cell.clear();
            rows.push_back(row);
            row.clear();
        } else {
            cell += c;
        }
    }
    // Adds a last row that has no line break after it. "a,b\n" leaves nothing pending and gets no
    // extra row, while "a," still holds the cell a and so keeps its empty second cell.
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows.push_back(row);
    }
    return rows;
}

// The first row becomes the header and the others the body. Rows of unequal length are written as
// they are, without padding.
QString csvTable(const QString &text, QChar delimiter)
{
    const auto rows = parseCSV(text, delimiter);
    if (rows.empty())
        return notice(u"CSV vazio."_s);
    QString html = u"<table>\n<thead>\n<tr>"_s;
    for (const QString &cell : rows.front())
        html += u"<th>"_s + escapedHtml(cell) + u"</th>"_s;
    html += u"</tr>\n</thead>\n<tbody>\n"_s;
    for (size_t r = 1; r < rows.size(); ++r) {
        html += u"<tr>"_s;
        for (const QString &cell : rows[r])
            html += u"<td>"_s + escapedHtml(cell) + u"</td>"_s;
        html += u"</tr>\n"_s;
    }
    html += u"</tbody>\n</table>\n"_s;
    // The row count includes the header and the column count is the header's own: 3 header cells
    // over 2 data rows show as 3 and 3.
    html += u"<p class=\"meta\">"_s + QString::number(rows.size()) + u" linha(s) · "_s
            + QString::number(rows.front().size()) + u" coluna(s)</p>"_s;
    return html;
}

std::optional<QUrl> folderOf(const std::optional<QUrl> &fileURL)
{
    if (!fileURL)
        return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(fileURL->toLocalFile()).absolutePath() + u'/');
}

// Finds the local file an src value points to, or nothing when the value is remote, inline,
// already rewritten, or relative with no base folder. Whether the file exists is not checked.
std::optional<QUrl> localFileURL(QString value, const std::optional<QUrl> &baseFolder)
{
    value.replace(u"&amp;"_s, u"&"_s);
    value.replace(u"&quot;"_s, u"\""_s);
    const QString lower = value.toLower();
    // The last prefix repeats MarkdownPreviewImageURL::kScheme and must change with it. It leaves
    // rewritten addresses alone, so a second pass over the same HTML does not wrap them again.
    for (const char *prefix : {"http://", "https://", "data:", "orv-preview-image:"})
        if (lower.startsWith(QLatin1String(prefix)))
            return std::nullopt;
    if (lower.startsWith(u"file://")) {
        const QUrl url(value);
        if (url.isValid() && url.isLocalFile())
            return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
    }
    // Fragment and query are cut before percent-decoding, so an encoded mark stays part of the
    // name: a%23b.png?v=2 becomes a%23b.png and then a#b.png.
    if (const qsizetype hash = value.indexOf(u'#'); hash >= 0)
        value.truncate(hash);
    if (const qsizetype query = value.indexOf(u'?'); query >= 0)
        value.truncate(query);
    const QString decoded = QUrl::fromPercentEncoding(value.toUtf8());
    if (!decoded.isEmpty())
        value = decoded;
    if (value.startsWith(u'/'))
        return QUrl::fromLocalFile(QDir::cleanPath(value));
    if (!baseFolder)
        return std::nullopt;
    // cleanPath folds the doubled slash and any ".." steps: ../img/x.png under /docs/notes/
    // becomes /docs/img/x.png.
    return QUrl::fromLocalFile(QDir::cleanPath(baseFolder->toLocalFile() + u'/' + value));
}

} // namespace

// A grapheme takes at least one UTF-16 unit, so text whose size is within maxChars needs no count.
// Markdown and HTML return a base URL for their relative links; the other kinds return none.
// isDark has no effect on an HTML document that passes the size check.
EditorPreviewRenderer::Output EditorPreviewRenderer::render(const QString &text, PreviewKind kind,
                                                            const std::optional<QUrl> &fileURL, bool isDark,
                                                            qsizetype maxChars)
{
    // Counting graphemes stops early: a huge text is not walked to its end.
    if (text.size() > maxChars && graphemeCount(text, maxChars) > maxChars)
        return {page(notice(u"Arquivo grande demais para preview."_s), isDark), std::nullopt};
    switch (kind) {
    case PreviewKind::markdown: {
        const auto folder = folderOf(fileURL);
        // Conversion comes first because the resolver looks for src attributes, not for Markdown
        // image syntax.
        return {page(MarkdownPreviewImageResolver::resolve(MarkdownToHTML::convert(text), folder), isDark), folder};
    }
    case PreviewKind::html:
        return {text, folderOf(fileURL)};
    case PreviewKind::json:
        return {page(jsonBody(text), isDark), std::nullopt};
    case PreviewKind::table: {
        // The file extension alone selects tabs; text without a file URL is split at commas.
        const bool tsv = fileURL && QFileInfo(fileURL->toLocalFile()).suffix().toLower() == u"tsv";
        return {page(csvTable(text, tsv ? u'\t' : u','), isDark), std::nullopt};
    }
    case PreviewKind::image:
    case PreviewKind::none:
        break;
    }
    return {page(notice(u"Sem preview para este tipo."_s), isDark), std::nullopt};
}

std::optional<QUrl> MarkdownPreviewImageURL::make(const QUrl &fileURL)
{
    const QString path = QDir::cleanPath(QFileInfo(fileURL.toLocalFile()).absoluteFilePath());
    // The URL-safe alphabet has no "/", so the token stays one path segment, which fileURL relies
    // on when it cuts at the last slash. The path /a gives L2E.
    const QByteArray token =
        path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The token sits in the path because QUrl lowercases host names, which would spoil Base64.
    const QUrl url(QString::fromLatin1(kScheme) + u"://local/"_s + QString::fromLatin1(token));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Inverse of make. Returns nothing for another scheme or host, bad Base64, bad UTF-8 or a path
// that is not absolute.
std::optional<QUrl> MarkdownPreviewImageURL::fileURL(const QUrl &imageURL)
{
    if (imageURL.scheme() != QLatin1String(kScheme) || imageURL.host() != u"local")
        return std::nullopt;
    QString token = imageURL.path();
    token = token.mid(token.lastIndexOf(u'/') + 1);
    // Undoes the alphabet change and the dropped padding from make: L2E has three characters and
    // gains one "=" to reach four.
    token.replace(u'-', u'+');
    token.replace(u'_', u'/');
    while (token.size() % 4 != 0)
        token += u'=';
    const auto decoded = QByteArray::fromBase64Encoding(token.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The declared QString type runs the conversion here, before hasError is asked; decode itself
    // returns a lazy object.
    const QString path = utf8.decode(*decoded);
    if (utf8.hasError() || !path.startsWith(u'/'))
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

const QSet<QString> &MarkdownPreviewImageResolver::supportedExtensions()
{
    // Built once, on first use. resolve looks up lower-case suffixes, so an entry must be lower
    // case to be found.
    static const QSet<QString> set = [] {
        QSet<QString> s = PreviewKinds::imageExtensions();
        s.insert(u"svg"_s);
        return s;
    }();
    return set;
}

QString MarkdownPreviewImageResolver::resolve(const QString &html, const std::optional<QUrl> &baseFolder)
{
    static const QRegularExpression src(uR"re(src="([^"]+)")re"_s);
    std::vector<QRegularExpressionMatch> matches;
    for (auto it = src.globalMatch(html); it.hasNext();)
        matches.push_back(it.next());
    if (matches.empty())
        return html;
    QString out = html;
    // Works back to front because a replacement changes the length: the offsets belong to the
    // original html and stay right for the part not yet reached. Group 1 is the value alone, so
    // the quotes remain.
    for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
        const auto file = localFileURL(m->captured(1), baseFolder);
        if (!file)
            continue;
        if (!supportedExtensions().contains(QFileInfo(file->toLocalFile()).suffix().toLower()))
            continue;
        const auto address = MarkdownPreviewImageURL::make(*file);
        if (!address)
            continue;
        out.replace(m->capturedStart(1), m->capturedLength(1), address->toString(QUrl::FullyEncoded));
    }
    return out;
}

} // namespace orv
