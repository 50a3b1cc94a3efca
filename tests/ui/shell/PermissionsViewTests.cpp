// The first-run permissions screen over a manager with a fake desktop: what it shows
// before and after the first check, the grant-all wait, and the finish.
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "integration/PermissionsManager.h"
#include "ui/settings/PermissionViews.h"
#include "ui/shell/PermissionsView.h"

#include "support/ShownWhole.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// A desktop whose answers the test sets by hand. The probes capture this object's address, so it
// must outlive the manager and must not be moved; each test declares it before the manager.
struct FakeDesktop {
    bool notifications = false;
    bool accessibility = false;
    // Holds the answer callback of a location request until the test calls it, which makes the
    // wait between question and answer visible. It is empty until a request has been made, and
    // calling it then would throw.
    std::function<void(PermissionStatus)> pendingLocation;

    PermissionsManager::Probes probes()
    {
        PermissionsManager::Probes p;
        p.notificationServer = [this] { return notifications; };
        p.accessibilityEnabled = [this] { return accessibility; };
        // Writes the same flag that the accessibility probe reads, so a registration is seen by
        // the next status check.
        p.setAccessibility = [this](bool on) {
            accessibility = on;
            return true;
        };
        // Stays undetermined for good: a granted location can reach the manager only through the
        // answer callback.
        p.locationStatus = [] { return PermissionStatus::notDetermined; };
        p.requestLocation = [this](std::function<void(PermissionStatus)> answer) { pendingLocation = std::move(answer); };
        return p;
    }
};

// Expected while accessibility is off. Once it is on but another permission is still missing, the
// note about manual permissions takes its place, and with everything granted there is no note.
const QString kAccessibilityNote =
    u"Sem Acessibilidade nesta versão o Quick Assist não lê nem devolve texto. Use \"Registrar esta versão\" no cartão "
    u"acima."_s;
const QString kManualNote = u"Permissões manuais podem ser configuradas nas configurações da área de trabalho."_s;

// Takes one manager through unchecked, nothing granted, two granted and all granted, comparing the
// whole summary each time. The two numbers are the granted permissions and those that count, as in
// the progress text.
TEST(PermissionsOnboarding, WhatTheScreenShowsFollowsTheCheckedStatuses)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    FakeDesktop desktop;
    PermissionsManager manager(persistence, desktop.probes());

    using S = PermissionsView::Summary;
    // Before the first check nothing counts as granted and nothing is offered.
    EXPECT_EQ(PermissionsView::summary(manager, false),
              (S{false, 0, 0, false, false, false, u"Verificando permissões..."_s, u"Continuar mesmo assim"_s, {}}));

    manager.checkAllPermissions();
    EXPECT_EQ(PermissionsView::summary(manager, false),
              (S{true, 0, 3, false, true, true, u"0/3 permissões"_s, u"Continuar mesmo assim"_s, kAccessibilityNote}));
    EXPECT_FALSE(PermissionsView::summary(manager, true).showGrantAll) << "hidden while the requests run";

    // Registration turns accessibility on through the fake's setter and the notification flag is
    // flipped by hand, which gives 2 of 3. Only the location is left for the next step.
    manager.promptAccessibilityRegistration();
    desktop.notifications = true;
    manager.refreshStatuses();
    EXPECT_EQ(PermissionsView::summary(manager, false),
              (S{true, 2, 3, false, false, true, u"2/3 permissões"_s, u"Continuar mesmo assim"_s, kManualNote}));

    manager.requestLocation();
    desktop.pendingLocation(PermissionStatus::granted);
    // The six rows that do not apply here are never granted, and not counted.
    EXPECT_EQ(PermissionsView::summary(manager, false),
              (S{true, 3, 3, true, false, false, u"3/3 permissões"_s, u"Começar a usar"_s, {}}));
}

TEST(PermissionsOnboarding, ChecksWhenShownWaitsForGrantAllAndFinishesWithTheFlagWritten)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    FakeDesktop desktop;
    PermissionsManager manager(persistence, desktop.probes());
    bool flagWhenCompleted = false;
    int completed = 0;
    // Runs at the moment the view reports the end. The queued writes are flushed and the flag is
    // read back from the directory through a second writer, so a value held only in memory would
    // not pass.
    PermissionsView view(manager, [&] {
        ++completed;
        writer.flush();
        StoreWriter reader; // nothing pending: what the file holds
        flagWhenCompleted =
            OrvPersistence(dir.path(), reader).getFlag(QString::fromLatin1(PermissionsManager::kOnboardingFlag));
    });
    view.resize(700, 800);
    view.show();
    // Right after showing, the check has not run yet: the text still says so and there are no
    // rows. The wait below lets it finish.
    EXPECT_EQ(view.findChild<QLabel *>(u"permissionsProgress"_s)->text(), u"Verificando permissões..."_s);
    EXPECT_TRUE(view.findChildren<PermissionRowView *>().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.hasChecked(); }));
    // Lets the view handle what the check set off before its rows are counted.
    QCoreApplication::processEvents();
    // The three permissions that count plus the six that do not apply here; those are listed too.
    EXPECT_EQ(view.findChildren<PermissionRowView *>().size(), 9);
    EXPECT_TRUE(view.findChild<QWidget *>(u"accessibilityRepairCard"_s)->isVisible());

    auto *grantAll = view.findChild<QPushButton *>(u"grantAll"_s);
    ASSERT_TRUE(grantAll->isVisible());
    grantAll->click();
    EXPECT_FALSE(grantAll->isVisible());
    ASSERT_TRUE(desktop.pendingLocation) << "the location question is out";
    EXPECT_FALSE(grantAll->isVisible()) << "still waiting for the answer";
    // A refusal ends the wait just as a grant would. Permissions are still missing, so the button
    // is offered again.
    desktop.pendingLocation(PermissionStatus::denied);
    EXPECT_TRUE(grantAll->isVisible());

    auto *finish = view.findChild<QPushButton *>(u"finishOnboarding"_s);
    // Missing permissions do not block the finish; they only change the button's text.
    EXPECT_EQ(finish->text(), u"Continuar mesmo assim"_s);
    finish->click();
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(flagWhenCompleted) << "the flag is written before the window changes";
}

// The first window is 900 × 619 (the menu bar above the screen): the finish button used
// to sit at the end of the scrolled page, below the fold.
TEST(PermissionsOnboarding, TheFinishButtonShowsInTheFirstWindow)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    FakeDesktop desktop;
    PermissionsManager manager(persistence, desktop.probes());
    PermissionsView view(manager, {});
    // 24 points less than the window's 619, the height the menu bar takes.
    view.resize(900, 595);
    view.show();
    // The rows appear only after the check. Measured before it, the page would be nearly empty and
    // the button would fit in any layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.hasChecked(); }));
    QCoreApplication::processEvents();
    auto *finish = view.findChild<QPushButton *>(u"finishOnboarding"_s);
    EXPECT_TRUE(test::shownWhole(finish, &view)) << "at " << finish->mapTo(&view, QPoint()).y();
}

} // namespace
