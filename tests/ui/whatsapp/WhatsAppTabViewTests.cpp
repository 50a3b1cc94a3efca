// The WhatsApp tab offscreen, on a store whose bridge never runs: the placeholder of
// each bridge state, its buttons, and the pairing button that falls back to the
// settings when the bridge refuses.
#include "config/WhatsAppSettings.h"
#include "ui/whatsapp/WhatsAppTabView.h"
#include "ui/whatsapp/WhatsAppTestStore.h"
#include "support/EventDrain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class WhatsAppTabOnScreen : public ::testing::Test {
protected:
    WhatsAppTabView::Actions actions()
    {
        WhatsAppTabView::Actions a;
        a.askAgent = [this](const QString &request) { requests << request; };
        a.openSettings = [this] { ++settingsOpened; };
        return a;
    }
    QString screenName() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab->currentScreen() ? tab->currentScreen()->objectName() : QString();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const QLabel *label : tab->currentScreen()->findChildren<QLabel *>())
            out << label->text();
        return out;
    }
    QPushButton *button(const QString &title) const
    {
        for (QPushButton *b : tab->currentScreen()->findChildren<QPushButton *>()) {
            if (b->text() == title)
                return b;
        }
        return nullptr;
    }
    // The tab shows the screen named `name`, now or once the events on their way are in.
    bool showsScreen(const QString &name) const
    {
        return QTest::qWaitFor([&] { return screenName() == name; }, 5000);
    }
    void make()
    {
        tab = std::make_unique<WhatsAppTabView>(fixture.config, fixture.store, actions());
        tab->resize(900, 600);
        tab->show();
    }

    test::WhatsAppTestStore fixture;
    QStringList requests;
    int settingsOpened = 0;
    std::unique_ptr<WhatsAppTabView> tab;
};

TEST_F(WhatsAppTabOnScreen, SwitchedOffShowsTheDisabledScreenAndStartsNothing)
{
    make();
    EXPECT_TRUE(showsScreen(u"disabledPlaceholder"_s)) << screenName().toStdString();
    EXPECT_TRUE(texts().contains(u"WhatsApp não está ativo"_s));
    // No boot: the installer was never started.
    test::drainPostedEvents();
    EXPECT_EQ(fixture.installer.stage().kind, WhatsAppInstaller::Stage::Kind::idle);
    button(u"Abrir Configurações"_s)->click();
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(WhatsAppTabOnScreen, FollowsTheInstallerAndTheBridge)
{
    fixture.config.set(Settings::whatsappEnabled, true);
    make();
    // Before the start-up boot has run, idle reads as the preparation.
    EXPECT_EQ(screenName(), u"installerProgressPlaceholder"_s);
    EXPECT_TRUE(texts().contains(u"Preparando instalação..."_s));

    // The boot installs; with no bridge sources the installation fails.
    QDeadlineTimer deadline(10000);
    while (fixture.installer.stage().kind != WhatsAppInstaller::Stage::Kind::failed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(showsScreen(u"installerFailedPlaceholder"_s)) << screenName().toStdString();
    EXPECT_TRUE(texts().contains(fixture.installer.stage().description()));
    EXPECT_TRUE(fixture.installer.stage().description().startsWith(u"Falha: "_s));
    ASSERT_NE(button(u"Tentar novamente"_s), nullptr);

    // Installed but not running: the bridge-starting screen.
    fixture.installer.markReady();
    EXPECT_TRUE(showsScreen(u"bridgeStartingPlaceholder"_s)) << screenName().toStdString();
}

TEST_F(WhatsAppTabOnScreen, TurningTheSettingOffLeavesForTheDisabledScreen)
{
    fixture.config.set(Settings::whatsappEnabled, true);
    make();
    fixture.config.set(Settings::whatsappEnabled, false);
    EXPECT_TRUE(showsScreen(u"disabledPlaceholder"_s)) << screenName().toStdString();
}

} // namespace
