#pragma once
// Records one microphone (a source of the sound server) into an AAC part file (44.1 kHz
// mono, 64 kb/s, MPEG-4 audio) through an ffmpeg child, while the same samples come
// back as 16-bit integers on standard output for the meter. A remembered microphone
// that is gone records from the default input. There is no permission model here: a
// source that cannot be opened fails the start. GUI thread; the level may be read from
// any thread.
#include "media/ProcessRecorderPart.h"
#include "media/RecordingLevel.h"

#include <QStringList>

namespace orv {

class MicRecorder final : public ProcessRecorderPart {
    Q_OBJECT
public:
    explicit MicRecorder(std::optional<QString> deviceID, QObject *parent = nullptr);

    void start(const QString &outputPath, StartDone done) override;
    float level() const override { return m_level.value(); }
    // Samples read back for the meter so far (mono, 44.1 kHz): what the part file holds
    // at least, once stopped.
    qint64 samplesSeen() const { return m_samplesSeen; }

    static QStringList captureArguments(const QString &source, const QString &outputPath);

private:
    void launch(const QString &source);
    void takeSamples(const QByteArray &bytes);

    std::optional<QString> m_deviceID;
    PeakLevel m_level;
    QByteArray m_partial; // a sample split between two reads
    qint64 m_samplesSeen = 0;
};

} // namespace orv
