// The one way to ask for the settings on a pane: before the application connects the
// pane waits and is announced; once it listens nothing waits.
#include "config/SettingsOpener.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orv;

namespace {

// Each test has its own opener, so neither a waiting pane nor a connection carries over.
class SettingsOpenerTest : public ::testing::Test {
protected:
    SettingsOpener opener;
};

TEST_F(SettingsOpenerTest, WithoutTheApplicationTheRequestWaitsAndIsAnnounced)
{
    EXPECT_FALSE(opener.hasOpenInApp());
    QSignalSpy announced(&opener, &SettingsOpener::openSettingsPane);
    opener.open();
    EXPECT_EQ(opener.pendingPane(), SettingsPane::providers) << "nothing asked for: providers";

    opener.open(SettingsPane::whatsapp);
    // Without an argument the waiting pane is asked for again; providers is only the fallback when
    // none waits.
    opener.open();
    EXPECT_EQ(opener.pendingPane(), SettingsPane::whatsapp) << "none asks again for the waiting pane";
    // Each of the three calls is announced, including the one that repeats the waiting pane.
    ASSERT_EQ(announced.size(), 3);
    EXPECT_EQ(announced.at(2).at(0).value<SettingsPane>(), SettingsPane::whatsapp);

    // Taking the pane also clears it, so it cannot be opened twice.
    EXPECT_EQ(opener.takePendingPane(), SettingsPane::whatsapp);
    EXPECT_EQ(opener.pendingPane(), std::nullopt);
}

TEST_F(SettingsOpenerTest, WithTheApplicationListeningEachRequestReachesItOnceAndNothingWaits)
{
    QSignalSpy announced(&opener, &SettingsOpener::openSettingsPane);
    opener.open(SettingsPane::mcp); // waits from before the application listens
    QList<SettingsPane> opened;
    QObject application;
    // Connecting to the signal is what makes hasOpenInApp() true. The waiting mcp pane is not
    // delivered on connection, so it never appears in opened.
    QObject::connect(&opener, &SettingsOpener::openInAppRequested, &application,
                     [&](SettingsPane pane) { opened.append(pane); });
    EXPECT_TRUE(opener.hasOpenInApp());

    opener.open(SettingsPane::general);
    // The direct request for general also cleared the waiting mcp; otherwise the open() below
    // would ask for mcp and not providers.
    EXPECT_EQ(opener.pendingPane(), std::nullopt);
    opener.open();
    EXPECT_EQ(opener.pendingPane(), std::nullopt);
    opener.open();
    EXPECT_EQ(opened, (QList<SettingsPane>{SettingsPane::general, SettingsPane::providers, SettingsPane::providers}))
        << "after a call the application took nothing waits, so none always means providers";
    EXPECT_EQ(announced.size(), 1) << "only the request made before the application listened";
}

} // namespace
