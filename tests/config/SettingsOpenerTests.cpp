// The one way to ask for the settings on a pane: before the application connects the
// pane waits and is announced; once it listens nothing waits.
#include "config/SettingsOpener.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orv;

namespace {

class SettingsOpenerTest : public ::testing::Test {
protected:
    // The pane is the opener's own state; what waits from another test goes.
    void SetUp() override { (void)SettingsOpener::takePendingPane(); }
    void TearDown() override { (void)SettingsOpener::takePendingPane(); }
};

TEST_F(SettingsOpenerTest, WithoutTheApplicationTheRequestWaitsAndIsAnnounced)
{
    EXPECT_FALSE(SettingsOpener::hasOpenInApp());
    QSignalSpy announced(&SettingsOpener::shared(), &SettingsOpener::openSettingsPane);
    SettingsOpener::open();
    EXPECT_EQ(SettingsOpener::pendingPane(), SettingsPane::providers) << "nothing asked for: providers";

    SettingsOpener::open(SettingsPane::whatsapp);
    SettingsOpener::open();
    EXPECT_EQ(SettingsOpener::pendingPane(), SettingsPane::whatsapp) << "none asks again for the waiting pane";
    ASSERT_EQ(announced.size(), 3);
    EXPECT_EQ(announced.at(2).at(0).value<SettingsPane>(), SettingsPane::whatsapp);

    EXPECT_EQ(SettingsOpener::takePendingPane(), SettingsPane::whatsapp);
    EXPECT_EQ(SettingsOpener::pendingPane(), std::nullopt);
}

TEST_F(SettingsOpenerTest, WithTheApplicationListeningEachRequestReachesItOnceAndNothingWaits)
{
    QSignalSpy announced(&SettingsOpener::shared(), &SettingsOpener::openSettingsPane);
    SettingsOpener::open(SettingsPane::mcp); // waits from before the application listens
    QList<SettingsPane> opened;
    QObject application;
    QObject::connect(&SettingsOpener::shared(), &SettingsOpener::openInAppRequested, &application,
                     [&](SettingsPane pane) { opened.append(pane); });
    EXPECT_TRUE(SettingsOpener::hasOpenInApp());

    SettingsOpener::open(SettingsPane::general);
    EXPECT_EQ(SettingsOpener::pendingPane(), std::nullopt);
    SettingsOpener::open();
    EXPECT_EQ(SettingsOpener::pendingPane(), std::nullopt);
    SettingsOpener::open();
    EXPECT_EQ(opened, (QList<SettingsPane>{SettingsPane::general, SettingsPane::providers, SettingsPane::providers}))
        << "after a call the application took nothing waits, so none always means providers";
    EXPECT_EQ(announced.size(), 1) << "only the request made before the application listened";
}

} // namespace
