/*
 * Checks OrvPersistence, which keeps settings, flags, tabs and the sidebar's state in separate
 * JSON files under one base folder. Setters change the values in memory and queue a write, so the
 * helpers flush the writer before they touch a file. A file that fails to load is locked against
 * later saves, while settings and flags go on working in memory for the run. Tabs and sidebar
 * state are read again from their files at each load, which lets a test swap the content under a
 * live object.
 */
#include "config/OrvPersistence.h"

#include "config/StoreWriter.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

class Persistence : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString base() const { return tmp.filePath(QStringLiteral("OrvOperator")); }
    QString file(const QString &name) const { return base() + u'/' + name; }
    void put(const QString &name, const QByteArray &bytes)
    {
        // Lets queued writes land first; otherwise one of them could replace the bytes put here.
        writer.flush();
        QDir().mkpath(base());
        ASSERT_TRUE(writeFileAtomically(file(name), bytes).has_value());
    }
    QByteArray bytesOf(const QString &name)
    {
        writer.flush();
        // Dereferenced without a check, so the file must exist by the time this is called.
        return *readWholeFile(file(name));
    }
    QJsonObject jsonOf(const QString &name) { return QJsonDocument::fromJson(bytesOf(name)).object(); }
};

TEST_F(Persistence, FirstSettingCreatesConfigWithThatOneMember)
{
    OrvPersistence p(base(), writer);
    EXPECT_FALSE(p.getConfig(QStringLiteral("defaultProvider")));
    p.setConfig(QStringLiteral("defaultProvider"), QStringLiteral("gemini"));
    p.setConfig(QStringLiteral("defaultProvider"), QStringLiteral("ollama"));
    // Keys keep their case: this adds a second member and leaves defaultProvider at ollama, the
    // later of its two values.
    p.setConfig(QStringLiteral("DefaultProvider"), QStringLiteral("x"));
    EXPECT_EQ(jsonOf(QStringLiteral("config.json")),
              (QJsonObject{{QStringLiteral("DefaultProvider"), QStringLiteral("x")},
                           {QStringLiteral("defaultProvider"), QStringLiteral("ollama")}}));
    EXPECT_EQ(OrvPersistence(base(), writer).getConfig(QStringLiteral("defaultProvider")), QStringLiteral("ollama"));
}

TEST_F(Persistence, BaseFolderIsCreatedOwnerOnly)
{
    OrvPersistence p(base(), writer);
    EXPECT_EQ(p.baseDirectory(), base());
    // The mask joins both read bits, so read access for either the group or others fails the test.
    EXPECT_FALSE(QFile::permissions(base()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
}

TEST_F(Persistence, MissingFlagsReadFalse)
{
    put(QStringLiteral("flags.json"), R"({"historyPanelOpen": true})");
    OrvPersistence p(base(), writer);
    EXPECT_TRUE(p.getFlag(QStringLiteral("historyPanelOpen")));
    EXPECT_FALSE(p.getFlag(QStringLiteral("fileBrowserOpen")));
    EXPECT_FALSE(p.getFlag(QStringLiteral("hasCompletedPermissionsOnboarding")));
}

// A config.json with one number among the texts must never be overwritten: the user
// would lose every setting at the next change.
TEST_F(Persistence, UnreadableConfigIsLoggedKeptAndNeverWrittenOver)
{
    const QByteArray original = R"({"defaultProvider": "gemini", "terminalFontSize": 14})";
    put(QStringLiteral("config.json"), original);
    test::LogCapture log;
    OrvPersistence p(base(), writer);
    EXPECT_FALSE(p.getConfig(QStringLiteral("defaultProvider")));
    EXPECT_TRUE(log.contains(QStringLiteral("config"), QStringLiteral("Failed to load config.json: ")));
    const Result<void> saved = p.setConfig(QStringLiteral("defaultProvider"), QStringLiteral("openAI"));
    ASSERT_FALSE(saved.has_value()) << "the refusal is the caller's to show";
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral("config.json")));
    EXPECT_EQ(p.getConfig(QStringLiteral("defaultProvider")), QStringLiteral("openAI")); // in effect for the run
    EXPECT_EQ(bytesOf(QStringLiteral("config.json")), original);
    ASSERT_EQ(p.unreadableFiles().size(), 1);
    EXPECT_EQ(p.unreadableFiles().first().name, QStringLiteral("config.json"));
}

TEST_F(Persistence, SessionWithoutActiveTabLoadsButATabWithoutIsPinnedDoesNot)
{
    // The provider, approval mode and tab mode are unknown words on purpose. Loading accepts them
    // as plain text, and toTerminalTab() then falls back to ollama, riskBased and terminal.
    put(QStringLiteral("session_tabs.json"),
        R"({"tabs":[{"title":"T","currentDirectory":"/","provider":"x","model":"m",
                     "approvalMode":"y","tabMode":"z","isPinned":false}]})");
    OrvPersistence p(base(), writer);
    auto s = p.loadTabs();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->activeTabIndex);
    EXPECT_FALSE(s->activeTabId);
    ASSERT_EQ(s->tabs.size(), 1);

    const TerminalTab tab = s->tabs[0].toTerminalTab();
    EXPECT_EQ(tab.provider, ProviderType::ollama);
    EXPECT_EQ(tab.approvalMode, ApprovalMode::riskBased);
    EXPECT_EQ(tab.tabMode, TabMode::terminal);
    EXPECT_NE(s->tabs[0].toTerminalTab().id, tab.id); // no saved id: a new one each time

    // The same tab without isPinned. That member is required, unlike the active tab or the tab's
    // id, and one faulty tab makes the whole load fail.
    put(QStringLiteral("session_tabs.json"),
        R"({"tabs":[{"title":"T","currentDirectory":"/","provider":"x","model":"m",
                     "approvalMode":"y","tabMode":"z"}]})");
    EXPECT_FALSE(p.loadTabs());
    // After the failed load this save must be dropped; if it were written, the empty list would
    // wipe out the user's tabs.
    p.saveTabs({}, std::nullopt, std::nullopt);
    EXPECT_TRUE(bytesOf(QStringLiteral("session_tabs.json")).contains("\"approvalMode\":\"y\""));
}

TEST_F(Persistence, SavedTabsListMembersSortedAndOmitAbsentOptionals)
{
    OrvPersistence p(base(), writer);
    SavedTab t;
    // Given in lower case, but expected in upper case in the file.
    t.id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    t.title = QStringLiteral("Mosaico");
    t.currentDirectory = QStringLiteral("/home/u");
    t.provider = QStringLiteral("openAI");
    t.model = QStringLiteral("gpt-5.5");
    t.approvalMode = QStringLiteral("autoAll");
    t.tabMode = QStringLiteral("mosaic");
    t.mosaicLayout = MosaicNode::threePane(QStringLiteral("/home/u"));
    p.saveTabs({t}, std::nullopt, std::nullopt);

    const QByteArray bytes = bytesOf(QStringLiteral("session_tabs.json"));
    EXPECT_FALSE(bytes.contains("activeTabIndex"));
    EXPECT_FALSE(bytes.contains("activeTabId"));
    EXPECT_FALSE(bytes.contains("editorFilePath"));
    EXPECT_TRUE(bytes.contains("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    // Alphabetical order puts approvalMode before title, although the code above sets title first.
    EXPECT_LT(bytes.indexOf("\"approvalMode\""), bytes.indexOf("\"title\""));

    const auto back = p.loadTabs();
    ASSERT_TRUE(back);
    const TerminalTab tab = back->tabs[0].toTerminalTab();
    EXPECT_EQ(tab.provider, ProviderType::openAI);
    EXPECT_EQ(tab.mosaicLayout, t.mosaicLayout);

    // Index 0 is a real value and must be written, not mistaken for an absent one.
    p.saveTabs({t}, 0, t.id);
    EXPECT_EQ(p.loadTabs()->activeTabIndex, 0);
    EXPECT_EQ(p.loadTabs()->activeTabId, t.id);
}

TEST_F(Persistence, RawValuesAreComparedWithTheirCase)
{
    SavedTab t;
    // Each word differs from a known one by case alone, such as openai for openAI, so a comparison
    // that ignored case would accept it and miss the fallbacks below.
    t.provider = QStringLiteral("openai");
    t.approvalMode = QStringLiteral("AutoAll");
    t.tabMode = QStringLiteral("Git");
    const TerminalTab tab = t.toTerminalTab();
    EXPECT_EQ(tab.provider, ProviderType::ollama);
    EXPECT_EQ(tab.approvalMode, ApprovalMode::riskBased);
    EXPECT_EQ(tab.tabMode, TabMode::terminal);
}

TEST_F(Persistence, SidebarStateRoundTripsAndAMalformedOneIsNotReplaced)
{
    OrvPersistence p(base(), writer);
    EXPECT_FALSE(p.loadSidebarState());
    // The fraction in 240.5 shows that the number is not rounded on its way through the file.
    const SidebarState s{{QStringLiteral("/a"), QStringLiteral("/a/b")}, 240.5, QStringLiteral("/a")};
    p.saveSidebarState(s);
    EXPECT_EQ(p.loadSidebarState(), s);

    // Valid JSON with the folder list and the root path but no member for the number. The object
    // has already loaded this file once without trouble, so the refusal has to follow the latest
    // load.
    put(QStringLiteral("sidebar_state.json"), R"({"expandedFolders":[], "rootPath":"/"})");
    EXPECT_FALSE(p.loadSidebarState());
    p.saveSidebarState(s);
    EXPECT_EQ(bytesOf(QStringLiteral("sidebar_state.json")), QByteArray(R"({"expandedFolders":[], "rootPath":"/"})"));
}

TEST_F(Persistence, DeletedFolderMakesWritesFailLoudlyWhileReadsKeepTheRunsValues)
{
    OrvPersistence p(base(), writer);
    p.setFlag(QStringLiteral("fileBrowserOpen"), true);
    // Puts the first flag on disk before the folder goes, so the failure seen below belongs to the
    // second flag's write.
    writer.flush();
    QDir(base()).removeRecursively();
    test::LogCapture log;
    QSignalSpy failed(&writer, &StoreWriter::writeFailed);
    EXPECT_TRUE(p.setFlag(QStringLiteral("historyPanelOpen"), true).has_value()) << "queued; the writer reports";
    writer.flush();
    EXPECT_TRUE(log.contains(QStringLiteral("config"), QStringLiteral("Failed to save flags.json: ")));
    // flush() finishes the write, but the signal is delivered when this thread's event loop runs,
    // so the spy can still wait for it here.
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_TRUE(failed.first().value(0).value<Error>().message.contains(QStringLiteral("flags.json")));
    // The file is gone with its folder, so both answers come from memory, including the flag whose
    // write failed.
    EXPECT_TRUE(p.getFlag(QStringLiteral("fileBrowserOpen")));
    EXPECT_TRUE(p.getFlag(QStringLiteral("historyPanelOpen")));
}

} // namespace
