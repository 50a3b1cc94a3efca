// The clipboard pane offscreen: what shows with recording off and on, the retention
// stepper, the ignored applications and "Apagar não fixados" asking first.
#include "ui/settings/ClipboardSettingsView.h"

#include "config/ClipboardSettings.h"
#include "tools/ClipboardHistoryStore.h"

#include "support/EventDrain.h"
#include "support/SettingPins.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace orv::test {
namespace {

// The order of the members matters: the store is built from the settings' folder, configuration
// and writer, and is destroyed before them.
struct PaneWorld {
    SettingsWorld settings;
    ClipboardHistoryStore store{settings.tmp.filePath(u"clipboard-history.json"_s),
                                ClipboardHistoryStore::Services{settings.config, settings.writer,
                                                                QGuiApplication::clipboard()}};
};

// Returns the application ids in row order, leaving out hidden rows, which findChildren would
// return as well.
QStringList shownApps(QWidget &pane)
{
    QStringList out;
    for (QWidget *row : pane.findChildren<QWidget *>(u"excludedApp"_s)) {
        if (row->isVisibleTo(&pane))
            out << row->findChild<QLabel *>()->text();
    }
    return out;
}

TEST(ClipboardSettingsPane, OnShowsTheControlsAndOffStopsPollingButKeepsEntries)
{
    PaneWorld world;
    ClipboardSettingsView pane(world.settings.config, world.store);
    pane.show();
    QWidget *part = pane.findChild<QWidget *>(u"clipboardEnabledPart"_s);
    // Recording is off by default. isVisibleTo asks whether the part would show within the pane,
    // whatever the state of the pane's own window.
    EXPECT_FALSE(part->isVisibleTo(&pane));

    pane.findChild<QCheckBox *>(u"clipboardEnabled"_s)->click();
    // Posted events are delivered before the checks, here and after the later clicks, so that
    // updates queued by the click have run.
    drainPostedEvents();
    EXPECT_TRUE(world.store.isPolling());
    EXPECT_TRUE(part->isVisibleTo(&pane));
    EXPECT_EQ(shownApps(pane).size(), 5) << "the five password managers by default";

    (void)world.store.capture(u"a"_s, std::nullopt, QDateTime::currentDateTimeUtc());
    drainPostedEvents();
    EXPECT_EQ(pane.findChild<QLabel *>(u"clipboardCount"_s)->text(), u"1 item(ns) guardados"_s);

    pane.findChild<QCheckBox *>(u"clipboardEnabled"_s)->click();
    drainPostedEvents();
    EXPECT_FALSE(world.store.isPolling());
    // Turning recording off stops the polling but does not delete what was kept.
    EXPECT_EQ(world.store.entries().size(), 1);
    EXPECT_FALSE(part->isVisibleTo(&pane));
}

TEST(ClipboardSettingsPane, HoursStayInRangeAndAppsAreAddedTrimmedOnce)
{
    PaneWorld world;
    // Set before the pane is made, so the controls are there from the start.
    world.settings.config.set(Settings::clipboardHistoryEnabled, true);
    ClipboardSettingsView pane(world.settings.config, world.store);
    pane.show();
    auto *hours = pane.findChild<QSpinBox *>(u"clipboardHours"_s);
    EXPECT_EQ(hours->value(), 12);
    // Values outside the range move to its nearest end, and that value is what gets saved: 0
    // becomes 1 hour, 500 becomes 168, which is seven days.
    hours->setValue(0);
    EXPECT_EQ(world.settings.onDisk("clipboardRetentionHours"), u"1"_s);
    hours->setValue(500);
    EXPECT_EQ(world.settings.onDisk("clipboardRetentionHours"), u"168"_s);

    auto *field = pane.findChild<QLineEdit *>(u"clipboardNewApp"_s);
    auto *add = pane.findChild<QPushButton *>(u"clipboardAddApp"_s);
    field->setText(u"  org.keepassxc.KeePassXC \n"_s);
    add->click();
    drainPostedEvents();
    // The field is emptied only when the id was accepted; the refused duplicate below stays in it.
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(shownApps(pane).last(), u"org.keepassxc.KeePassXC"_s);
    field->setText(u"org.keepassxc.KeePassXC"_s);
    add->click();
    drainPostedEvents();
    EXPECT_EQ(field->text(), u"org.keepassxc.KeePassXC"_s) << "a listed id changes nothing";
    // Five defaults and one addition; the duplicate added no row.
    EXPECT_EQ(shownApps(pane).size(), 6);

    // Looks up the first remove button again each time, since a pointer from before a removal may
    // be stale. The inner check ends the loop once no row shows, even if a hidden button can still
    // be found.
    while (auto *remove = pane.findChild<QPushButton *>(u"removeExcludedApp"_s)) {
        remove->click();
        drainPostedEvents();
        if (shownApps(pane).isEmpty())
            break;
    }
    EXPECT_TRUE(shownApps(pane).isEmpty()) << "an emptied list stays empty, no defaults come back";
    // An explicit empty list is stored, which keeps "none" distinct from a setting that was never
    // written and takes the defaults.
    EXPECT_EQ(world.settings.onDisk("clipboardExcludedApps"), u"[]"_s);
}

TEST(ClipboardSettingsPane, ClearingUnpinnedAsksFirst)
{
    PaneWorld world;
    world.settings.config.set(Settings::clipboardHistoryEnabled, true);
    const auto now = QDateTime::currentDateTimeUtc();
    const auto pinned = world.store.capture(u"pinned"_s, std::nullopt, now);
    // Only this entry is pinned; the one captured next stays loose and is the one to be cleared.
    world.store.togglePin(pinned->id);
    (void)world.store.capture(u"loose"_s, std::nullopt, now);
    ClipboardSettingsView pane(world.settings.config, world.store);
    bool answer = false;
    int asked = 0;
    // Replaces the dialog, so nothing blocks the test. The answer is captured by reference, and
    // changing it later affects the next click.
    pane.setConfirm([&](QWidget *) {
        ++asked;
        return answer;
    });
    pane.show();
    auto *clear = pane.findChild<QPushButton *>(u"clipboardClearUnpinned"_s);
    clear->click();
    EXPECT_EQ(asked, 1);
    // The count would be 1 if the clearing ran before the answer was known.
    EXPECT_EQ(world.store.entries().size(), 2) << "declined: nothing deleted";
    answer = true;
    clear->click();
    ASSERT_EQ(world.store.entries().size(), 1);
    // The remaining entry is the pinned one, so the clearing removed the right one of the two.
    EXPECT_TRUE(world.store.entries().first().isPinned);
}

} // namespace
} // namespace orv::test
