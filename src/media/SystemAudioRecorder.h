#pragma once
// Records what the machine plays: the default output's monitor source of the sound
// server, captured by an ffmpeg child into AAC (48 kHz, stereo, 128 kb/s, MPEG-4
// audio) while the same samples come back as 32-bit floats on standard output for the
// meter. The capture includes this application's own sounds. A start-up watchdog fails
// the start when no sample has arrived within 3 seconds, also when no sound server
// answers at all (no capture could deliver one). Its waits come from the timer source.
// GUI thread; the level may be read from any thread.
#include "media/ProcessRecorderPart.h"
#include "media/RecordingLevel.h"

#include <QStringList>

#include <chrono>

namespace orv {

class TimerSource;

class SystemAudioRecorder final : public ProcessRecorderPart {
    Q_OBJECT
public:
    // `timers`: the system's when none.
    explicit SystemAudioRecorder(TimerSource *timers = nullptr, QObject *parent = nullptr);

    // How long the start waits for the first sample.
    static constexpr std::chrono::milliseconds kWatchdog{3000};

    void start(const QString &outputPath, StartDone done) override;
    float level() const override { return m_level.value(); }
    // Samples read back for the meter so far (both channels, 48 kHz): what the part file
    // holds at least, once stopped.
    qint64 samplesSeen() const { return m_samplesSeen; }

    static QStringList captureArguments(const QString &monitorSource, const QString &outputPath);
    // The failure text when no sample arrived; `deviceHint` names a Bluetooth or
    // AirPlay output ("Fone (Bluetooth)").
    static QString noSamplesText(const std::optional<QString> &deviceHint);

private:
    void launch(const QString &monitorSource, const std::optional<QString> &hint);
    // Fails the pending start with the no-sample text unless samples have come by then.
    void watch(const std::optional<QString> &hint);
    void readSamples(const QByteArray &bytes);

    PeakLevel m_level;
    QByteArray m_partial;
    qint64 m_samplesSeen = 0;
    TimerSource &m_timers;
    bool m_begun = false;
};

} // namespace orv
