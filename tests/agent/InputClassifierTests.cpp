#include "agent/InputClassifier.h"
#include "agent/PinDirectiveParser.h"

#include "PromptTestSupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

struct InputLineCase {
    const char *line;
    LineRoute route;
    InputIntent intent;
};

void PrintTo(const InputLineCase &c, std::ostream *os)
{
    *os << '"' << c.line << (c.route == LineRoute::shellOrAgent ? "\" read" : "\" to the agent");
}

class Classification : public ::testing::TestWithParam<InputLineCase> {};

TEST_P(Classification, SendsTheLineWhereTheRulesSay)
{
    EXPECT_EQ(InputClassifier::classify(u8(GetParam().line), GetParam().route), GetParam().intent);
}

// A terminal tab's lines are read; the other kinds' go to the agent.
constexpr auto T = LineRoute::shellOrAgent;
constexpr auto R = LineRoute::agent;
constexpr auto S = InputIntent::shell;
constexpr auto A = InputIntent::agent;

INSTANTIATE_TEST_SUITE_P(
    Lines, Classification,
    ::testing::Values(InputLineCase{"", T, S}, InputLineCase{"   \n", R, S},
                      // Markers win in every tab kind.
                      InputLineCase{"!ls", R, S}, InputLineCase{"> ls", R, S},
                      InputLineCase{"$ ls", R, S}, InputLineCase{"? como libero espaço", T, A},
                      InputLineCase{"@notes.md resume", T, A}, InputLineCase{"AI explica isto", T, A},
                      InputLineCase{"ask what is this", T, A},
                      // Only terminal tabs look at commands.
                      InputLineCase{"ls -la", T, S}, InputLineCase{"ls -la", R, A},
                      InputLineCase{"/usr/bin/env python3", T, S}, InputLineCase{"./build.sh", T, S},
                      InputLineCase{"~/bin/run", T, S}, InputLineCase{"../x", T, S},
                      InputLineCase{"make install now please", T, S}, InputLineCase{"find . -name x -print", T, A},
                      InputLineCase{"git log --oneline | head -n 20 x y", T, S}, InputLineCase{"cat a && cat b c d e", T, S},
                      InputLineCase{"echo $(date) a b c d", T, S}, InputLineCase{"LS -la", T, A}, InputLineCase{"FOO=1 make", T, S},
                      InputLineCase{"explique o erro acima", T, A},
                      // A tab after the command is no word break: the first word runs to the first space.
                      InputLineCase{"ls\t-la", T, A}, InputLineCase{"A=1\tmake", T, S}));

TEST(InputRoute, TheRouteIsAppliedBeforeTheClassifier)
{
    EXPECT_EQ(InputClassifier::intent(u8("explique o erro"), InputRoute::terminal, T), S);
    EXPECT_EQ(InputClassifier::intent(u8("ls -la"), InputRoute::agent, T), A);
    EXPECT_EQ(InputClassifier::intent(u8("ls -la"), InputRoute::automatic, R), A);
    // An unreadable stored route: automatic.
    EXPECT_EQ(InputClassifier::intent(u8("ls -la"), fromRaw<InputRoute>(u"Auto"), T), S);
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

using PinKind = PinDirectiveParser::Result::Kind;
constexpr auto P = PinDirective::Scope::project;
constexpr auto G = PinDirective::Scope::global;

INSTANTIATE_TEST_SUITE_P(
    Lines, PinDirectives,
    ::testing::Values(PinCase{"/fixar usar pnpm", PinKind::pin, "usar pnpm", P},
                      PinCase{"  /fixar-global responder curto ", PinKind::pin, "responder curto", G},
                      PinCase{"/fixar", PinKind::missingText, "", P}, PinCase{"/fixar    ", PinKind::missingText, "", P},
                      PinCase{"/fixar-global", PinKind::missingText, "", G}, PinCase{"/fixarx", PinKind::none, "", P},
                      PinCase{"/FIXAR x", PinKind::none, "", P},
                      PinCase{"Lembre que meu editor é o Vim", PinKind::pin, "meu editor é o Vim", G},
                      PinCase{"MEMORIZE QUE Uso Fish", PinKind::pin, "Uso Fish", G},
                      // The trimmed line lacks the prefix's trailing space.
                      PinCase{"lembre que", PinKind::none, "", G}, PinCase{"", PinKind::none, "", G}));

} // namespace
