/*
 * Runs the executor's music, notification, application and browser tools and compares their
 * Portuguese replies word for word, then checks what the fakes on the other side received. The
 * player and the notification service sit on a second, named bus connection, and a test puts them
 * on the bus only when it needs them. The browser test uses no bus: it hands its pane list to the
 * executor through the environment. Tool calls go through offGuiThread while the fakes stay on the
 * test's own thread, which has to be free to answer them.
 */
#include "tools/BrowserPaneControl.h"
#include "tools/DesktopEntries.h"
#include "tools/OrvToolExecutor.h"
#include "tools/ToolsTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QThread>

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
    // Holds slot calls in order of arrival. Property traffic leaves no entry, so status reads and
    // volume changes do not show up here.
    QStringList calls;
    // While this is not "Playing", a status request answers that nothing is playing, whatever the
    // metadata says.
    QString state = QStringLiteral("Paused");
    // MPRIS volume is a fraction where 1.0 is full; from 0.5 the volume_up action answers 60, a
    // step of ten points.
    double vol = 0.5;
    QString playbackStatus() const { return state; }
    double volume() const { return vol; }
    void setVolume(double v) { vol = v; }
    QVariantMap metadata() const
    {
        // The value types matter as much as the keys: MPRIS gives the artist as a list of strings
        // and the length as a 64-bit count of microseconds, so 200'000'000 is the 200s of the
        // status text.
        return {{QStringLiteral("xesam:title"), QStringLiteral("Garota")},
                {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Banda")}},
                {QStringLiteral("xesam:album"), QStringLiteral("Disco")},
                {QStringLiteral("mpris:length"), qlonglong(200'000'000)}};
    }
    // Also in microseconds: 61.4 seconds, which the status text shows as 61s.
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
    // Qt derives the D-Bus signature from these parameter types, so the unnamed ones must stay in
    // place and in order or the tool's call would find no matching method.
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        received.append(app + u'|' + summary + u'|' + body);
        // Overwritten by each notification, so a test must look at the hints before it sends the
        // next one.
        lastHints = hints;
        return 7;
    }
};

class DesktopTools : public ToolsTree {
protected:
    // A named connection is separate from the shared sessionBus(). Asking again for a name still
    // in use would return the old connection, which is why TearDown disconnects it under this same
    // name.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("orv-fake-desktop"));
    FakePlayer player;
    FakeNotifications notifications;

    void SetUp() override
    {
        ToolsTree::SetUp();
        // A skip in SetUp leaves out the test body, but TearDown still runs, so it has to cope
        // with services that were never registered.
        if (!QDBusConnection::sessionBus().isConnected() || !bus.isConnected())
            GTEST_SKIP() << "no session bus (scripts/test starts one)";
    }
    void TearDown() override
    {
        // Releases the names of both fakes whichever test ran; the music test relies on this, as
        // it begins by expecting no player.
        bus.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.spotify"));
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("orv-fake-desktop"));
        ToolsTree::TearDown();
    }
    // Each call gets a fresh executor, so only the fakes carry state from one call to the next.
    // The D-Bus slots run on the thread that owns the fakes; a tool blocking that thread while it
    // waits for a reply would keep the reply from being made.
    OrvToolResult call(OrvToolCall c)
    {
        OrvToolExecutor exec(root(), OrvToolExecutionMode::runtimeApproved);
        return offGuiThread<OrvToolResult>([&] { return exec.execute(c); });
    }
};

TEST_F(DesktopTools, MusicIsDrivenThroughTheRunningPlayer)
{
    // Must come before the registration below, since the reply depends on the player's name being
    // absent from the bus.
    const QString noPlayer = call(toolCall("control_music", {{s("action"), s("play")}})).content;
    EXPECT_EQ(noPlayer, s("Erro: o Spotify não está em execução."));

    // The object is exported before the name is claimed, so whoever sees the name can already
    // reach the player. Properties need their own export flag; the slots alone would leave status
    // and volume unreadable.
    ASSERT_TRUE(bus.registerObject(s("/org/mpris/MediaPlayer2"), &player,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(s("org.mpris.MediaPlayer2.spotify")));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("next")}})).content, s("⏭️ Próxima faixa"));
    // Without an action the tool reports the status, and the player is still "Paused" here.
    EXPECT_EQ(call(toolCall("control_music")).content, s("⏹️ Nenhuma música tocando no Spotify"));
    player.state = s("Playing");
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("status")}})).content,
              s("▶️ Garota - Banda\nÁlbum: Disco\nPosição: 61s / 200s"));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("volume_up")}})).content, s("🔊 Volume: 60"));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("play_track")}, {s("query"), s("sol & mar")}})).content,
              s("Buscando no Spotify: sol & mar"));
    // The query is percent-encoded for the URI, its spaces as %20 with the ampersand kept, while
    // the reply above shows it as typed. The first "play" is missing because no player was there
    // to receive it.
    EXPECT_EQ(player.calls, (QStringList{s("Next"), s("OpenUri spotify:search:sol%20&%20mar")}));
    EXPECT_EQ(call(toolCall("control_music", {{s("action"), s("shuffle")}})).content, s("Ação music não reconhecida: shuffle"));
}

TEST_F(DesktopTools, NotificationsCarryTitleSubtitleAndSoundChoice)
{
    ASSERT_TRUE(bus.registerObject(s("/org/freedesktop/Notifications"), &notifications, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(s("org.freedesktop.Notifications")));
    // With no title the application's name becomes the summary, and the subtitle goes on the first
    // line of the body, above the message.
    EXPECT_EQ(call(toolCall("send_notification", {{s("message"), s("pronto")}, {s("subtitle"), s("build")}})).content,
              s("Notificação enviada: OrvOperator"));
    EXPECT_EQ(notifications.received, QStringList{s("OrvOperator|OrvOperator|build\npronto")});
    EXPECT_TRUE(notifications.lastHints.contains(s("sound-name")));
    // The sound choice arrives as text: "false" yields the suppress-sound hint, whereas leaving it
    // out above yielded a sound-name.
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
    // The tool's reply does not prove that the program has run, so the marker file is awaited for
    // up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 5000));
    // Part of a name is enough to find an entry, but one with Hidden=true is not found even by its
    // whole name.
    EXPECT_TRUE(DesktopEntries::find(s("Editor")));
    EXPECT_FALSE(DesktopEntries::find(s("gone")));
    EXPECT_TRUE(call(toolCall("open_application", {{s("name"), s("nada'; touch x")}})).content.endsWith(
        s("Falha ao abrir nada'; touch x")));

    const DesktopEntries::Application quoted{s("q.desktop"), s("/a/q.desktop"), s("Q"),
                                             s(R"(prog "a b" "c\"d" 100%% %f --name=%c)"), false};
    // Quotes group words and a backslash keeps an inner quote; %% becomes a single percent sign, a
    // lone %f disappears as there is no file, and %c turns into the entry's name, Q, even inside
    // an argument.
    EXPECT_EQ(DesktopEntries::commandLine(quoted), (QStringList{s("prog"), s("a b"), s("c\"d"), s("100%"), s("--name=Q")}));
}

// The application's own panes as the browser tool sees them, on the GUI thread only.
class FakePanes final : public BrowserPaneControl {
public:
    QList<Pane> open;
    QStringList calls;
    QList<Pane> panes() const override
    {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        return open;
    }
    bool reload(int index) override
    {
        // Logged before the range check, so a refused index is recorded too.
        calls.append(QStringLiteral("reload %1").arg(index));
        return index >= 0 && index < open.size();
    }
    bool close(int index) override
    {
        calls.append(QStringLiteral("close %1").arg(index));
        if (index < 0 || index >= open.size())
            return false;
        open.removeAt(index);
        return true;
    }
};

TEST(BrowserTool, TabsAreTheApplicationsOwnPanes)
{
    // Declared before the executor, which reaches it through a plain pointer, so it is destroyed
    // after it.
    FakePanes panes;
    OrvToolEnvironment env;
    env.browserPanes = &panes;
    OrvToolExecutor exec(QDir::tempPath(), OrvToolExecutionMode::runtimeApproved, env);
    auto browser = [&](QMap<QString, QString> args) {
        return offGuiThread<QString>([&] { return exec.execute(toolCall("browser_control", args)).content; });
    };
    EXPECT_EQ(browser({}), s("Nenhuma aba aberta."));
    EXPECT_EQ(browser({{s("action"), s("current_url")}}), s("Erro: nenhuma página aberta no navegador do OrvOperator."));
    EXPECT_EQ(browser({{s("action"), s("reload")}}), s("Erro: nenhuma página aberta no navegador do OrvOperator."));

    panes.open = {{s("Documentação"), s("https://docs.example/guia")}, {s("Busca"), s("https://example.org/?q=a")}};
    EXPECT_EQ(browser({{s("action"), s("list_tabs")}}),
              s("1. Documentação\n   https://docs.example/guia\n2. Busca\n   https://example.org/?q=a\n"));
    EXPECT_EQ(browser({{s("action"), s("current_url")}}), s("https://docs.example/guia"));
    EXPECT_EQ(browser({{s("action"), s("current_title")}}), s("Documentação"));
    EXPECT_EQ(browser({{s("action"), s("reload")}}), s("Página recarregada no navegador do OrvOperator"));
    // Users count tabs from 1 and the panes from 0. Tab 3 of two is refused before close() is
    // called, so it leaves no entry in the log.
    EXPECT_EQ(browser({{s("action"), s("close_tab")}, {s("tab_index"), s("3")}}),
              s("Erro: não há aba 3 no navegador do OrvOperator (2 aberta(s))."));
    EXPECT_EQ(browser({{s("action"), s("close_tab")}, {s("tab_index"), s("2")}}), s("Aba 2 fechada no navegador do OrvOperator"));
    // No number, or one that is not a number: the first tab.
    EXPECT_EQ(browser({{s("action"), s("close_tab")}, {s("tab_index"), s("primeira")}}),
              s("Aba 1 fechada no navegador do OrvOperator"));
    // The first "reload 0" is the attempt with no pane open, which the fake refused; tab 2 became
    // "close 1" and the unreadable number "close 0".
    EXPECT_EQ(panes.calls, (QStringList{s("reload 0"), s("reload 0"), s("close 1"), s("close 0")}));
    // Action names are case-sensitive.
    EXPECT_EQ(browser({{s("action"), s("Reload")}}), s("Ação browser não reconhecida: Reload"));
}

} // namespace
} // namespace orv::test

#include "DesktopToolsTests.moc"
