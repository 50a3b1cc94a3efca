/*
 * Runs WhatsAppBridgeService, and WhatsAppStore on top of it, against a scripted peer executed by
 * a real Node process. The fixture builds a runtime folder whose entry script loads the peer;
 * ORV_WA_PEER_MODE picks how it behaves at start, and special ids in the commands pick later
 * replies. Results come back through callbacks, so tests spin the event loop until a flag or an
 * Await is filled, and may then read the peer's log to see what the child received. The last test
 * feeds events straight into a store and starts no child.
 */
#include "whatsapp/WhatsAppBridgeService.h"

#include "platform/ChildEnvironment.h"
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kPeerDir = QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/support/whatsapp-peer");

// Runs the event loop while waiting; a blocking wait would keep process, socket and timer events
// from arriving. False means that the limit, ten seconds by default, passed first.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    return QTest::qWaitFor(done, int(limit.count()));
}

// A runtime folder whose dist/index.js is the peer, in the mode given.
class BridgePeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kPeerDir + u"/node_modules/ws"_s))
            GTEST_SKIP() << "scripts/test installs tests/support/whatsapp-peer";
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + u"/runtime/dist"_s));
        QFile entry(m_dir.path() + u"/runtime/dist/index.js"_s);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // The service runs dist/index.js from its runtime folder, so a one-line script there leads
        // to the peer in the source tree.
        entry.write("require('" + (kPeerDir + u"/peer.cjs"_s).toUtf8() + "');\n");
        entry.close();
        qputenv("ORV_WA_PEER_LOG", logPath().toLocal8Bit());
        qputenv("ORV_WA_PORT", "7777"); // an inherited value must not reach the bridge
        // Keys of the application's that the bridge has no business with.
        qputenv("OPENAI_API_KEY", "sk-planted");
        qputenv("GH_TOKEN", "ghp_planted");
    }
    void TearDown() override
    {
        // These variables belong to the whole test process, so a mode left set would change how
        // the next test's peer starts.
        qunsetenv("ORV_WA_PEER_MODE");
        qunsetenv("ORV_WA_PEER_LOG");
        qunsetenv("ORV_WA_PORT");
        qunsetenv("OPENAI_API_KEY");
        qunsetenv("GH_TOKEN");
    }

    // readyTimeout bounds the wait for the ready line and commandTimeout the wait for a reply; a
    // test shortens only the one it wants to see expire.
    WhatsAppBridgeService::Config config(std::chrono::milliseconds readyTimeout = 10s,
                                         std::chrono::milliseconds commandTimeout = 10s) const
    {
        WhatsAppBridgeService::Config c;
        c.nodePath = [] { return std::optional<QString>(QStringLiteral(ORV_TEST_NODE)); };
        c.dataDir = m_dir.path();
        c.runtimeDir = m_dir.path() + u"/runtime"_s;
        c.readyTimeout = readyTimeout;
        c.commandTimeout = commandTimeout;
        return c;
    }

    QString logPath() const { return m_dir.path() + u"/peer.log"_s; }
    QList<QJsonObject> peerLog(const QString &kind) const
    {
        QFile f(logPath());
        QList<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // The empty piece after the last newline, or a line that is not JSON, parses to an empty
        // object with no kind to match, so it is passed over. A log not yet created gives an empty
        // list.
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("kind"_L1).toString() == kind)
                out.append(o);
        }
        return out;
    }

    bool startBridge(WhatsAppBridgeService &bridge)
    {
        bool ended = false;
        bridge.startIfNeeded([&] { ended = true; });
        // The callback comes on failure as well as on success, so isRunning has to decide.
        return spinUntil([&] { return ended; }) && bridge.isRunning();
    }

    QTemporaryDir m_dir;
};

template <typename T>
struct Await {
    std::optional<BridgeResult<T>> result;
    auto callback()
    {
        // Captures this, so the Await must stay in place and outlive the request.
        return [this](BridgeResult<T> r) { result = std::move(r); };
    }
    // Can be called repeatedly: once the result is there, it returns a copy at once. After a
    // timeout the expectation fails and a default error is returned, so the caller's own checks
    // still have something to read.
    BridgeResult<T> wait()
    {
        EXPECT_TRUE(spinUntil([this] { return result.has_value(); }));
        return result ? *result : BridgeResult<T>(std::unexpected(BridgeError{}));
    }
};

} // namespace

TEST_F(BridgePeer, StartsOneChildWithItsEnvironmentAndNumbersEveryCommand)
{
    WhatsAppBridgeService bridge(config());
    int ended = 0;
    bridge.startIfNeeded([&] { ++ended; });
    bridge.startIfNeeded([&] { ++ended; }); // while the first waits for the ready line
    ASSERT_TRUE(spinUntil([&] { return ended == 2; }));
    ASSERT_TRUE(bridge.isRunning()) << bridge.lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(bridge.lastError());

    const auto env = peerLog(u"env"_s);
    // Two starts ended but one env line was logged: the second call joined the start in progress
    // instead of launching another child.
    ASSERT_EQ(env.size(), 1);
    // Port 0 shows that the service sets its own value over the 7777 planted in SetUp.
    EXPECT_EQ(env[0].value("port"_L1).toString(), u"0"_s);
    EXPECT_EQ(env[0].value("host"_L1).toString(), u"127.0.0.1"_s);
    EXPECT_EQ(env[0].value("dataDir"_L1).toString(), m_dir.path());
    EXPECT_TRUE(env[0].value("hasToken"_L1).toBool());
    // Its environment is the minimal one and its own ORV_WA_* variables.
    const QJsonArray names = env[0].value("names"_L1).toArray();
    EXPECT_TRUE(names.contains(u"PATH"_s) && names.contains(u"HOME"_s));
    const QStringList base = ChildEnvironment::baseNames();
    for (const QJsonValue &name : names) {
        const QString n = name.toString();
        const bool allowed = n.startsWith(u"ORV_WA_"_s) || n.startsWith(u"LC_"_s) || base.contains(n);
        EXPECT_TRUE(allowed) << n.toStdString();
    }
    ASSERT_EQ(peerLog(u"handshake"_s).size(), 1);
    EXPECT_TRUE(peerLog(u"handshake"_s)[0].value("ok"_L1).toBool());

    // get_messages is answered late, so the second reply overtakes the first.
    Await<QList<WAMessage>> messages;
    Await<QList<WASession>> sessions;
    bridge.getMessages(u"s1"_s, u"c1@s.whatsapp.net"_s, 100, std::nullopt, messages.callback());
    bridge.listSessions(sessions.callback());
    ASSERT_TRUE(sessions.wait());
    EXPECT_EQ(sessions.wait()->first().displayName(), u"Ana"_s);
    ASSERT_TRUE(messages.wait());
    EXPECT_EQ(messages.wait()->size(), 2);
    const auto commands = peerLog(u"command"_s);
    ASSERT_EQ(commands.size(), 2);
    // The peer's log keeps the sending order, so the numbers rise here even though the replies
    // come back reversed.
    EXPECT_EQ(commands[0].value("cmd"_L1).toObject().value("requestId"_L1).toString(), u"req-1"_s);
    EXPECT_EQ(commands[1].value("cmd"_L1).toObject().value("requestId"_L1).toString(), u"req-2"_s);
    EXPECT_EQ(bridge.pendingCount(), 0);

    // Numbering goes on across a stop and a new start.
    bridge.stop();
    EXPECT_FALSE(bridge.isRunning());
    Await<void> refused;
    // A command refused while stopped takes no number: the next one sent is req-3, after req-1 and
    // req-2.
    bridge.markRead(u"s1"_s, u"c"_s, refused.callback());
    EXPECT_EQ(refused.wait().error().kind, BridgeError::Kind::notConnected);
    ASSERT_TRUE(startBridge(bridge));
    Await<void> read;
    bridge.markRead(u"s1"_s, u"c"_s, read.callback());
    EXPECT_TRUE(read.wait());
    EXPECT_EQ(peerLog(u"command"_s).last().value("cmd"_L1).toObject().value("requestId"_L1).toString(), u"req-3"_s);
}

TEST_F(BridgePeer, StartFailuresBecomeLastErrorAndStopTheChild)
{
    const struct {
        const char *mode;
        const char *error;
        std::chrono::milliseconds timeout; // long where the answer, not the clock, must end the start
    } cases[] = {
        {"logfirst", "Falha ao iniciar bridge: invalid ready handshake", 60000ms},
        {"silent", "Comando do WhatsApp expirou.", 1500ms},
        {"exit", "Comando do WhatsApp expirou.", 1500ms},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        qputenv("ORV_WA_PEER_MODE", c.mode);
        WhatsAppBridgeService bridge(config(c.timeout));
        bool ended = false;
        // spinUntil gives up after 10 s, so logfirst, with its 60000 ms limit, passes only if the
        // bad line itself ends the start. The silent and exit modes instead end with the expiry
        // message, under a limit of 1500 ms.
        bridge.startIfNeeded([&] { ended = true; });
        ASSERT_TRUE(spinUntil([&] { return ended; }));
        EXPECT_FALSE(bridge.isRunning());
        EXPECT_FALSE(bridge.isStarting());
        EXPECT_EQ(bridge.lastError(), QString::fromUtf8(c.error));
    }
    // Log lines in the same read after the ready line do not spoil the start.
    qputenv("ORV_WA_PEER_MODE", "sameread");
    WhatsAppBridgeService bridge(config());
    EXPECT_TRUE(startBridge(bridge));
}

TEST_F(BridgePeer, MissingNodeOrProgramAreNamed)
{
    auto c = config();
    c.nodePath = [] { return std::optional<QString>(); };
    WhatsAppBridgeService noNode(c);
    noNode.startIfNeeded();
    // Read without spinning: the error must already be set when startIfNeeded returns.
    EXPECT_EQ(noNode.lastError(), u"Node.js não foi encontrado. Instale Node 18+."_s);

    // Starts again from a good config, so that only the program is missing this time.
    c = config();
    c.runtimeDir = m_dir.path() + u"/empty"_s;
    WhatsAppBridgeService noProgram(c);
    noProgram.startIfNeeded();
    EXPECT_EQ(noProgram.lastError(), u"Bridge do WhatsApp não foi compilado. Execute npm run whatsapp:build."_s);
}

TEST_F(BridgePeer, CommandFailuresTimeOutsAndStopReachTheCaller)
{
    WhatsAppBridgeService bridge(config(10s, 600ms));
    ASSERT_TRUE(startBridge(bridge));

    Await<QList<WAChat>> failed, noData, silent, stopped;
    // The session id tells the peer how to answer. Both requests are under way together, so each
    // reply must find its own callback.
    bridge.getChats(u"fail"_s, 200, failed.callback());
    bridge.getChats(u"nodata"_s, 200, noData.callback());
    EXPECT_EQ(failed.wait().error(), BridgeError::of(BridgeError::Kind::commandFailed, u"boom"_s));
    EXPECT_EQ(noData.wait().error().kind, BridgeError::Kind::badReply);

    bridge.getChats(u"silent"_s, 200, silent.callback());
    EXPECT_EQ(silent.wait().error().kind, BridgeError::Kind::timeout);
    // An expired request must also leave the pending table, or it would still be counted as
    // waiting.
    EXPECT_EQ(bridge.pendingCount(), 0);

    bridge.getChats(u"silent"_s, 200, stopped.callback());
    bridge.stop();
    // No spinning here: stop itself must answer the pending callback instead of leaving it to the
    // 600 ms timeout.
    ASSERT_TRUE(stopped.result);
    EXPECT_EQ(stopped.result->error().description(), u"Bridge do WhatsApp não está conectado."_s);
}

TEST_F(BridgePeer, ADeadChildLeavesTheServiceStoppedAndTheNextStartLaunchesAnew)
{
    WhatsAppBridgeService bridge(config());
    ASSERT_TRUE(startBridge(bridge));
    // The id makes the peer quit. The callback is empty, so the service must cope with having no
    // one to tell.
    bridge.logoutSession(u"die"_s, {});
    ASSERT_TRUE(spinUntil([&] { return !bridge.isRunning(); }));
    EXPECT_TRUE(bridge.lastError());
    ASSERT_TRUE(startBridge(bridge));
    // Each child logs its environment once, so two lines mean a second process.
    EXPECT_EQ(peerLog(u"env"_s).size(), 2);
}

TEST_F(BridgePeer, StoreFollowsRepliesAndEvents)
{
    WhatsAppInstaller installer(WhatsAppInstaller::Config{});
    WhatsAppStore store(std::make_unique<WhatsAppBridgeService>(config()), installer);
    ASSERT_TRUE(startBridge(store.bridge()));

    bool done = false;
    store.refreshSessions([&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_EQ(store.sessions().size(), 1);
    EXPECT_EQ(store.activeSessionId(), u"s1"_s); // the first connected account
    EXPECT_EQ(store.status(u"s1"_s), WAStatus::connected);

    done = false;
    store.loadChats(u"s1"_s, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_EQ(store.chats(u"s1"_s).size(), 2);
    EXPECT_EQ(store.chats(u"s1"_s)[1].displayName(), u"c2"_s);

    const QString chat = u"c1@s.whatsapp.net"_s;
    store.setActiveChatId(chat);
    done = false;
    store.loadMessages(u"s1"_s, chat, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    ASSERT_EQ(store.messagesFor(u"s1"_s, chat).size(), 2);
    EXPECT_EQ(store.messagesFor(u"s1"_s, chat).first().id, u"m1"_s); // oldest first

    // One binary frame: a message event, a blank line, a chat list.
    done = false;
    // The chat id asks the peer to send its events; they must be applied by the time this
    // command's callback has run.
    store.markRead(u"s1"_s, u"emit-events"_s, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(store.messagesFor(u"s1"_s, chat).last().content, u"evento"_s);
    // A chat list event replaces the list instead of adding to it: two chats become one.
    ASSERT_EQ(store.chats(u"s1"_s).size(), 1);
    EXPECT_EQ(store.chats(u"s1"_s)[0].name, u"Nova"_s);

    Await<void> sent;
    store.sendText(u"s1"_s, chat, u"  olá \n"_s, sent.callback());
    ASSERT_TRUE(sent.wait());
    EXPECT_EQ(store.messagesFor(u"s1"_s, chat).last().content, u"olá"_s);
    // Two loaded, one from the event and one just sent make four.
    EXPECT_EQ(store.messagesFor(u"s1"_s, chat).size(), 4);

    Await<void> blank;
    const int commandsBefore = int(peerLog(u"command"_s).size());
    // Trims to nothing, so it succeeds without a command reaching the peer.
    store.sendText(u"s1"_s, chat, u" \n "_s, blank.callback());
    EXPECT_TRUE(blank.wait());
    EXPECT_EQ(peerLog(u"command"_s).size(), commandsBefore);

    Await<QString> added;
    store.addSession(u"Casa"_s, added.callback());
    const auto id = added.wait();
    ASSERT_TRUE(id);
    EXPECT_TRUE(QRegularExpression(u"^wa-\\d+-\\d{4}$"_s).match(*id).hasMatch()) << id->toStdString();
    // The QR code is waited for separately, because the reply to addSession carries only the id.
    ASSERT_TRUE(spinUntil([&] { return store.qrCode(*id).has_value(); }));
    EXPECT_TRUE(store.qrCode(*id)->startsWith(u"data:image/png;base64,iVBOR"_s));
    EXPECT_EQ(store.status(*id), WAStatus::pendingQR);

    Await<void> removed;
    store.removeSession(u"s1"_s, removed.callback());
    ASSERT_TRUE(removed.wait());
    // Removing the active account clears its messages and both active ids. The list is empty too:
    // the account added above still waits for its QR code and is not in it.
    EXPECT_TRUE(store.sessions().isEmpty());
    EXPECT_TRUE(store.messagesFor(u"s1"_s, chat).isEmpty());
    EXPECT_FALSE(store.activeSessionId());
    EXPECT_FALSE(store.activeChatId());
}

TEST(WhatsAppStoreEvents, StatusQrAndMessageRules)
{
    WhatsAppInstaller installer(WhatsAppInstaller::Config{});
    WhatsAppStore store(std::make_unique<WhatsAppBridgeService>(WhatsAppBridgeService::Config{}), installer);

    // Events go in through handle directly and take effect at once, so no spinning is needed. The
    // bridge is built but not started.
    store.handle(WAQrEvent{u"a"_s, u"q"_s, u"data:png"_s});
    EXPECT_EQ(store.status(u"a"_s), WAStatus::pendingQR);
    store.handle(WASessionStatusEvent{u"a"_s, WAStatus::loggedOut, {}, {}, {}});
    EXPECT_FALSE(store.qrCode(u"a"_s));
    EXPECT_TRUE(store.sessions().isEmpty()); // an unknown account is not added
    EXPECT_FALSE(store.activeSessionId());

    WAMessage m;
    m.sessionId = u"a"_s;
    m.chatId = u"c"_s;
    // Ids 0 to 200 make 201 messages and the limit is 200, so id 0 falls out and 1 becomes the
    // oldest. The repeated 200 must not count as new, or 1 would be pushed out as well.
    for (int i = 0; i < 201; ++i) {
        m.id = QString::number(i);
        store.handle(WAMessageEvent{u"a"_s, m});
    }
    store.handle(WAMessageEvent{u"a"_s, m}); // same id again
    const auto list = store.messagesFor(u"a"_s, u"c"_s);
    ASSERT_EQ(list.size(), 200);
    EXPECT_EQ(list.first().id, u"1"_s);

    // Choosing another account closes the open chat.
    store.setActiveSessionId(u"a"_s);
    store.setActiveChatId(u"c"_s);
    store.setActiveSessionId(u"b"_s);
    EXPECT_FALSE(store.activeChatId());
}
