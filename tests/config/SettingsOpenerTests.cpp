// The one way to ask for the settings on a pane: before the application's hook is
// installed the pane waits and is announced; with the hook nothing waits.
#include "config/SettingsOpener.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orv;

namespace {

class SettingsOpenerTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        SettingsOpener::setOpenInApp({});
        (void)SettingsOpener::takePendingPane();
    }
};

TEST_F(SettingsOpenerTest, WithoutTheHookTheRequestWaitsAndIsAnnounced)
{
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

TEST_F(SettingsOpenerTest, WithTheHookEachRequestCallsItOnceAndNothingWaits)
{
    QSignalSpy announced(&SettingsOpener::shared(), &SettingsOpener::openSettingsPane);
    SettingsOpener::open(SettingsPane::mcp); // waits from before the hook
    QList<SettingsPane> opened;
    SettingsOpener::setOpenInApp([&](SettingsPane pane) { opened.append(pane); });

    SettingsOpener::open(SettingsPane::general);
    EXPECT_EQ(SettingsOpener::pendingPane(), std::nullopt);
    SettingsOpener::open();
    EXPECT_EQ(SettingsOpener::pendingPane(), std::nullopt);
    SettingsOpener::open();
    EXPECT_EQ(opened, (QList<SettingsPane>{SettingsPane::general, SettingsPane::providers, SettingsPane::providers}))
        << "after a hooked call nothing waits, so none always means providers";
    EXPECT_EQ(announced.size(), 1) << "only the request made before the hook";
}

} // namespace
