// The WhatsApp tab against the bridge-side test peer (tests/support/whatsapp-peer): the
// tab boots the store, selects the only account, lists its chats, opens a chat and
// shows its messages; a new account waiting for its QR code gets the pairing card.
#include "config/StoreWriter.h"
#include "config/WhatsAppSettings.h"
#include "ui/whatsapp/WhatsAppChatListView.h"
#include "ui/whatsapp/WhatsAppChatView.h"
#include "ui/whatsapp/WhatsAppQRCodeView.h"
#include "ui/whatsapp/WhatsAppTabView.h"
#include "ui/whatsapp/WhatsAppViewLogic.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppStore.h"
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "support/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Drives the whole tab against a live bridge process, from start-up through account and chat
// selection to sending, pairing and pairing again. The fixture lays out a runtime that counts as
// installed and whose program loads the peer, then builds installer, store and tab in that order.
// Clicks go in through the widgets, results come back through the store, and the peer's log shows
// which commands really reached it. Since the tab may replace its widgets as data arrives, the
// waits look them up afresh on each check.
const QString kTabPeerDir = QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/support/whatsapp-peer");

// Returns as soon as the condition holds. qWaitFor also delivers deferred deletions between
// checks, so replaced widgets do go away while waiting.
bool spinTabUntil(const std::function<bool()> &done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

class WhatsAppTabWithPeer : public ::testing::Test {
protected:
    // The settings and the program file must be in place before the tab is shown, since showing it
    // boots the store. A skip returns before anything is built.
    void SetUp() override
    {
        if (!QFileInfo::exists(kTabPeerDir + u"/node_modules/ws"_s))
            GTEST_SKIP() << "scripts/test installs tests/support/whatsapp-peer";
        // The bridge process inherits this, so it has to be set before the tab starts it.
        qputenv("ORV_WA_PEER_LOG", dir.filePath(u"peer.log"_s).toLocal8Bit());
        // An installed runtime whose program is the peer.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"runtime/dist"_s)));
        QFile entry(dir.filePath(u"runtime/dist/index.js"_s));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // Loading the peer by its full path lets Node find the peer's modules beside it, although
        // this program sits in the temporary folder.
        entry.write("require('" + (kTabPeerDir + u"/peer.cjs"_s).toUtf8() + "');\n");
        entry.close();
        config.set(Settings::whatsAppInstalledBridgeVersion, QString::fromLatin1(WhatsAppInstaller::kBridgeVersion));
        config.set(Settings::whatsappEnabled, true);

        WhatsAppInstaller::Config ic;
        ic.config = &config;
        ic.dataDir = dir.path();
        ic.runtimeDir = dir.filePath(u"runtime"_s);
        installer = std::make_unique<WhatsAppInstaller>(ic);
        WhatsAppBridgeService::Config bc;
        bc.nodePath = [] { return std::optional<QString>(QStringLiteral(ORV_TEST_NODE)); };
        bc.dataDir = dir.path();
        bc.runtimeDir = dir.filePath(u"runtime"_s);
        store = std::make_unique<WhatsAppStore>(std::make_unique<WhatsAppBridgeService>(bc), *installer);

        WhatsAppTabView::Actions actions;
        // The callbacks only record, so a test can tell whether the tab asked for the agent or for
        // the settings. They capture the fixture, which outlives the tab.
        actions.askAgent = [this](const QString &request) { requests << request; };
        actions.openSettings = [this] { ++settingsOpened; };
        tab = std::make_unique<WhatsAppTabView>(config, *store, actions);
        tab->resize(1000, 640);
        tab->show();
    }
    // Runs after a skip as well, hence the null check. The tab is destroyed before the bridge
    // stops, so no view reacts to the shutdown.
    void TearDown() override
    {
        qunsetenv("ORV_WA_PEER_LOG");
        tab.reset();
        if (store)
            store->bridge().stop();
    }
    // Without a name it matches any child of the type. The result may be deleted at the next event
    // loop turn, so do not hold it across a wait that can rebuild the tab.
    template <typename T>
    T *visible(const QString &name = {}) const
    {
        for (T *child : tab->findChildren<T *>(name)) {
            if (child->isVisibleTo(tab.get()))
                return child;
        }
        return nullptr;
    }

    // The commands the peer received, after a round trip that every earlier one precedes.
    QStringList peerCommands()
    {
        bool refreshed = false;
        store->refreshSessions([&] { refreshed = true; });
        // A timeout is recorded but does not stop the helper, which then returns whatever the log
        // holds so far.
        EXPECT_TRUE(spinTabUntil([&] { return refreshed; }));
        QFile log(dir.filePath(u"peer.log"_s));
        QStringList types;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                // Lines that are not JSON objects, such as the empty piece after the last newline,
                // give an empty object and are skipped.
                const QJsonObject entry = QJsonDocument::fromJson(line).object();
                if (entry.value(u"kind"_s) == u"command"_s)
                    types << entry.value(u"cmd"_s).toObject().value(u"type"_s).toString();
            }
        }
        return types;
    }

    // Built top to bottom and destroyed in reverse: the tab goes before the store, the store
    // before the installer, and all of them before config and the folder.
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    std::unique_ptr<WhatsAppInstaller> installer;
    std::unique_ptr<WhatsAppStore> store;
    std::unique_ptr<WhatsAppTabView> tab;
    QStringList requests;
    int settingsOpened = 0;
};

TEST_F(WhatsAppTabWithPeer, BootsSelectsTheAccountAndOpensAChat)
{
    // Has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(spinTabUntil([&] { return store->activeSessionId().has_value(); }));
    EXPECT_EQ(*store->activeSessionId(), u"s1"_s);
    ASSERT_TRUE(spinTabUntil([&] { return tab->currentScreen()->objectName() == u"whatsAppColumns"_s; }));
    // The sidebar lists the account under its name with its status.
    ASSERT_TRUE(spinTabUntil([&] { return visible<QWidget>(u"sessionRow:s1"_s) != nullptr; }));
    QWidget *row = visible<QWidget>(u"sessionRow:s1"_s);
    EXPECT_EQ(row->findChild<QLabel *>(u"sessionName"_s)->text(), u"Ana"_s);
    EXPECT_EQ(row->findChild<QLabel *>(u"sessionStatus"_s)->text(), u"Conectado"_s);
    // An account is selected but no chat is, so the thread's place holds the placeholder.
    EXPECT_NE(visible<QWidget>(u"noChatPlaceholder"_s), nullptr);

    // The start-up loaded the account's chats.
    ASSERT_TRUE(spinTabUntil([&] {
        auto *list = visible<WhatsAppChatListView>();
        return list && list->shownChatIds().size() == 2;
    }));
    auto *rows = visible<QListView>(u"chatRows"_s);
    // The click goes to the viewport, which is where an item view receives mouse events and what
    // visualRect() is relative to.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    ASSERT_TRUE(spinTabUntil([&] {
        auto *thread = visible<WhatsAppChatView>();
        return thread && thread->shownMessageIds().size() == 2;
    }));
    auto *thread = visible<WhatsAppChatView>();
    EXPECT_EQ(thread->chatId(), u"c1@s.whatsapp.net"_s);
    // Oldest first: the bridge sends the newest first.
    EXPECT_EQ(thread->shownMessageIds(), (QStringList{u"m1"_s, u"m2"_s}));
    EXPECT_EQ(thread->findChild<QLabel *>(u"chatTitle"_s)->text(), u"Bia"_s);

    thread->setDraft(u"olá"_s);
    thread->send();
    // Sending ends on failure as well as on success, so the missing error and the emptied draft
    // are what prove that the message went out.
    ASSERT_TRUE(spinTabUntil([&] { return !thread->isSending(); }));
    EXPECT_FALSE(thread->sendError().has_value());
    EXPECT_EQ(thread->draft(), QString());
}

TEST_F(WhatsAppTabWithPeer, ANewAccountShowsItsPairingCard)
{
    ASSERT_TRUE(spinTabUntil([&] { return tab->currentScreen()->objectName() == u"whatsAppColumns"_s; }));
    WhatsAppViewLogic::pairNow(*store, [this] { ++settingsOpened; });
    ASSERT_TRUE(spinTabUntil([&] { return visible<WhatsAppQRCodeView>() != nullptr; }));
    // The callback is there for when pairing has to go through the settings; a zero count shows
    // that pairing started directly.
    EXPECT_EQ(settingsOpened, 0);
    auto *card = visible<WhatsAppQRCodeView>();
    // The new account is not listed by the peer: the card names it "WhatsApp".
    EXPECT_EQ(card->findChild<QLabel *>(u"qrConnecting"_s)->text(), u"Conectando \"WhatsApp\""_s);
    // The image is visible only if the code sent by the peer decoded; otherwise the card would
    // show its spinner.
    EXPECT_TRUE(card->findChild<QWidget *>(u"qrImage"_s)->isVisible());
}

// "Parear novamente" removes the account before pairing anew: it used to do so at once;
// it asks first, and a cancelled question removes nothing.
TEST_F(WhatsAppTabWithPeer, PairingAgainAsksBeforeItRemovesTheAccount)
{
    ASSERT_TRUE(spinTabUntil([&] { return visible<QWidget>(u"sessionRow:s1"_s) != nullptr; }));
    // Feeds the status straight into the store. The peer knows nothing of it, so the next refresh
    // brings the account back as connected.
    const auto logOut = [&] {
        store->handle(WASessionStatusEvent{u"s1"_s, WAStatus::loggedOut, std::nullopt, std::nullopt, std::nullopt});
    };
    logOut();
    // Searches by label on every call, since the button exists only while the account is logged
    // out. The cast gives both returns the same type, which the lambda's deduced return type
    // requires.
    const auto repair = [&] {
        for (QPushButton *b : tab->findChildren<QPushButton *>()) {
            if (b->text() == u"Parear novamente" && b->isVisibleTo(tab.get()))
                return b;
        }
        return static_cast<QPushButton *>(nullptr);
    };
    // Needs the question to be open without blocking the click that raised it. A failed ASSERT in
    // here leaves only the lambda, not the test.
    const auto answer = [&](const QString &choice) {
        QMessageBox *box = nullptr;
        ASSERT_TRUE(spinTabUntil([&] {
            box = tab->findChild<QMessageBox *>(u"whatsAppRemoveConfirmation"_s);
            return box && box->isVisible();
        }));
        EXPECT_TRUE(box->text().startsWith(u"Remover a conta “Ana” e pareá-la de novo?"_s));
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == choice)
                b->click();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ASSERT_TRUE(spinTabUntil([&] { return repair() != nullptr; }));
    repair()->click();
    answer(u"Cancelar"_s);
    // The absence means something because peerCommands() first waits for a later request to be
    // answered.
    EXPECT_FALSE(peerCommands().contains(u"remove_session"_s));
    EXPECT_EQ(store->activeSessionId(), u"s1"_s);

    logOut(); // the peer lists the account as connected again
    ASSERT_TRUE(spinTabUntil([&] { return repair() != nullptr; }));
    repair()->click();
    answer(u"Parear novamente"_s);
    // Once the card is up the new account has been requested, so the log read next can hold both
    // commands.
    ASSERT_TRUE(spinTabUntil([&] { return visible<WhatsAppQRCodeView>() != nullptr; }));
    const QStringList commands = peerCommands();
    EXPECT_LT(commands.indexOf(u"remove_session"_s), commands.indexOf(u"add_session"_s));
    // indexOf() gives -1 for a missing command, which would pass the order check on its own: with
    // no removal and an add at 4, -1 is less than 4. Together the two checks require both
    // commands, removal first.
    EXPECT_GE(commands.indexOf(u"remove_session"_s), 0);
}

} // namespace
