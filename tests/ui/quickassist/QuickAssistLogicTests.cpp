// The panel's pure rules: where it appears, soft wrapping, shortcut digits, captions,
// placeholders, image sizes, the fidelity rows and the recents' titles.
#include "quickassist/QuickAssistFidelity.h"
#include "support/QtPrinters.h"
#include "ui/quickassist/QuickAssistPanelGeometry.h"
#include "ui/quickassist/QuickAssistViewLogic.h"
#include "ui/quickassist/SoftWrappedText.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace quick_assist_logic_tests {

namespace Geometry = QuickAssistPanelGeometry;
namespace Logic = QuickAssistViewLogic;

// One row of the placement table: the saved frame in its stored text form, the mouse, the screens
// in order, and the frame that must result. The name labels a failure.
struct FrameCase {
    const char *name;
    std::optional<QString> saved;
    QPointF mouse;
    QList<QRectF> screens;
    QRectF expected;
};

// Saved text is decoded first, and text that gives no usable rectangle falls back to the first-use
// placement near the mouse.
TEST(QuickAssistPanelGeometry, PlacesThePanelWhereTheRulesSay)
{
    const QRectF laptop(0, 0, 1440, 875);
    // On the laptop screen, first use gives x = (1440 - 640) / 2 = 400 and y = 0.38 * (875 - 500)
    // = 142.5. The far-off frame is pulled back to x = 1440 - 700 = 740 and y = 875 - 520 = 355.
    // In the equal-overlap case the saved rectangle only touches y = 0, so it overlaps both
    // screens by nothing; the first is kept and x = 1000 - 480 = 520. The screen must be picked
    // before growing to the minimum, since the grown frame would cover more of the second.
    const FrameCase cases[] = {
        // Centred, 38 % of the free height above it.
        {"first use under the mouse", std::nullopt, {10, 10}, {laptop}, {400, 142.5, 640, 500}},
        {"first use on the screen holding the mouse", std::nullopt, {1500, 10}, {laptop, {1440, 0, 1000, 800}},
         {1440 + 180, 114, 640, 500}},
        {"a small screen gets a panel below the minimum", std::nullopt, {1, 1}, {{0, 0, 600, 400}}, {0, 0, 600, 400}},
        {"no screens at all", std::nullopt, {1, 1}, {}, {0, 0, 640, 500}},
        {"a saved frame off every screen comes back, far edge first", u"{{5000, 5000}, {700, 520}}"_s, {}, {laptop},
         {740, 355, 700, 520}},
        {"a saved frame never shrinks below the minimum", u"{{10, 10}, {300, 200}}"_s, {}, {laptop}, {10, 10, 480, 380}},
        {"equal overlap keeps the earlier screen", u"{{900, -100}, {200, 100}}"_s, {}, {{0, 0, 1000, 500}, {1000, 0, 1000, 500}},
         {520, 0, 480, 380}},
        {"zero width is no saved frame", u"{{10, 10}, {0, 500}}"_s, {10, 10}, {laptop}, {400, 142.5, 640, 500}},
        {"text that is no rectangle", u"garbage"_s, {10, 10}, {laptop}, {400, 142.5, 640, 500}},
        {"not a number", u"{{nan, 0}, {640, 500}}"_s, {10, 10}, {laptop}, {400, 142.5, 640, 500}},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Geometry::frame(Geometry::decode(c.saved), c.mouse, c.screens), c.expected);
    }
    // What is saved reads back as it was.
    const QRectF frame(12.5, 40, 700, 520);
    // The fractional x shows that encoding must not round to whole pixels.
    EXPECT_EQ(Geometry::decode(Geometry::encode(frame)), frame);
}

// The inserted marks are extra characters, so text taken from the wrapped form has to go through
// unwrap to match the original again.
TEST(SoftWrappedText, BreaksOnlyRunsLongerThanTheLimit)
{
    const QString word60(60, u'a');
    const QString wrapped = SoftWrappedText::wrap(word60, 24);
    EXPECT_EQ(wrapped.size(), 62);
    EXPECT_EQ(wrapped.indexOf(SoftWrappedText::kMark), 24);
    // The first mark sits at 24 and shifts what follows by one, so the second lands at 24 + 1 + 24
    // = 49. The remaining 12 characters need no mark, hence 60 + 2 = 62.
    EXPECT_EQ(wrapped.lastIndexOf(SoftWrappedText::kMark), 49);
    EXPECT_EQ(SoftWrappedText::unwrap(wrapped), word60);
    const QString word24(24, u'b');
    // A run of exactly the limit is left alone; a mark appears when another character follows.
    EXPECT_EQ(SoftWrappedText::wrap(word24, 24), word24);
    // White space and line breaks start a new run; an emoji counts once.
    EXPECT_EQ(SoftWrappedText::wrap(QString(20, u'c') + u" "_s + QString(20, u'c'), 24).count(SoftWrappedText::kMark), 0);
    EXPECT_EQ(SoftWrappedText::wrap(QString(20, u'c') + u"\n"_s + QString(20, u'c'), 24).count(SoftWrappedText::kMark), 0);
    // Each emoji takes two UTF-16 units, so counting units would place a mark after the first one
    // already.
    EXPECT_EQ(SoftWrappedText::wrap(u"👍👍👍"_s, 2), u"👍👍\u200B👍"_s);
    // A limit of zero turns wrapping off instead of breaking after each character.
    EXPECT_EQ(SoftWrappedText::wrap(word60, 0), word60);
}

TEST(QuickAssistViewLogic, ShortcutDigitsGoToTheFirstTenActionsChipsFirst)
{
    using A = QuickAssistAction;
    // Three chips take digits 1 to 3, and the overflow continues from 4.
    const QList<A> primary{A::fix, A::improve, A::review};
    // The seventh entry here is the tenth action overall and gets 0; the eighth gets no digit. The
    // repeated fix at the end must not displace the digit it has as a chip.
    const QList<A> overflow{A::reply, A::explain, A::summarize, A::findProblem, A::write, A::askScreen, A::agentPrompt,
                            A::formal, A::fix};
    EXPECT_EQ(Logic::shortcutDigit(A::fix, primary, overflow), u'1');
    EXPECT_EQ(Logic::shortcutDigit(A::reply, primary, overflow), u'4');
    EXPECT_EQ(Logic::shortcutDigit(A::agentPrompt, primary, overflow), u'0');
    EXPECT_EQ(Logic::shortcutDigit(A::formal, primary, overflow), std::nullopt);
    // An action found in neither list has no digit either.
    EXPECT_EQ(Logic::shortcutDigit(A::casual, primary, overflow), std::nullopt);
}

// Rows are tried in order, so the inputs overlap on purpose: running beats a replaceable text, and
// that beats earlier turns. Fields left out of an input keep their defaults.
TEST(QuickAssistViewLogic, CaptionTakesTheFirstRowThatApplies)
{
    using In = Logic::CaptionInput;
    EXPECT_EQ(Logic::resultCaption(In{.running = true, .hasReplaceable = true}), u"ESCREVENDO"_s);
    EXPECT_EQ(Logic::resultCaption(In{.hasReplaceable = true, .hasTurns = true}), u"RASCUNHO"_s);
    EXPECT_EQ(Logic::resultCaption(In{.hasTurns = true}), u"RESPOSTA"_s);
    EXPECT_EQ(Logic::resultCaption(In{.hasRegion = true, .supportsVision = true}), u"IMAGEM"_s);
    // An image without vision support does not count as one, so the caption falls through to the
    // starting row.
    EXPECT_EQ(Logic::resultCaption(In{.hasRegion = true}), u"COMEÇAR"_s);
    EXPECT_EQ(Logic::resultCaption(In{.hasText = true, .origin = QuickAssistOrigin::selection}), u"SELEÇÃO"_s);
    EXPECT_EQ(Logic::resultCaption(In{.hasText = true, .origin = QuickAssistOrigin::clipboard}),
              u"ÁREA DE TRANSFERÊNCIA"_s);
}

// A replaceable text brings the shortcut hints, worded by the apply mode; the other rows describe
// what can be typed.
TEST(QuickAssistViewLogic, PlaceholderNamesTheShortcutsOfTheMode)
{
    using In = Logic::PlaceholderInput;
    EXPECT_EQ(Logic::placeholder(In{.hasReplaceable = true, .applyMode = QuickAssistApplyMode::insertReply}),
              u"Ajuste o texto ou acrescente contexto…  Ctrl+Return enviar · Ctrl+Shift+Return inserir resposta"_s);
    // With no apply mode given, the default one offers copying.
    EXPECT_EQ(Logic::placeholder(In{.hasReplaceable = true}), u"Ajuste o texto ou acrescente contexto…  Ctrl+Return copiar"_s);
    EXPECT_EQ(Logic::placeholder(In{.hasRegion = true, .supportsVision = true}),
              u"O que você quer saber sobre esta imagem…"_s);
    // The region is ignored without vision support, so the captured text decides the wording.
    EXPECT_EQ(Logic::placeholder(In{.hasRegion = true, .hasText = true}), u"Peça o ajuste ou acrescente contexto…"_s);
    EXPECT_EQ(Logic::placeholder(In{}), u"Descreva o que você quer escrever…"_s);
}

TEST(QuickAssistViewLogic, ImagesFitTheirBoxWithoutGrowing)
{
    // The scale is the smallest of 400 / 2000, 300 / 1000 and 1, so 0.2 gives 400 by 200. The 1 in
    // that choice is what keeps the 120 by 80 image at its own size.
    EXPECT_EQ(Logic::boundedImageSize({2000, 1000}, 400, 300), QSizeF(400, 200));
    EXPECT_EQ(Logic::boundedImageSize({300, 900}, 400, 300), QSizeF(100, 300));
    EXPECT_EQ(Logic::boundedImageSize({120, 80}, 400, 300), QSizeF(120, 80));
    // A zero side cannot give a ratio, so the result is a 1 by 1 size instead of a division by
    // zero.
    EXPECT_EQ(Logic::boundedImageSize({0, 80}, 400, 300), QSizeF(1, 1));
    EXPECT_EQ(Logic::imageMaxHeight(300, true, false), 144);
    EXPECT_EQ(Logic::imageMaxHeight(300, true, true), 96);
    EXPECT_EQ(Logic::imageMaxHeight(100, true, false), 96);
    // Too little height gives no image room at all rather than a sliver.
    EXPECT_EQ(Logic::imageMaxHeight(40, true, false), 0);
    EXPECT_EQ(Logic::imageMaxHeight(300, false, false), 0);
}

// Findings are merged into at most one row per kind used here, with facts ahead of commitments. No
// findings give no rows, and a single fact uses the singular headline.
TEST(QuickAssistViewLogic, FidelityRowsCountFactsAndQuoteTheFirstCommitment)
{
    using F = QuickAssistFidelityFinding;
    EXPECT_TRUE(Logic::grouped({}).isEmpty());
    const auto one = Logic::grouped({F{F::Kind::fact, u"R$ 10"_s}});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].headline, u"Esta versão alterou um dado do original"_s);
    EXPECT_EQ(one[0].detail, u"Sumiu da proposta: R$ 10"_s);

    QList<F> findings;
    // Seven facts are one more than the detail lists, so six values are shown and the rest become
    // "(+1)".
    for (int i = 1; i <= 7; ++i)
        findings.append(F{F::Kind::fact, QString::number(i)});
    // Ten characters over the 120 that are quoted, so the cut is visible; the second commitment
    // must not appear in the row.
    findings.append(F{F::Kind::commitment, QString(130, u'x')});
    findings.append(F{F::Kind::commitment, u"segundo"_s});
    const auto rows = Logic::grouped(findings);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].headline, u"Esta versão alterou 7 dados do original"_s);
    EXPECT_EQ(rows[0].detail, u"Sumiu da proposta: 1 · 2 · 3 · 4 · 5 · 6 (+1)"_s);
    EXPECT_EQ(rows[1].headline, u"Esta versão altera um compromisso do original"_s);
    EXPECT_EQ(rows[1].detail, u"“"_s + QString(120, u'x') + u"”"_s);
}

TEST(QuickAssistViewLogic, RecentTitlesJoinLinesAndAlwaysEndInAnEllipsis)
{
    // The ellipsis is added even though nothing was cut here, while the next case keeps 32 of 40
    // characters.
    EXPECT_EQ(Logic::recentTitle(u"Corrigir"_s, u"um\ndois\ntrês"_s), u"Corrigir · um dois três…"_s);
    EXPECT_EQ(Logic::recentTitle(u"Melhorar"_s, QString(40, u'a')), u"Melhorar · "_s + QString(32, u'a') + u"…"_s);
    // Zero changes leave the count out, and one uses the singular word.
    EXPECT_EQ(Logic::reviewToggleTitle(0), u"Por que mudei?"_s);
    EXPECT_EQ(Logic::reviewToggleTitle(1), u"Por que mudei? · 1 alteração"_s);
    EXPECT_EQ(Logic::reviewToggleTitle(3), u"Por que mudei? · 3 alterações"_s);
    // The scheme, port, path and query are all dropped; text without a host gives no value.
    EXPECT_EQ(Logic::pageHost(u"https://mail.example.com:8443/inbox?id=1"_s), u"mail.example.com"_s);
    EXPECT_EQ(Logic::pageHost(u"not a url"_s), std::nullopt);
}

// Over the main window the header read "OrvaneTerm  OrvaneTerm — Terminal 2".
TEST(QuickAssistViewLogic, TheWindowTitleDropsTheApplicationNameItRepeats)
{
    // The name is removed from either end, across an em dash, an en dash or a hyphen, and letter
    // case is ignored. It must match as a whole, so a longer word beginning with it stays. A title
    // that is just the name becomes empty, and with no name the title is merely trimmed.
    const struct {
        const char *title;
        std::optional<QString> name;
        const char *shown;
    } cases[] = {
        {"OrvaneTerm — Terminal 2", u"OrvaneTerm"_s, "Terminal 2"},
        {"notas.txt - Editor de Texto", u"Editor de Texto"_s, "notas.txt"},
        {"Caixa de entrada – Thunderbird", u"thunderbird"_s, "Caixa de entrada"},
        {"OrvaneTerm", u"OrvaneTerm"_s, ""},
        {"Relatório final", u"LibreOffice"_s, "Relatório final"},
        {"OrvaneTermo — x", u"OrvaneTerm"_s, "OrvaneTermo — x"},
        {"  sem nome  ", std::nullopt, "sem nome"},
    };
    // The table holds UTF-8 bytes, so both sides are converted explicitly before comparing.
    for (const auto &c : cases)
        EXPECT_EQ(Logic::windowTitleShown(QString::fromUtf8(c.title), c.name), QString::fromUtf8(c.shown)) << c.title;
}

} // namespace quick_assist_logic_tests
