/*
 * Drives the Finder settings section through its real widgets and checks both what they show and
 * what reaches the configuration. The fixture builds a configuration in a temporary folder, a
 * publisher with fixed automatic folders, and a section whose extension probe and folder picker
 * read fixture fields. A test changes those fields, clicks, then compares the widgets with the
 * stored setting. An empty stored folder list means automatic mode, and several tests rest on that
 * rule. The last test covers the list height calculation without any widget.
 */
#include "ui/settings/FinderIntegrationSettings.h"

#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "integration/FinderStatusPublisher.h"
#include "support/InMemorySecretStore.h"
#include "support/ManualTimerSource.h"
#include "ui/settings/FinderIntegrationSettingsLogic.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orv {
namespace {

// Member order matters: each object is built from those above it, and destruction runs backwards.
// The section comes last, so it goes away before the publisher and configuration it was given.
struct FinderSection : ::testing::Test {
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    test::ManualTimerSource timers;
    FinderStatusPublisher publisher{{config, [] { return QStringList{QStringLiteral("/p1"), QStringLiteral("/p2")}; },
                                     [] { return QStringList{QStringLiteral("/r1")}; },
                                     [] { return std::optional<QString>(); }, &timers}};
    bool installed = false;
    // What the folder picker returns. No value stands for a cancelled dialog, which differs from a
    // list of folders.
    std::optional<QStringList> picked;
    std::unique_ptr<FinderIntegrationSettings> section;

    // Can be called again inside a test. The new section is built from the current configuration
    // before the assignment destroys the old one.
    void SetUp() override
    {
        FinderIntegrationSettings::Services services{config, &publisher};
        // Both callbacks read the fixture when they are called, so a test can change installed or
        // picked after the section exists.
        services.extensionInstalled = [this] { return installed; };
        services.pickFolders = [this](QWidget *) { return picked; };
        section = std::make_unique<FinderIntegrationSettings>(services);
        section->show();
    }
    // Returns null when no child has that type and name. The callers dereference the result at
    // once, so a renamed widget crashes the test instead of failing a check.
    template <typename W>
    W *find(const char *name) const { return section->findChild<W *>(QString::fromLatin1(name)); }
    QStringList listed() const
    {
        QStringList rows;
        for (int i = 0; i < find<QListWidget>("finderWatchedRoots")->count(); ++i)
            rows << find<QListWidget>("finderWatchedRoots")->item(i)->text();
        return rows;
    }
};

TEST_F(FinderSection, AFreshProfileWatchesAutomaticallyAndHasNotPublished)
{
    EXPECT_EQ(find<QLabel>("finderExtensionState")->text(), QStringLiteral("Desativada"));
    // Without the extension the switch cannot be used, yet it still shows the stored choice as on.
    EXPECT_FALSE(find<QCheckBox>("finderBadgesEnabled")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>("finderBadgesEnabled")->isChecked());
    EXPECT_FALSE(find<QListWidget>("finderWatchedRoots")->isVisible());
    EXPECT_FALSE(find<QPushButton>("finderAutomaticRoots")->isVisible());
    EXPECT_EQ(find<QLabel>("finderPublishStatus")->text(), QStringLiteral("Nenhuma publicação ainda"));

    installed = true;
    // Makes the section ask the probe again, since changing the field sends no signal.
    section->refreshExtensionState();
    EXPECT_EQ(find<QLabel>("finderExtensionState")->text(), QStringLiteral("Ativa"));
    EXPECT_TRUE(find<QCheckBox>("finderBadgesEnabled")->isEnabled());
}

TEST_F(FinderSection, AddingInAutomaticModeKeepsTheAutomaticFoldersFirst)
{
    // The automatic folders /p1, /p2 and /r1 are written out first. "/x/./y/" is then cleaned to
    // "/x/y", while "/p1" and the second "/x/y" are dropped as duplicates, which leaves four
    // entries.
    picked = QStringList{QStringLiteral("/x/./y/"), QStringLiteral("/p1"), QStringLiteral("/x/y")};
    find<QPushButton>("finderAddRoot")->click();
    const QStringList expected{QStringLiteral("/p1"), QStringLiteral("/p2"), QStringLiteral("/r1"), QStringLiteral("/x/y")};
    EXPECT_EQ(config.get(Settings::finderWatchedRoots), expected);
    EXPECT_EQ(listed(), expected);
    EXPECT_TRUE(find<QPushButton>("finderAutomaticRoots")->isVisible());

    picked.reset(); // a cancelled picker changes nothing
    find<QPushButton>("finderAddRoot")->click();
    EXPECT_EQ(config.get(Settings::finderWatchedRoots), expected);

    // Going back to automatic empties the stored list, so the folders fixed by the earlier
    // addition are forgotten.
    find<QPushButton>("finderAutomaticRoots")->click();
    EXPECT_TRUE(config.get(Settings::finderWatchedRoots).isEmpty());
    EXPECT_FALSE(find<QListWidget>("finderWatchedRoots")->isVisible());
}

TEST_F(FinderSection, RemovingTheLastFolderReturnsToAutomatic)
{
    picked = QStringList{QStringLiteral("/only")};
    // The folder is stored before SetUp runs again, so the rebuilt section starts with one row to
    // select.
    config.set(Settings::finderWatchedRoots, {QStringLiteral("/only")});
    SetUp();
    find<QListWidget>("finderWatchedRoots")->setCurrentRow(0);
    find<QPushButton>("finderRemoveRoot")->click();
    // No separate mode flag has to be reset: removing the only entry leaves the empty list that
    // means automatic.
    EXPECT_TRUE(config.get(Settings::finderWatchedRoots).isEmpty());
}

TEST_F(FinderSection, SwitchingBadgesOffHidesTheFoldersAndClearsTheSnapshot)
{
    installed = true;
    section->refreshExtensionState();
    find<QCheckBox>("finderBadgesEnabled")->setChecked(false);
    // Reads the raw stored text by key, which proves that the switch wrote an explicit "false" and
    // did not just change on screen.
    EXPECT_EQ(config.text(Settings::finderBadgesEnabled.key), QStringLiteral("false"));
    EXPECT_FALSE(find<QListWidget>("finderWatchedRoots")->isVisible());
    EXPECT_FALSE(find<QLabel>("finderPublishStatus")->isVisible());
}

TEST(FinderIntegrationSettingsLogic, ListHeightGrowsToAScrollingBox)
{
    // The results fit 22 per row plus 8, capped at 120: one row gives 30, five give 118, and eight
    // would give 184 but stop at 120. From six rows on the list has to scroll.
    EXPECT_EQ(FinderIntegrationSettingsLogic::listHeight(1), 30);
    EXPECT_EQ(FinderIntegrationSettingsLogic::listHeight(5), 118);
    EXPECT_EQ(FinderIntegrationSettingsLogic::listHeight(8), 120);
}

} // namespace
} // namespace orv
