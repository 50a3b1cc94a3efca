#pragma once
// Runs one recording session at a time: starts the recorders its mode needs, each
// writing a part file into a private temporary folder ("orvane_recorder_" + UUID),
// meters them ten times a second, and on stop composes the parts into the final file
// off the GUI thread. Every operation and every published change happens on the GUI
// thread. Each session carries a ticket: a cancel makes every step still under way for
// the old session stale, so it leaves no capture, folder or late file behind. A failed
// composition keeps the parts and says where. Destroying the controller cancels its
// session.
#include "media/RecordingMode.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace orv {

class RecorderPart;
class RecordingPreferences;

struct RecorderState {
    enum class Kind { idle, preparing, recording, finalizing, finished, failed };
    Kind kind = Kind::idle;
    QString path;    // finished: the final file
    QString message; // failed: the user text

    bool isBusy() const { return kind == Kind::preparing || kind == Kind::recording || kind == Kind::finalizing; }
    bool operator==(const RecorderState &) const = default;
};

class MediaRecorderController : public QObject {
    Q_OBJECT
public:
    // Makes the recorders of a session; tests give fakes.
    struct RecorderFactory {
        std::function<RecorderPart *(const std::optional<QString> &micID)> microphone;
        std::function<RecorderPart *()> systemAudio;
        std::function<RecorderPart *(const std::optional<quint32> &displayID, bool withSystemAudio)> screen;
    };
    using Done = std::function<void(std::optional<QString> errorOrPath)>;

    // The system's microphone, audio and screen recorders.
    explicit MediaRecorderController(RecordingPreferences &preferences, QObject *parent = nullptr);
    MediaRecorderController(RecorderFactory factory, RecordingPreferences &preferences, QObject *parent = nullptr);
    ~MediaRecorderController() override;

    const RecorderState &state() const { return m_state; }
    double elapsed() const { return m_elapsed; }
    float levelMic() const { return m_levelMic; }
    float levelSystem() const { return m_levelSystem; }
    RecordingMode mode() const { return m_mode; }
    // The final file's planned place, kept after the session until reset().
    std::optional<QString> outputPath() const { return m_outputPath; }
    // The session's temporary folder while it exists (or is kept after a failure).
    std::optional<QString> temporaryFolder() const { return m_tempDir; }

    // Ignored while a session is busy. `done` gets none when capture runs, else the
    // user text of the failure (also published as the failed state).
    void start(RecordingMode mode, const std::optional<QString> &micID, const std::optional<quint32> &displayID,
               const QString &outputDirectory, const QString &baseName, Done done = {});
    // Only from recording; `done` gets the final file, or none.
    void stop(Done done = {});
    // Discards the session in any state: afterwards no recorder runs, no temporary
    // folder is left and no final file of the session is written.
    void cancel();
    // Back to idle after a finished or failed session.
    void reset();

    static QString defaultBaseName();
    // Trimmed (the default name when empty); / \ : ? * " < > | become "_"; cut so that a
    // numbered name with its extension stays within 255 bytes.
    static QString sanitizeFileName(const QString &baseName);

Q_SIGNALS:
    void stateChanged();
    void metersChanged();

private:
    enum class Leg { microphone, systemAudio, screen };
    struct Session;

    void launch(int index);
    void rollback();
    void fail(const QString &message);
    void startMonitoring();
    void refreshMonitorValues();
    void stopNext(int index);
    void compose();
    void cleanupTemp();
    void dropRecorders();
    void setState(RecorderState state);

    RecorderFactory m_factory;
    RecordingPreferences &m_preferences;
    RecorderState m_state;
    double m_elapsed = 0;
    float m_levelMic = 0;
    float m_levelSystem = 0;
    RecordingMode m_mode = RecordingMode::audioMic;
    std::optional<QString> m_outputPath;
    std::optional<QString> m_tempDir;
    std::unique_ptr<Session> d;
    QTimer *m_levelTimer = nullptr;
    quint64 m_ticket = 0;
};

} // namespace orv
