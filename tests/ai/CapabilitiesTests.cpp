/*
 * Checks how a model identifier is turned into a set of capabilities: tier, context window,
 * description and feature flags. A table of cases feeds one parameterised test that compares the
 * first three, and a separate test samples the flags of a few rows and of both fallbacks. Together
 * the cases pin the lookup order: an exact match, then the part before a colon, then a local
 * fallback for identifiers with a colon and a conservative one for the rest. The last test fixes
 * the ranking of tiers and their parsing from text.
 */
#include "ai/ModelCapabilities.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <algorithm>
#include <string_view>

using namespace orv;

namespace {

struct LookupCase {
    std::string_view name;
    QString identifier;
    ModelTier tier;
    int contextWindow;
    QString description;
    // GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported
    // by its name instead of a dump of the struct's bytes. The same name becomes the test's
    // suffix, so it must be unique and hold only letters, digits and underscores.
    friend void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }
};

class CapabilityLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(CapabilityLookup, ResolvesToTheExpectedRow)
{
    const LookupCase &c = GetParam();
    const ModelCapabilities caps = capabilities(c.identifier);
    EXPECT_EQ(caps.tier, c.tier);
    EXPECT_EQ(caps.contextWindow, c.contextWindow);
    EXPECT_EQ(caps.description, c.description);
}

// Descriptions are compared because tier and window can't tell all rows apart: gpt-5.5 and
// gpt-5.5-pro are both pro with 400000. The part before the colon must match whole, not as a
// prefix: llama3:8b gives 8000, while llama3.1:70b gives 128000.
INSTANTIATE_TEST_SUITE_P(
    Table, CapabilityLookup,
    ::testing::Values(
        LookupCase{"exact_gpt_5_5", "gpt-5.5", ModelTier::pro, 400000,
                   "Modelo flagship com raciocínio avançado e acesso completo a ferramentas"},
        LookupCase{"exact_match_wins_before_splitting", "gpt-5.5-pro", ModelTier::pro, 400000,
                   "Versão Pro (Responses API) — raciocínio estendido, sem streaming"},
        LookupCase{"ollama_tag_uses_its_base_model", "qwen2.5-coder:7b", ModelTier::local, 32768,
                   "Modelo local especializado em código"},
        LookupCase{"llama3_tag", "llama3:8b", ModelTier::local, 8000, "Modelo local rápido"},
        LookupCase{"llama3_1_tag_is_not_llama3", "llama3.1:70b", ModelTier::local, 128000, "Modelo local versátil"},
        LookupCase{"unknown_tag_is_a_local_model", "deepseek-r1:14b", ModelTier::local, 32768, "Modelo local Ollama"},
        LookupCase{"leading_colon_looks_up_the_rest_then_falls_back_local", ":latest", ModelTier::local, 32768,
                   "Modelo local Ollama"},
        LookupCase{"unknown_without_colon", "gpt-6", ModelTier::standard, 8000, "Modelo desconhecido — modo conservador"},
        LookupCase{"empty_identifier", "", ModelTier::standard, 8000, "Modelo desconhecido — modo conservador"},
        LookupCase{"no_case_folding", "GPT-5.5", ModelTier::standard, 8000, "Modelo desconhecido — modo conservador"},
        LookupCase{"no_prefix_matching", "gpt-5.5-2026", ModelTier::standard, 8000,
                   "Modelo desconhecido — modo conservador"},
        LookupCase{"gemini", "gemini-2.0-flash", ModelTier::lite, 1000000, "Ultra-rápido para tarefas simples"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Capabilities, FlagsOfRepresentativeRows)
{
    const ModelCapabilities pro = capabilities(QStringLiteral("gpt-5.4-pro"));
    EXPECT_TRUE(pro.requiresResponsesAPI);
    EXPECT_TRUE(pro.supportsReasoning);
    EXPECT_FALSE(pro.supportsReasoningWithTools);
    EXPECT_FALSE(pro.supportsStreaming);
    // An unset effort is a different result from the text "none": here the optional is empty,
    // while gpt-5.6-sol below holds "none".
    EXPECT_FALSE(pro.toolCallReasoningEffort);

    const ModelCapabilities nano = capabilities(QStringLiteral("gpt-5-nano"));
    EXPECT_FALSE(nano.supportsFileAccess);
    EXPECT_EQ(nano.maxToolCount, 16);
    EXPECT_EQ(nano.toolCallReasoningEffort, QStringLiteral("low"));
    EXPECT_EQ(capabilities(QStringLiteral("gpt-5.6-sol")).toolCallReasoningEffort, QStringLiteral("none"));

    const ModelCapabilities local = capabilities(QStringLiteral("mistral:latest"));
    EXPECT_FALSE(local.supportsVision);
    EXPECT_FALSE(local.supportsToolCalling);
    EXPECT_TRUE(local.supportsJsonMode);

    // The fallbacks are not interchangeable: a model taken for a local one keeps JSON mode, an
    // unknown one loses it.
    const ModelCapabilities unknown = ModelCapabilities::unknownModelFallback();
    EXPECT_TRUE(unknown.supportsStreaming);
    EXPECT_FALSE(unknown.supportsJsonMode);
    EXPECT_FALSE(unknown.supportsVision);
    const ModelCapabilities fallbackLocal = ModelCapabilities::localModelFallback();
    EXPECT_TRUE(fallbackLocal.supportsJsonMode);
    EXPECT_EQ(fallbackLocal.maxToolCount, 0);
}

TEST(Capabilities, TiersRankProHighest)
{
    EXPECT_GT(ModelTier::pro, ModelTier::standard);
    EXPECT_GT(ModelTier::lite, ModelTier::local);
    EXPECT_LT(ModelTier::local, ModelTier::pro);
    EXPECT_LE(ModelTier::lite, ModelTier::lite);
    std::array tiers{ModelTier::standard, ModelTier::pro, ModelTier::local, ModelTier::lite};
    // Sorting relies on the same less-than operator as the checks above, so the result runs from
    // the lowest tier to the highest.
    std::sort(tiers.begin(), tiers.end());
    EXPECT_EQ(tiers, (std::array{ModelTier::local, ModelTier::lite, ModelTier::standard, ModelTier::pro}));
    EXPECT_EQ(fromRaw<ModelTier>(u"pro"), ModelTier::pro);
    EXPECT_FALSE(fromRaw<ModelTier>(u"Pro"));
}

} // namespace
