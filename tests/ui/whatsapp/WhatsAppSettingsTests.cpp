// The WhatsApp settings pane: which cards stand, the installation card and its pills,
// the label of a new account, and the pane offscreen with a real installer and store
// whose bridge never started, or whose bridge is the test peer.
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "config/WhatsAppSettings.h"
#include "support/InMemorySecretStore.h"
#include "ui/whatsapp/WhatsAppSettingsLogic.h"
#include "ui/whatsapp/WhatsAppSettingsSection.h"
#include "whatsapp/WhatsAppBridgeService.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;
namespace WASettings = WhatsAppSettingsLogic;
using WASettingsStage = WhatsAppInstaller::Stage;
using WASettingsKind = WhatsAppInstaller::Stage::Kind;

namespace {

// Checks the settings pane at three depths: the logic functions on hand-built stages, the pane
// over an installer that has nothing to install from, and the pane over a live bridge process.
// Both fixtures keep settings, runtime and data in a temporary folder and hand the same config to
// installer and pane, so a stored setting or a stage change travels through the real objects to
// the cards. Pane updates arrive through the event loop, so the tests pump it until a condition
// holds or a deadline passes, then look widgets up by object name again.
TEST(WhatsAppSettingsLogic, CardsFollowTheSwitchAndTheStage)
{
    // The switch wins over the stage: a ready install still shows one card while the integration
    // is off.
    EXPECT_EQ(WASettings::visibleCards(false, {WASettingsKind::ready, {}}), 1);
    // Busy and failed stages both stop at the switch and installation cards; the accounts and
    // bridge cards need a ready runtime, which makes 4.
    EXPECT_EQ(WASettings::visibleCards(true, {WASettingsKind::building, {}}), 2);
    EXPECT_EQ(WASettings::visibleCards(true, WASettingsStage::failed(u"x"_s)), 2);
    EXPECT_EQ(WASettings::visibleCards(true, {WASettingsKind::ready, {}}), 4);
}

TEST(WhatsAppSettingsLogic, PillsTurnGreenOneAfterAnother)
{
    using P = WASettings::PillState;
    struct Row {
        WASettingsStage stage;
        std::array<P, 4> pills;
    };
    // Each row lists the pills in display order. A step in progress leaves the ones before it
    // done: building is the last, so three are done and the fourth is active. A failed stage goes
    // back to four waiting pills, the same as idle.
    const Row rows[] = {
        {{WASettingsKind::idle, {}}, {P::waiting, P::waiting, P::waiting, P::waiting}},
        {{WASettingsKind::checkingNode, {}}, {P::active, P::waiting, P::waiting, P::waiting}},
        {{WASettingsKind::copyingSource, {}}, {P::done, P::active, P::waiting, P::waiting}},
        {{WASettingsKind::building, {}}, {P::done, P::done, P::done, P::active}},
        {{WASettingsKind::ready, {}}, {P::done, P::done, P::done, P::done}},
        {WASettingsStage::failed(u"npm"_s), {P::waiting, P::waiting, P::waiting, P::waiting}},
    };
    for (const Row &row : rows) {
        // The trace prints the stage kind as a number, which tells the table rows apart when one
        // fails.
        SCOPED_TRACE(int(row.stage.kind));
        const QList<WASettings::Pill> pills = WASettings::stagePills(row.stage);
        // Has to stop the test on a wrong size, because the loop below indexes four pills.
        ASSERT_EQ(pills.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pills[i].state, row.pills[size_t(i)]) << pills[i].label.toStdString();
    }
    // Outside the install order only "ready" counts as reached.
    EXPECT_FALSE(WASettings::stageReached({WASettingsKind::idle, {}}, WASettingsKind::checkingNode));
    // Idle is no install step, yet a ready stage counts as past it; an idle stage has not even
    // reached the first step.
    EXPECT_TRUE(WASettings::stageReached({WASettingsKind::ready, {}}, WASettingsKind::idle));
}

TEST(WhatsAppSettingsLogic, InstallCardAndNodeHelp)
{
    // Fixes the runtime folder to /rt, which the ready card then quotes in its subtitle.
    const auto card = [](const WASettingsStage &stage) { return WASettings::installCard(stage, u"/rt"_s); };
    EXPECT_EQ(card({}).button, u"Instalar agora"_s);
    EXPECT_EQ(card({WASettingsKind::ready, {}}).subtitle, u"Pronto para parear contas. Localização: /rt"_s);
    EXPECT_EQ(card({WASettingsKind::installingDeps, {}}).kind, WASettings::InstallCard::Kind::working);

    const auto failed = card(WASettingsStage::failed(u"Node.js não encontrado. Instale com: brew install node"_s));
    EXPECT_EQ(failed.subtitle, u"Node.js não encontrado. Instale com: brew install node"_s); // no "Falha: "
    EXPECT_TRUE(failed.showNodeHelp);
    // Both stages are failures and differ only in their text, so the text alone decides whether
    // the Node help appears.
    EXPECT_FALSE(card(WASettingsStage::failed(u"Cancelado"_s)).showNodeHelp);
    EXPECT_EQ(failed.button, u"Tentar novamente"_s);

    // A label of nothing but white space falls back to the default name, while any other label is
    // kept as typed, outer spaces included.
    EXPECT_EQ(WASettings::accountLabel(u"  \n"_s), u"WhatsApp"_s);
    EXPECT_EQ(WASettings::accountLabel(u" Pessoal "_s), u" Pessoal "_s);
}

// Runs the pane with a bridge that has no Node program to start. The helpers that build the two
// configs are called from the member initializers below, so they may use only members declared
// before the object being built.
class WhatsAppSettingsPane : public ::testing::Test {
protected:
    WhatsAppInstaller::Config installerConfig()
    {
        WhatsAppInstaller::Config c;
        c.config = &config;
        c.dataDir = dir.filePath(u"whatsapp"_s);
        c.runtimeDir = dir.filePath(u"whatsapp/runtime"_s);
        // Neither this folder nor the one in pathVariable is created by the fixture, so an install
        // started here has no sources to copy and ends as failed.
        c.sourceCandidates = {dir.filePath(u"no-sources"_s)};
        c.pathVariable = dir.filePath(u"no-bin"_s);
        return c;
    }
    WhatsAppBridgeService::Config bridgeConfig()
    {
        WhatsAppBridgeService::Config c;
        // No Node path means the bridge cannot start, which is what the stopped state in the ready
        // test relies on.
        c.nodePath = [] { return std::optional<QString>(); };
        c.dataDir = dir.filePath(u"whatsapp"_s);
        c.runtimeDir = dir.filePath(u"whatsapp/runtime"_s);
        return c;
    }
    QStringList cardTitles() const
    {
        QCoreApplication::processEvents();
        // processEvents() alone can leave deferred deletions queued when no event loop is running,
        // so they are sent explicitly; otherwise replaced cards could still be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList titles;
        for (const SettingsSection *section : pane.findChildren<SettingsSection *>()) {
            // Visibility is asked relative to the pane, so the answer does not depend on the
            // pane's own window being shown.
            if (section->isVisibleTo(&pane))
                titles << section->title();
        }
        return titles;
    }
    // The pane rebuilds its cards on each change; the old ones go at the next loop turn.
    template <typename T>
    T *shown(const QString &name) const
    {
        // Flushing first keeps a child of an outgoing card from being returned. The pointer is
        // good only until the next rebuild, so look the widget up again after each change.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (T *child : pane.findChildren<T *>(name)) {
            if (child->isVisibleTo(&pane))
                return child;
        }
        return nullptr;
    }
    // Returns at once if no install is running and silently after ten seconds, so the caller must
    // check the stage itself. The last processEvents() lets the pane take in the final stage.
    void waitForInstall()
    {
        QDeadlineTimer deadline(10000);
        while (installer.stage().isBusy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    // Members are built in this order and destroyed in reverse: the folder outlives everything
    // that writes into it, the installer config takes the address of config, and the pane goes
    // before the store and config it was given.
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    WhatsAppInstaller installer{installerConfig()};
    WhatsAppStore store{std::make_unique<WhatsAppBridgeService>(bridgeConfig()), installer};
    int tabsOpened = 0;
    WhatsAppSettingsSection pane{config, store, [this] { ++tabsOpened; }};
};

TEST_F(WhatsAppSettingsPane, SwitchStoresTheSettingAndAFailedInstallShowsItsText)
{
    pane.resize(700, 900);
    pane.show();
    EXPECT_FALSE(pane.isEnabledSwitchOn());
    EXPECT_EQ(cardTitles(), QStringList{u"Integração WhatsApp"_s});

    pane.setEnabledSwitch(true);
    // Checked before the event loop runs, so the switch has to store its setting synchronously.
    EXPECT_TRUE(config.get(Settings::whatsappEnabled));
    waitForInstall();
    ASSERT_EQ(installer.stage().kind, WASettingsKind::failed);
    EXPECT_EQ(cardTitles(), (QStringList{u"Integração WhatsApp"_s, u"Instalação automática"_s}));
    const auto *title = shown<QLabel>(u"installTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), u"Falha na instalação"_s);
    // The pane shows the installer's failure text unchanged, without a prefix.
    EXPECT_EQ(shown<QLabel>(u"installSubtitle"_s)->text(), installer.stage().failure);

    pane.setEnabledSwitch(false);
    EXPECT_FALSE(config.get(Settings::whatsappEnabled));
    QCoreApplication::processEvents();
    // The install is still failed here; switching off alone removes its card.
    EXPECT_EQ(cardTitles(), QStringList{u"Integração WhatsApp"_s});
}

TEST_F(WhatsAppSettingsPane, ReadyInstallShowsAccountsAndAStoppedBridge)
{
    // An installed runtime: the boot on appearance marks the installer ready at once.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"whatsapp/runtime/dist"_s)));
    // An empty file is enough, since the installer only has to find the program and this fixture's
    // bridge never runs it.
    QFile program(dir.filePath(u"whatsapp/runtime/dist/index.js"_s));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    // The version and the switch are stored before show(), because appearing is what starts the
    // boot. The pane itself was built earlier, with the switch still off.
    config.set(Settings::whatsAppInstalledBridgeVersion, QString::fromLatin1(WhatsAppInstaller::kBridgeVersion));
    config.set(Settings::whatsappEnabled, true);
    pane.resize(700, 900);
    pane.show(); // the stored value reaches the switch without counting as a change
    EXPECT_TRUE(pane.isEnabledSwitchOn());
    QDeadlineTimer deadline(5000);
    // A timeout is not reported here; it surfaces in the next check as missing cards.
    while (installer.stage().kind != WASettingsKind::ready && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(cardTitles(), (QStringList{u"Integração WhatsApp"_s, u"Instalação automática"_s, u"Contas conectadas"_s,
                                         u"Status do bridge"_s}));
    EXPECT_EQ(shown<QLabel>(u"noAccounts"_s)->text(), u"Nenhuma conta conectada."_s);
    // Adding needs a running bridge.
    EXPECT_FALSE(shown<QPushButton>(u"addAccount"_s)->isEnabled());
    EXPECT_EQ(shown<QLabel>(u"bridgeState"_s)->text(), u"Parado"_s);
    EXPECT_EQ(shown<QPushButton>(u"bridgeAction"_s)->text(), u"Iniciar"_s);
}

// The pane over a store whose bridge is tests/support/whatsapp-peer, which lists one
// connected account "Ana" (s1).
class WhatsAppSettingsWithPeer : public ::testing::Test {
protected:
    // Everything that needs the runtime is built here, after the files and settings exist. A skip
    // returns early and leaves installer, store and pane null, which TearDown has to allow for.
    void SetUp() override
    {
        const QString peer = QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/support/whatsapp-peer");
        if (!QFileInfo::exists(peer + u"/node_modules/ws"_s))
            GTEST_SKIP() << "scripts/test installs tests/support/whatsapp-peer";
        // Set before the bridge process starts, so that the process inherits it; peerCommands()
        // reads the same file.
        qputenv("ORV_WA_PEER_LOG", dir.filePath(u"peer.log"_s).toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(dir.filePath(u"runtime/dist"_s)));
        QFile entry(dir.filePath(u"runtime/dist/index.js"_s));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // The installed program only loads the peer from the source tree, so Node resolves the
        // peer's own modules from there and not from the temporary folder.
        entry.write("require('" + (peer + u"/peer.cjs"_s).toUtf8() + "');\n");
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
        // The store takes ownership of the bridge but only a reference to the installer, which
        // must therefore exist first and live longer.
        store = std::make_unique<WhatsAppStore>(std::make_unique<WhatsAppBridgeService>(bc), *installer);
        pane = std::make_unique<WhatsAppSettingsSection>(config, *store, [] {});
        pane->resize(700, 900);
        pane->show();
    }
    void TearDown() override
    {
        qunsetenv("ORV_WA_PEER_LOG");
        // The pane goes first, so it does not react to the bridge stopping; the store is null
        // after a skip.
        pane.reset();
        if (store)
            store->bridge().stop();
    }
    // Evaluates the condition once more after the loop, so success on the last turn still counts.
    // The condition thus runs again after it first holds and must tolerate being repeated.
    static bool spinUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return done();
    }
    // The peer lists one account, so the first visible button is its own. Null means the accounts
    // card is not there yet.
    QPushButton *removeButton() const
    {
        for (QPushButton *b : pane->findChildren<QPushButton *>(u"accountRemove"_s)) {
            if (b->isVisibleTo(pane.get()))
                return b;
        }
        return nullptr;
    }
    // The commands the peer received, after a round trip that every earlier one precedes.
    QStringList peerCommands()
    {
        bool refreshed = false;
        store->refreshSessions([&] { refreshed = true; });
        EXPECT_TRUE(spinUntil([&] { return refreshed; }));
        QFile log(dir.filePath(u"peer.log"_s));
        QStringList types;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                // The empty piece after the final newline, like any line that is not a JSON
                // object, parses to an empty object and is dropped by the kind check.
                const QJsonObject entry = QJsonDocument::fromJson(line).object();
                if (entry.value(u"kind"_s) == u"command"_s)
                    types << entry.value(u"cmd"_s).toObject().value(u"type"_s).toString();
            }
        }
        return types;
    }

    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence{dir.path(), writer};
    test::InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    std::unique_ptr<WhatsAppInstaller> installer;
    std::unique_ptr<WhatsAppStore> store;
    std::unique_ptr<WhatsAppSettingsSection> pane;
};

// "Remover" used to delete the paired session at once; it asks first, naming the
// account, and a cancelled question removes nothing.
TEST_F(WhatsAppSettingsWithPeer, RemovingAnAccountAsksFirst)
{
    // Waits for the enabled state too, because click() on a disabled button does nothing.
    ASSERT_TRUE(spinUntil([&] { return removeButton() != nullptr && removeButton()->isEnabled(); }));
    // Answers the open question by button text. This works only because the click that opens the
    // box returns while it is still showing; a box running its own event loop would keep this from
    // being reached.
    const auto answer = [&](const QString &choice) {
        QMessageBox *box = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            box = pane->findChild<QMessageBox *>(u"whatsAppRemoveConfirmation"_s);
            return box && box->isVisible();
        }));
        EXPECT_TRUE(box->text().startsWith(u"Remover a conta “Ana”?"_s));
        // The text carries the account's name, and plain text keeps markup in a name from being
        // rendered.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == choice)
                b->click();
        }
        // Clears a pending deletion of the answered box, so that the next answer finds the new
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    removeButton()->click();
    answer(u"Cancelar"_s);
    EXPECT_FALSE(peerCommands().contains(u"remove_session"_s));
    ASSERT_EQ(store->sessions().size(), 1);

    // The refresh inside peerCommands() may have rebuilt the cards, so the button is looked up
    // anew.
    ASSERT_TRUE(spinUntil([&] { return removeButton() != nullptr; }));
    removeButton()->click();
    answer(u"Remover"_s);
    // Each evaluation makes its own round trip to the peer and rereads the whole log, until the
    // removal appears in it.
    ASSERT_TRUE(spinUntil([&] { return peerCommands().contains(u"remove_session"_s); }));
}

} // namespace
