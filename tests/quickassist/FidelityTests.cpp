/*
 * Tests the two checks made on a rewritten text: which facts or commitments changed, and which
 * words differ. The fidelity check compares original and rewrite and returns findings, each with a
 * kind and the passage concerned. The diff splits both texts into tokens, merges them into
 * numbered segments and counts the changes between them. Both work on strings alone, so nothing
 * has to be set up first.
 */
#include "quickassist/QuickAssistFidelity.h"
#include "quickassist/QuickAssistTextDiff.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using Kind = QuickAssistFidelityFinding::Kind;

TEST(QuickAssistFidelity, FindsDroppedFactsOnceInTheOriginalsForm)
{
    // The same address appears twice, the second time with the sentence's full stop. That stop is
    // not part of the address, so both count as one fact and can yield one finding at most.
    const QString original = QStringLiteral("Pague R$ 1.500,00 até 12/03 e escreva para ana@x.com.br ou veja "
                                            "https://x.com/a ou https://x.com/a.");
    // The space after the currency sign may go; a regrouped amount is another amount.
    EXPECT_TRUE(QuickAssistFidelity::check(original, QStringLiteral("Pague R$1.500,00 até 12/03, ana@x.com.br, "
                                                                    "https://x.com/a"))
                    .isEmpty());
    // Drops everything but the amount, and "R$ 1500" does not count as "R$ 1.500,00", so four
    // findings are due.
    const auto findings = QuickAssistFidelity::check(original, QStringLiteral("Pague R$ 1500 logo."));
    // In the order of the patterns: addresses, e-mail, money, dates.
    const QList<QuickAssistFidelityFinding> expected{{Kind::fact, QStringLiteral("https://x.com/a")},
                                                     {Kind::fact, QStringLiteral("ana@x.com.br")},
                                                     {Kind::fact, QStringLiteral("R$ 1.500,00")},
                                                     {Kind::fact, QStringLiteral("12/03")}};
    EXPECT_EQ(findings, expected);
}

TEST(QuickAssistFidelity, FlagsARaisedCommitmentOnly)
{
    const auto check = QuickAssistFidelity::check;
    // The original only promises to check, the rewrite promises delivery. The finding carries the
    // offending sentence without its full stop and without its neighbours.
    const auto found = check(QStringLiteral("Vou verificar se conseguimos entregar sexta."),
                             QStringLiteral("Oi. Entregaremos sexta sem falta. Abraço"));
    // Stops the test here on a wrong count, since the next line indexes the list.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (QuickAssistFidelityFinding{Kind::commitment, QStringLiteral("Entregaremos sexta sem falta")}));
    // The opposite direction, a promise softened to "Talvez", is not reported.
    EXPECT_TRUE(check(QStringLiteral("Entregaremos sexta."), QStringLiteral("Talvez entregue sexta.")).isEmpty());
    const auto tentative = check(QStringLiteral("Sexta."), QStringLiteral("Talvez sexta"));
    ASSERT_EQ(tentative.size(), 1);
    EXPECT_EQ(tentative[0].detail, QStringLiteral("Talvez sexta"));
    // A blank rewrite gives no findings even though the amount is gone from it.
    EXPECT_TRUE(check(QStringLiteral("Custa 20 reais"), QStringLiteral("  ")).isEmpty());
    // A very long original also gives an empty list, so an empty result does not by itself prove
    // that every fact was kept.
    EXPECT_TRUE(check(QString(20001, u'1'), QStringLiteral("x")).isEmpty());
}

TEST(QuickAssistTextDiff, SegmentsAndChangeCount)
{
    using K = QuickAssistTextDiff::Segment::Kind;
    using QuickAssistTextDiff::Segment;
    // Equal texts give one segment for the whole text, not one for each word.
    EXPECT_EQ(QuickAssistTextDiff::segments(QStringLiteral("a b"), QStringLiteral("a b")),
              QList<Segment>({{0, K::unchanged, QStringLiteral("a b")}}));
    EXPECT_TRUE(QuickAssistTextDiff::segments({}, {}).isEmpty());
    // Ids count up from 0 in reading order, and the removed word comes before the one that
    // replaces it. Unchanged neighbours are merged with their spaces.
    EXPECT_EQ(QuickAssistTextDiff::segments(QStringLiteral("o gato preto"), QStringLiteral("o cão preto")),
              QList<Segment>({{0, K::unchanged, QStringLiteral("o ")},
                              {1, K::removed, QStringLiteral("gato")},
                              {2, K::added, QStringLiteral("cão")},
                              {3, K::unchanged, QStringLiteral(" preto")}}));
    // A removal followed directly by an addition is one change. In the next line the unchanged "b"
    // separates two replacements, which makes two.
    EXPECT_EQ(QuickAssistTextDiff::changeCount(QStringLiteral("o gato preto"), QStringLiteral("o cão preto")), 1);
    EXPECT_EQ(QuickAssistTextDiff::changeCount(QStringLiteral("a b c"), QStringLiteral("x b y")), 2);

    QString big;
    for (int i = 0; i < 700; ++i)
        big += QStringLiteral("w ");
    // 700 words against one must still come out as two segments and a single change. The kinds of
    // the two segments are left open.
    const auto capped = QuickAssistTextDiff::segments(big, QStringLiteral("w"));
    EXPECT_EQ(capped.size(), 2);
    EXPECT_EQ(QuickAssistTextDiff::changeCount(big, QStringLiteral("w")), 1);
    // Joining the tokens must give back the input exactly, with leading, double and trailing
    // whitespace, or text rebuilt from segments would lose its spacing.
    EXPECT_EQ(QuickAssistTextDiff::tokenize(QStringLiteral(" a  b\n")).join(QString()), QStringLiteral(" a  b\n"));
}

} // namespace
} // namespace orv
