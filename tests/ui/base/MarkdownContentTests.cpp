/*
 * Tests the way from Markdown text to widgets in its two stages. The parser splits the content
 * into blocks (text runs, headings, code and tables), which the first tests compare as short
 * strings, together with its helpers for table rows, column widths and inline HTML. The view tests
 * then build a MarkdownContentView from whole content and look up the labels and rows by object
 * name. Inline markup is left unread in the blocks and only becomes tags in a separate step.
 */
#include "ui/base/MarkdownBlocks.h"
#include "ui/base/MarkdownContentView.h"

#include <QLabel>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

using MdKind = MarkdownBlock::Kind;

// A compact picture of the blocks: kind letter and the text or the cells.
QStringList blockShapes(const QString &content)
{
    QStringList out;
    for (const MarkdownBlock &b : MarkdownBlocks::parse(content)) {
        switch (b.kind) {
        case MdKind::text: out << u"T:"_s + b.text; break;
        case MdKind::heading: out << u"H%1:"_s.arg(b.level) + b.text; break;
        // A dash marks a fence without a language, so it cannot be mistaken for one that names an
        // empty language.
        case MdKind::codeBlock: out << u"C(%1):"_s.arg(b.language.value_or(u"-"_s)) + b.text; break;
        case MdKind::table: {
            QStringList rows;
            for (const QStringList &r : b.rows)
                rows << r.join(u',');
            // Cells are joined by commas and rows by semicolons after the slash: "Tab:a,b/1,2;3,4"
            // has the headers a and b and the rows 1,2 and 3,4.
            out << u"Tab:"_s + b.headers.join(u',') + u"/"_s + rows.join(u';');
            break;
        }
        }
    }
    return out;
}

// One row of the table below. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct MdBlockCase {
    const char *name;
    QString content;
    QStringList shapes;
};

class MarkdownBlockShapes : public ::testing::TestWithParam<MdBlockCase> {};

TEST_P(MarkdownBlockShapes, ReadAsTheLinesSay)
{
    EXPECT_EQ(blockShapes(GetParam().content), GetParam().shapes);
}

// The shapes keep line breaks exactly. In the second case the lines "one" and "" form one run,
// joined as "one\n", and the heading then ends it. In the table case the blank line ends the table
// and opens the next run, hence "\nafter". Markers of one to three hashes followed by a title are
// headings; four hashes, a hash glued to a word and a hash alone stay text. The lone pipe header
// has no cells, so its table yields no block, but its rows are still consumed.
INSTANTIATE_TEST_SUITE_P(
    Markdown, MarkdownBlockShapes,
    ::testing::Values(
        MdBlockCase{"empty_and_blank_content_give_nothing", u" \n\t\n"_s, {}},
        MdBlockCase{"a_blank_line_stays_in_the_run_before_a_heading", u"one\n\n## Two\nthree"_s,
                    {u"T:one\n"_s, u"H2:Two"_s, u"T:three"_s}},
        MdBlockCase{"an_unclosed_fence_runs_to_the_end", u"a\n```sh\n  x\n\ny"_s,
                    {u"T:a"_s, u"C(sh):  x\n\ny"_s}},
        MdBlockCase{"a_fence_on_the_last_line_is_empty_code", u"```"_s, {u"C(-):"_s}},
        MdBlockCase{"indented_fences_and_text_after_the_closing_one", u"  ```\n  code\n  ``` trailing\nafter"_s,
                    {u"C(-):  code"_s, u"T:after"_s}},
        MdBlockCase{"four_hashes_a_hash_word_and_a_lone_hash_are_text", u"#### four\n#tag\n#"_s,
                    {u"T:#### four\n#tag\n#"_s}},
        MdBlockCase{"a_second_marker_goes_with_the_first", u"# # **Bold** title"_s, {u"H1:**Bold** title"_s}},
        MdBlockCase{"tables_with_and_without_outer_pipes", u"a | b\n--|:-:\n1 | 2\n| 3 | 4 |\n\nafter"_s,
                    {u"Tab:a,b/1,2;3,4"_s, u"T:\nafter"_s}},
        MdBlockCase{"a_separator_without_a_header_is_text", u"|---|\nx"_s, {u"T:|---|\nx"_s}},
        MdBlockCase{"a_second_separator_ends_the_table_and_is_text", u"|a|\n|-|\n|1|\n|-|"_s,
                    {u"Tab:a/1"_s, u"T:|-|"_s}},
        MdBlockCase{"a_lone_pipe_header_swallows_its_rows", u"|\n|-|\n|1|\nend"_s, {u"T:end"_s}},
        MdBlockCase{"a_tab_inside_a_separator_is_not_one", u"|a|\n|-\t-|"_s, {u"T:|a|\n|-\t-|"_s}},
        MdBlockCase{"lists_and_quotes_stay_in_the_run", u"- one\n> two\n1. three"_s,
                    {u"T:- one\n> two\n1. three"_s}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MarkdownBlocks, TableRowsAndColumnWidths)
{
    // The outer pipes only frame the row, while two adjacent pipes enclose an empty cell that must
    // keep its place, or later cells would move to the wrong column.
    EXPECT_EQ(MarkdownBlocks::parseTableRow(u"| a || b |"_s), (QStringList{u"a"_s, u""_s, u"b"_s}));
    EXPECT_EQ(MarkdownBlocks::parseTableRow(u"a | b"_s), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_TRUE(MarkdownBlocks::parseTableRow(u"|"_s).isEmpty());
    // 4 characters: 50 raised to 60; 40 characters: 320 lowered to 250; 12: 110.
    const QList<qreal> widths = MarkdownBlocks::columnWidths(
        {u"abcd"_s, QString(40, u'x'), u"h"_s}, {{u"ab"_s, u"c"_s, u"twelve chars"_s}, {u"x"_s}});
    // The longest cell decides, be it header or body: the third column gets its 110 from "twelve
    // chars", not from "h". The second row has one cell only; the missing ones add nothing.
    EXPECT_EQ(widths, (QList<qreal>{60, 250, 110}));
}

TEST(MarkdownBlocks, InlineMarkupBecomesTagsAndEverythingElseIsEscaped)
{
    const QString html = MarkdownBlocks::inlineHtml(
        u"**bold** and *it* `a<b` [site](https://x.org/?a=1&b=2) ~~gone~~ snake_case_name <tag>\nnext"_s);
    EXPECT_TRUE(html.contains(u"<b>bold</b>"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"<i>it</i>"_s));
    // Inside code the text is escaped but not read as markup.
    EXPECT_TRUE(html.contains(u"<code>a&lt;b</code>"_s));
    // The ampersand is escaped inside the attribute as well, so the link still leads to the
    // original address.
    EXPECT_TRUE(html.contains(u"<a href=\"https://x.org/?a=1&amp;b=2\">site</a>"_s));
    EXPECT_TRUE(html.contains(u"<s>gone</s>"_s));
    EXPECT_TRUE(html.contains(u"snake_case_name"_s)) << "underscores inside words are not emphasis";
    EXPECT_TRUE(html.contains(u"&lt;tag&gt;<br>next"_s));
    // Raw tags in the content must reach the label as visible text.
    EXPECT_FALSE(MarkdownBlocks::inlineHtml(u"<script>x</script>"_s).contains(u"<script>"_s));
}

TEST(MarkdownContentView, TablesStopAtTheirRowLimitWithAFooter)
{
    QString table = u"| n |\n|---|\n"_s;
    // Makes 31 rows for a limit of 30, so exactly one is left for the footer to count.
    for (int i = 0; i < 31; ++i)
        table += u"| %1 |\n"_s.arg(i);
    MarkdownContentView view(table, 11, 30);
    // The header is not among the widgets of this name; otherwise there would be 31.
    EXPECT_EQ(view.findChildren<QWidget *>(u"markdownTableRow"_s).size(), 30);
    const auto *footer = view.findChild<QLabel *>(u"markdownTableFooter"_s);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->text(), u"... e mais 1 linhas"_s);

    // A limit of zero still builds the table, with the footer standing for its rows.
    MarkdownContentView headerOnly(u"| n |\n|---|\n| 1 |"_s, 11, 0);
    EXPECT_EQ(headerOnly.findChildren<QWidget *>(u"markdownTableRow"_s).size(), 0);
    EXPECT_NE(headerOnly.findChild<QLabel *>(u"markdownTableFooter"_s), nullptr);
}

TEST(MarkdownContentView, HeadingsAreSizedFromTheBodyAndShownVerbatim)
{
    MarkdownContentView view(u"# **Big**\nbody"_s, 11, 30);
    const auto *heading = view.findChild<QLabel *>(u"markdownHeading"_s);
    const auto *body = view.findChild<QLabel *>(u"markdownText"_s);
    ASSERT_TRUE(heading && body);
    EXPECT_EQ(heading->text(), u"**Big**"_s);
    // Plain text keeps the label from guessing a format, so the asterisks, or a tag in a title,
    // are shown as written.
    EXPECT_EQ(heading->textFormat(), Qt::PlainText);
    // Only the order of the sizes is fixed here, so the scale of the headings can be changed
    // freely.
    EXPECT_GT(heading->font().pointSizeF(), body->font().pointSizeF());
}

} // namespace
