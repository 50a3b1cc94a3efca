#pragma once
// The rules of the recorder sheet, without a window: its own state (mode, microphone,
// display, folder, base name, messages), which of its three screens shows, what the
// header, the start button, the meters and the finished screen read, and what each
// button does. It owns the session controller for the sheet's whole life; destroying
// it cancels a running session. GUI thread.
#include "media/AudioInputDevices.h"
#include "media/AudioRoutes.h"
#include "media/RecordingMode.h"
#include "media/ScreenRecorder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

class FilePicking;

class MediaRecorderController;
class RecordingPreferences;
struct OrvFilePickerRequest;

class RecorderPanelLogic : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<QString> suggestedDirectory;
        bool askDestinationAfterRecording = false;
        std::function<void(const QString &path)> onTranscribe;
        std::function<void()> onClose;
        // Where the sheet asks for folders and a place to save; none: it asks for none.
        FilePicking *picker = nullptr;
    };
    // What the sheet asks of the system; tests give their own.
    struct Services {
        std::function<QList<AudioInputDevice>()> listMicrophones;        // off the GUI thread
        std::function<AudioRouteInspector::Snapshot()> audioSnapshot;   // off the GUI thread
        std::function<std::expected<QList<ScreenRecorder::DisplayChoice>, QString>()> listDisplays;
        std::function<std::optional<QStringList>(const OrvFilePickerRequest &request)> pick;
        std::function<void(const QString &path)> reveal;
        QString pendingFolder;
        QString desktopFolder;
    };
    enum class Screen { setup, live, finished };
    enum class StartTint { red, orange, gray };

    RecorderPanelLogic(Inputs inputs, RecordingPreferences &preferences, QObject *parent = nullptr);
    RecorderPanelLogic(Inputs inputs, Services services, MediaRecorderController *controller,
                       RecordingPreferences &preferences, QObject *parent = nullptr);
    ~RecorderPanelLogic() override;

    MediaRecorderController &controller() { return *m_controller; }
    const Inputs &inputs() const { return m_inputs; }

    // ---- State ---------------------------------------------------------------------
    RecordingMode selectedMode() const { return m_selectedMode; }
    std::optional<QString> selectedMicID() const { return m_selectedMicID; }
    std::optional<quint32> selectedDisplayID() const { return m_selectedDisplayID; }
    const QList<AudioInputDevice> &availableMics() const { return m_availableMics; }
    const QList<ScreenRecorder::DisplayChoice> &availableDisplays() const { return m_availableDisplays; }
    std::optional<QString> outputDirectory() const { return m_outputDirectory; }
    QString fileBaseName() const { return m_fileBaseName; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> advisoryMessage() const { return m_advisoryMessage; }
    std::optional<QString> resolvedFinalPath() const { return m_resolvedFinalPath; }
    bool devicesLoaded() const { return m_devicesLoaded; }

    void setSelectedMode(RecordingMode mode);
    void setSelectedMicID(const QString &id);
    void setSelectedDisplayID(quint32 id);
    void setOutputDirectory(const QString &folder);
    void setFileBaseName(const QString &name);

    // ---- What the sheet shows ------------------------------------------------------
    Screen screen() const;
    bool headerRecording() const; // the filled red symbol
    bool showsMicSection() const { return RecordingModes::usesMicrophone(m_selectedMode); }
    bool showsDisplaySection() const { return RecordingModes::isVideo(m_selectedMode); }
    // The remembered microphone is not connected: the default input records instead.
    bool microphoneFallsBack() const;
    bool canStart() const;
    QString startButtonText() const;
    StartTint startButtonTint() const;
    bool showsMicMeter() const { return RecordingModes::usesMicrophone(m_selectedMode); }
    bool showsSystemMeter() const;
    bool showsScreenNote() const { return RecordingModes::isVideo(m_selectedMode); }
    // The file the finished screen is about, and whether it still waits for a folder.
    QString shownFile() const;
    bool isPending() const;
    bool offersTranscription() const;
    // The error the sheet shows: its own, else the text of a session that failed.
    std::optional<QString> shownError() const;

    static QString formattedElapsed(double seconds);
    // The meter's fill (0…1) and its text ("42%").
    static double meterFraction(float value);
    static QString meterText(float value);
    static QString micLabel(const AudioInputDevice &device);
    // The chosen save path with the recording's extension added where it differs.
    static QString withRecordingExtension(const QString &chosen, const QString &current);
    static bool isTranscribable(const QString &path);

    // ---- Actions -------------------------------------------------------------------
    // Lists microphones and displays, refreshes the advisory, then fills the defaults.
    void load();
    void initializeDefaults();
    void startRecording();
    void stopRecording();
    void cancelRecording();
    void closeFlow();
    void saveAs();
    void discard();
    void newRecording();
    void transcribeNow();
    void revealShownFile();
    void close();

Q_SIGNALS:
    void changed();

private:
    void refreshAdvisory();
    void applyAdvisory(const AudioRouteInspector::Snapshot &facts);

    Inputs m_inputs;
    Services m_services;
    MediaRecorderController *m_controller = nullptr;
    RecordingPreferences &m_preferences;
    RecordingMode m_selectedMode = RecordingMode::audioMic;
    std::optional<QString> m_selectedMicID;
    std::optional<quint32> m_selectedDisplayID;
    QList<AudioInputDevice> m_availableMics;
    QList<ScreenRecorder::DisplayChoice> m_availableDisplays;
    std::optional<QString> m_outputDirectory;
    QString m_fileBaseName;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_resolvedFinalPath;
    std::optional<QString> m_advisoryMessage;
    std::optional<AudioRouteInspector::Snapshot> m_facts;
    bool m_devicesLoaded = false;
    quint64 m_advisoryTicket = 0;
    bool m_closed = false;
};

} // namespace orv
