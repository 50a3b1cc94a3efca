#pragma once
// Records what the machine plays: the default output's monitor source of the sound
// server, captured by an ffmpeg child into AAC (48 kHz, stereo, 128 kb/s, MPEG-4
// audio) while the same samples come back as 32-bit floats on standard output for the
// meter. The capture includes this application's own sounds. A start-up watchdog fails
// the start when no sample has arrived within 3 seconds. GUI thread; the level may be
// read from any thread.
#include "media/ProcessRecorderPart.h"
#include "media/RecordingLevel.h"

#include <QStringList>

namespace orv {

class SystemAudioRecorder final : public ProcessRecorderPart {
    Q_OBJECT
public:
    explicit SystemAudioRecorder(QObject *parent = nullptr);

    void start(const QString &outputPath, StartDone done) override;
    float level() const override { return m_level.value(); }

    static QStringList captureArguments(const QString &monitorSource, const QString &outputPath);
    // The failure text when no sample arrived; `deviceHint` names a Bluetooth or
    // AirPlay output ("Fone (Bluetooth)").
    static QString noSamplesText(const std::optional<QString> &deviceHint);

    // How long the start waits for the first sample; tests shorten it.
    void setWatchdogMs(int ms) { m_watchdogMs = ms; }

private:
    void launch(const QString &monitorSource, const std::optional<QString> &hint);
    void readSamples(const QByteArray &bytes);

    PeakLevel m_level;
    QByteArray m_partial;
    qint64 m_samplesSeen = 0;
    int m_watchdogMs = 3000;
    bool m_begun = false;
};

} // namespace orv
