// Registering kinds of tab and looking them up; what a kind nobody registered is.
#include "agent/PromptBuilder.h"
#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "support/LogCapture.h"

#include "PromptTestSupport.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

TabKind registryKind(TabMode mode, const char *title, const char *urlType)
{
    // Sets just the mode, title and address type. What else a kind has keeps its default, so a
    // test adds the part it is about.
    TabKind kind;
    kind.mode = mode;
    kind.title = u8(title);
    kind.urlType = u8(urlType);
    return kind;
}

TEST(TabKindRegistry, AKindRegistersOnceAndAnAddressTypeBelongsToOneKind)
{
    TabKindRegistry kinds;
    EXPECT_TRUE(kinds.add(registryKind(TabMode::git, "Git", "git")));
    EXPECT_TRUE(kinds.add(registryKind(TabMode::explorer, "Explorer", "explorer")));
    {
        // The capture lives only around the refused call. The newcomer has no address type, so the
        // refusal can only be due to its mode.
        LogCapture log;
        EXPECT_FALSE(kinds.add(registryKind(TabMode::git, "Outro Git", "")));
        EXPECT_TRUE(log.contains(u8("general"), u8("Tab kind git registered twice; the first registration stays")));
    }
    EXPECT_EQ(kinds.find(TabMode::git)->title, u8("Git")) << "the first registration stays";

    // A taken type is dropped from the newcomer, which still registers.
    EXPECT_TRUE(kinds.add(registryKind(TabMode::textEditor, "Editor", "git")));
    // The type still leads to its first holder, and the editor is left with an empty one.
    EXPECT_EQ(kinds.modeForUrlType(u8("git")), TabMode::git);
    EXPECT_TRUE(kinds.find(TabMode::textEditor)->urlType.isEmpty());

    EXPECT_EQ(kinds.modeForUrlType(u8("explorer")), TabMode::explorer);
    EXPECT_EQ(kinds.modeForUrlType(u8("Explorer")), std::nullopt) << "exact, as written in the address";
    // The editor now has an empty type, so a plain comparison of texts would find it here.
    EXPECT_EQ(kinds.modeForUrlType(QString()), std::nullopt) << "a kind without a type is not opened by an empty one";
    QList<TabMode> order;
    for (const TabKind &kind : kinds.kinds())
        order.append(kind.mode);
    // Kinds are listed in the order of registration, and the refused second Git leaves no trace.
    EXPECT_EQ(order, (QList<TabMode>{TabMode::git, TabMode::explorer, TabMode::textEditor}));
}

TEST(TabKindRegistry, AnUnregisteredKindIsAStandInThatTakesNoRequests)
{
    TabKindRegistry kinds;
    kinds.add(registryKind(TabMode::git, "Git", "git"));
    EXPECT_EQ(kinds.find(TabMode::cockpit), nullptr);
    const TabKind &standIn = kinds.kind(TabMode::cockpit);
    EXPECT_EQ(standIn.mode, TabMode::cockpit);
    EXPECT_EQ(standIn.title, u8("cockpit"));
    EXPECT_FALSE(standIn.icon.isEmpty());
    EXPECT_FALSE(standIn.takesRequests);
    EXPECT_TRUE(standIn.urlType.isEmpty());
    // Compares addresses, not contents: a second lookup must return the same object, so a
    // reference held from the first stays good.
    EXPECT_EQ(&kinds.kind(TabMode::cockpit), &standIn) << "one stand-in per kind, kept";
    // A copy keeps its registrations.
    const TabKindRegistry copy = kinds;
    EXPECT_EQ(copy.kind(TabMode::git).title, u8("Git"));
}

// A kind gives only the parts of its prompt it has; the rest is the shell's.
TEST(TabKindRegistry, APromptPartAKindLeavesEmptyIsTheShells)
{
    auto kinds = std::make_shared<TabKindRegistry>();
    // Only the role is filled in. The index stays empty and so has to come from the shell.
    TabKind git = registryKind(TabMode::git, "Git", "git");
    git.prompt.role = [](const PromptPlatform &) { return u8("\n\nPAPEL DO GIT"); };
    kinds->add(git);
    PromptWorld world;
    PromptEnvironment environment = world.environment();
    // The registry is put in before the builder is made from the environment.
    environment.tabKinds = kinds;
    const PromptBuilder builder(environment);

    const AgentInput input = richInput(TabMode::git, u8("faz o commit"));
    const QList<ChatMessage> messages = builder.buildMessages(input);
    const TabPrompt shell = TabPrompts::shell();
    // The end of the system message joins both sources: the shell's index, then the role that the
    // git kind gave.
    EXPECT_TRUE(messages[0].content.endsWith(shell.index(environment.platform) + u8("\n\nPAPEL DO GIT")));
    // The git kind gives no context of its own, so the second message is the bare user prompt.
    EXPECT_EQ(messages[1].content, builder.buildUserPrompt(input, environment.personal(input.currentDirectory)));

    // Without any registry every kind is spoken to as a shell.
    environment.tabKinds.reset();
    const QList<ChatMessage> plain = PromptBuilder(environment).buildMessages(input);
    // The input is still a git tab, but with no registry to ask, the role is the shell's too.
    EXPECT_TRUE(plain[0].content.endsWith(shell.role(environment.platform)));
}

} // namespace
