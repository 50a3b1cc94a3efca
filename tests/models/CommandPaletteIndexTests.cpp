/*
 * Checks how palette items are scored against a query and how the scores become a ranked, cut
 * list. Items built by a small helper go through a table of exact scores, then through whole
 * searches compared by title order. The score table fixes the numbers that the search tests rely
 * on: score decides first, kind priority next, raw title last.
 */
#include "models/CommandPaletteIndex.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <optional>

using namespace orv;
using namespace Qt::StringLiterals;
using PaletteKind = CommandPaletteItem::Kind;

namespace palette_index_tests {

// With no id given, the id is the kind's prefix plus the title, so two items of equal kind and
// title share one id. Pass an id to control that.
CommandPaletteItem item(PaletteKind kind, const QString &title, std::optional<QString> subtitle = std::nullopt,
                        QString id = {})
{
    if (id.isEmpty())
        id = CommandPaletteItem::prefix(kind) + title;
    return {id, kind, title, std::move(subtitle)};
}

QStringList titles(const QList<CommandPaletteItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out.append(i.title);
    return out;
}

struct ScoreCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and use
    // only letters, digits and underscores.
    const char *name;
    QString title;
    std::optional<QString> subtitle;
    QString query;
    // An empty optional means no match at all, which is different from a low score.
    std::optional<int> expected;
};

class PaletteScores : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(PaletteScores, FollowTheLadder)
{
    const ScoreCase &c = GetParam();
    // The query is normalized here before the call, while the title goes in raw; the accent case
    // needs both sides folded to match.
    EXPECT_EQ(CommandPaletteIndex::score(item(PaletteKind::action, c.title, c.subtitle),
                                         CommandPaletteIndex::normalize(c.query)),
              c.expected);
}

// 4 + 296 = 300 characters, long enough to hit both penalty caps: 900 - 200 = 700 as a prefix and
// 300 - 150 = 150 when scattered.
const QString longTitle = QStringLiteral("nova") + QString(296, u'x');

// Title matches below an exact one start from 900 for a prefix, 700 for a word start, 500 inside a
// word and 300 for scattered letters, less one point per title character. "Nova aba de terminal"
// has 20 characters, hence 880, 680, 480 and 280. In "xgit git" the first hit lies inside a word,
// so it scores 500 - 8 = 492 although a later hit starts a word.
INSTANTIATE_TEST_SUITE_P(
    Palette, PaletteScores,
    ::testing::Values(
        ScoreCase{"exact_after_folding_case", u"Abrir Git"_s, {}, u"abrir GIT"_s, 1100},
        ScoreCase{"prefix", u"Nova aba de terminal"_s, {}, u"nova"_s, 880},
        ScoreCase{"word_start_after_space", u"Nova aba de terminal"_s, {}, u"terminal"_s, 680},
        ScoreCase{"inside_a_word", u"Nova aba de terminal"_s, {}, u"ova"_s, 480},
        ScoreCase{"scattered", u"Nova aba de terminal"_s, {}, u"nvt"_s, 280},
        ScoreCase{"accents_folded_both_sides", u"Abrir Configurações"_s, {}, u"CONFIGURAÇÕES"_s, 681},
        ScoreCase{"subtitle_decides_when_title_misses", u"Comparar dois arquivos ou textos"_s,
                  u"Diff lado a lado"_s, u"diff"_s, 392},
        ScoreCase{"no_subtitle_no_match", u"Abrir Git"_s, {}, u"zz"_s, std::nullopt},
        ScoreCase{"blank_subtitle_no_match", u"Abrir Git"_s, u"   "_s, u"zz"_s, std::nullopt},
        ScoreCase{"prefix_penalty_stops_at_200", longTitle, {}, u"nova"_s, 700},
        ScoreCase{"scattered_penalty_stops_at_150", longTitle, {}, u"nx"_s, 150},
        ScoreCase{"word_start_after_slash", u"src/main.cpp"_s, {}, u"main"_s, 688},
        ScoreCase{"word_start_after_digit", u"v2beta"_s, {}, u"beta"_s, 694},
        ScoreCase{"first_occurrence_decides", u"xgit git"_s, {}, u"git"_s, 492},
        ScoreCase{"an_emoji_counts_once", u"deploy 🚀🚀"_s, {}, u"deploy"_s, 891}),
    [](const auto &info) { return std::string(info.param.name); });

// Snippets and skills share one rank: n1, /s and n2 come out in input order instead of being split
// by kind.
TEST(PaletteSearch, BlankQueryOrdersByKindPriorityKeepingInputOrder)
{
    const QList<CommandPaletteItem> items{
        item(PaletteKind::historyCommand, u"h"_s), item(PaletteKind::block, u"b"_s),   item(PaletteKind::snippet, u"n1"_s),
        item(PaletteKind::skill, u"/s"_s),         item(PaletteKind::symbol, u"y"_s),  item(PaletteKind::routine, u"r"_s),
        item(PaletteKind::tab, u"t"_s),            item(PaletteKind::workspace, u"w"_s), item(PaletteKind::action, u"a"_s),
        item(PaletteKind::snippet, u"n2"_s)};
    for (const QString &blank : {QString(), u"   "_s}) {
        EXPECT_EQ(titles(CommandPaletteIndex::search(blank, items, 30)),
                  (QStringList{u"w"_s, u"a"_s, u"r"_s, u"t"_s, u"y"_s, u"n1"_s, u"/s"_s, u"n2"_s, u"b"_s,
                               u"h"_s}));
    }
    // The limit applies after ordering: the workspace is eighth in the input yet survives a cut to
    // two.
    EXPECT_EQ(titles(CommandPaletteIndex::search({}, items, 2)), (QStringList{u"w"_s, u"a"_s}));
}

TEST(PaletteSearch, TiesGoToKindPriorityThenRawTitle)
{
    // Same score for all: the title is the query's length plus one in every case.
    const QList<CommandPaletteItem> items{
        item(PaletteKind::historyCommand, u"Zx"_s), item(PaletteKind::action, u"ax"_s), item(PaletteKind::action, u"Áx"_s),
        item(PaletteKind::workspace, u"Zx"_s),      item(PaletteKind::tab, u"bx"_s)};
    // Each title scores 500 - 2 = 498. "ax" and "Áx" fold to the same text, so only the raw title
    // separates them: U+0061 sorts before U+00C1.
    EXPECT_EQ(titles(CommandPaletteIndex::search(u"x"_s, items, 30)),
              (QStringList{u"Zx"_s, u"ax"_s, u"Áx"_s, u"bx"_s, u"Zx"_s}));
    EXPECT_EQ(CommandPaletteIndex::search(u"x"_s, items, 30).constFirst().kind, PaletteKind::workspace);

    // Code point order, not UTF-16 order: U+FF01 comes before an emoji beyond U+FFFF.
    const QList<CommandPaletteItem> wide{item(PaletteKind::action, u"\U0001F600x"_s), item(PaletteKind::action, u"\uFF01x"_s)};
    EXPECT_EQ(titles(CommandPaletteIndex::search(u"x"_s, wide, 30)), (QStringList{u"\uFF01x"_s, u"\U0001F600x"_s}));
}

TEST(PaletteSearch, BetterScoresComeFirstAndLimitCuts)
{
    const QList<CommandPaletteItem> items{
        item(PaletteKind::historyCommand, u"git status"_s), item(PaletteKind::action, u"Abrir Git"_s),
        item(PaletteKind::action, u"Nova aba"_s, u"sem git aqui"_s), item(PaletteKind::action, u"nada"_s),
        item(PaletteKind::block, u"git"_s)};
    // Score outranks kind: the block "git" is exact (1100) and the history entry scores 900 - 10 =
    // 890, so both precede the action "Abrir Git" at 700 - 9 = 691. "Nova aba" matches through its
    // subtitle alone, and "nada" drops out.
    EXPECT_EQ(titles(CommandPaletteIndex::search(u"git"_s, items, 30)),
              (QStringList{u"git"_s, u"git status"_s, u"Abrir Git"_s, u"Nova aba"_s}));
    EXPECT_TRUE(CommandPaletteIndex::search(u"git"_s, items, 0).isEmpty());
}

TEST(PaletteSearch, KeepsDuplicatesAndCopiesItemsUnchanged)
{
    // Both items carry the id "tab:1", so a search that removed repeated ids would return one
    // result and fail the size check.
    const CommandPaletteItem a = item(PaletteKind::tab, u"Projeto"_s, u"/tmp"_s, u"tab:1"_s);
    const CommandPaletteItem b = item(PaletteKind::tab, u"Projeto 2"_s, std::nullopt, u"tab:1"_s);
    const auto found = CommandPaletteIndex::search(u"proj"_s, {a, b}, 30);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].title, a.title);
    EXPECT_EQ(found[0].subtitle, a.subtitle);
    EXPECT_EQ(found[1].title, b.title);
}

TEST(PaletteSearch, SubsequenceIsGreedyOverCharacters)
{
    // An empty needle is a subsequence of any text.
    EXPECT_TRUE(CommandPaletteIndex::isSubsequence({}, u"abc"_s));
    EXPECT_TRUE(CommandPaletteIndex::isSubsequence(u"ac"_s, u"abc"_s));
    EXPECT_FALSE(CommandPaletteIndex::isSubsequence(u"ca"_s, u"abc"_s));
    // A flag is one character made of two code points: half of it is not in the text.
    EXPECT_FALSE(CommandPaletteIndex::isSubsequence(u"\U0001F1E7"_s, u"\U0001F1E7\U0001F1F7"_s));
    EXPECT_TRUE(CommandPaletteIndex::isSubsequence(u"\U0001F1E7\U0001F1F7"_s, u"a\U0001F1E7\U0001F1F7"_s));
}

} // namespace palette_index_tests
