// The input bar's value rules: routes, web addresses, agent markers, badges.
#include "agent/TabKindRegistry.h"
#include "ui/agent/InputRouting.h"
#include "support/QtPrinters.h"
#include "ui/shell/ApplicationTabKinds.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace R = orv::InputRouting;

namespace orv::test {
namespace {

// The kind as the application registers it.
const TabKind *routingKind(TabMode mode)
{
    // The registry is built on the first call and, being static, lives until the program ends, so
    // the pointer handed back stays valid after the return. With a plain local it would dangle.
    static const ApplicationTabKinds application = makeApplicationTabKinds();
    return &application.kinds->kind(mode);
}

TEST(InputRouting, UnknownStoredRoutesReadAsAutomatic)
{
    // Stored names are matched exactly, case included: "agent" is a route, while "Agent" falls
    // back to automatic just as a missing value does.
    EXPECT_EQ(R::routeFromRaw(u"agent"_s), InputRoute::agent);
    EXPECT_EQ(R::routeFromRaw(u"terminal"_s), InputRoute::terminal);
    EXPECT_EQ(R::routeFromRaw(u"Agent"_s), InputRoute::automatic);
    EXPECT_EQ(R::routeFromRaw(std::nullopt), InputRoute::automatic);
}

TEST(InputRouting, MarkersAndModesDecideTheIntent)
{
    struct Case {
        const char *text;
        TabMode mode;
        InputIntent intent;
    };
    // A marker outranks the tab: "$HOME" goes to the shell even in the explorer, and "? ls" to the
    // agent even in a terminal. Without a marker the tab counts, so "ls -la" is shell in a
    // terminal but agent in the explorer. In a terminal, a plain question still goes to the agent.
    const Case cases[] = {{"", TabMode::git, InputIntent::shell},
                          {"!ls", TabMode::git, InputIntent::shell},
                          {"$HOME", TabMode::explorer, InputIntent::shell},
                          {"? ls", TabMode::terminal, InputIntent::agent},
                          {"@server oi", TabMode::terminal, InputIntent::agent},
                          {"ls -la", TabMode::explorer, InputIntent::agent},
                          {"ls -la", TabMode::terminal, InputIntent::shell},
                          {"./build.sh", TabMode::terminal, InputIntent::shell},
                          {"FOO=1 make", TabMode::terminal, InputIntent::shell},
                          {"quais arquivos são maiores aqui?", TabMode::terminal, InputIntent::agent}};
    for (const Case &c : cases)
        EXPECT_EQ(R::classify(QString::fromUtf8(c.text), routingKind(c.mode)), c.intent) << c.text;
}

TEST(InputRouting, WebAddressesMarkersAndSlugs)
{
    EXPECT_EQ(R::detectURL(u"  www.exemplo.com.br "_s), QUrl(u"https://www.exemplo.com.br"_s));
    EXPECT_EQ(R::detectURL(u"HTTPS://Exemplo.com/A"_s), QUrl(u"HTTPS://Exemplo.com/A"_s));
    EXPECT_FALSE(R::detectURL(u"exemplo.com"_s));
    EXPECT_FALSE(R::detectURL(u"http://"_s));

    // The marker goes together with all the spaces after it. A lone "?" has nothing left to send,
    // so it comes back whole.
    EXPECT_EQ(R::strippedAgentMarker(u"?liste"_s), u"liste"_s);
    EXPECT_EQ(R::strippedAgentMarker(u"ai    faça"_s), u"faça"_s);
    EXPECT_EQ(R::strippedAgentMarker(u"?"_s), u"?"_s);
    EXPECT_EQ(R::strippedAgentMarker(u"Ask me"_s), u"Ask me"_s);

    EXPECT_EQ(R::attachmentsRequestText(1), u"Execute o que está descrito neste arquivo"_s);
    EXPECT_EQ(R::attachmentsRequestText(3), u"Analise os 3 arquivos anexados"_s);
}

TEST(InputRouting, TheBadgeFollowsTheTextInItsOrder)
{
    MCPServerConfig github;
    github.name = u"github"_s;
    github.command = u"npx"_s;
    // Copied before the changes, so the two servers differ in name and enabled state alone and the
    // cases below isolate those.
    MCPServerConfig off = github;
    off.name = u"off"_s;
    off.enabled = false;
    const QList<MCPServerConfig> servers{github, off};
    R::ContextFacts terminal{routingKind(TabMode::terminal), false, 0, std::nullopt};

    EXPECT_FALSE(R::intentBadge(u"   "_s, InputIntent::agent, terminal, servers));
    // The slash is looked at before the intent: the badge says Skill although the intent passed in
    // is shell.
    EXPECT_EQ(R::intentBadge(u"/"_s, InputIntent::shell, terminal, servers)->label, u"Skill"_s);
    EXPECT_EQ(R::intentBadge(u"@github abra"_s, InputIntent::agent, terminal, servers)->label, u"@github"_s);
    // A disabled server is not recognised by its mention, so the text gets the general agent
    // badge.
    EXPECT_EQ(R::intentBadge(u"@off abra"_s, InputIntent::agent, terminal, servers)->label, u"IA"_s);
    EXPECT_EQ(R::intentBadge(u"www.a.com"_s, InputIntent::agent, terminal, servers)->label, u"URL"_s);
    EXPECT_EQ(R::intentBadge(u"ls"_s, InputIntent::shell, terminal, servers)->label, u"Shell"_s);
    R::ContextFacts browsing = terminal;
    browsing.isBrowserOpen = true;
    // The same address as above, but with a browser open the label changes from URL to Web.
    EXPECT_EQ(R::intentBadge(u"www.a.com"_s, InputIntent::agent, browsing, servers)->label, u"Web"_s);

    R::ContextFacts explorer{routingKind(TabMode::explorer), false, 3, std::nullopt};
    EXPECT_EQ(R::contextBadge(explorer).label, QString::fromUtf8("Explorer \u00B7 3 selecionado(s)"));
    R::ContextFacts editor{routingKind(TabMode::textEditor), false, 0, u"/src/app/main.cpp"_s};
    // The badge shows the last part of the path, not its folders.
    EXPECT_EQ(R::contextBadge(editor).label, QString::fromUtf8("Editor \u00B7 main.cpp"));
    EXPECT_EQ(R::contextBadge({}).label, u"IA"_s);

    // The query is trimmed and compared without regard to case, so " GIT " finds github.
    EXPECT_EQ(R::searchServers(u" GIT "_s, servers).size(), 1);
    EXPECT_EQ(R::searchServers({}, servers).size(), 1) << "disabled servers are never offered";
    EXPECT_EQ(R::placeholder(routingKind(TabMode::settings), false), QString());
    // The flag wins over the tab kind: a git tab asks about the site.
    EXPECT_EQ(R::placeholder(routingKind(TabMode::git), true), u"Peça algo para o agente fazer no site..."_s);
}

} // namespace
} // namespace orv::test
