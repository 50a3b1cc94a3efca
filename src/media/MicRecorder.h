#pragma once
// Records one microphone into an AAC part file (44.1 kHz mono, 64 kb/s, MPEG-4 audio):
// Qt Multimedia captures the samples, which are piped to an ffmpeg child that encodes
// them, and each buffer read is metered in the format the device really delivers. There
// is no permission model here: a device that cannot be opened fails the start. GUI
// thread; the level may be read from any thread.
#include "media/RecorderPart.h"
#include "media/RecordingLevel.h"

#include <QAudioFormat>
#include <QDateTime>

#include <memory>

class QAudioSource;
class QIODevice;

namespace orv {

class RecorderProcess;

class MicRecorder final : public RecorderPart {
    Q_OBJECT
public:
    explicit MicRecorder(std::optional<QString> deviceID, QObject *parent = nullptr);
    ~MicRecorder() override;

    void start(const QString &outputPath, StartDone done) override;
    void stop(StopDone done) override;
    void cancel(std::function<void()> done) override;
    float level() const override { return m_level.value(); }

    // The ffmpeg arguments that encode raw samples of `format` read from standard input.
    static QStringList encoderArguments(const QAudioFormat &format, const QString &outputPath);
    // Meters one buffer of `format`; only whole samples count.
    static float bufferLevel(const QAudioFormat &format, const char *data, qsizetype bytes);

private:
    void readSamples();
    void tearDown();

    std::optional<QString> m_deviceID;
    QString m_outputPath;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
    RecorderProcess *m_encoder = nullptr;
    PeakLevel m_level;
    QByteArray m_partial; // bytes of a sample split between two reads
    std::optional<qint64> m_firstSampleAt;
    std::optional<QString> m_writerError;
    StopDone m_stopDone;
};

} // namespace orv
