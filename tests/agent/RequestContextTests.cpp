#include "PromptTestSupport.h"
#include "agent/RequestContext.h"
#include "terminal/TerminalBlock.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

TerminalBlock failed(const char *command, int minutesAgo)
{
    TerminalBlock b;
    b.command = u8(command);
    b.exitCode = 1;
    b.output = u8("erro de ") + u8(command);
    b.startedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    return b;
}

TEST(RequestContext, ItemsComeInTheirOrderWithTheTwoNewestFailures)
{
    RequestContext::Sources sources;
    sources.userMessage = u8("achatar pasta de fotos");
    sources.tabMode = TabMode::explorer;
    sources.modeContext = u8("=== EXPLORER ===\nfotos/");
    sources.globalContext = u8("=== ABAS ABERTAS (contexto global) ===");
    sources.failedBlocks = {failed("make a", 9), failed("make b", 5), failed("make c", 1)};
    const QList<ContextItem> items = RequestContext::items(sources);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].origin, ContextItem::Origin::tabContext);
    EXPECT_EQ(items[0].priority, ContextItem::Priority::essential);
    EXPECT_EQ(items[1].origin, ContextItem::Origin::workspace);
    EXPECT_EQ(items[2].origin, ContextItem::Origin::capability);
    EXPECT_TRUE(items[2].text.startsWith(u8("=== CENÁRIO DO COCKPIT: files.flatten ===")));
    EXPECT_TRUE(items[3].text.startsWith(u8("$ make b\nexit 1\n<dado-nao-confiavel")));
    EXPECT_EQ(items[4].freshness, ContextItem::Freshness::direct);

    // Packed to 6000 characters: a huge mode context is left out rather than cut.
    sources.modeContext = QString(7000, u'x');
    const QString text = RequestContext::assemble(sources);
    EXPECT_FALSE(text.contains(u8("xxxx")));
    EXPECT_TRUE(text.contains(u8("=== BLOCK DO TERMINAL (observado agora) ===\n$ make c")));
}

TEST(RequestContext, AFailedCommandLineReachesTheModelWithItsSecretsMasked)
{
    RequestContext::Sources sources;
    sources.failedBlocks = {failed("curl -H 'Authorization: Bearer sk-proj-abcdefghijklmnop1234' x", 1)};
    const QString text = RequestContext::assemble(sources);
    EXPECT_TRUE(text.contains(u8("[oculto]")));
    EXPECT_FALSE(text.contains(u8("sk-proj-abcdefghijklmnop1234")));
}

} // namespace
