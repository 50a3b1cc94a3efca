/*
 * Checks small model types whose rules other code builds on: enums stored as text, the grouping of
 * settings panes, command output, plan risk and server configuration. Enum tests go through the
 * raw text in both directions, since stored values must match exactly. The remaining tests build a
 * value, change one part at a time and check the derived result after each step, so the order of
 * statements within them matters.
 */
#include "models/AgentPlan.h"
#include "models/ApprovalMode.h"
#include "models/CommandOutput.h"
#include "models/MCPServerConfig.h"
#include "models/SettingsPane.h"
#include "models/TabMode.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace orv;

namespace {

TEST(RawEnums, EveryTabModeReadsBackFromItsRawValue)
{
    for (TabMode mode : allCases<TabMode>())
        EXPECT_EQ(fromRaw<TabMode>(toRaw(mode)), mode) << toRaw(mode).toStdString();
    // A new mode changes this count on purpose, so that adding one also leads to a look at this
    // test.
    EXPECT_EQ(allCases<TabMode>().size(), 11u);
}

TEST(RawEnums, MatchExactlyWithoutTrimmingOrFoldingCase)
{
    EXPECT_FALSE(fromRaw<TabMode>(u"Terminal"));
    EXPECT_FALSE(fromRaw<TabMode>(u"diskanalyzer"));
    EXPECT_FALSE(fromRaw<TabMode>(u" git"));
    EXPECT_EQ(fromRaw<TabMode>(u"remoteRepos"), TabMode::remoteRepos);
    EXPECT_FALSE(fromRaw<ApprovalMode>(u"AutoAll"));
    EXPECT_FALSE(fromRaw<RiskLevel>(u"critical"));
    EXPECT_EQ(fromRaw<RiskLevel>(u"blocked"), RiskLevel::blocked);
}

TEST(RawEnums, RiskOrderFollowsDeclarationNotSpelling)
{
    // Spelled out, "high" sorts before "medium", so comparing the raw words would reverse these
    // two.
    EXPECT_LT(RiskLevel::medium, RiskLevel::high);
    EXPECT_EQ(label(ApprovalMode::autoAll).toUtf8().size(), 8);
}

TEST(SettingsPanes, EachSectionListsItsPanesInDeclarationOrderAndTogetherAllOfThemOnce)
{
    using P = SettingsPane;
    EXPECT_EQ(panes(SettingsPaneSection::integrations), (QList<P>{P::integration, P::mcp, P::whatsapp}));
    // Declared after the integration panes, listed after the terminal pane.
    EXPECT_EQ(panes(SettingsPaneSection::app),
              (QList<P>{P::clipboard, P::automations, P::general, P::releaseNotes, P::terminal, P::shortcuts,
                        P::permissions, P::autonomy}));
    QList<P> all;
    for (const SettingsPaneSection section : allCases<SettingsPaneSection>())
        all += panes(section);
    EXPECT_EQ(all.size(), 19);
    // Together with the total of 19 this rules out both a pane missing from every section and a
    // pane listed twice, which could cancel out in the total alone.
    for (const P pane : allCases<P>())
        EXPECT_EQ(all.count(pane), 1) << toRaw(pane).toStdString();
    EXPECT_EQ(title(P::providers), QStringLiteral("Provedores IA"));
    EXPECT_EQ(title(P::releaseNotes), QStringLiteral("Pacotes"));
    EXPECT_EQ(icon(P::autonomy), QStringLiteral("hand.raised.square"));
    EXPECT_EQ(title(SettingsPaneSection::ai), QStringLiteral("Inteligência Artificial"));

    EXPECT_FALSE(fromRaw<P>(u"Providers"));
    EXPECT_FALSE(fromRaw<P>(u"whatsApp"));
    EXPECT_EQ(fromRaw<P>(u"learnedContext"), P::learnedContext);
}

TEST(CommandOutput, CombinesAndTruncatesByCharacters)
{
    CommandOutput out;
    out.stdoutText = QStringLiteral("a");
    EXPECT_EQ(out.combinedOutput(), QStringLiteral("a"));
    out.stderrText = QStringLiteral("b");
    EXPECT_EQ(out.combinedOutput(), QStringLiteral("a\nb"));
    out.stdoutText.clear();
    EXPECT_EQ(out.combinedOutput(), QStringLiteral("b"));

    out.stderrText.clear();
    // Exactly 3000 characters is the longest text returned unchanged.
    out.stdoutText = QString(3000, u'x');
    EXPECT_EQ(out.truncatedOutput(), out.stdoutText);
    // 1500 letters on each side of one emoji make 3002 code units but 3001 characters, one over
    // the limit. The first and last 1500 are kept, the emoji falls out, and the notice reports the
    // characters and not the units.
    out.stdoutText = QString(1500, u'a') + QStringLiteral("\U0001F600") + QString(1500, u'z');
    EXPECT_EQ(out.truncatedOutput(), QString(1500, u'a') + QStringLiteral("\n... [truncated 3001 chars total] ...\n") +
                                         QString(1500, u'z'));
}

TEST(CommandOutput, SucceedsOnlyOnExitZeroWithoutTimeout)
{
    CommandOutput out;
    out.exitCode = 0;
    EXPECT_TRUE(out.succeeded());
    // The exit code is still 0 here, so the timeout alone turns the result into a failure.
    out.timedOut = true;
    EXPECT_FALSE(out.succeeded());
}

TEST(AgentPlan, HighestRiskCountsUnknownWordsAsHighAndIncludesNativeTools)
{
    AgentPlan plan;
    // A plan with nothing to run starts at the lowest level, and each addition below can only
    // raise it.
    EXPECT_EQ(plan.maxRiskLevel(), RiskLevel::readOnly);
    plan.commands = {{QStringLiteral("ls"), {}, QStringLiteral("readOnly")},
                     {QStringLiteral("rm x"), {}, QStringLiteral("low")}};
    EXPECT_EQ(plan.maxRiskLevel(), RiskLevel::low);
    // The tool name is matched despite its capitals and ranks above the "low" command, so the
    // maximum spans both lists.
    plan.orvToolCalls = QList<OrvPlanToolCall>{{QStringLiteral("Kill_Process"), {}}};
    EXPECT_EQ(plan.maxRiskLevel(), RiskLevel::medium);
    // A model may echo the list of choices instead of picking one. That is not a known word, so it
    // counts as high, erring on the side of caution.
    plan.commands.append({QStringLiteral("x"), {}, QStringLiteral("readOnly|low|medium|high")});
    EXPECT_EQ(plan.maxRiskLevel(), RiskLevel::high);
    // With the commands cleared as well, the high result can come only from this tool.
    plan.orvToolCalls = QList<OrvPlanToolCall>{{QStringLiteral("send_email"), {}}};
    plan.commands.clear();
    EXPECT_EQ(plan.maxRiskLevel(), RiskLevel::high);
}

TEST(MCPServerConfig, RequiresEveryMemberWithItsExactType)
{
    // Text that is not a JSON array gives an empty array here, so each literal must be an array
    // for a rejection to mean anything.
    const auto parse = [](const char *json) {
        return MCPServerConfig::listFromJson(QJsonDocument::fromJson(json).array());
    };
    auto ok = parse(R"([{"name":"fs","command":"npx","args":["-y","x"],"env":{"A":"1"},"enabled":true}])");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->at(0).env.value(QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(MCPServerConfig::listFromJson(MCPServerConfig::listToJson(*ok)), ok);
    // One wrong member rejects the whole list: here an environment value is a number, and in the
    // next line "enabled" is missing and gets no default.
    EXPECT_FALSE(parse(R"([{"name":"fs","command":"npx","args":[],"env":{"A":1},"enabled":true}])"));
    EXPECT_FALSE(parse(R"([{"name":"fs","command":"npx","args":[],"env":{}}])"));
}

} // namespace
