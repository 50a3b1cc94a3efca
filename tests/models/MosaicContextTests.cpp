/*
 * Pins the exact prompt text that MosaicContextBuilder::formatForPrompt makes from a pane tree, an
 * optional focus id and a base directory. The first test spells out the whole block, while later
 * ones build it from header, the pane lines and kRules, or search for a fragment. Pane ids are
 * read back from the tree under test through shortId, so the expectations hold whatever ids a tree
 * carries.
 */
#include "models/MosaicContextBuilder.h"
#include "platform/Uuid.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Cuts the id text to its first eight characters, the form the pane lines show between square
// brackets.
QString shortId(const MosaicNode &pane)
{
    return uuidText(pane.id()).left(8);
}

// Begins with a newline because the pane line before it already ends in one; together they make
// the blank line above INSTRUÇÕES. It ends without a newline, as the block does.
const QString kRules =
    u"\nINSTRUÇÕES:\n"
    u"- 'aqui', 'nesta pasta', 'no explorer' → painel Explorer em foco ou único.\n"
    u"- Comandos shell → painel Terminal em foco.\n"
    u"- Para listar arquivos do explorer sem shell, prefira fileActions ou read_file no path do painel.\n"
    u"=== FIM MOSAICO ==="_s;

QString header(const QString &directory)
{
    return u"=== MOSAICO ATIVO ===\nDiretório base da aba: "_s + directory +
           u"\nComandos de terminal vão para o PAINEL EM FOCO (não necessariamente o primeiro).\n\nLayout:\n"_s;
}

TEST(MosaicContext, ThreePaneBlockMarksTheFocusedTerminal)
{
    const QString dir = u"/Users/usuario/projeto"_s;
    const MosaicNode tree = MosaicNode::threePane(dir);
    const MosaicNode &left = tree.first(), &middle = tree.second().first(),
                     &explorer = tree.second().second();

    // Indentation is two spaces per level of the tree, and panes are numbered depth first across
    // splits, so the explorer inside the nested split is Painel 3.
    const QStringList expected = {
        u"=== MOSAICO ATIVO ==="_s,
        u"Diretório base da aba: /Users/usuario/projeto"_s,
        u"Comandos de terminal vão para o PAINEL EM FOCO (não necessariamente o primeiro)."_s,
        QString(),
        u"Layout:"_s,
        u"Split horizontal (50% / 50%):"_s,
        u"  Painel 1 ["_s + shortId(left) + u"]: Terminal"_s,
        u"  Split vertical (50% / 50%):"_s,
        u"    Painel 2 ["_s + shortId(middle) + u"]: Terminal ← FOCO"_s,
        u"    Painel 3 ["_s + shortId(explorer) + u"]: Explorer → /Users/usuario/projeto"_s,
        QString(),
        u"INSTRUÇÕES:"_s,
        u"- 'aqui', 'nesta pasta', 'no explorer' → painel Explorer em foco ou único."_s,
        u"- Comandos shell → painel Terminal em foco."_s,
        u"- Para listar arquivos do explorer sem shell, prefira fileActions ou read_file no path do painel."_s,
        u"=== FIM MOSAICO ==="_s,
    };
    EXPECT_EQ(MosaicContextBuilder::formatForPrompt(tree, middle.id(), dir), expected.join(u'\n'));
}

TEST(MosaicContext, WithoutALayoutTheBlockIsThreeLines)
{
    // The random focus id has no effect here: without a tree there is no pane line to mark.
    EXPECT_EQ(
        MosaicContextBuilder::formatForPrompt(std::nullopt, QUuid::createUuid(), u"/tmp/a b"_s),
        u"=== MOSAICO ATIVO ===\nLayout indisponível. Diretório base da aba: /tmp/a b\n=== FIM MOSAICO ==="_s);
}

// Neither a missing focus nor one that names no pane (a split's id included) marks a line.
TEST(MosaicContext, OnlyTheFocusedPaneIsEverMarked)
{
    const MosaicNode one = MosaicNode::pane(QUuid::createUuid(), PaneContent::terminal(QUuid::createUuid()));
    EXPECT_EQ(MosaicContextBuilder::formatForPrompt(one, std::nullopt, u"/"_s),
              header(u"/"_s) + u"Painel 1 ["_s + shortId(one) + u"]: Terminal\n"_s + kRules);

    const MosaicNode grid = MosaicNode::grid2x2(u"/"_s);
    for (const std::optional<QUuid> &focus : {std::optional<QUuid>(), std::optional(QUuid::createUuid()),
                                              std::optional(grid.id()), std::optional(grid.first().id())})
        EXPECT_FALSE(MosaicContextBuilder::formatForPrompt(grid, focus, u"/"_s).contains(u"← FOCO"_s));
    EXPECT_EQ(
        MosaicContextBuilder::formatForPrompt(grid, grid.second().first().id(), u"/"_s).count(u"← FOCO"_s),
        1);
}

TEST(MosaicContext, ExplorerFolderIsPrintedAsStored)
{
    const QString folder = u"/home/joão/Área de Trabalho/relatórios 2025"_s;
    const MosaicNode tree = MosaicNode::terminalAndExplorer(folder);
    // The needle runs from the indentation to the closing newline, so quoting, escaping or
    // shortening the accented path with spaces would break the match.
    EXPECT_TRUE(
        MosaicContextBuilder::formatForPrompt(tree, std::nullopt, u"/"_s)
            .contains(u"  Painel 2 ["_s + shortId(tree.second()) + u"]: Explorer → "_s + folder + u'\n'));
}

// Percentages are truncated, not rounded, so the two sides need not add up to 100.
TEST(MosaicContext, SplitPercentagesAreTruncated)
{
    const struct {
        // In binary floating point 0.29 * 100 is just under 29 and prints as 28, while the other
        // side, 0.71 * 100, prints as 71. Ratios outside 0 to 1 are not clamped: -0.25 gives -25
        // and 125, and 1e300 stops at the ends of the 64-bit integer range.
        double ratio;
        const char16_t *text;
    } cases[] = {
        {0.6, u"(60% / 40%)"},
        {0.29, u"(28% / 71%)"},
        {0.57, u"(56% / 43%)"},
        {-0.25, u"(-25% / 125%)"},
        {1e300, u"(9223372036854775807% / -9223372036854775808%)"}, // a hand-edited file must not crash us
    };
    const MosaicNode columns = MosaicNode::twoColumns(u"/"_s);
    for (const auto &c : cases) {
        // updatingRatio returns a changed tree and leaves columns as it was, so the cases do not
        // affect one another.
        const MosaicNode split = columns.updatingRatio(columns.id(), c.ratio);
        EXPECT_TRUE(MosaicContextBuilder::formatForPrompt(split, std::nullopt, u"/"_s)
                        .contains(u"\nSplit horizontal "_s + QString::fromUtf16(c.text) + u":\n"_s))
            << c.ratio;
    }
}

} // namespace
