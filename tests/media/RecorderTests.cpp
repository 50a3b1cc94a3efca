// The recorder: its level meter, the sound server's facts and the warnings drawn from
// them, the remembered choices, the session controller over fake recorders (its races
// above all), the composition of real part files, and the real recorders against a
// private sound server and X server, read back by ffprobe.
#include "RecorderTestSupport.h"
#include "config/ConfigStore.h"
#include "config/StoreWriter.h"
#include "files/ToolRunner.h"
#include "config/MediaSettings.h"
#include "config/OrvPersistence.h"
#include "media/AudioInputDevices.h"
#include "media/AudioRoutes.h"
#include "media/MediaRecorderController.h"
#include "media/MicRecorder.h"
#include "media/RecorderPart.h"
#include "media/RecordingComposer.h"
#include "media/RecordingLevel.h"
#include "media/RecordingPreferences.h"
#include "media/ScreenRecorder.h"
#include "media/SystemAudioRecorder.h"
#include "support/EventDrain.h"
#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/ManualTimerSource.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;
using Transport = AudioRouteInspector::Transport;

namespace {

// Polls while running the event loop, which the recorders' callbacks need in order to arrive. The
// condition is tested before the deadline, so one that is already true returns without handling
// events, and one that turns true in the last pass still counts.
bool waitFor(const std::function<bool()> &condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Tests take this list before and after a run and compare the two, so folders left by earlier runs
// do not disturb them.
QStringList tempSessionFolders()
{
    return QDir::temp().entryList({QStringLiteral("orvane_recorder_*")}, QDir::Dirs);
}

// ---- Level meter -------------------------------------------------------------------

TEST(RecordingLevel, HoldsThePeakAndFallsByAFixedFactorPerBuffer)
{
    // A buffer of constant 32767 has an RMS of 32767, and the expected level of exactly 1 shows
    // that this is the divisor.
    const QList<qint16> full(512, 32767);
    const QList<qint16> silence(512, 0);
    PeakLevel level;
    level.update(RecordingLevel::rmsInt16(full.constData(), std::size_t(full.size())));
    EXPECT_FLOAT_EQ(level.value(), 1.f);
    // Silence measures 0, so the meter shows 0.85 of its last value for each buffer: 1, 0.85,
    // 0.7225, 0.614125.
    for (const float expected : {0.85f, 0.7225f, 0.614125f}) {
        level.update(RecordingLevel::rmsInt16(silence.constData(), std::size_t(silence.size())));
        EXPECT_NEAR(level.value(), expected, 1e-6);
    }
    // A quieter buffer than the decayed value leaves the decay in charge.
    PeakLevel system;
    // The values are chosen to be close: 0.5 decays to 0.425, then 0.36125, then 0.3070625, which
    // just beats the new buffer's 0.3. Had the new buffer won, the difference of 0.007 would far
    // exceed the tolerance.
    const QList<float> half(480, 0.5f), zero(480, 0.f), third(480, 0.3f);
    system.update(RecordingLevel::rmsFloat32(half.constData(), 480));
    system.update(RecordingLevel::rmsFloat32(zero.constData(), 480));
    system.update(RecordingLevel::rmsFloat32(zero.constData(), 480));
    system.update(RecordingLevel::rmsFloat32(third.constData(), 480));
    EXPECT_NEAR(system.value(), 0.5 * 0.85 * 0.85 * 0.85, 1e-5);
    // The lowest 16-bit value has a greater magnitude than the highest, so 32768 / 32767 lands
    // slightly above 1. Code that draws the level must not assume 1 as a hard ceiling.
    const qint16 lowest = -32768;
    EXPECT_GT(RecordingLevel::rmsInt16(&lowest, 1), 1.f);
    // An empty buffer must give 0 without reading the pointer or dividing by the count.
    EXPECT_FLOAT_EQ(RecordingLevel::rmsInt16(nullptr, 0), 0.f);
}

// ---- Sound server facts and warnings ---------------------------------------------------

QJsonObject device(const QString &name, const QString &driver, const QJsonObject &props, const QString &port = {})
{
    QJsonObject d{{u"name"_qs, name}, {u"driver"_qs, driver}, {u"properties"_qs, props}};
    // The key is left out when no port is given, so those cases also cover a device without
    // active_port.
    if (!port.isEmpty())
        d.insert(u"active_port"_qs, port);
    return d;
}

TEST(AudioRouteInspector, NamesHowEachDeviceIsAttached)
{
    struct Case {
        const char *name;
        QJsonObject device;
        Transport expected;
    };
    // The HDMI and the built-in case share name, driver and bus and differ in the port alone, so
    // the port has to be considered before a PCI bus is taken to mean built in. The AirPlay and
    // null sink cases have no properties at all and must be recognised by name or driver. An empty
    // object must give unknown, not a guess.
    const Case cases[] = {
        {"bluez_api_is_bluetooth", device(u"bluez_sink.AA"_qs, u"module-bluez5-device.c"_qs, {{u"device.api"_qs, u"bluez"_qs}}),
         Transport::bluetooth},
        {"raop_sink_is_airplay", device(u"raop_output.tv"_qs, u"module-raop-sink.c"_qs, {}), Transport::airplay},
        {"usb_bus", device(u"alsa_output.usb"_qs, u"module-alsa-card.c"_qs, {{u"device.bus"_qs, u"usb"_qs}}), Transport::usb},
        {"hdmi_port", device(u"alsa_output.pci"_qs, u"module-alsa-card.c"_qs, {{u"device.bus"_qs, u"pci"_qs}},
                             u"hdmi-output-0"_qs),
         Transport::hdmi},
        {"onboard_card_is_built_in",
         device(u"alsa_output.pci"_qs, u"module-alsa-card.c"_qs, {{u"device.bus"_qs, u"pci"_qs}}, u"analog-output-speaker"_qs),
         Transport::builtIn},
        {"null_sink_is_virtual", device(u"rec_out"_qs, u"module-null-sink.c"_qs, {}), Transport::virtualDevice},
        {"nothing_readable", QJsonObject{}, Transport::unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudioRouteInspector::transportOf(c.device), c.expected);
    }
}

TEST(AudioRouteInspector, ReadsTheRouteAndTheMicrophonesFromPactl)
{
    const QByteArray info = R"({"default_sink_name":"bluez_sink.AA","default_source_name":"alsa_input.pci"})";
    const QByteArray sinks = R"([{"name":"bluez_sink.AA","description":"","driver":"module-bluez5-device.c",
                                  "properties":{"device.api":"bluez"}}])";
    // Three sources: the monitor of the Bluetooth output, an onboard input and a USB input. The
    // same bytes feed both the route and the microphone list below.
    const QByteArray sources = R"([
        {"name":"bluez_sink.AA.monitor","description":"Monitor","driver":"x","properties":{"device.class":"monitor"}},
        {"name":"alsa_input.pci","description":"Microfone interno","driver":"module-alsa-card.c",
         "properties":{"device.bus":"pci","device.vendor.name":"Intel"}},
        {"name":"alsa_input.usb","description":"Yeti","driver":"module-alsa-card.c","properties":{"device.bus":"usb"}}])";
    // The route joins the three answers: info gives the default names, and the lists supply each
    // device's description and transport. Here the output is found among the sinks and the input
    // among the sources.
    const auto route = AudioRouteInspector::parseRoute(info, sinks, sources);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->outputDeviceName, u"Saída"_qs); // no description: the placeholder
    EXPECT_EQ(route->outputTransport, Transport::bluetooth);
    EXPECT_EQ(route->inputDeviceName, u"Microfone interno"_qs);
    EXPECT_EQ(route->inputTransport, Transport::builtIn);
    EXPECT_FALSE(AudioRouteInspector::parseRoute("{}", sinks, sources)); // no default output: no route

    const QList<AudioInputDevice> mics = AudioInputDevices::parseSources(sources);
    ASSERT_EQ(mics.size(), 2); // the monitor records an output: it is no microphone
    // The fields are the id, the shown name, the vendor and whether the device is built in. The
    // PCI input counts as built in, while the USB one below does not.
    EXPECT_EQ(mics[0], (AudioInputDevice{u"alsa_input.pci"_qs, u"Microfone interno"_qs, u"Intel"_qs, true}));
    EXPECT_FALSE(mics[1].isBuiltIn);

    // The order of choice is the wanted id if it is present, then the server's default. The wanted
    // "gone" is not in the list, so the default USB input wins.
    EXPECT_EQ(AudioInputDevices::resolve(u"gone"_qs, mics, u"alsa_input.usb"_qs), u"alsa_input.usb"_qs);
    // With neither a wish nor a default, the answer is the onboard input, which is both the first
    // in the list and the built-in one.
    EXPECT_EQ(AudioInputDevices::resolve(std::nullopt, mics, std::nullopt), u"alsa_input.pci"_qs);
    // An empty list gives no id at all, even when one was asked for by name.
    EXPECT_FALSE(AudioInputDevices::resolve(u"x"_qs, {}, std::nullopt));
}

// Qt Multimedia moved out of the program into a module: where pactl gives no list, the
// fallback must still find and open it from a build tree.
TEST(AudioInputDevices, WithoutTheSoundServersListTheModuleAnswers)
{
    // Asks pactl for the JSON list directly. If it succeeds, the fallback would not run and the
    // expectations below would prove nothing, hence the skip.
    ToolRun probe;
    probe.program = ToolRunner::resolve(u"pactl"_qs).value_or(QString());
    probe.arguments = {u"-f"_qs, u"json"_qs, u"list"_qs, u"sources"_qs};
    probe.timeout = std::chrono::seconds(5);
    if (!probe.program.isEmpty() && ToolRunner::run(probe).succeeded())
        GTEST_SKIP() << "pactl answers here: the fallback is not taken";
    LogCapture log;
    const QList<AudioInputDevice> devices = AudioInputDevices::list();
    // The capture must exist before list() runs, since it is the log that tells a module that
    // failed from a machine without microphones. An empty list is accepted here.
    for (const QString &line : log.messages(u"general"_qs))
        EXPECT_FALSE(line.startsWith(u"Audio input module"_qs)) << line.toStdString();
    for (const AudioInputDevice &device : devices)
        EXPECT_FALSE(device.id.endsWith(u".monitor"_qs));
}

TEST(AudioRouteInspector, WarnsOnlyWhereSystemAudioMayNotArrive)
{
    AudioRouteInspector::Snapshot facts;
    // The fields are the output's name and transport, then the input's. The input stays unset
    // because the microphone is judged by the id passed in, looked up in the two tables below.
    facts.route = AudioRouteInspector::Route{u"Fone"_qs, Transport::bluetooth, std::nullopt, std::nullopt};
    facts.sourceTransports = {{u"bt-mic"_qs, Transport::bluetooth}, {u"int"_qs, Transport::builtIn}};
    facts.sourceNames = {{u"bt-mic"_qs, u"Headset"_qs}, {u"int"_qs, u"Interno"_qs}};
    // No advisory becomes an empty string, so isEmpty() below means that there is no warning.
    const auto advisory = [&](RecordingMode mode, std::optional<QString> mic) {
        return AudioRouteInspector::preflightAdvisory(mode, mic, facts).value_or(QString());
    };
    // The microphone check comes first, even with a Bluetooth output.
    EXPECT_TRUE(advisory(RecordingMode::audioMicAndSystem, u"bt-mic"_qs).startsWith(u"O microfone \"Headset\" é Bluetooth."_qs));
    // This mode and the next record no system audio, so neither the Bluetooth microphone nor the
    // Bluetooth output draws a warning.
    EXPECT_TRUE(advisory(RecordingMode::audioMic, u"bt-mic"_qs).isEmpty());
    EXPECT_TRUE(advisory(RecordingMode::videoScreenWithMic, u"bt-mic"_qs).isEmpty());
    // The built-in microphone passes its check, and the Bluetooth output then raises the second
    // kind of warning.
    EXPECT_TRUE(advisory(RecordingMode::audioMicAndSystem, u"int"_qs)
                    .startsWith(u"O output de áudio ativo é \"Fone\" (Bluetooth)."_qs));
    // A mode without a microphone ignores the Bluetooth id it is handed and reports the output
    // instead.
    facts.route->outputTransport = Transport::airplay;
    EXPECT_TRUE(advisory(RecordingMode::audioSystem, u"bt-mic"_qs).contains(u"(AirPlay)"_qs));
    facts.route->outputTransport = Transport::builtIn;
    EXPECT_TRUE(advisory(RecordingMode::audioSystem, std::nullopt).isEmpty());
    // Without a route the output is unknown. The advisory then stays silent, even in a mode that
    // records system audio.
    facts.route.reset();
    EXPECT_TRUE(advisory(RecordingMode::videoScreenWithMicAndSystem, u"int"_qs).isEmpty());
}

// ---- Remembered choices --------------------------------------------------------------

class RecorderSettings : public ::testing::Test {
protected:
    // The order of these members matters: each store is built on the ones above it, and
    // destruction runs in reverse, so the preferences go first and the folder last. Googletest
    // builds a new fixture for each test, so no setting carries over from one test to the next.
    QTemporaryDir settingsDir;
    StoreWriter writer;
    OrvPersistence persistence{settingsDir.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    RecordingPreferences preferences{config};
};

TEST_F(RecorderSettings, RemembersModeMicrophoneAndAnExistingFolder)
{
    EXPECT_EQ(preferences.lastMode(), RecordingMode::audioMic);
    EXPECT_FALSE(preferences.lastMicID());
    EXPECT_FALSE(preferences.lastOutputDirectory());
    // Writes the raw text past the typed setter. With its capital A it matches no mode, so the
    // getter falls back to the default, the microphone mode.
    config.setText("recording.lastMode", u"AudioSystem"_qs);
    EXPECT_EQ(preferences.lastMode(), RecordingMode::audioMic); // raw values are exact
    preferences.setLastMode(RecordingMode::videoScreenWithMic);
    EXPECT_EQ(preferences.lastMode(), RecordingMode::videoScreenWithMic);

    QTemporaryDir folder;
    preferences.setLastOutputDirectory(folder.path());
    preferences.setLastOutputDirectory(std::nullopt); // none keeps the folder
    EXPECT_EQ(preferences.lastOutputDirectory(), folder.path());
    const QString file = folder.filePath(u"a-file"_qs);
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    preferences.setLastOutputDirectory(file); // existence alone is tested
    EXPECT_EQ(preferences.lastOutputDirectory(), file);
    QFile::remove(file);
    // Existence is checked when the setting is read, not when it is stored. A folder that is
    // missing for now is therefore hidden rather than forgotten.
    EXPECT_FALSE(preferences.lastOutputDirectory());
    EXPECT_EQ(config.get(Settings::recordingLastOutputDir), file); // the stored value stays
}

// ---- Session controller over fake recorders -------------------------------------------

struct FakeScript {
    // When set, the start answers with this text and no part file is written.
    std::optional<QString> startError;
    bool holdStart = false;      // the start answers only when released
    QByteArray content = "part"; // what the part file holds
    float level = 0;
};

// A recorder without devices that answers its callbacks directly, so a test decides the exact
// order of events. It copies its script when it is made, so later edits to the script reach only
// recorders made afterwards. The log is shared by reference, which puts the calls of several
// recorders into one sequence and requires the log to outlive them.
class FakeRecorder final : public RecorderPart {
public:
    FakeRecorder(QString name, FakeScript script, QStringList &log) : m_name(std::move(name)), m_script(std::move(script)), m_log(log) {}
    void start(const QString &outputPath, StartDone done) override
    {
        m_log << u"start "_qs + m_name;
        m_path = outputPath;
        m_done = std::move(done);
        if (!m_script.holdStart)
            release();
    }
    // Answers a start, at once or when a test calls it later. After a cancel it writes no file but
    // still answers, and without an error, so to the controller it looks like a start that
    // succeeded late. A second call does nothing.
    void release()
    {
        if (!m_done)
            return;
        if (!m_script.startError && !m_cancelled) {
            QFile file(m_path);
            file.open(QIODevice::WriteOnly);
            file.write(m_script.content);
            m_running = true;
        }
        // Empties m_done before the callback runs, so code that gets back here from inside the
        // callback finds no pending start.
        std::exchange(m_done, {})(m_script.startError);
    }
    void stop(StopDone done) override
    {
        m_log << u"stop "_qs + m_name;
        m_running = false;
        RecorderPartResult result;
        if (QFile::exists(m_path))
            result.path = m_path;
        // The same time for every fake, so the composer sees parts that began together and need no
        // offset.
        result.firstSampleAt = 1000;
        done(result);
    }
    // Leaves a pending start unanswered on purpose: m_done stays set, and release() can still
    // deliver the late answer.
    void cancel(std::function<void()> done) override
    {
        m_log << u"cancel "_qs + m_name;
        m_cancelled = true;
        m_running = false;
        QFile::remove(m_path);
        done();
    }
    float level() const override { return m_script.level; }
    bool running() const { return m_running; }

private:
    QString m_name;
    FakeScript m_script;
    QStringList &m_log;
    QString m_path;
    StartDone m_done;
    bool m_running = false;
    bool m_cancelled = false;
};

class ControllerRun : public RecorderSettings {
protected:
    QTemporaryDir out;
    QStringList log;
    // A name without an entry gets the default script, which starts at once without an error and
    // writes "part" to its file.
    QHash<QString, FakeScript> scripts;
    // Holds the newest recorder made under each name. The pointers do not own anything and turn
    // null when a recorder is deleted, so tests check them before use.
    QHash<QString, QPointer<FakeRecorder>> made;

    MediaRecorderController::RecorderFactory factory()
    {
        const auto make = [this](const QString &name) -> RecorderPart * {
            auto *recorder = new FakeRecorder(name, scripts.value(name), log);
            made.insert(name, recorder);
            return recorder;
        };
        // The order follows the factory's members: microphone, system audio, screen. The screen
        // entry also logs whether it was asked to carry system audio, and does so before the
        // recorder logs its start.
        return {[make](const std::optional<QString> &) { return make(u"mic"_qs); }, [make] { return make(u"system"_qs); },
                [make, this](const std::optional<quint32> &, bool withSystem) {
                    log << (withSystem ? u"screen+system"_qs : u"screen"_qs);
                    return make(u"screen"_qs);
                }};
    }

    // Starts a session and returns the start's answer, where nullopt means success. The outer
    // optional tells whether an answer came and the inner one carries the error. A start that
    // stays silent for 5 s gives "no answer", so a timeout cannot pass for success.
    std::optional<QString> startAndWait(MediaRecorderController &controller, RecordingMode mode,
                                        const QString &folder = {}, const QString &base = u"take"_qs)
    {
        std::optional<std::optional<QString>> answer;
        controller.start(mode, u"mic-1"_qs, std::nullopt, folder.isEmpty() ? out.path() : folder, base,
                         [&](std::optional<QString> error) { answer = error; });
        waitFor([&] { return answer.has_value(); }, 5000);
        return answer.value_or(u"no answer"_qs);
    }
};

TEST_F(ControllerRun, NamesTheFinalFileFromACleanedBaseName)
{
    struct Case {
        const char *name;
        QString base;
        QString expected;
    };
    // The colon and the slash each become one underscore and the blank between them stays. The
    // last case shows that a run of forbidden characters is not collapsed.
    const Case cases[] = {
        {"forbidden_characters_become_underscores", u"Aula: 1/2"_qs, u"Aula_ 1_2"_qs},
        {"outer_blanks_are_trimmed", u" notas "_qs, u"notas"_qs},
        {"each_character_separately", u"a**b"_qs, u"a__b"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MediaRecorderController::sanitizeFileName(c.base), c.expected);
    }
    // A name that is empty after trimming is replaced by a generated one.
    EXPECT_TRUE(MediaRecorderController::sanitizeFileName(u"   "_qs).startsWith(u"recording-"_qs));
    // The limit counts UTF-8 bytes, not characters: 300 times é is 600 bytes, so a check by length
    // in characters would let too much through.
    EXPECT_LE(MediaRecorderController::sanitizeFileName(QString(300, u'é')).toUtf8().size(), 247);

    // Occupies the first choice, so the controller has to number its own file.
    QFile(out.filePath(u"take.m4a"_qs)).open(QIODevice::WriteOnly);
    MediaRecorderController controller(factory(), preferences);
    ASSERT_EQ(startAndWait(controller, RecordingMode::audioMic), std::nullopt);
    EXPECT_EQ(controller.outputPath(), out.filePath(u"take 2.m4a"_qs));
    // A start is ignored while a session runs, so the first session must end before the next one.
    controller.cancel();
    ASSERT_EQ(startAndWait(controller, RecordingMode::videoScreen), std::nullopt);
    // The movie has another suffix, so the existing take.m4a does not clash and no number is
    // added.
    EXPECT_EQ(controller.outputPath(), out.filePath(u"take.mov"_qs));
    controller.cancel();
}

TEST_F(ControllerRun, AFailedRecorderRollsBackEveryOneStartedBeforeIt)
{
    scripts[u"system"_qs].startError = u"Áudio do sistema não chegou ao gravador."_qs;
    const QStringList before = tempSessionFolders();
    MediaRecorderController controller(factory(), preferences);
    EXPECT_EQ(startAndWait(controller, RecordingMode::audioMicAndSystem), u"Áudio do sistema não chegou ao gravador."_qs);
    // The failed recorder is cancelled as well as the one already running, in the order in which
    // they started.
    EXPECT_EQ(log, (QStringList{u"start mic"_qs, u"start system"_qs, u"cancel mic"_qs, u"cancel system"_qs}));
    EXPECT_EQ(controller.state(), (RecorderState{RecorderState::Kind::failed, {}, u"Áudio do sistema não chegou ao gravador."_qs}));
    EXPECT_EQ(tempSessionFolders(), before);
    EXPECT_EQ(preferences.lastMode(), RecordingMode::audioMic); // nothing remembered from a failed start
    // Takes effect because each start builds new recorders, which copy their script when they are
    // made.
    scripts.clear();
    EXPECT_EQ(startAndWait(controller, RecordingMode::audioMic), std::nullopt); // a new start at once
    controller.cancel();
}

TEST_F(ControllerRun, RecordingMetersMicrophoneAndSystemFromTheirOwnRecorders)
{
    scripts[u"mic"_qs].level = 0.4f;
    scripts[u"system"_qs].level = 0.7f;
    MediaRecorderController controller(factory(), preferences);
    ASSERT_EQ(startAndWait(controller, RecordingMode::videoScreenWithMicAndSystem), std::nullopt);
    // When the screen is recorded, system audio is asked of the screen recorder through its flag,
    // and no separate recorder is started for it. The screen starts before the microphone.
    EXPECT_EQ(log.mid(0, 3), (QStringList{u"screen+system"_qs, u"start screen"_qs, u"start mic"_qs}));
    ASSERT_TRUE(waitFor([&] { return controller.levelMic() > 0; }, 2000));
    EXPECT_FLOAT_EQ(controller.levelMic(), 0.4f);
    // The script's 0.7 would show up here if a system recorder had been made.
    EXPECT_FLOAT_EQ(controller.levelSystem(), 0.f); // the movie carries system audio; no meter of its own
    // A second start while recording changes nothing.
    controller.start(RecordingMode::audioSystem, std::nullopt, std::nullopt, out.path(), u"x"_qs);
    EXPECT_EQ(controller.state().kind, RecorderState::Kind::recording);
    EXPECT_EQ(controller.mode(), RecordingMode::videoScreenWithMicAndSystem);
    controller.reset(); // does nothing while busy
    EXPECT_EQ(controller.state().kind, RecorderState::Kind::recording);
    // The choices are stored once the start has succeeded, and the refused second start has not
    // replaced them with its own mode or missing microphone.
    EXPECT_EQ(preferences.lastMode(), RecordingMode::videoScreenWithMicAndSystem);
    EXPECT_EQ(preferences.lastMicID(), u"mic-1"_qs);
    EXPECT_EQ(preferences.lastOutputDirectory(), out.path());
    controller.cancel();
}

TEST_F(ControllerRun, CancelWhileRecordingLeavesNothingButThePlannedName)
{
    MediaRecorderController controller(factory(), preferences);
    ASSERT_EQ(startAndWait(controller, RecordingMode::audioMicAndSystem), std::nullopt);
    // Read while recording, because the cancel below removes the folder and the test still needs
    // its path.
    const QString temp = controller.temporaryFolder().value_or(QString());
    ASSERT_TRUE(QFileInfo(temp).isDir());
    // The parts are private while they are being recorded: neither the group nor others may read
    // the folder.
    EXPECT_EQ(QFileInfo(temp).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    controller.cancel();
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(controller.state().kind, RecorderState::Kind::idle);
    // A cancel keeps the planned path for display although no file was created there; reset() is
    // what clears it.
    EXPECT_EQ(controller.outputPath(), out.filePath(u"take.m4a"_qs));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(u"take.m4a"_qs)));
    EXPECT_FALSE(made[u"mic"_qs] && made[u"mic"_qs]->running());
    std::optional<std::optional<QString>> stopped;
    // Asserted without waiting, so a stop in idle must call back before it returns, with no path.
    // A caller that waits for the callback is thus not left hanging.
    controller.stop([&](std::optional<QString> path) { stopped = path; }); // in idle: nothing
    ASSERT_TRUE(stopped.has_value());
    EXPECT_FALSE(stopped->has_value());
    EXPECT_EQ(controller.state().kind, RecorderState::Kind::idle);
}

// A cancel that came while a recorder was still starting used to leave it capturing.
TEST_F(ControllerRun, CancelDuringAStartLeavesNoCaptureWhenTheStartAnswersLate)
{
    // The screen is the first recorder to start, so holding it keeps the session in its starting
    // phase, with the microphone still to come.
    scripts[u"screen"_qs].holdStart = true;
    const QStringList before = tempSessionFolders();
    MediaRecorderController controller(factory(), preferences);
    controller.start(RecordingMode::videoScreenWithMic, std::nullopt, std::nullopt, out.path(), u"late"_qs);
    ASSERT_TRUE(made[u"screen"_qs]);
    controller.cancel();
    // Sends an answer that looks like success after the cancel. The recorder must still exist
    // here, so the controller may delete it later through the event loop but not inside cancel().
    made[u"screen"_qs]->release();
    drainPostedEvents(); // what the late answer set off has run
    EXPECT_EQ(controller.state().kind, RecorderState::Kind::idle);
    EXPECT_FALSE(made.contains(u"mic"_qs)); // the later recorder never started
    EXPECT_FALSE(made[u"screen"_qs] && made[u"screen"_qs]->running());
    EXPECT_EQ(tempSessionFolders(), before);
}

TEST_F(ControllerRun, AMissingOutputFolderFailsTheStartBeforeAnythingIsRecorded)
{
    MediaRecorderController controller(factory(), preferences);
    // The folder lies inside the temporary one but is not created. The log stays empty because the
    // check comes before a recorder is started.
    const auto error = startAndWait(controller, RecordingMode::audioMic, out.filePath(u"gone"_qs));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(u"A pasta de saída não existe"_qs));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ControllerRun, AFailedCompositionKeepsThePartsAndSaysWhere)
{
    // Parts that hold no audio at all: the mix has nothing to mix.
    MediaRecorderController controller(factory(), preferences);
    // The default script writes the text "part", which is no audio, so starting and stopping
    // succeed and the composition is what fails.
    ASSERT_EQ(startAndWait(controller, RecordingMode::audioMicAndSystem), std::nullopt);
    const QString temp = *controller.temporaryFolder();
    std::optional<std::optional<QString>> stopped;
    controller.stop([&](std::optional<QString> path) { stopped = path; });
    ASSERT_TRUE(waitFor([&] { return stopped.has_value(); }));
    EXPECT_EQ(*stopped, std::nullopt);
    // The first two entries are the starts. The recorders are stopped in the order in which they
    // were started.
    EXPECT_EQ(log.mid(2, 2), (QStringList{u"stop mic"_qs, u"stop system"_qs}));
    ASSERT_EQ(controller.state().kind, RecorderState::Kind::failed);
    EXPECT_TRUE(controller.state().message.startsWith(u"Nenhuma fonte de áudio capturou samples."_qs));
    // The message names the folder so that the user can still find the recorded parts.
    EXPECT_TRUE(controller.state().message.contains(temp));
    EXPECT_TRUE(QFileInfo::exists(temp + u"/mic.m4a"_qs));
    // Unlike a cancel, a reset also forgets the planned output path.
    controller.reset();
    EXPECT_EQ(controller.outputPath(), std::nullopt);
    // The controller leaves this folder in place after a failure, so the test has to remove it.
    QDir(temp).removeRecursively();
}

TEST_F(ControllerRun, ALonePartBecomesTheFinalFileAsItIs)
{
    if (!hasProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    QTemporaryDir media;
    ASSERT_TRUE(makeTone(media.filePath(u"tone.m4a"_qs), 0.5));
    QFile tone(media.filePath(u"tone.m4a"_qs));
    tone.open(QIODevice::ReadOnly);
    // Real AAC bytes replace the fake's default text, so that the composition has a valid part to
    // work on.
    scripts[u"mic"_qs].content = tone.readAll();
    MediaRecorderController controller(factory(), preferences);
    ASSERT_EQ(startAndWait(controller, RecordingMode::audioMic), std::nullopt);
    const QString temp = *controller.temporaryFolder();
    std::optional<std::optional<QString>> stopped;
    controller.stop([&](std::optional<QString> path) { stopped = path; });
    ASSERT_TRUE(waitFor([&] { return stopped.has_value(); }));
    ASSERT_EQ(*stopped, out.filePath(u"take.m4a"_qs));
    EXPECT_EQ(controller.state(), (RecorderState{RecorderState::Kind::finished, out.filePath(u"take.m4a"_qs), {}}));
    QFile final(out.filePath(u"take.m4a"_qs));
    final.open(QIODevice::ReadOnly);
    // Equality byte for byte rules out both a new encoding and a rewritten container.
    EXPECT_EQ(final.readAll(), scripts[u"mic"_qs].content);
    EXPECT_FALSE(QFileInfo::exists(temp));
}

// ---- Composition of real parts -------------------------------------------------------

class Composition : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running.
        if (!hasProgram("ffmpeg") || !hasProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(Composition, MixesTwoAudioPartsLinedUpByTheirFirstSample)
{
    ASSERT_TRUE(makeTone(path(u"mic.m4a"_qs), 2.0, 440));
    ASSERT_TRUE(makeTone(path(u"system.m4a"_qs), 1.0, 880));
    RecordingParts parts;
    parts.mode = RecordingMode::audioMicAndSystem;
    parts.mic = path(u"mic.m4a"_qs);
    parts.system = path(u"system.m4a"_qs);
    // The times are in milliseconds. The microphone covers 0 to 2 s, and the system audio is
    // shifted by 12,500 - 10,000 = 2,500 ms and covers 2.5 to 3.5 s, so the mix lasts 3.5 s.
    // Without the shift it would last 2 s, well outside the tolerance.
    parts.micStartedAt = 10'000;
    parts.systemStartedAt = 12'500; // the system audio began 2.5 s later
    const auto written = RecordingComposer::compose(parts, path(u"final.m4a"_qs));
    ASSERT_TRUE(written) << written.error().message.toStdString();
    const MediaFacts facts = probe(*written);
    EXPECT_EQ(facts.count(u"audio"_qs), 1);
    EXPECT_NEAR(facts.duration, 3.5, 0.3);
}

TEST_F(Composition, APartWithoutAudioIsLeftOutOfTheMixAndNamedInTheLog)
{
    ASSERT_TRUE(makeTone(path(u"mic.m4a"_qs), 1.0));
    // An empty file exists but has no audio stream, so a check for existence alone would not catch
    // it.
    QFile(path(u"system.m4a"_qs)).open(QIODevice::WriteOnly);
    RecordingParts parts;
    parts.mode = RecordingMode::audioMicAndSystem;
    parts.mic = path(u"mic.m4a"_qs);
    parts.system = path(u"system.m4a"_qs);
    LogCapture capture;
    const auto written = RecordingComposer::compose(parts, path(u"final.m4a"_qs));
    // One silent source does not spoil the recording: the mix goes on with the microphone alone.
    ASSERT_TRUE(written);
    EXPECT_EQ(probe(*written).count(u"audio"_qs), 1);
    EXPECT_TRUE(capture.contains(u"general"_qs, u"MediaRecorder: faixa(s) de áudio sem samples: system.m4a"_qs));
}

TEST_F(Composition, ScreenAndMicrophoneBecomeOneMovieWithoutReencoding)
{
    // The movie brings its own tone, as a screen recording with system audio does, which is why
    // parts.system stays unset below.
    ASSERT_TRUE(makeMovie(path(u"video.mov"_qs), 2.0, true));
    ASSERT_TRUE(makeTone(path(u"mic.m4a"_qs), 2.0));
    RecordingParts parts;
    parts.mode = RecordingMode::videoScreenWithMicAndSystem;
    parts.screen = path(u"video.mov"_qs);
    parts.mic = path(u"mic.m4a"_qs);
    const auto written = RecordingComposer::compose(parts, path(u"final.mov"_qs));
    ASSERT_TRUE(written) << written.error().message.toStdString();
    const MediaFacts facts = probe(*written);
    // One video and two audio streams: in a movie the two sounds stay separate tracks, whereas the
    // audio modes mix them into one.
    ASSERT_EQ(facts.streams.size(), 3);
    EXPECT_EQ(facts.streams[0].codecName, u"h264"_qs); // copied, not re-encoded
    EXPECT_EQ(facts.streams[1].codecType, u"audio"_qs); // the system audio first,
    EXPECT_EQ(facts.streams[2].codecType, u"audio"_qs); // then the microphone
}

TEST_F(Composition, NeverReplacesAFileThatAppearedAtTheDestination)
{
    ASSERT_TRUE(makeTone(path(u"mic.m4a"_qs), 0.5));
    QFile taken(path(u"final.m4a"_qs));
    taken.open(QIODevice::WriteOnly);
    taken.write("someone else's");
    taken.close();
    RecordingParts parts;
    parts.mode = RecordingMode::audioMic;
    parts.mic = path(u"mic.m4a"_qs);
    const auto written = RecordingComposer::compose(parts, path(u"final.m4a"_qs));
    ASSERT_TRUE(written);
    // The result is the path really written, which may differ from the one requested, so callers
    // must use the returned value.
    EXPECT_EQ(*written, path(u"final 2.m4a"_qs));
    taken.open(QIODevice::ReadOnly);
    EXPECT_EQ(taken.readAll(), "someone else's");
}

TEST_F(Composition, MissingPartsFailWithTheirOwnTexts)
{
    RecordingParts video;
    video.mode = RecordingMode::videoScreenWithMic;
    // This file does not exist either, yet the error speaks of the video: the missing screen part
    // decides the outcome.
    video.mic = path(u"mic.m4a"_qs);
    EXPECT_EQ(RecordingComposer::compose(video, path(u"f.mov"_qs)).error().message, u"Vídeo não foi capturado."_qs);
    RecordingParts audio;
    audio.mode = RecordingMode::audioSystem;
    // Compared by code rather than by text, since a caller can tell this case apart by its code.
    EXPECT_EQ(RecordingComposer::compose(audio, path(u"f.m4a"_qs)).error().code, RecordingComposer::noAudio);
}

// Without a sound server the start used to fail at once with a text of its own, where a
// silent capture waits 3 s and says that no sample came.
TEST(SystemAudioStart, WithoutASoundServerTheStartWaitsThreeSecondsForASample)
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    QTemporaryDir dir;
    // Names a socket that does not exist in a fresh folder, so the connection fails even on a
    // machine with a running sound server.
    qputenv("PULSE_SERVER", (u"unix:"_qs + dir.filePath(u"no-server"_qs)).toUtf8());
    // Time moves only when the test advances it, so the watchdog's whole wait passes without real
    // delay.
    ManualTimerSource timers;
    SystemAudioRecorder recorder(&timers);
    std::optional<std::optional<QString>> started;
    recorder.start(dir.filePath(u"system.m4a"_qs), [&](std::optional<QString> e) { started = e; });
    // The sound server is asked off the GUI thread; the wait begins with its answer.
    ASSERT_TRUE(waitFor([&] { return started.has_value() || timers.pending() > 0; }, 5000));
    EXPECT_FALSE(started.has_value()) << started->value_or(QString()).toStdString();
    // One millisecond short of the limit there must be no answer yet, and the last millisecond
    // must bring it. Together the two steps pin the wait to exactly kWatchdog.
    timers.advance(SystemAudioRecorder::kWatchdog - std::chrono::milliseconds(1));
    EXPECT_FALSE(started.has_value());
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->value_or(QString()), SystemAudioRecorder::noSamplesText(std::nullopt));
    EXPECT_TRUE(started->value_or(QString()).startsWith(u"Áudio do sistema não chegou ao gravador (nenhum sample em 3 segundos)."_qs));
    qputenv("PULSE_SERVER", saved);
}

// ---- Real recorders against private peers ----------------------------------------------

class RealRecorders : public ::testing::Test {
protected:
    // One server serves the whole suite, so its start-up is paid for once. It stays null when a
    // needed program is missing, and SetUp then skips each test.
    static inline PrivateSoundServer *sound = nullptr;
    QTemporaryDir dir;

    static void SetUpTestSuite()
    {
        if (hasProgram("ffmpeg") && hasProgram("ffprobe") && hasProgram("sox"))
            sound = new PrivateSoundServer;
    }
    static void TearDownTestSuite()
    {
        delete sound;
        sound = nullptr;
    }
    void SetUp() override
    {
        if (!sound || !sound->ready())
            GTEST_SKIP() << "no private PulseAudio server could start (pulseaudio, ffmpeg, sox)";
    }
};

TEST_F(RealRecorders, SystemAudioIsRecordedFromTheOutputsMonitorAndMetered)
{
    ManualTimerSource timers;
    SystemAudioRecorder recorder(&timers);
    // The tone runs in the background for 10 s, long enough to cover the start and the two seconds
    // measured below.
    sound->play(u"rec_out"_qs, 10);
    std::optional<std::optional<QString>> started;
    recorder.start(dir.filePath(u"system.m4a"_qs), [&](std::optional<QString> e) { started = e; });
    // The watchdog's time passes once samples are flowing.
    ASSERT_TRUE(waitFor([&] { return started.has_value() || (timers.pending() > 0 && recorder.level() > 0.f); }));
    timers.advance(SystemAudioRecorder::kWatchdog);
    ASSERT_TRUE(started.has_value());
    ASSERT_EQ(*started, std::nullopt);
    // Two seconds of sound have come back through the meter.
    ASSERT_TRUE(waitFor([&] { return recorder.samplesSeen() >= 2 * 2 * 48000; }));
    EXPECT_GT(recorder.level(), 0.05f);
    std::optional<RecorderPartResult> result;
    recorder.stop([&](RecorderPartResult r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->path);
    EXPECT_FALSE(result->writerError);
    const MediaFacts facts = probe(*result->path);
    ASSERT_EQ(facts.streams.size(), 1);
    EXPECT_EQ(facts.streams[0].codecName, u"aac"_qs);
    EXPECT_EQ(facts.streams[0].sampleRate, 48000);
    EXPECT_EQ(facts.streams[0].channels, 2);
    // Kept below the two seconds seen by the meter, so that small losses at the edges do not fail
    // the test.
    EXPECT_GT(facts.duration, 1.5);
}

TEST_F(RealRecorders, TheMicrophoneIsEncodedAsMonoAac)
{
    // virtmic is the remapped monitor of mic_feed, so what is played into that sink arrives here
    // as microphone sound.
    MicRecorder recorder(u"virtmic"_qs);
    sound->play(u"mic_feed"_qs, 10);
    std::optional<std::optional<QString>> started;
    recorder.start(dir.filePath(u"mic.m4a"_qs), [&](std::optional<QString> e) { started = e; });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
    ASSERT_EQ(*started, std::nullopt) << started->value_or(QString()).toStdString();
    QElapsedTimer wall;
    wall.start();
    // Two seconds of sound have come back through the meter.
    ASSERT_TRUE(waitFor([&] { return recorder.samplesSeen() >= 2 * 44100; }));
    EXPECT_GT(recorder.level(), 0.05f);
    // Measured from the start's answer to just before the stop. The file must match this span to
    // within a second, so lost or doubled sound would show.
    const double recorded = double(wall.elapsed()) / 1000.0;
    std::optional<RecorderPartResult> result;
    recorder.stop([&](RecorderPartResult r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->path);
    EXPECT_TRUE(result->firstSampleAt);
    EXPECT_NEAR(probe(*result->path).duration, recorded, 1.0);
    const MediaFacts facts = probe(*result->path);
    ASSERT_EQ(facts.streams.size(), 1);
    EXPECT_EQ(facts.streams[0].sampleRate, 44100);
    EXPECT_EQ(facts.streams[0].channels, 1);
}

TEST_F(RealRecorders, MicrophoneAndSystemAudioEndAsOneMixedFile)
{
    sound->play(u"rec_out"_qs, 10);
    sound->play(u"mic_feed"_qs, 10);
    // The same chain of stores as in the settings fixture, built here because this test uses the
    // fixture with the sound server.
    QTemporaryDir settings;
    StoreWriter writer;
    OrvPersistence persistence{settings.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    RecordingPreferences preferences{config};
    MediaRecorderController::RecorderFactory factory;
    factory.microphone = [](const std::optional<QString> &id) -> RecorderPart * { return new MicRecorder(id); };
    // Lets the test watch a recorder that the controller manages. It turns null if the recorder is
    // deleted, so the wait below checks it before each use. It is declared before the controller
    // because the factory refers to it.
    QPointer<SystemAudioRecorder> system;
    factory.systemAudio = [&system]() -> RecorderPart * { return system = new SystemAudioRecorder; };
    // The audio mode does not call for a screen recorder, so a null answer is enough.
    factory.screen = [](const std::optional<quint32> &, bool) -> RecorderPart * { return nullptr; };
    MediaRecorderController controller(factory, preferences);
    QElapsedTimer wall;
    // Started before the session, so the measured time includes the start-up and serves as an
    // upper bound for the file's length.
    wall.start();
    std::optional<std::optional<QString>> started;
    controller.start(RecordingMode::audioMicAndSystem, u"virtmic"_qs, std::nullopt, dir.path(), u"reunião"_qs,
                     [&](std::optional<QString> e) { started = e; });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
    ASSERT_EQ(*started, std::nullopt) << started->value_or(QString()).toStdString();
    // A second and a half of the system's sound has come back through its meter.
    ASSERT_TRUE(system);
    // 1.5 s times 2 channels times 48,000 per second is 144,000, written here as 3 times 48,000.
    ASSERT_TRUE(waitFor([&] { return system && system->samplesSeen() >= 3 * 48000; }));
    const double recorded = double(wall.elapsed()) / 1000.0;
    std::optional<std::optional<QString>> stopped;
    controller.stop([&](std::optional<QString> path) { stopped = path; });
    ASSERT_TRUE(waitFor([&] { return stopped.has_value(); }, 30000));
    ASSERT_EQ(*stopped, dir.filePath(u"reunião.m4a"_qs)) << controller.state().message.toStdString();
    const MediaFacts facts = probe(**stopped);
    EXPECT_EQ(facts.count(u"audio"_qs), 1);
    // Lined up by their first samples, the parts span no more than the session did.
    EXPECT_GT(facts.duration, 1.0);
    // Offsets taken from clocks that do not match would push one part far behind the other and
    // make the mix longer than the session.
    EXPECT_LT(facts.duration, recorded + 1.0);
}

TEST(ScreenRecorderPeer, RecordsTheDisplayAsAnH264HighMovie)
{
    if (!hasProgram("ffmpeg") || !hasProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // Must come before the recorder, which is to find this display through DISPLAY and not the
    // user's own.
    PrivateXServer x;
    if (x.name().isEmpty())
        GTEST_SKIP() << "no private X server (Xvfb)";
    QTemporaryDir dir;
    ScreenRecorder recorder(std::nullopt, false);
    std::optional<std::optional<QString>> started;
    recorder.start(dir.filePath(u"video.mov"_qs), [&](std::optional<QString> e) { started = e; });
    ASSERT_TRUE(waitFor([&] { return started.has_value(); }));
    ASSERT_EQ(*started, std::nullopt) << started->value_or(QString()).toStdString();
    // Frames have reached the movie, by ffmpeg's own account.
    ASSERT_TRUE(waitFor([&] { return recorder.recordedMs() > 0; }));
    // Read before the stop, so it is a lower bound: the movie may gain frames while it is being
    // closed but must not lose those already reported.
    const double reported = double(recorder.recordedMs()) / 1000.0;
    std::optional<RecorderPartResult> result;
    recorder.stop([&](RecorderPartResult r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->path);
    EXPECT_FALSE(result->writerError);
    const MediaFacts facts = probe(*result->path);
    ASSERT_EQ(facts.streams.size(), 1);
    EXPECT_EQ(facts.streams[0].codecName, u"h264"_qs);
    EXPECT_EQ(facts.streams[0].profile, u"High"_qs);
    // H.264 with 4:2:0 colour stores colour at half the width and height, so odd sizes do not fit.
    EXPECT_EQ(facts.streams[0].width % 2, 0);
    EXPECT_GE(facts.duration, reported) << "the movie holds what was reported written";
}

TEST(ScreenRecorderRules, BitRateAndGrabAreaFollowThePixelSize)
{
    // The rate is half a bit per pixel with a floor of 2,000,000: 3024 times 1964 is 5,939,136,
    // and half of that is 2,969,568.
    EXPECT_EQ(ScreenRecorder::bitRate(3024, 1964), 2969568);
    // Half of 2,073,600 pixels would be 1,036,800, so the floor applies.
    EXPECT_EQ(ScreenRecorder::bitRate(1920, 1080), 2000000);
    // Half of 4,002,000 is 2,001,000, just above the floor, so the computed value is used again.
    EXPECT_EQ(ScreenRecorder::bitRate(2000, 2001), 2001000);
    // Logical sizes are multiplied by the scale: 1512 becomes 3024 and 982 becomes 1964.
    EXPECT_EQ(ScreenRecorder::pixelArea(QRect(0, 0, 1512, 982), 2.0), QRect(0, 0, 3024, 1964));
    // Odd sizes are rounded down, 801 to 800 and 601 to 600, so the grab does not reach past the
    // screen's edge, and the left offset of 100 stays.
    EXPECT_EQ(ScreenRecorder::pixelArea(QRect(100, 0, 801, 601), 1.0), QRect(100, 0, 800, 600)); // even for the encoder
}

} // namespace
