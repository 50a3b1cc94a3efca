/*
 * Turns the XML parts of Word, PowerPoint and Excel files into Markdown. parseXml() drives a
 * scanner and hands its tokens to a reader for each format, which keeps flags and depth counters
 * to know where a piece of text belongs. The Word reader writes Markdown while it reads; slides
 * and sheets are first gathered as lists and then laid out by fromPptxSlides() and fromXlsx().
 * Word and Excel tables both end in markdownTable(). The readers hold state from one token to the
 * next, so the order of tokens matters and each part gets a new reader.
 */
#include "files/OfficeOpenXMLMarkdown.h"

#include "files/OfficeXmlScanner.h"
#include "platform/BlankTrim.h"

#include <algorithm>
#include <limits>
#include <variant>

using namespace Qt::StringLiterals;

namespace orv::OfficeOpenXMLMarkdown {

namespace {

// Word allows nine list levels and six heading levels; anything beyond is clamped
// here so that a hostile number cannot make a line of a billion spaces.
constexpr int kMaxListLevel = 9;

// Drops the prefix, so "w:p" and "a:p" both arrive as "p" and the readers work whatever prefix a
// file picks.
QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// Tries the bare name first, then "w:" and "r:", since the scanner reports attribute names with
// their prefix.
std::optional<QString> attr(OfficeXmlScanner &element, QStringView name)
{
    if (const auto value = element.attribute(name))
        return value->toString();
    for (QStringView prefix : {QStringView(u"w:"), QStringView(u"r:")}) {
        if (const auto value = element.attribute(QString(prefix + name)))
            return value->toString();
    }
    return std::nullopt;
}

// A decimal integer with an optional sign, held within ±1e6 so later arithmetic
// cannot overflow.
std::optional<int> decimal(const QString &text)
{
    // "12" gives 12, "5000000" gives 1000000, a twenty-digit number is held at the same limit, and
    // "12pt" or a lone "-" gives nothing, which callers treat as if the attribute were absent.
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok) {
        // Longer than a 64-bit number but still all digits: a very large value.
        QStringView digits(text);
        const bool negative = digits.startsWith(u'-');
        if (digits.startsWith(u'-') || digits.startsWith(u'+'))
            digits = digits.sliced(1);
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        return negative ? -1'000'000 : 1'000'000;
    }
    return int(std::clamp<qlonglong>(value, -1'000'000, 1'000'000));
}

// Streams `xml` to the three callbacks, namespaces left as prefixes. A DTD ends the
// parse as a failure: entities are never expanded. Returns whether the whole part parsed.
template <typename Start, typename Characters, typename End>
bool parseXml(const QByteArray &xml, Start &&start, Characters &&characters, End &&end)
{
    OfficeXmlScanner scanner(xml);
    for (;;) {
        switch (scanner.next()) {
        case OfficeXmlScanner::Token::StartElement:
            // The scanner goes along with the name so that the callback can read attributes while
            // this element is the current token.
            start(localName(scanner.name()), scanner);
            break;
        case OfficeXmlScanner::Token::Characters:
            characters(scanner.text());
            break;
        case OfficeXmlScanner::Token::EndElement:
            end(localName(scanner.name()));
            break;
        case OfficeXmlScanner::Token::EndOfDocument:
            return true;
        case OfficeXmlScanner::Token::Invalid:
            return false;
        }
    }
}

// ---- Word-processing body ---------------------------------------------------------

// Reads the body and writes its Markdown as it goes: each block's lines, each followed
// by a line feed, into one growing string. The paragraph buffers are reused, so a long
// body costs no allocation per paragraph.
class DocxXMLParser {
public:
    QString markdown;

    bool parse(const QByteArray &xml)
    {
        // A starting guess that saves regrowth; the string still grows when the text needs more.
        markdown.reserve(xml.size() / 2);
        return parseXml(
            xml, [this](QStringView name, OfficeXmlScanner &element) { start(name, element); },
            [this](QStringView text) {
                // Text counts inside "t" elements alone. This drops white space between tags and
                // field instructions, which Word keeps in "instrText".
                if (m_inT)
                    target().append(text);
            },
            [this](QStringView name) { end(name); });
    }

private:
    // Inside a cell, at whatever nesting, text goes straight to the outermost cell's buffer;
    // elsewhere it waits in the paragraph buffer until the paragraph ends.
    QString &target() { return m_cellDepth >= 1 ? m_currentCell : m_paragraphText; }

    void start(QStringView name, OfficeXmlScanner &element)
    {
        if (name == u"p") {
            // Paragraphs of one cell share a buffer, so a space is put between them: "a" and "b"
            // become "a b", not "ab".
            if (m_cellDepth >= 1 && !m_currentCell.isEmpty() && !m_currentCell.endsWith(u' '))
                m_currentCell.append(u' ');
            m_paragraphText.resize(0); // keeps its capacity, unlike clear()
            // Style, outline and list level belong to one paragraph; left set, they would turn the
            // following plain paragraphs into headings or list items.
            m_styleVal.reset();
            m_outlineLevel.reset();
            m_listLevel.reset();
        } else if (name == u"pStyle") {
            m_styleVal = attr(element, u"val");
        } else if (name == u"outlineLvl") {
            if (const auto value = attr(element, u"val"); value)
                if (const auto level = decimal(*value))
                    m_outlineLevel = *level;
        } else if (name == u"numPr") {
            // List membership without a level means level 0. A level already read is kept, and
            // "ilvl" overwrites the 0 set here. Numbered and bulleted lists are not told apart:
            // both come out as "- ".
            if (!m_listLevel)
                m_listLevel = 0;
        } else if (name == u"ilvl") {
            if (const auto value = attr(element, u"val"); value)
                if (const auto level = decimal(*value))
                    m_listLevel = *level;
        } else if (name == u"tbl") {
            // Rows are collected for the outermost table alone. A nested table only raises the
            // depth counters, and its text joins the outer cell that holds it.
            if (++m_tableDepth == 1)
                m_tableRows.clear();
        } else if (name == u"tr") {
            if (m_tableDepth == 1)
                m_currentRow.clear();
        } else if (name == u"tc") {
            if (++m_cellDepth == 1)
                m_currentCell.clear();
        } else if (name == u"t") {
            m_inT = true;
        } else if (name == u"tab") {
            // Tabs and breaks are elements of their own, outside "t", so they are added without
            // looking at m_inT.
            target().append(u'\t');
        } else if (name == u"br" || name == u"cr") {
            target().append(u'\n');
        }
    }

    void end(QStringView name)
    {
        if (name == u"t") {
            m_inT = false;
        } else if (name == u"p") {
            finishParagraph();
        } else if (name == u"tc") {
            if (m_cellDepth == 1)
                m_currentRow.append(m_currentCell.trimmed());
            // Held at 0 so that an unmatched end tag cannot push the depth below zero and upset
            // the tests for depth 1.
            m_cellDepth = std::max(m_cellDepth - 1, 0);
        } else if (name == u"tr") {
            if (m_tableDepth == 1 && !m_currentRow.isEmpty())
                m_tableRows.append(m_currentRow);
        } else if (name == u"tbl") {
            // Written when the outermost table closes, with depth still 1, so the decrement must
            // come after. The surplus line feeds are reduced later by collapseBlankLines().
            if (m_tableDepth == 1 && !m_tableRows.isEmpty()) {
                markdown.append(u'\n');
                markdown.append(markdownTable(m_tableRows));
                markdown.append(u"\n\n");
            }
            m_tableDepth = std::max(m_tableDepth - 1, 0);
        }
    }

    // The paragraph with runs of spaces and tabs made one space (line breaks stay),
    // trimmed; a view of a reused buffer.
    QStringView collapsedRuns()
    {
        const qsizetype size = m_paragraphText.size();
        // The result is never longer than the input, so this one sizing is enough for the raw
        // writes below. "a", space, tab, "b" becomes "a b". The returned view covers just the
        // written part and is valid until the next call.
        m_collapsed.resize(size);
        const QChar *in = m_paragraphText.constData();
        QChar *out = m_collapsed.data();
        qsizetype written = 0;
        bool inRun = false;
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = in[i];
            if (c == u' ' || c == u'\t') {
                if (!inRun)
                    out[written++] = u' ';
                inRun = true;
            } else {
                out[written++] = c;
                inRun = false;
            }
        }
        return QStringView(out, written).trimmed();
    }

    void finishParagraph()
    {
        const QStringView text = collapsedRuns();
        // A cell's text is already in m_currentCell and reaches the page through the table, so no
        // block is written here.
        if (m_cellDepth >= 1) {
            if (!text.isEmpty() && !m_currentCell.trimmed().isEmpty() && !m_currentCell.endsWith(u'\n'))
                m_currentCell.append(u' ');
            return;
        }
        if (m_tableDepth > 0 || text.isEmpty())
            return;
        // A heading wins over a list, so a numbered heading becomes "## ..." and not "- ...".
        if (const auto level = headingLevel()) {
            markdown.append(u'\n');
            markdown.append(QString(std::clamp(*level, 1, 6), u'#'));
            markdown.append(u' ');
            markdown.append(text);
            markdown.append(u"\n\n");
        } else if (m_listLevel) {
            // Two spaces a level: level 2 gives four spaces before the dash. The item ends with
            // one line feed, not two, so neighbouring items stay one list.
            markdown.append(QString(2 * std::clamp(*m_listLevel, 0, kMaxListLevel), u' '));
            markdown.append(u"- ");
            markdown.append(text);
            markdown.append(u'\n');
        } else {
            markdown.append(text);
            markdown.append(u"\n\n");
        }
    }

    std::optional<int> headingLevel() const
    {
        // Outline levels count from 0, so 0 becomes heading 1. An outline level set on the
        // paragraph itself is preferred to whatever its style name suggests.
        if (m_outlineLevel)
            return *m_outlineLevel + 1;
        if (!m_styleVal)
            return std::nullopt;
        const QString style = m_styleVal->toLower();
        if (style == u"title")
            return 1;
        if (style == u"subtitle")
            return 2;
        // "heading", optional white space, one digit: Heading1 and "heading 2" give 1
        // and 2, Heading10 gives 1, TOCHeading gives none.
        for (qsizetype at = style.indexOf(u"heading"); at >= 0; at = style.indexOf(u"heading", at + 1)) {
            // 7 is the length of "heading". If no digit follows here, the loop tries the next
            // occurrence in the name.
            qsizetype i = at + 7;
            while (i < style.size() && style[i].isSpace())
                ++i;
            if (i < style.size() && style[i].isDigit())
                return style[i].digitValue();
        }
        return std::nullopt;
    }

    QString m_paragraphText;
    QString m_collapsed;
    std::optional<QString> m_styleVal;
    std::optional<int> m_outlineLevel;
    std::optional<int> m_listLevel;
    // Open "tbl" and "tc" elements. Depth 1 is the outermost table or cell, the one whose rows and
    // text are kept.
    int m_tableDepth = 0;
    int m_cellDepth = 0;
    QList<QStringList> m_tableRows;
    QStringList m_currentRow;
    QString m_currentCell;
    bool m_inT = false;
};

// ---- Presentation slides -----------------------------------------------------------

struct SlideText {
    // Unset when no title placeholder held text.
    std::optional<QString> title;
    QStringList body;
};

// Splits a slide into one title and its other paragraphs. The parse result is not looked at, so a
// slide that breaks off midway gives the text read up to that point.
SlideText parseSlide(const QByteArray &xml)
{
    SlideText slide;
    QString paragraph;
    bool inT = false;
    bool inTitleShape = false;
    bool titleLocked = false;
    parseXml(
        xml,
        [&](QStringView name, OfficeXmlScanner &element) {
            if (name == u"ph") {
                QString type = element.attribute(u"type").value_or(QStringView()).toString();
                if (type.isEmpty())
                    type = element.attribute(u"p:type").value_or(QStringView()).toString();
                // The test is for a part of the name, so "ctrTitle" and "subTitle" match as well
                // as "title". The placeholder element precedes the shape's text, so the flag is
                // set before the first paragraph ends.
                if (type.toLower().contains(u"title"))
                    inTitleShape = true;
            } else if (name == u"p") {
                paragraph.clear();
            } else if (name == u"t") {
                inT = true;
            }
        },
        [&](QStringView text) {
            if (inT)
                paragraph.append(text);
        },
        [&](QStringView name) {
            if (name == u"t") {
                inT = false;
            } else if (name == u"p") {
                const QString text = paragraph.trimmed();
                if (!text.isEmpty()) {
                    // The first paragraph with text in a title shape becomes the title; later
                    // ones, even in the same shape, go to the body.
                    if (inTitleShape && !titleLocked) {
                        slide.title = text;
                        titleLocked = true;
                    } else {
                        slide.body.append(text);
                    }
                }
                paragraph.clear();
            } else if (name == u"sp") {
                // The flag lasts for one shape; otherwise the shapes after the title would still
                // count as title shapes.
                inTitleShape = false;
            }
        });
    return slide;
}

// ---- Workbook ----------------------------------------------------------------------

QStringList parseSharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QString current;
    bool inT = false;
    bool inSI = false;
    parseXml(
        xml,
        [&](QStringView name, OfficeXmlScanner &) {
            if (name == u"si") {
                inSI = true;
                current.clear();
            } else if (name == u"t") {
                inT = true;
            }
        },
        [&](QStringView text) {
            if (inT && inSI)
                current.append(text);
        },
        [&](QStringView name) {
            if (name == u"t") {
                inT = false;
            } else if (name == u"si") {
                // Empty entries are appended too: cells refer to strings by position, and skipping
                // one would shift those after it. Several "t" runs in one entry are joined.
                strings.append(current);
                inSI = false;
                current.clear();
            }
        });
    return strings;
}

// Reads one sheet into rows of text. It keeps a reference to the shared strings, so that list must
// outlive the parser, and rows pile up in m_rows, so a parser serves a single sheet.
class XlsxSheetParser {
public:
    explicit XlsxSheetParser(const QStringList &sharedStrings) : m_sharedStrings(sharedStrings) {}

    void parse(const QByteArray &xml)
    {
        parseXml(
            xml, [this](QStringView name, OfficeXmlScanner &element) { start(name, element); },
            [this](QStringView text) {
                // Takes stored values and inline strings. Formula text sits in "f" and is left
                // out, so a formula cell shows its stored result.
                if (m_inV || (m_inIS && m_inT) || (m_inT && m_currentType == u"inlineStr"))
                    m_currentCell.append(text);
            },
            [this](QStringView name) { end(name); });
    }

    QList<QStringList> normalizedRows() const
    {
        if (m_rows.isEmpty())
            return {};
        // Makes the rows equally long: rows of 2 and 4 cells both come out with 4, the short one
        // padded with empty cells. The loop works on copies, so m_rows is unchanged.
        qsizetype width = 0;
        for (const QStringList &row : m_rows)
            width = std::max(width, row.size());
        width = std::min<qsizetype>(width, kMaxSheetColumns);
        QList<QStringList> rows;
        rows.reserve(m_rows.size());
        for (QStringList row : m_rows) {
            while (row.size() < width)
                row.append(QString());
            rows.append(row.mid(0, width));
        }
        return rows;
    }

private:
    // Once the limit is reached the scan still runs to the end, but further rows are ignored.
    bool full() const { return m_rows.size() >= kMaxSheetRows; }

    void start(QStringView name, OfficeXmlScanner &element)
    {
        if (name == u"row") {
            if (!full()) {
                m_currentRow.clear();
                m_expectedColumn = 0;
            }
        } else if (name == u"c") {
            // Reused buffers: a sheet has many cells.
            m_currentCell.resize(0);
            m_currentType.resize(0);
            m_currentType.append(element.attribute(u"t").value_or(QStringView()));
            m_currentRef.resize(0);
            m_currentRef.append(element.attribute(u"r").value_or(QStringView()));
            // Needs the reference read just above, and must run before the cell's own value is
            // appended at its end tag.
            fillMissingColumns();
        } else if (name == u"v") {
            m_inV = true;
        } else if (name == u"is") {
            m_inIS = true;
        } else if (name == u"t") {
            m_inT = true;
        }
    }

    void end(QStringView name)
    {
        if (name == u"v") {
            m_inV = false;
        } else if (name == u"is") {
            m_inIS = false;
        } else if (name == u"t") {
            m_inT = false;
        } else if (name == u"c") {
            if (full() || m_currentRow.size() >= kMaxSheetColumns)
                return;
            m_currentRow.append(resolvedCell());
            ++m_expectedColumn;
        } else if (name == u"row") {
            if (full())
                return;
            // Rows with no text are dropped, so they neither show as blank table lines nor count
            // towards kMaxSheetRows.
            if (std::any_of(m_currentRow.cbegin(), m_currentRow.cend(), [](const QString &c) { return !c.isEmpty(); }))
                m_rows.append(m_currentRow);
        }
    }

    void fillMissingColumns()
    {
        const int column = columnIndex(m_currentRef);
        if (column < 0)
            return;
        // Sheets leave out empty cells. After A1, a cell D1 has column 3 while 1 is expected, so
        // two blanks are added and D1 lands at index 3. A cell with no usable reference simply
        // takes the next place.
        while (m_expectedColumn < column && m_currentRow.size() < kMaxSheetColumns) {
            m_currentRow.append(QString());
            ++m_expectedColumn;
        }
    }

    QString resolvedCell() const
    {
        if (m_currentType == u"s") {
            bool ok = false;
            const qlonglong index = BlankTrim::trimmed(m_currentCell).toLongLong(&ok);
            // For type "s" the cell holds an index into the shared strings. An index that is not a
            // number or is out of range falls through, and the raw text is shown instead.
            if (ok && index >= 0 && index < m_sharedStrings.size())
                return m_sharedStrings.at(qsizetype(index));
        }
        // Number formats are not applied, so a date appears as its stored serial number.
        return m_currentCell.trimmed();
    }

    const QStringList &m_sharedStrings;
    QList<QStringList> m_rows;
    QStringList m_currentRow;
    QString m_currentCell;
    QString m_currentType;
    QString m_currentRef;
    bool m_inV = false;
    bool m_inIS = false;
    bool m_inT = false;
    // Column the next cell should have, from 0. It grows together with m_currentRow and restarts
    // with each row.
    int m_expectedColumn = 0;
};

} // namespace

QString collapseBlankLines(const QString &text)
{
    // Copies whole runs between line feeds; a run of three or more line feeds keeps two.
    // Trimming first gives the same text as trimming the result, without a second copy.
    const QStringView view = QStringView(text).trimmed();
    QString out;
    out.reserve(view.size() + 1);
    qsizetype at = 0;
    while (at < view.size()) {
        const qsizetype feed = view.indexOf(QChar(u'\n'), at);
        if (feed < 0) {
            out.append(view.sliced(at));
            break;
        }
        out.append(view.sliced(at, feed - at));
        qsizetype end = feed;
        while (end < view.size() && view[end] == u'\n')
            ++end;
        out.append(end - feed >= 2 ? QStringView(u"\n\n") : QStringView(u"\n"));
        at = end;
    }
    // Even blank text gives one line feed, which is why fromDocx() trims before testing for
    // emptiness.
    out.append(u'\n');
    return out;
}

// The first row becomes the header, and shorter rows are padded to the widest one. No rows, or a
// first row without cells, gives an empty string.
QString markdownTable(const QList<QStringList> &rows)
{
    if (rows.isEmpty() || rows.first().isEmpty())
        return QString();
    qsizetype width = 0;
    for (const QStringList &row : rows)
        width = std::max(width, row.size());
    auto line = [width](const QStringList &row) -> QString {
        QStringList cells;
        cells.reserve(width);
        for (QString cell : row) {
            // A line feed would end the table row and a bare "|" would start another cell.
            // Trimming comes last, so a space made from a line feed at the edge goes too.
            cell.replace(u'\n', u' ');
            cell.replace(u"|"_s, u"\\|"_s);
            cells.append(BlankTrim::trimmed(cell));
        }
        while (cells.size() < width)
            cells.append(QString());
        return u"| "_s + cells.join(u" | "_s) + u" |"_s;
    };
    QStringList lines{line(rows.first())};
    lines.append(line(QStringList(width, u"---"_s)));
    // A header alone gets one blank row beneath it, so the table always has a body.
    if (rows.size() == 1)
        lines.append(line(QStringList(width, QString())));
    for (qsizetype i = 1; i < rows.size(); ++i)
        lines.append(line(rows.at(i)));
    return lines.join(u'\n');
}

int columnIndex(QStringView reference)
{
    qsizetype letters = 0;
    while (letters < reference.size() && reference[letters].isLetter())
        ++letters;
    if (letters == 0)
        return -1;
    // Base 26 with A as 1, then made zero-based: "AB12" gives 1 * 26 + 2 = 28, so 27, and "A1"
    // gives 0. A reference with no leading letters, or with letters outside A to Z, gives -1.
    qint64 value = 0;
    for (QChar c : reference.first(letters)) {
        const char16_t upper = c.toUpper().unicode();
        if (upper < u'A' || upper > u'Z')
            return -1;
        // Past any real column: kept from overflowing, and no cell that far is retained.
        value = std::min<qint64>(value * 26 + (upper - u'A' + 1), std::numeric_limits<int>::max());
    }
    return int(value - 1);
}

std::expected<QString, ExtractorError> fromDocx(const QByteArray &xml)
{
    DocxXMLParser parser;
    // Unlike slides and sheets, a document that fails midway is an error, and the text read before
    // the failure is discarded.
    if (!parser.parse(xml))
        return std::unexpected(ExtractorError::parseFailed(u"Falha ao ler document.xml do DOCX."_s));
    QString markdown = collapseBlankLines(parser.markdown);
    if (markdown.trimmed().isEmpty())
        return std::unexpected(ExtractorError::empty(u"O DOCX não contém texto extraível."_s));
    return markdown;
}

std::expected<QString, ExtractorError> fromPptxSlides(QList<Slide> slides)
{
    // The list is taken by value, so sorting leaves the caller's order alone. Slides with equal
    // numbers keep the order they came in.
    std::stable_sort(slides.begin(), slides.end(), [](const Slide &a, const Slide &b) { return a.index < b.index; });
    QStringList lines;
    for (const Slide &slide : slides) {
        const SlideText text = parseSlide(slide.xml);
        // Written before the slide's text is looked at, so a slide without text still shows by its
        // number.
        lines << u"## Slide "_s + QString::number(slide.index);
        if (text.title && !text.title->isEmpty())
            lines << QString() << u"### "_s + *text.title;
        QStringList body;
        for (const QString &paragraph : text.body) {
            if (const QString trimmed = paragraph.trimmed(); !trimmed.isEmpty())
                body.append(trimmed);
        }
        if (!body.isEmpty())
            lines << QString() << body;
        lines << QString();
    }
    const QString markdown = lines.join(u'\n').trimmed();
    if (markdown.isEmpty())
        return std::unexpected(ExtractorError::empty(u"O PPTX não contém texto extraível."_s));
    return markdown;
}

std::expected<QString, ExtractorError> fromXlsx(const std::optional<QByteArray> &sharedStrings,
                                                const QList<Sheet> &sheets)
{
    // A workbook may have no shared strings part; the empty list then makes "s" cells show their
    // raw index.
    const QStringList strings = sharedStrings ? parseSharedStrings(*sharedStrings) : QStringList();
    QStringList lines;
    for (const Sheet &sheet : sheets) {
        XlsxSheetParser parser(strings);
        parser.parse(sheet.xml);
        const QList<QStringList> rows = parser.normalizedRows();
        // A sheet without text gets no heading either, so a workbook of blank sheets ends in the
        // empty error below.
        if (rows.isEmpty())
            continue;
        lines << u"## "_s + sheet.name << QString() << markdownTable(rows) << QString();
    }
    const QString markdown = lines.join(u'\n').trimmed();
    if (markdown.isEmpty())
        return std::unexpected(ExtractorError::empty(u"A planilha não contém células com texto."_s));
    return markdown;
}

} // namespace orv::OfficeOpenXMLMarkdown
