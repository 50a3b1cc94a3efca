#include "tools/DesktopEntries.h"
#include "tools/OrvToolExecutor.h"
#include "tools/ToolsTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace orv::test {
namespace {

// A music player on the session bus, on a connection of its own so that calls reach
// it through the bus daemon as they would reach a real player.
class FakePlayer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
public:
    QStringList calls;
    QString state = QStringLiteral("Paused");
    double vol = 0.5;
    QString playbackStatus() const { return state; }
    double volume() const { return vol; }
    void setVolume(double v) { vol = v; }
    QVariantMap metadata() const
    {
        return {{QStringLiteral("xesam:title"), QStringLiteral("Garota")},
                {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Banda")}},
                {QStringLiteral("xesam:album"), QStringLiteral("Disco")},
                {QStringLiteral("mpris:length"), qlonglong(200'000'000)}};
    }
    qlonglong position() const { return 61'400'000; }
public Q_SLOTS:
    void Play() { calls.append(QStringLiteral("Play")); }
    void Pause() { calls.append(QStringLiteral("Pause")); }
    void Next() { calls.append(QStringLiteral("Next")); }
    void Previous() { calls.append(QStringLiteral("Previous")); }
    void OpenUri(const QString &uri) { calls.append(QStringLiteral("OpenUri ") + uri); }
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received;
    QVariantMap lastHints;
public Q_SLOTS:
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        received.append(app + u'|' + summary + u'|' + body);
        lastHints = hints;
        return 7;
    }
};

class DesktopTools : public ToolsTree {
protected:
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("orv-fake-desktop"));
    FakePlayer player;
    FakeNotifications notifications;

    void SetUp() override
    {
        ToolsTree::SetUp();
        if (!QDBusConnection::sessionBus().isConnected() || !bus.isConnected())
            GTEST_SKIP() << "no session bus (scripts/test starts one)";
    }
    void TearDown() override
    {
        bus.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.spotify"));
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("orv-fake-desktop"));
        ToolsTree::TearDown();
    }
    OrvToolResult call(OrvToolCall c)
    {
        OrvToolExecutor exec(root(), OrvToolExecutionMode::runtimeApproved);
        return offGuiThread<OrvToolResult>([&] { return exec.execute(c); });
    }
};

TEST_F(DesktopTools, MusicIsDrivenThroughTheRunningPlayer)
{
    const QString noPlayer = call(toolCall("control_music", {{s("action"), s("play")}})).content;
    EXPECT_EQ(noPlayer, s("Erro: o Spotify não está em execução."));

    ASSERT_TRUE(bus.registerObject(s("/org/mpris/MediaPlayer2"), &player,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(s("org.mpris.MediaPlayer2.spotify")));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("next")}})).content, s("⏭️ Próxima faixa"));
    EXPECT_EQ(call(toolCall("control_music")).content, s("⏹️ Nenhuma música tocando no Spotify"));
    player.state = s("Playing");
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("status")}})).content,
              s("▶️ Garota - Banda\nÁlbum: Disco\nPosição: 61s / 200s"));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("volume_up")}})).content, s("🔊 Volume: 60"));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("play_track")}, {s("query"), s("sol & mar")}})).content,
              s("Buscando no Spotify: sol & mar"));
    EXPECT_EQ(player.calls, (QStringList{s("Next"), s("OpenUri spotify:search:sol%20&%20mar")}));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("shuffle")}})).content, s("Ação music não reconhecida: shuffle"));
}

TEST_F(DesktopTools, NotificationsCarryTitleSubtitleAndSoundChoice)
{
    ASSERT_TRUE(bus.registerObject(s("/org/freedesktop/Notifications"), &notifications, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(s("org.freedesktop.Notifications")));
    EXPECT_EQ(call(toolCall("send_notification", {{s("message"), s("pronto")}, {s("subtitle"), s("build")}})).content,
              s("Notificação enviada: OrvOperator"));
    EXPECT_EQ(notifications.received, QStringList{s("OrvOperator|OrvOperator|build\npronto")});
    EXPECT_TRUE(notifications.lastHints.contains(s("sound-name")));
    call(toolCall("send_notification", {{s("title"), s("T")}, {s("message"), s("m")}, {s("sound"), s("false")}}));
    EXPECT_EQ(notifications.lastHints.value(s("suppress-sound")).toBool(), true);
}

TEST_F(DesktopTools, ApplicationsStartFromTheirDesktopEntries)
{
    const QString marker = path(s("launched"));
    put(s("xdg-data/applications/org.example.Editor.desktop"),
        ("[Desktop Entry]\nType=Application\nName=Meu Editor\nExec=touch \"" + marker + "\" %U\n").toUtf8());
    put(s("xdg-data/applications/gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nExec=true\n");
    EXPECT_EQ(call(toolCall("open_application", {{s("name"), s("meu editor")}})).content,
              s("Aplicativo meu editor aberto com sucesso"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 5000));
    EXPECT_TRUE(DesktopEntries::find(s("Editor")));
    EXPECT_FALSE(DesktopEntries::find(s("gone")));
    EXPECT_TRUE(call(toolCall("open_application", {{s("name"), s("nada'; touch x")}})).content.endsWith(
        s("Falha ao abrir nada'; touch x")));

    const DesktopEntries::Application quoted{s("q.desktop"), s("/a/q.desktop"), s("Q"),
                                             s(R"(prog "a b" "c\"d" 100%% %f --name=%c)"), false};
    EXPECT_EQ(DesktopEntries::commandLine(quoted), (QStringList{s("prog"), s("a b"), s("c\"d"), s("100%"), s("--name=Q")}));
}

} // namespace
} // namespace orv::test

#include "DesktopToolsTests.moc"
