#include "agent/InputClassifier.h"
#include "agent/PinDirectiveParser.h"

#include "PromptTestSupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

struct LineCase {
    const char *line;
    TabMode mode;
    InputIntent intent;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << '"' << c.line << "\" in " << toRaw(c.mode).toStdString();
}

class Classification : public ::testing::TestWithParam<LineCase> {};

TEST_P(Classification, SendsTheLineWhereTheRulesSay)
{
    EXPECT_EQ(InputClassifier::classify(u8(GetParam().line), GetParam().mode), GetParam().intent);
}

constexpr auto T = TabMode::terminal;
constexpr auto S = InputIntent::shell;
constexpr auto A = InputIntent::agent;

INSTANTIATE_TEST_SUITE_P(
    Lines, Classification,
    ::testing::Values(LineCase{"", T, S}, LineCase{"   \n", TabMode::git, S},
                      // Markers win in every tab mode.
                      LineCase{"!ls", TabMode::explorer, S}, LineCase{"> ls", TabMode::git, S},
                      LineCase{"$ ls", TabMode::textEditor, S}, LineCase{"? como libero espaço", T, A},
                      LineCase{"@notes.md resume", T, A}, LineCase{"AI explica isto", T, A},
                      LineCase{"ask what is this", T, A},
                      // Only terminal tabs look at commands.
                      LineCase{"ls -la", T, S}, LineCase{"ls -la", TabMode::explorer, A},
                      LineCase{"/usr/bin/env python3", T, S}, LineCase{"./build.sh", T, S},
                      LineCase{"~/bin/run", T, S}, LineCase{"../x", T, S},
                      LineCase{"make install now please", T, S}, LineCase{"find . -name x -print", T, A},
                      LineCase{"git log --oneline | head -n 20 x y", T, S}, LineCase{"cat a && cat b c d e", T, S},
                      LineCase{"echo $(date) a b c d", T, S}, LineCase{"LS -la", T, A}, LineCase{"FOO=1 make", T, S},
                      LineCase{"explique o erro acima", T, A},
                      // A tab after the command is no word break: the first word runs to the first space.
                      LineCase{"ls\t-la", T, A}, LineCase{"A=1\tmake", T, S}));

TEST(InputRoute, TheRouteIsAppliedBeforeTheClassifier)
{
    EXPECT_EQ(InputClassifier::intent(u8("explique o erro"), InputRoute::terminal, TabMode::terminal), S);
    EXPECT_EQ(InputClassifier::intent(u8("ls -la"), InputRoute::agent, TabMode::terminal), A);
    EXPECT_EQ(InputClassifier::intent(u8("ls -la"), InputRoute::automatic, TabMode::explorer), A);
    // An unreadable stored route and no active tab: automatic in a terminal.
    EXPECT_EQ(InputClassifier::intent(u8("ls -la"), fromRaw<InputRoute>(u"Auto"), std::nullopt), S);
    EXPECT_EQ(toRaw(InputRoute::automatic), u8("automatic"));
    EXPECT_EQ(helpText(InputRoute::automatic), u8("O app decide entre terminal e agente. `!` força o terminal."));
}

struct PinCase {
    const char *line;
    PinDirectiveParser::Result::Kind kind;
    const char *text;
    PinDirective::Scope scope;
};

void PrintTo(const PinCase &c, std::ostream *os)
{
    *os << '"' << c.line << '"';
}

class PinDirectives : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinDirectives, AreRecognisedWithTheirScope)
{
    using K = PinDirectiveParser::Result::Kind;
    const PinDirectiveParser::Result r = PinDirectiveParser::parse(u8(GetParam().line));
    EXPECT_EQ(r.kind, GetParam().kind);
    if (GetParam().kind == K::pin) {
        EXPECT_EQ(r.directive.text, u8(GetParam().text));
        EXPECT_EQ(r.directive.scope, GetParam().scope);
    }
}

using K = PinDirectiveParser::Result::Kind;
constexpr auto P = PinDirective::Scope::project;
constexpr auto G = PinDirective::Scope::global;

INSTANTIATE_TEST_SUITE_P(
    Lines, PinDirectives,
    ::testing::Values(PinCase{"/fixar usar pnpm", K::pin, "usar pnpm", P},
                      PinCase{"  /fixar-global responder curto ", K::pin, "responder curto", G},
                      PinCase{"/fixar", K::missingText, "", P}, PinCase{"/fixar    ", K::missingText, "", P},
                      PinCase{"/fixar-global", K::missingText, "", G}, PinCase{"/fixarx", K::none, "", P},
                      PinCase{"/FIXAR x", K::none, "", P},
                      PinCase{"Lembre que meu editor é o Vim", K::pin, "meu editor é o Vim", G},
                      PinCase{"MEMORIZE QUE Uso Fish", K::pin, "Uso Fish", G},
                      // The trimmed line lacks the prefix's trailing space.
                      PinCase{"lembre que", K::none, "", G}, PinCase{"", K::none, "", G}));

} // namespace
