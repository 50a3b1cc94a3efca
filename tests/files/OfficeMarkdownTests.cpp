// Office Open XML parts turned into Markdown: the Word body's blocks, slide order and
// titles, worksheet cells, and parts that are broken or hostile.
#include "OfficeFixtures.h"
#include "files/OfficeOpenXMLMarkdown.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;
namespace Ooxml = orv::OfficeOpenXMLMarkdown;

namespace {

// One table row: name labels a failure, body is the XML placed inside w:body, and markdown is the
// whole expected output, final newline included.
struct WordCase {
    const char *name;
    QByteArray body;
    QString markdown;
};

TEST(OfficeWordBody, BlocksBecomeMarkdown)
{
    // Outline level 0 gives one "#", while 8 would give nine and is held at six. "Heading 10" is
    // expected at level one, not six. List level n indents by 2n spaces, and the paragraph after a
    // list follows on the next line with no blank one. The first table row is the header, so a
    // table with a single row still gets an empty body row, and a short row is padded to the
    // table's width.
    const WordCase cases[] = {
        {"numbered_heading_style_is_a_heading_not_a_list_item",
         wordParagraph("Intro", R"(<w:pStyle w:val="Heading2"/><w:numPr><w:ilvl w:val="0"/></w:numPr>)"),
         "## Intro\n"},
        {"outline_level_zero_is_level_one_and_levels_clamp_to_six",
         wordParagraph("A", R"(<w:outlineLvl w:val="0"/>)") + wordParagraph("B", R"(<w:outlineLvl w:val="8"/>)"),
         "# A\n\n###### B\n"},
        {"title_subtitle_and_heading_10",
         wordParagraph("T", R"(<w:pStyle w:val="Title"/>)") + wordParagraph("S", R"(<w:pStyle w:val="Subtitle"/>)")
             + wordParagraph("H", R"(<w:pStyle w:val="Heading 10"/>)")
             + wordParagraph("Toc", R"(<w:pStyle w:val="TOCHeading"/>)"),
         "# T\n\n## S\n\n# H\n\nToc\n"},
        {"list_levels_indent_without_blank_lines",
         wordParagraph("a", R"(<w:numPr><w:ilvl w:val="0"/></w:numPr>)")
             + wordParagraph("b", R"(<w:numPr><w:ilvl w:val="1"/></w:numPr>)")
             + wordParagraph("c", R"(<w:numPr><w:ilvl w:val="2"/></w:numPr>)") + wordParagraph("after"),
         "- a\n  - b\n    - c\nafter\n"},
        {"runs_tabs_and_spaces_collapse_to_one_space",
         "<w:p><w:r><w:t xml:space=\"preserve\">one  </w:t></w:r><w:r><w:tab/><w:t xml:space=\"preserve\">  "
         "two</w:t></w:r></w:p>",
         "one two\n"},
        {"line_break_stays_in_paragraph_and_becomes_space_in_cell",
         "<w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p>"
         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>p</w:t><w:br/><w:t>q</w:t></w:r></w:p></w:tc></w:tr></w:tbl>",
         "x\ny\n\n| p q |\n| --- |\n|  |\n"},
        {"cell_bar_escaped_and_cell_paragraphs_joined",
         "<w:tbl><w:tr><w:tc>" + wordParagraph("a|b") + "</w:tc><w:tc>" + wordParagraph("A") + wordParagraph("B")
             + "</w:tc></w:tr><w:tr><w:tc>" + wordParagraph("1") + "</w:tc></w:tr></w:tbl>",
         "| a\\|b | A B |\n| --- | --- |\n| 1 |  |\n"},
        {"nested_table_text_joins_the_enclosing_cell",
         "<w:tbl><w:tr><w:tc>" + wordParagraph("out") + "<w:tbl><w:tr><w:tc>" + wordParagraph("in")
             + "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>",
         "| out in |\n| --- |\n|  |\n"},
    };
    for (const WordCase &c : cases) {
        // The bodies share one assertion, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        const auto markdown = Ooxml::fromDocx(wordBody(c.body));
        // The message is streamed only when the check fails, so error() is not read from a result
        // that holds a value. A failure here also ends the remaining rows, whereas a mismatch
        // below lets them run.
        ASSERT_TRUE(markdown.has_value()) << markdown.error().message.toStdString();
        EXPECT_EQ(markdown->toStdString(), c.markdown.toStdString());
    }
}

TEST(OfficeWordBody, BrokenEmptyAndEntityDeclaringBodiesFail)
{
    // The part stops with w:p still open, so it counts as a parse failure, not as an empty
    // document.
    const auto broken = Ooxml::fromDocx("<w:document><w:body><w:p>");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), ExtractorError::parseFailed(QStringLiteral("Falha ao ler document.xml do DOCX.")));

    // Well-formed XML whose one paragraph has no text: the parse succeeds and the lack of text is
    // reported as its own kind of error.
    const auto empty = Ooxml::fromDocx(wordBody("<w:p/>"));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), ExtractorError::empty(QStringLiteral("O DOCX não contém texto extraível.")));

    // Entity expansion ("billion laughs") is never attempted: a DTD stops the part.
    const QByteArray laughs = R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa">)"
                              R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]>)"
                              R"(<w:document xmlns:w="w"><w:body><w:p><w:r><w:t>&c;</w:t></w:r></w:p></w:body></w:document>)";
    // The nested entities would grow to only a few hundred characters, so a reader that did expand
    // them would return text and fail the next check instead of using up memory.
    const auto hostile = Ooxml::fromDocx(laughs);
    ASSERT_FALSE(hostile.has_value());
    EXPECT_EQ(hostile.error().kind, ExtractorError::Kind::parseFailed);
}

TEST(OfficeSlides, OrderedByNumberWithTitlesFromTitlePlaceholders)
{
    // Given as 10, 2, 1 to show numeric order; sorting as text would put 10 before 2. In slide 2
    // the subtitle comes first and its first paragraph takes the heading, so the later title
    // "Real" ends up as body text. The blank paragraph of slide 10 is dropped, and slide 1 keeps
    // its heading although it has no shapes.
    const QList<Ooxml::Slide> slides{
        {10, slideXml(slideShape("title", {"Ten"}) + slideShape({}, {"ten body", " "}))},
        {2, slideXml(slideShape("subTitle", {"Sub first", "second line"}) + slideShape("title", {"Real"}))},
        {1, slideXml({})},
    };
    const auto markdown = Ooxml::fromPptxSlides(slides);
    ASSERT_TRUE(markdown.has_value());
    EXPECT_EQ(markdown->toStdString(), "## Slide 1\n\n## Slide 2\n\n### Sub first\n\nsecond line\nReal\n\n"
                                       "## Slide 10\n\n### Ten\n\nten body");
    EXPECT_EQ(Ooxml::fromPptxSlides({}).error(), ExtractorError::empty(QStringLiteral("O PPTX não contém texto extraível.")));
}

TEST(OfficeSheets, CellsResolveAndTablesAreBounded)
{
    // Positions are the indexes that cells refer to: 0 is "zero", 1 joins its two runs into "one",
    // 2 is empty and 3 is "three".
    const QByteArray shared = R"(<sst><si><t>zero</t></si><si><r><t>o</t></r><r><t>ne</t></r></si><si><t/></si>)"
                              R"(<si><t>three</t></si></sst>)";
    // A1 holds " 3 ", which is trimmed and looked up as "three". Index 99 is past the end of the
    // four strings, so B1 shows the raw 99. D7 lands in column 3 behind three blanks and shows the
    // stored 42, not its formula. The cell without a reference follows in column 4, which makes
    // the table five wide and pads the first row. The empty row 2 and the absent rows 3 to 6 leave
    // no lines.
    const QByteArray rows =
        R"(<row r="1"><c r="A1" t="s"><v> 3 </v></c><c r="B1" t="s"><v>99</v></c><c r="C1" t="s"><v>1</v></c></row>)"
        R"(<row r="2"></row>)"
        R"(<row r="7"><c r="D7"><f>SUM(A1)</f><v>42</v></c><c t="inlineStr"><is><t>inline</t></is></c></row>)";
    const auto markdown = Ooxml::fromXlsx(shared, {{QStringLiteral("Vendas"), sheetXml(rows)}});
    ASSERT_TRUE(markdown.has_value());
    EXPECT_EQ(markdown->toStdString(), "## Vendas\n\n| three | 99 | one |  |  |\n| --- | --- | --- | --- | --- |\n"
                                       "|  |  |  | 42 | inline |");
}

TEST(OfficeSheets, LargeSheetKeeps400RowsOf40CellsAndBlankSheetsFail)
{
    // Both sizes exceed the limits, 450 rows against 400 and 60 cells against 40. The cells carry
    // no reference, so their order alone places them. Each holds its row number, which lets the
    // last line show where the cut fell.
    QByteArray rows;
    for (int r = 1; r <= 450; ++r) {
        rows += "<row>";
        for (int c = 0; c < 60; ++c)
            rows += "<c><v>" + QByteArray::number(r) + "</v></c>";
        rows += "</row>";
    }
    const auto markdown = Ooxml::fromXlsx(std::nullopt, {{QStringLiteral("S"), sheetXml(rows)}});
    ASSERT_TRUE(markdown.has_value());
    const QStringList lines = markdown->split(u'\n');
    EXPECT_EQ(lines.size(), 2 + 1 + 400); // heading, blank, separator, 400 rows
    EXPECT_EQ(lines.at(2).count(u'|'), 41);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("| 400 |")));

    // A cell exists here but its value is empty, so the sheet counts as having no text.
    const auto blank = Ooxml::fromXlsx(std::nullopt, {{QStringLiteral("S"), sheetXml("<row><c><v></v></c></row>")}});
    EXPECT_EQ(blank.error(), ExtractorError::empty(QStringLiteral("A planilha não contém células com texto.")));
}

TEST(OfficeSheets, ColumnReferencesReadAsBijectiveBase26)
{
    // Letters count from A = 1 and the result is lowered by one: AA is 1 * 26 + 1 - 1 = 26, right
    // after Z at 25. Without a leading ASCII letter there is no column, hence -1.
    EXPECT_EQ(Ooxml::columnIndex(u"A1"), 0);
    EXPECT_EQ(Ooxml::columnIndex(u"Z9"), 25);
    EXPECT_EQ(Ooxml::columnIndex(u"AA10"), 26);
    EXPECT_EQ(Ooxml::columnIndex(u"7"), -1);
    EXPECT_EQ(Ooxml::columnIndex(u"ÄB1"), -1);
    // Sixteen Zs stand for more than 10^22, beyond a 64-bit integer. The answer has to stay above
    // the 40-column limit so that such a cell is not placed inside the table.
    EXPECT_GT(Ooxml::columnIndex(u"ZZZZZZZZZZZZZZZZ1"), 40); // no overflow into a small column
}

} // namespace
