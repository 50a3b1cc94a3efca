// The integration pane's launcher and "Dock e Spotlight" sections, offscreen, over a
// configuration in a temporary folder.
#include "app/DockPresenter.h"
#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "integration/SpotlightIndexer.h"
#include "support/InMemorySecretStore.h"
#include "support/QtPrinters.h"
#include "ui/settings/CLIToolSection.h"
#include "ui/settings/DockAndSpotlightSettings.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// A missing child records a failure with its name, but the function still returns null. Callers
// dereference the result directly, so the printed name is the clue to the crash that follows.
template <typename T>
T *named(QWidget &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

TEST(CLIToolSectionView, InstallsAndRemovesOffTheGuiThreadAndSaysHowItWent)
{
    QTemporaryDir root;
    // Both folders lie in the temporary directory, so installing and removing leave the user's own
    // files alone.
    CLIInstaller::Environment env;
    env.installDirectory = root.filePath(u"bin"_s);
    env.privateDirectory = root.filePath(u"private"_s);
    // With no pkexec path the installer has no helper for raising privileges, so no password
    // prompt can hold up the test.
    env.pkexec.clear();
    CLIToolSection section(env);
    section.show();
    EXPECT_EQ(named<QLabel>(section, u"cliStatus"_s)->text(), u"Clique em Instalar para configurar"_s);

    // The spy is connected before the click, so the end of the work cannot be missed.
    QSignalSpy finished(&section, &CLIToolSection::finished);
    named<QPushButton>(section, u"cliInstall"_s)->click();
    // The work runs on another thread and its result is delivered by the event loop. Nothing runs
    // that loop before the wait below, so the busy state can be observed reliably.
    EXPECT_TRUE(section.isBusy());
    EXPECT_FALSE(named<QPushButton>(section, u"cliUninstall"_s)->isEnabled());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(named<QLabel>(section, u"cliOutcome"_s)->text(), u"CLI instalado com sucesso."_s);
    EXPECT_EQ(named<QLabel>(section, u"cliStatus"_s)->text(), u"Instalado: "_s + root.filePath(u"bin/orvane"_s));

    named<QPushButton>(section, u"cliUninstall"_s)->click();
    // wait() needs a new emission after it starts, so the signal from the installation does not
    // satisfy it.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(named<QLabel>(section, u"cliOutcome"_s)->text(), u"CLI removido."_s);
    EXPECT_EQ(named<QLabel>(section, u"cliStatus"_s)->text(), u"Clique em Instalar para configurar"_s);
}

// The configuration is declared before the presenter and the indexer because their callbacks read
// it through this fixture. Those callbacks fetch the setting at call time, so a switch clicked in
// the section takes effect without rebuilding either object.
class DockAndSpotlightView : public ::testing::Test {
protected:
    QTemporaryDir root;
    StoreWriter writer;
    OrvPersistence persistence{root.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    // The connection name was never opened, so the presenter holds a disconnected bus and cannot
    // reach the real desktop.
    DockPresenter dock{[this] { return config.get(Settings::dockAgentBadgeEnabled); },
                       QDBusConnection(u"orv-no-bus"_s)};
    // One recent directory is the only source with content. A full index therefore holds exactly
    // one item, and the counts below tell filled from emptied.
    SpotlightIndexer index{SpotlightIndexer::Sources{
        [this] { return config.get(Settings::spotlightIndexingEnabled); },
        [this] { return QList<RecentDirectory>{{root.path(), u"raiz"_s, QDateTime::currentDateTimeUtc()}}; },
        {},
        {}}};
};

TEST_F(DockAndSpotlightView, SwitchesStoreFirstThenClearOrRebuildTheIndex)
{
    // The final callback says whether the desktop's search uses the index. True leaves out the
    // "not applicable" label, and the last test passes false to get it.
    DockAndSpotlightSettings section(config, dock, index, nullptr, [] { return true; });
    section.show();
    for (const char *name : {"dockMenuEnabled", "dockAgentBadgeEnabled", "spotlightIndexingEnabled"})
        EXPECT_TRUE(named<QCheckBox>(section, QString::fromLatin1(name))->isChecked()) << name;
    EXPECT_EQ(section.findChild<QLabel *>(u"spotlightNotApplicable"_s), nullptr);
    auto *reindex = named<QPushButton>(section, u"reindexNow"_s);
    EXPECT_TRUE(reindex->isEnabled());

    reindex->click();
    EXPECT_EQ(index.items().size(), 1);
    EXPECT_EQ(named<QLabel>(section, u"reindexMessage"_s)->text(), u"Reindexado."_s);

    // One click stores the setting, empties the index and disables the reindex button.
    named<QCheckBox>(section, u"spotlightIndexingEnabled"_s)->click();
    EXPECT_FALSE(config.get(Settings::spotlightIndexingEnabled));
    EXPECT_TRUE(index.items().isEmpty()) << "switched off: every domain is emptied";
    EXPECT_FALSE(reindex->isEnabled());
    // Switching back on refills the index by itself, with no press of the reindex button.
    named<QCheckBox>(section, u"spotlightIndexingEnabled"_s)->click();
    EXPECT_EQ(index.items().size(), 1);

    named<QCheckBox>(section, u"dockMenuEnabled"_s)->click();
    EXPECT_FALSE(config.get(Settings::dockMenuEnabled));
}

TEST_F(DockAndSpotlightView, ADesktopWhoseSearchIgnoresTheIndexIsTold)
{
    DockAndSpotlightSettings section(config, dock, index, nullptr, [] { return false; });
    EXPECT_NE(section.findChild<QLabel *>(u"spotlightNotApplicable"_s), nullptr);
}

} // namespace
} // namespace orv::test
