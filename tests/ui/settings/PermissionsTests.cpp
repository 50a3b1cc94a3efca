/*
 * Checks the permission rows, the first-run flag and the pane that shows both. A fake desktop
 * supplies the probes, so a test can flip a permission, hold back an answer and count calls. The
 * manager has no rows until the first full check. After that, refreshes and requests update the
 * rows that exist. The onboarding flag takes another path, through the persistence object and its
 * writer to flags.json, so tests must flush the writer before they look at the file.
 */
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "integration/PermissionsManager.h"
#include "ui/settings/PermissionViews.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// The probes capture this object's address, so it must outlive the manager. The tests declare it
// first for that reason.
struct FakeDesktop {
    bool notifications = false;
    bool accessibility = false;
    // Keeps the answer callback of the last location request, so the test decides when the user
    // has chosen.
    std::function<void(PermissionStatus)> pendingLocation;
    int locationAsks = 0;
    int hotKeySyncs = 0;

    PermissionsManager::Probes probes()
    {
        PermissionsManager::Probes p;
        p.notificationServer = [this] { return notifications; };
        p.accessibilityEnabled = [this] { return accessibility; };
        // Reports success and changes the value the other probe reads, so a later status read sees
        // the switch on.
        p.setAccessibility = [this](bool on) {
            accessibility = on;
            return true;
        };
        // Stays undetermined even after an answer. A denied location further down must therefore
        // come from what the manager remembered.
        p.locationStatus = [] { return PermissionStatus::notDetermined; };
        p.requestLocation = [this](std::function<void(PermissionStatus)> answer) {
            ++locationAsks;
            pendingLocation = std::move(answer);
        };
        p.afterAccessibilityChange = [this] { ++hotKeySyncs; };
        return p;
    }
};

// An unknown id gives the same result as a permission nobody has been asked about, so a comparison
// with notDetermined would not prove that the row exists.
PermissionStatus statusOf(const PermissionsManager &m, const QString &id)
{
    for (const PermissionItem &item : m.permissions())
        if (item.id == id)
            return item.status;
    return PermissionStatus::notDetermined;
}

TEST(Permissions, RowsStatusesAndActions)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    FakeDesktop desktop;
    PermissionsManager manager(persistence, desktop.probes());
    manager.refreshStatuses(); // before the first check: no rows, nothing changes
    EXPECT_TRUE(manager.permissions().isEmpty());
    EXPECT_FALSE(manager.hasChecked());

    manager.checkAllPermissions();
    ASSERT_EQ(manager.permissions().size(), 9);
    EXPECT_TRUE(manager.hasChecked());
    // Nine rows are listed but only three apply on this desktop, and the pane's summary counts
    // against those three.
    EXPECT_EQ(manager.applicableCount(), 3);
    EXPECT_EQ(manager.grantedCount(), 0);
    for (const PermissionItem &item : manager.permissions())
        if (!item.applies) {
            EXPECT_NE(item.status, PermissionStatus::granted) << item.id.toStdString(); // nothing unchecked is granted
            EXPECT_TRUE(PermissionRowView::badgeText(item).isEmpty());
        }
    EXPECT_EQ(statusOf(manager, u"accessibility"_s), PermissionStatus::denied);
    // Picks the second row by position, so changing the row order changes what is checked here.
    EXPECT_EQ(PermissionRowView::badgeText(manager.permissions().at(1)), u"Corrigir"_s);

    // Later checks compare with this starting count, so syncs made before this point do not
    // matter.
    const int syncs = desktop.hotKeySyncs;
    manager.promptAccessibilityRegistration(); // "Corrigir" turns the switch on
    EXPECT_EQ(statusOf(manager, u"accessibility"_s), PermissionStatus::granted);
    EXPECT_EQ(desktop.hotKeySyncs, syncs + 1); // the global keys are grabbed again
    desktop.notifications = true;
    // A refresh is enough to pick up the changed notification probe, because the rows already
    // exist.
    manager.refreshStatuses();
    EXPECT_EQ(statusOf(manager, u"notifications"_s), PermissionStatus::granted);

    // Two location requests while the user decides: one question, both answered.
    int answered = 0;
    manager.requestLocation([&] { ++answered; });
    manager.requestLocation([&] { ++answered; });
    EXPECT_EQ(desktop.locationAsks, 1);
    // Answers the single stored question, and both waiting callers are called back.
    desktop.pendingLocation(PermissionStatus::denied);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(statusOf(manager, u"location"_s), PermissionStatus::denied);
    manager.checkAllPermissions(); // the answer outlives a rebuild of the rows
    EXPECT_EQ(statusOf(manager, u"location"_s), PermissionStatus::denied);
    // Accessibility and notifications are granted and location is denied, so two of the three
    // applicable rows count.
    EXPECT_EQ(manager.grantedCount(), 2);
}

// A corrupt flags.json used to bring the first-run screen back as if nothing had run
// before; it is kept, the window says so, and the screen stays away.
TEST(Permissions, AnUnreadableFlagsFileIsNoFirstRun)
{
    QTemporaryDir dir;
    // The text breaks off inside "true", so it is not valid JSON even though the flag's name can
    // be read.
    const QByteArray corrupt = R"({"hasCompletedPermissionsOnboarding": tr)";
    ASSERT_TRUE(writeFileAtomically(dir.filePath(u"flags.json"_s), corrupt).has_value());
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    // Creating the persistence object already reads the file and leaves one notice with the
    // writer.
    ASSERT_EQ(writer.keptNotices().size(), 1);
    EXPECT_TRUE(writer.keptNotices().first().message.startsWith(u"flags.json não pôde ser lido ("_s));
    EXPECT_FALSE(PermissionsManager::needsOnboarding(persistence));
    FakeDesktop desktop;
    PermissionsManager manager(persistence, desktop.probes());
    EXPECT_FALSE(manager.needsOnboarding());
    // Both directions of the flag are tried. With an unreadable file neither may overwrite it, or
    // the user's remaining data would be lost.
    manager.markOnboardingComplete();
    manager.resetOnboarding();
    // Pushes out anything still queued. Without it, the comparison of bytes could pass only
    // because a write had not happened yet.
    writer.flush();
    EXPECT_EQ(readWholeFile(dir.filePath(u"flags.json"_s)).value(), corrupt);

    // A readable file without the flag is a first run; an absent one too.
    ASSERT_TRUE(writeFileAtomically(dir.filePath(u"flags.json"_s), R"({"historyPanelOpen": true})").has_value());
    // A new persistence object is needed to read the replaced file, as the earlier one was created
    // from the corrupt text.
    EXPECT_TRUE(PermissionsManager::needsOnboarding(OrvPersistence(dir.path(), writer)));
    QTemporaryDir fresh;
    EXPECT_TRUE(PermissionsManager::needsOnboarding(OrvPersistence(fresh.path(), writer)));
}

TEST(Permissions, OnboardingFlagAndPane)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    FakeDesktop desktop;
    PermissionsManager manager(persistence, desktop.probes());
    EXPECT_TRUE(manager.needsOnboarding());
    manager.markOnboardingComplete();
    writer.flush();
    StoreWriter reader; // nothing pending: what the file holds
    EXPECT_TRUE(OrvPersistence(dir.path(), reader).getFlag(QString::fromLatin1(PermissionsManager::kOnboardingFlag)));
    EXPECT_FALSE(manager.needsOnboarding());

    PermissionsPaneView pane(manager);
    pane.show(); // showing runs the first check
    EXPECT_TRUE(manager.hasChecked());
    // Both switches of the fake are off and location is undetermined, so none of the three
    // applicable permissions counts.
    EXPECT_EQ(pane.findChild<QLabel *>(u"permissionsSummary"_s)->text(), u"0/3 permissões ativas"_s);
    auto *reset = pane.findChild<QPushButton *>(u"resetOnboarding"_s);
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_TRUE(manager.needsOnboarding());
}

} // namespace
