/*
 * Runs outside programs and turns their outcome into values a test can assert on. The media makers
 * and the sound server's setup share one blocking helper that answers true for a clean exit with
 * code 0, while the ffprobe reader parses JSON into plain structs. The two server classes work
 * through PULSE_SERVER and DISPLAY, which belong to the whole process, so recorders and child
 * programs must start while such an object lives. A constructor that fails throws nothing and
 * leaves the object unready, so callers ask ready() or name() before they rely on it.
 */
#pragma once
// Peers of the recorder tests: media made by ffmpeg, facts read back by ffprobe, a
// private sound server (PulseAudio with a null output and a virtual microphone) and a
// private X server. Each says when it cannot run, so that a test skips cleanly.
#include "support/VirtualDisplay.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace orv::test {

inline bool hasProgram(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Blocks until the program ends. A program that cannot start, crashes, returns a non-zero code or
// outlasts the timeout all give the same false. After a timeout the QProcess destructor kills the
// child, so none is left running.
inline bool runQuietly(const QString &program, const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An AAC tone (or a movie with a test picture and a tone) of `seconds`.
inline bool makeTone(const QString &path, double seconds, int frequency = 440)
{
    // The container is named with -f, so the path's suffix does not decide the format, and -y
    // overwrites an existing file instead of asking.
    return runQuietly(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds),
                       QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("ipod"), path});
}

inline bool makeMovie(const QString &path, double seconds, bool withAudio)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=160x120:rate=10:duration=%1").arg(seconds)};
    // Both inputs must precede the codec options, because ffmpeg applies options to the next file
    // named after them. With no explicit mapping it takes one video and one audio stream, so the
    // picture and the tone both reach the movie.
    if (withAudio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=220:duration=%1").arg(seconds);
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (withAudio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << QStringLiteral("-f") << QStringLiteral("mov") << path;
    return runQuietly(QStringLiteral("ffmpeg"), args);
}

// probe() fills this by position, so the order of the fields is part of the contract. What ffprobe
// does not report for a stream stays empty or zero, such as the width of an audio stream.
struct StreamFacts {
    QString codecType;
    QString codecName;
    QString profile;
    int sampleRate = 0;
    int channels = 0;
    int width = 0;
    int height = 0;
};

struct MediaFacts {
    QList<StreamFacts> streams;
    double duration = 0;
    int count(const QString &type) const
    {
        return int(std::count_if(streams.cbegin(), streams.cend(), [&](const StreamFacts &s) { return s.codecType == type; }));
    }
};

// Reports no error of its own: if ffprobe is missing or rejects the file, the JSON is empty and
// the result has no streams and a duration of 0, which the callers' expectations then catch.
inline MediaFacts probe(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                        QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path});
    p.waitForFinished(30000);
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    MediaFacts facts;
    facts.duration = root.value(u"format").toObject().value(u"duration").toString().toDouble();
    for (const QJsonValue &value : root.value(u"streams").toArray()) {
        const QJsonObject s = value.toObject();
        facts.streams.append({s.value(u"codec_type").toString(), s.value(u"codec_name").toString(),
                              s.value(u"profile").toString(), s.value(u"sample_rate").toString().toInt(),
                              s.value(u"channels").toInt(), s.value(u"width").toInt(), s.value(u"height").toInt()});
    }
    return facts;
}

// A private PulseAudio server: the default output "rec_out" (its monitor is system
// audio) and the default input "virtmic", fed by playing into "mic_feed". While it
// lives, PULSE_SERVER points at it.
class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        if (!hasProgram("pulseaudio") || !hasProgram("pactl") || !hasProgram("paplay") || !m_dir.isValid())
            return;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, runtime and config folders move into the temporary folder, so the server neither
        // reads nor changes the user's own PulseAudio files.
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // With -n the default script is skipped and just these modules load. Staying in the
        // foreground keeps the server a child that the destructor can kill, and the idle time of
        // -1 stops it from leaving while no client is connected. mic_feed must load before the
        // remap source that takes its monitor as master.
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"),
                        QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=rec_out sink_properties=device.description=Saida"),
                        QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=mic_feed"),
                        QStringLiteral("-L"), QStringLiteral("module-remap-source master=mic_feed.monitor source_name=virtmic "
                                                             "source_properties=device.description=VirtualMic")});
        if (!m_server.waitForStarted(5000))
            return;
        m_saved = qgetenv("PULSE_SERVER");
        // Set before the first pactl call, since child processes inherit it and would otherwise
        // talk to the user's server.
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
        // The server answers once it has loaded its modules.
        if (QTest::qWaitFor([] { return runQuietly(QStringLiteral("pactl"), {QStringLiteral("info")}, 2000); }, 10000)) {
            m_ready = runQuietly(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("rec_out")})
                && runQuietly(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("virtmic")});
        }
    }
    ~PrivateSoundServer()
    {
        for (QProcess *player : std::as_const(m_players)) {
            player->kill();
            player->waitForFinished(2000);
            delete player;
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
        qputenv("PULSE_SERVER", m_saved);
    }
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    bool ready() const { return m_ready; }

    // Plays a tone of `seconds` into a sink ("rec_out": system audio; "mic_feed": the microphone).
    void play(const QString &sink, double seconds)
    {
        // Numbered by the players so far (tone-0.wav, then tone-1.wav), so a new tone does not
        // overwrite one that is still playing.
        const QString wav = m_dir.filePath(QStringLiteral("tone-%1.wav").arg(m_players.size()));
        if (!runQuietly(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                                QStringLiteral("-c"), QStringLiteral("1"), wav, QStringLiteral("synth"),
                                                QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")}))
            return;
        auto *player = new QProcess;
        // Returns once the player has started, not when the tone ends, so the test records while
        // the sound runs.
        player->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wav});
        player->waitForStarted(5000);
        m_players.append(player);
    }

private:
    // Declared first and therefore destroyed last: the folder with the socket outlives the server
    // process.
    QTemporaryDir m_dir;
    QProcess m_server;
    QList<QProcess *> m_players;
    QByteArray m_saved;
    bool m_ready = false;
};

// A private X server of the offscreen platform's screen size (800 × 800), made this
// process's display while it lives.
class PrivateXServer {
public:
    PrivateXServer()
    {
        // An empty name means that no display came up. DISPLAY is then left alone, and the
        // destructor makes the same test before it writes the saved value back.
        if (m_display.name().isEmpty())
            return;
        m_saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_display.name().toUtf8());
    }
    ~PrivateXServer()
    {
        if (!m_display.name().isEmpty())
            qputenv("DISPLAY", m_saved);
    }
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    QString name() const { return m_display.name(); }

private:
    orv::test::VirtualDisplay m_display{QStringLiteral("800x800x24")};
    QByteArray m_saved;
};

} // namespace orv::test
