/*
 * Exercises the list of writable folders behind the autonomy settings without any window. Tests
 * seed the setting through the config store, call load() so the logic picks it up, change the
 * list, then compare three views of the result: the logic's own list, the store's change signal,
 * and a second store reading the same folder on disk. The fixture's members are built in
 * declaration order, each later one from those above it, so that order must stay.
 */
#include "ui/agent/AutonomySettingsLogic.h"

#include "config/AgentSettings.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class AutonomySettings : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    OrvPersistence persistence{tmp.filePath(u"OrvOperator"_s), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    AutonomySettingsLogic logic{config};

    // What a fresh read of config.json holds: proves the list was written.
    QStringList stored()
    {
        // The second store sees the file and not this writer's queue, so pending changes have to
        // go out first.
        writer.flush();
        StoreWriter freshWriter; // nothing pending: what the file holds
        OrvPersistence fresh{tmp.filePath(u"OrvOperator"_s), freshWriter};
        return ConfigStore(fresh, secrets).get(Settings::autonomyWritablePaths);
    }
};

TEST_F(AutonomySettings, PickedFoldersAreMergedSortedAndSavedAtOnce)
{
    config.set(Settings::autonomyWritablePaths, {u"/srv/b"_s, u"/srv/d"_s});
    logic.load();
    // Created after the seeding write, so the one signal counted below belongs to add().
    QSignalSpy changed(&config, &ConfigStore::changed);

    // With b and d stored, the picks bring in c and a; the known d and the repeated c collapse,
    // leaving four sorted paths.
    logic.add({u"/srv/d"_s, u"/srv/c"_s, u"/srv/a"_s, u"/srv/c"_s});
    EXPECT_EQ(logic.paths(), (QStringList{u"/srv/a"_s, u"/srv/b"_s, u"/srv/c"_s, u"/srv/d"_s}));
    EXPECT_EQ(stored(), logic.paths());
    EXPECT_EQ(changed.count(), 1); // observers hear of it, so the next decision uses it

    logic.add({}); // a cancelled picker
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(logic.paths().size(), 4);
}

TEST_F(AutonomySettings, RemovingTheLastFolderShowsTheEmptyStateAgain)
{
    config.set(Settings::autonomyWritablePaths, {u"/srv/a"_s, u"/srv/b"_s});
    logic.load();
    EXPECT_FALSE(logic.showsEmptyState());
    EXPECT_TRUE(logic.showsRemoveAll());

    logic.remove(u"/srv/a"_s);
    EXPECT_EQ(stored(), QStringList{u"/srv/b"_s});
    logic.remove(u"/srv/b"_s);
    EXPECT_TRUE(logic.showsEmptyState());
    EXPECT_FALSE(logic.showsRemoveAll());
    // The empty list has to reach the file as well, or the last folder would return on the next
    // load.
    EXPECT_EQ(stored(), QStringList());

    logic.add({u"/x"_s, u"/y"_s});
    logic.removeAll();
    EXPECT_TRUE(logic.paths().isEmpty());
    EXPECT_EQ(stored(), QStringList());
}

TEST_F(AutonomySettings, AnUnreadableSettingLoadsAsNoFolders)
{
    // Goes past the typed setting and stores raw text, so load() meets a value it cannot parse as
    // a list.
    persistence.setConfig(u"autonomyWritablePaths"_s, u"[not json"_s);
    logic.load();
    EXPECT_TRUE(logic.showsEmptyState());
    EXPECT_EQ(AutonomySettingsLogic::rules().size(), 4); // the rules do not depend on the list
    EXPECT_EQ(AutonomySettingsLogic::removeHelp(u"/srv/a"_s), u"Remover /srv/a"_s);
    const AutonomySettingsLogic::PickerRequest request = AutonomySettingsLogic::pickerRequest();
    EXPECT_FALSE(request.title.startsWith(u"picker."_s)); // the catalogue has the texts
    EXPECT_FALSE(request.prompt.startsWith(u"picker."_s));
}

} // namespace
