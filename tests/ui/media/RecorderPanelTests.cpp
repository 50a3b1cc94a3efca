// The recorder sheet: the rules of its logic (defaults, sections, start button, meters,
// the finished file saved elsewhere) over a controller with fake recorders, and the
// sheet itself offscreen.
#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "files/OrvFilePickerRequest.h"
#include "media/MediaRecorderController.h"
#include "media/RecorderPart.h"
#include "media/RecordingPreferences.h"
#include "support/InMemorySecretStore.h"
#include "ui/base/ElidedLabel.h"
#include "ui/media/RecorderPanel.h"
#include "ui/media/RecorderPanelLogic.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;
using Screen = RecorderPanelLogic::Screen;
using Tint = RecorderPanelLogic::StartTint;

namespace {

// Tests the recorder sheet from its logic up to its widgets, with nothing captured from real
// devices. `makeLogic` joins a real controller and real preferences to fake recorders, device
// lists and a file picker that the test scripts. The usual path is `load`, then `recordOnce`, then
// saving, discarding or closing, with checks on files in a temporary folder. State changes can
// arrive through the event loop, so `settle` keeps it turning until a condition holds or the time
// runs out, and reports which of the two happened.
bool settle(const std::function<bool()> &condition, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with `ms` at 0.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Writes its part at once and hands it back on stop.
class InstantRecorder final : public RecorderPart {
public:
    explicit InstantRecorder(bool *running) : m_running(running) {}
    void start(const QString &outputPath, StartDone done) override
    {
        // Kept because `stop` has to report this path and `cancel` has to remove the file.
        m_path = outputPath;
        QFile file(outputPath);
        file.open(QIODevice::WriteOnly);
        file.write("recorded");
        *m_running = true;
        // The callback runs inside `start`, before it returns, with an empty optional for no
        // error. The flag is already set, so whoever is called back sees the capture as running.
        done(std::nullopt);
    }
    void stop(StopDone done) override
    {
        *m_running = false;
        // The flag is cleared before the callback, and the file stays on disk for the caller to
        // move, keep or delete.
        done({m_path, std::nullopt, 0});
    }
    void cancel(std::function<void()> done) override
    {
        *m_running = false;
        // Unlike `stop`, cancelling leaves no file behind.
        QFile::remove(m_path);
        done();
    }

private:
    // Borrowed from the fixture's `capturing`, which must outlive the recorder.
    bool *m_running;
    QString m_path;
};

// Holds the settings, the folders and the answers the fake services give. The services capture the
// fixture and read `facts` and `picker` when called, so a test can change either after the logic
// is made. Settings and files live in separate temporary folders, and logics made within one test
// share both, which is how a sheet opened again is imitated.
class PanelRun : public ::testing::Test {
protected:
    QTemporaryDir settingsDir;
    StoreWriter writer;
    OrvPersistence persistence{settingsDir.path(), writer};
    InMemorySecretStore secrets;
    ConfigStore config{persistence, secrets};
    RecordingPreferences preferences{config};
    QTemporaryDir files;
    // Shared by all the fake recorders, so if two run together it turns false as soon as the first
    // one stops.
    bool capturing = false;
    AudioRouteInspector::Snapshot facts;
    std::function<std::optional<QStringList>(const OrvFilePickerRequest &)> picker;
    std::optional<OrvFilePickerRequest> askedPicker;
    int closed = 0;
    QStringList transcribed;

    QString path(const QString &name) const { return files.filePath(name); }

    // `pendingFlow` records into the pending folder and asks for a destination afterwards.
    // Otherwise `suggested`, when given, is the folder to record into.
    std::unique_ptr<RecorderPanelLogic> makeLogic(bool pendingFlow, std::optional<QString> suggested = std::nullopt)
    {
        MediaRecorderController::RecorderFactory factory;
        factory.microphone = [this](const std::optional<QString> &) -> RecorderPart * { return new InstantRecorder(&capturing); };
        factory.systemAudio = [this]() -> RecorderPart * { return new InstantRecorder(&capturing); };
        factory.screen = [this](const std::optional<quint32> &, bool) -> RecorderPart * { return new InstantRecorder(&capturing); };
        RecorderPanelLogic::Services services;
        services.listMicrophones = [] {
            return QList<AudioInputDevice>{{u"int"_qs, u"Interno"_qs, u"Intel"_qs, true}, {u"usb"_qs, u"Yeti"_qs, {}, false}};
        };
        services.audioSnapshot = [this] { return facts; };
        services.listDisplays = [] {
            return std::expected<QList<ScreenRecorder::DisplayChoice>, QString>(
                QList<ScreenRecorder::DisplayChoice>{{1, u"Display 1 (800 × 600)"_qs, 800, 600, QRect(0, 0, 800, 600)}});
        };
        services.pick = [this](const OrvFilePickerRequest &request) {
            askedPicker = request;
            // With no picker set the answer is an empty optional, meaning nothing was chosen; the
            // request is noted either way.
            return picker ? picker(request) : std::nullopt;
        };
        // Neither folder is created here, so a test can tell whether loading made the pending one.
        services.pendingFolder = path(u"pending"_qs);
        services.desktopFolder = path(u"Desktop"_qs);
        RecorderPanelLogic::Inputs inputs;
        inputs.askDestinationAfterRecording = pendingFlow;
        inputs.suggestedDirectory = suggested;
        inputs.onTranscribe = [this](const QString &file) { transcribed << file; };
        inputs.onClose = [this] { ++closed; };
        auto *controller = new MediaRecorderController(factory, preferences);
        return std::make_unique<RecorderPanelLogic>(inputs, services, controller, preferences);
    }

    static void load(RecorderPanelLogic &logic)
    {
        logic.load();
        // A failed ASSERT leaves this helper only; the test that called it carries on.
        ASSERT_TRUE(settle([&] { return logic.devicesLoaded(); }));
    }

    // Records and stops; the finished file's path.
    static QString recordOnce(RecorderPanelLogic &logic)
    {
        logic.startRecording();
        // The results of both waits are dropped, so a recording that never gets live or finished
        // shows up in the caller's own checks, after up to 5 seconds for each wait.
        settle([&] { return logic.screen() == Screen::live; });
        logic.stopRecording();
        settle([&] { return logic.screen() == Screen::finished; });
        // The controller's path is where the recording was made; after a save elsewhere,
        // `resolvedFinalPath` gives the new place.
        return logic.controller().state().path;
    }
};

TEST_F(PanelRun, OpensOnTheRememberedModeWithItsSections)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        RecordingMode mode;
        bool mic;
        bool display;
    };
    // The last two columns say whether the microphone and display sections show. Text that matches
    // no mode, such as "podcast", gives the same result as nothing stored.
    const Case cases[] = {
        {"nothing_stored", std::nullopt, RecordingMode::audioMic, true, false},
        {"unknown_text", u"podcast"_qs, RecordingMode::audioMic, true, false},
        {"screen_with_mic", u"videoScreenWithMic"_qs, RecordingMode::videoScreenWithMic, true, true},
        {"system_only", u"audioSystem"_qs, RecordingMode::audioSystem, false, false},
        {"screen_only", u"videoScreen"_qs, RecordingMode::videoScreen, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store and nothing clears the key, so the row without a stored value
        // has to come first.
        if (c.stored)
            config.setText("recording.lastMode", *c.stored);
        const auto logic = makeLogic(false);
        EXPECT_EQ(logic->selectedMode(), c.mode);
        EXPECT_EQ(logic->showsMicSection(), c.mic);
        EXPECT_EQ(logic->showsDisplaySection(), c.display);
    }
}

TEST_F(PanelRun, TheOutputFolderDependsOnWhoOpenedTheSheet)
{
    QDir().mkpath(path(u"remembered"_qs));
    preferences.setLastOutputDirectory(path(u"remembered"_qs));
    // A remembered folder exists by now, yet the pending flow ignores it.
    const auto fromTabs = makeLogic(true);
    load(*fromTabs);
    EXPECT_EQ(fromTabs->outputDirectory(), path(u"pending"_qs));
    EXPECT_TRUE(QFileInfo(path(u"pending"_qs)).isDir()); // made once the sheet is on screen
    EXPECT_TRUE(fromTabs->fileBaseName().startsWith(u"recording-"_qs));
    // A suggested folder wins over the remembered one, and it is taken although the test never
    // creates it.
    const auto fromExplorer = makeLogic(false, path(u"shown"_qs));
    load(*fromExplorer);
    EXPECT_EQ(fromExplorer->outputDirectory(), path(u"shown"_qs));
    const auto plain = makeLogic(false);
    load(*plain);
    EXPECT_EQ(plain->outputDirectory(), path(u"remembered"_qs));
    // The preference still names this folder, but once it is gone from disk the sheet falls back
    // to the desktop folder.
    QDir(path(u"remembered"_qs)).removeRecursively();
    const auto fallback = makeLogic(false);
    load(*fallback);
    EXPECT_EQ(fallback->outputDirectory(), path(u"Desktop"_qs));
}

TEST_F(PanelRun, DevicesLoadWithTheFirstChosenAndAStaleMicrophoneSaysSo)
{
    const auto logic = makeLogic(false);
    load(*logic);
    // With nothing remembered, the first entry of each list is chosen.
    EXPECT_EQ(logic->selectedMicID(), u"int"_qs);
    EXPECT_EQ(logic->selectedDisplayID(), 1u);
    EXPECT_EQ(RecorderPanelLogic::micLabel(logic->availableMics()[0]), u"Interno (interno)"_qs);
    EXPECT_FALSE(logic->microphoneFallsBack());
    // No listed microphone has this ID. The logic keeps the ID and raises a flag instead of
    // replacing it.
    config.setText("recording.lastMicID", u"unplugged"_qs);
    const auto stale = makeLogic(false);
    load(*stale);
    EXPECT_EQ(stale->selectedMicID(), u"unplugged"_qs); // kept as remembered
    EXPECT_TRUE(stale->microphoneFallsBack());
    // A mode without a microphone and back again must not swap the remembered ID for a listed one.
    stale->setSelectedMode(RecordingMode::videoScreen);
    stale->setSelectedMode(RecordingMode::audioMic);
    EXPECT_EQ(stale->selectedMicID(), u"unplugged"_qs);
}

TEST_F(PanelRun, TheStartButtonReadsTheSessionAndTheAdvisory)
{
    const auto logic = makeLogic(false);
    EXPECT_EQ(logic->startButtonTint(), Tint::gray); // no folder until the sheet has loaded
    EXPECT_EQ(logic->startButtonText(), u"Iniciar Gravação"_qs);
    // Without a folder the call ends in a message instead of a recording.
    logic->startRecording();
    EXPECT_EQ(logic->errorMessage(), u"Escolha uma pasta de saída."_qs);
    // Set before the mode changes, so the snapshot behind the advisory already contains the TV.
    facts.route = AudioRouteInspector::Route{u"TV"_qs, AudioRouteInspector::Transport::airplay, std::nullopt, std::nullopt};
    QDir().mkpath(path(u"out"_qs));
    // This test never calls `load`, so the folder has to be given by hand for the button to leave
    // gray.
    logic->setOutputDirectory(path(u"out"_qs));
    logic->setSelectedMode(RecordingMode::audioSystem);
    ASSERT_TRUE(settle([&] { return logic->advisoryMessage().has_value(); }));
    EXPECT_TRUE(logic->advisoryMessage()->contains(u"\"TV\" (AirPlay)"_qs));
    EXPECT_EQ(logic->startButtonText(), u"Iniciar Mesmo Assim"_qs);
    EXPECT_EQ(logic->startButtonTint(), Tint::orange);
    // The TV is still the route, but the advisory concerns system audio, so it goes away with the
    // microphone mode.
    logic->setSelectedMode(RecordingMode::audioMic);
    ASSERT_TRUE(settle([&] { return !logic->advisoryMessage(); }));
    EXPECT_EQ(logic->startButtonTint(), Tint::red);
}

TEST(RecorderPanelText, ElapsedTimeMetersAndTranscribableFiles)
{
    // Seconds are cut, not rounded: 59.9 stays at 00:59. Hours appear from 3600 on, and 36000 /
    // 3600 gives 10.
    const std::pair<double, const char *> times[] = {{0, "00:00"}, {59.9, "00:59"}, {3599, "59:59"},
                                                     {3600, "01:00:00"}, {36000, "10:00:00"}};
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(RecorderPanelLogic::formattedElapsed(seconds), QString::fromLatin1(text)) << seconds;
    EXPECT_EQ(RecorderPanelLogic::meterText(0.424f), u"42%"_qs);
    // 0.424f widened to double is not the same number as the literal 0.424, so the expected value
    // takes the same conversion.
    EXPECT_DOUBLE_EQ(RecorderPanelLogic::meterFraction(0.424f), double(0.424f));
    // Values above 1 are held at 1, so 1.3 reads 100% and not 130%.
    EXPECT_EQ(RecorderPanelLogic::meterText(1.3f), u"100%"_qs);
    // NaN compares false with everything, so limiting the range alone would let it through; it has
    // to come out as 0.
    EXPECT_EQ(RecorderPanelLogic::meterFraction(std::nanf("")), 0.0);
    EXPECT_EQ(RecorderPanelLogic::meterFraction(-0.2f), 0.0);
    for (const char *name : {"a.mov", "a.MOV", "b.m4a"})
        EXPECT_TRUE(RecorderPanelLogic::isTranscribable(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(RecorderPanelLogic::isTranscribable(u"notas.txt"_qs));
    // The extension comes from the recording, the second argument, and is added to the chosen
    // name.
    EXPECT_EQ(RecorderPanelLogic::withRecordingExtension(u"/d/entrevista"_qs, u"/p/r.m4a"_qs), u"/d/entrevista.m4a"_qs);
    // A different extension counts as part of the name, so the result is "notas.txt.m4a".
    EXPECT_EQ(RecorderPanelLogic::withRecordingExtension(u"/d/notas.txt"_qs, u"/p/r.m4a"_qs), u"/d/notas.txt.m4a"_qs);
    // The comparison ignores case, and the name keeps the spelling that was typed.
    EXPECT_EQ(RecorderPanelLogic::withRecordingExtension(u"/d/Entrevista.M4A"_qs, u"/p/r.m4a"_qs), u"/d/Entrevista.M4A"_qs);
}

TEST_F(PanelRun, APendingRecordingIsSavedWhereTheUserChooses)
{
    const auto logic = makeLogic(true);
    load(*logic);
    const QString pending = recordOnce(*logic);
    ASSERT_TRUE(pending.startsWith(path(u"pending/"_qs)));
    EXPECT_TRUE(logic->isPending());

    QDir().mkpath(path(u"archive"_qs));
    // The name is given without an extension, as a person might type it.
    picker = [this](const OrvFilePickerRequest &) { return QStringList{path(u"archive/entrevista"_qs)}; };
    logic->saveAs();
    EXPECT_EQ(askedPicker->suggestedName, QFileInfo(pending).fileName());
    EXPECT_EQ(askedPicker->initialDirectory, path(u"pending"_qs)); // the folder it recorded into
    EXPECT_EQ(logic->resolvedFinalPath(), path(u"archive/entrevista.m4a"_qs));
    // The recording is moved, not copied: nothing stays in the pending folder.
    EXPECT_FALSE(QFileInfo::exists(pending));
    EXPECT_FALSE(logic->isPending());
    EXPECT_EQ(logic->shownFile(), path(u"archive/entrevista.m4a"_qs));
    // The folder chosen in the picker becomes the remembered one, not the pending folder.
    EXPECT_EQ(preferences.lastOutputDirectory(), path(u"archive"_qs));
    // The file handed over is the saved one, and the sheet closes along with it.
    logic->transcribeNow();
    EXPECT_EQ(transcribed, QStringList{path(u"archive/entrevista.m4a"_qs)});
    EXPECT_EQ(closed, 1);
}

// The picker confirms replacing the name typed; a file at the name with the extension
// added was never confirmed and used to be removed.
TEST_F(PanelRun, SavingNeverRemovesAFileTheUserDidNotConfirm)
{
    const auto logic = makeLogic(true);
    load(*logic);
    const QString pending = recordOnce(*logic);
    QDir().mkpath(path(u"archive"_qs));
    // This occupies the name that "entrevista" becomes once the extension is added.
    QFile other(path(u"archive/entrevista.m4a"_qs));
    other.open(QIODevice::WriteOnly);
    other.write("older");
    other.close();
    picker = [this](const OrvFilePickerRequest &) { return QStringList{path(u"archive/entrevista"_qs)}; };
    logic->saveAs();
    // "entrevista.m4a" is taken and was not confirmed, so a number goes before the extension.
    EXPECT_EQ(logic->resolvedFinalPath(), path(u"archive/entrevista 2.m4a"_qs));
    other.open(QIODevice::ReadOnly);
    EXPECT_EQ(other.readAll(), "older");
    other.close();

    // A confirmed name is replaced in one step.
    logic->newRecording();
    EXPECT_EQ(logic->screen(), Screen::setup);
    const QString second = recordOnce(*logic);
    // Here the full name was chosen in the picker, so replacing the existing file is what the user
    // agreed to.
    picker = [this](const OrvFilePickerRequest &) { return QStringList{path(u"archive/entrevista.m4a"_qs)}; };
    logic->saveAs();
    EXPECT_EQ(logic->resolvedFinalPath(), path(u"archive/entrevista.m4a"_qs));
    // Opening again resolves the path anew, so this reads the file that took the place of "older".
    other.open(QIODevice::ReadOnly);
    EXPECT_EQ(other.readAll(), "recorded");
    EXPECT_FALSE(QFileInfo::exists(second));

    // Saving onto itself keeps it in place.
    logic->newRecording();
    const QString third = recordOnce(*logic);
    // Source and target are the same path, so clearing the target before the move would destroy
    // the recording itself.
    picker = [third](const OrvFilePickerRequest &) { return QStringList{third}; };
    logic->saveAs();
    EXPECT_EQ(logic->resolvedFinalPath(), third);
    EXPECT_TRUE(QFileInfo::exists(third));
}

TEST_F(PanelRun, ClosingWhileRecordingLeavesNoCaptureAndDiscardRemovesThePendingFile)
{
    {
        const auto logic = makeLogic(false, files.path());
        load(*logic);
        logic->startRecording();
        ASSERT_TRUE(settle([&] { return logic->screen() == Screen::live; }));
        EXPECT_TRUE(logic->headerRecording());
        EXPECT_TRUE(capturing);
        logic->closeFlow();
        // Checked without turning the event loop: the capture has to be over when `closeFlow`
        // returns.
        EXPECT_FALSE(capturing);
        EXPECT_EQ(closed, 1);
    }
    {
        const auto logic = makeLogic(false, files.path());
        load(*logic);
        logic->startRecording();
        // Waits for the recorder and not for the live screen, so the logic is destroyed as soon as
        // a capture runs. Its destruction alone has to end it, since `closeFlow` is not called.
        ASSERT_TRUE(settle([&] { return capturing; }));
    } // the sheet went away by other means
    EXPECT_FALSE(capturing);
    const auto logic = makeLogic(true);
    load(*logic);
    const QString pending = recordOnce(*logic);
    logic->discard();
    EXPECT_FALSE(QFileInfo::exists(pending));
    EXPECT_TRUE(QFileInfo(path(u"pending"_qs)).isDir()); // the file only, never the folder
}

TEST_F(PanelRun, TheSheetShowsEachFlowAsAPersonWouldSeeIt)
{
    RecorderPanel sheet(makeLogic(true));
    sheet.show();
    ASSERT_TRUE(settle([&] { return sheet.logic().devicesLoaded(); }));
    // Gives an empty string for a label that is missing as well as for one that is hidden, so a
    // comparison with real text covers both.
    const auto visibleText = [&](const char *object) {
        auto *label = sheet.findChild<QLabel *>(QString::fromLatin1(object));
        return label && label->isVisible() ? label->text() : QString();
    };
    EXPECT_FALSE(sheet.findChild<QWidget *>(u"folderPath"_qs)->isVisible()); // the deferred flow shows no folder
    EXPECT_EQ(sheet.findChild<QPushButton *>(u"startButton"_qs)->text(), u"Iniciar Gravação"_qs);
    // Recording goes through the logic, not the buttons, so the checks below show that the widgets
    // follow its state.
    recordOnce(sheet.logic());
    EXPECT_EQ(visibleText("finishedTitle"), u"Onde deseja salvar?"_qs);
    EXPECT_TRUE(sheet.findChild<QPushButton *>(u"saveAsButton"_qs)->isVisible());
    EXPECT_TRUE(sheet.findChild<QPushButton *>(u"discardButton"_qs)->isVisible());
    EXPECT_FALSE(sheet.findChild<QPushButton *>(u"newRecordingButton"_qs)->isVisible());

    RecorderPanel direct(makeLogic(false));
    direct.show();
    // Read before the event loop turns: a loaded sheet would have a folder in place of this hint.
    EXPECT_EQ(direct.findChild<ElidedLabel *>(u"folderPath"_qs)->fullText(), u"(escolha uma pasta)"_qs);
    EXPECT_FALSE(direct.findChild<QPushButton *>(u"startButton"_qs)->isEnabled());
}

// The finished screen used to keep the height of the setup screen, a large empty area
// under its two rows.
TEST_F(PanelRun, TheFinishedSheetIsAsTallAsWhatItShows)
{
    for (const bool pendingFlow : {false, true}) {
        SCOPED_TRACE(pendingFlow ? "pending" : "saved");
        RecorderPanel sheet(makeLogic(pendingFlow, path(QString())));
        sheet.show();
        ASSERT_TRUE(settle([&] { return sheet.logic().devicesLoaded(); }));
        auto *setup = sheet.findChild<QWidget *>(u"setupScreen"_qs);
        auto *finished = sheet.findChild<QWidget *>(u"finishedScreen"_qs);
        // Measured while the setup screen is showing, to have something to compare the finished
        // screen with.
        const int setupHeight = setup->height();
        recordOnce(sheet.logic());
        ASSERT_TRUE(settle([&] { return finished->isVisible(); }));
        // Becoming visible can come before the new sizes are applied; one more pass lets pending
        // layout work finish.
        QCoreApplication::processEvents();
        // Allows 4 pixels over the size hint; the next check also requires less than half the
        // setup height.
        EXPECT_LE(finished->height(), finished->sizeHint().height() + 4);
        EXPECT_LT(finished->height(), setupHeight / 2);
        // Every row it shows still fits.
        for (const QPushButton *button : finished->findChildren<QPushButton *>()) {
            // Buttons the current flow hides take no room in the layout, so their geometry says
            // nothing about the fit.
            if (!button->isVisibleTo(finished))
                continue;
            // A button's position is relative to its own parent, so `mapTo` brings it into the
            // finished screen's coordinates first.
            EXPECT_TRUE(finished->rect().contains(QRect(button->mapTo(finished, QPoint()), button->size())))
                << button->text().toStdString();
        }
        // A new recording brings the setup screen back at its full height.
        if (!pendingFlow) {
            // Done for the saved flow alone, since the pending flow hides this button.
            sheet.findChild<QPushButton *>(u"newRecordingButton"_qs)->click();
            ASSERT_TRUE(settle([&] { return setup->isVisible(); }));
            QCoreApplication::processEvents();
            EXPECT_GE(setup->height(), setup->sizeHint().height() - 4);
        }
    }
}

} // namespace
