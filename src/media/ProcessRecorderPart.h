#pragma once
// A recorder part whose capture is one encoder process: the start, stop and cancel
// rules every such part shares, so the microphone, system-audio and screen legs
// differ only in how they find their source and read their samples.
#include "media/RecorderPart.h"

#include <QStringList>

namespace orv {

class RecorderProcess;

class ProcessRecorderPart : public RecorderPart {
    Q_OBJECT
public:
    void stop(StopDone done) override;
    void cancel(std::function<void()> done) override;

protected:
    // This leg's user texts for a source that would not open and an encoder that failed,
    // and the name its log lines carry.
    struct Texts {
        QString (*configurationFailed)(const QString &detail) = nullptr;
        QString (*writerFailed)(const QString &detail) = nullptr;
        const char *name = "";
    };

    ProcessRecorderPart(Texts texts, QObject *parent);

    // ffmpeg reading a sound-server source into an AAC file, with the same samples raw
    // on standard output for the meter.
    static QStringList soundCaptureArguments(const QString &source, const QString &outputPath, int channels,
                                             int sampleRate, const QString &bitRate, const QString &meterFormat);
    ~ProcessRecorderPart() override;

    // A fresh capture over an emptied output file; its end is handled here.
    RecorderProcess *newCapture();
    // Starts the capture made by newCapture; false (the start failed) when it would not run.
    bool launchCapture(const QStringList &arguments, bool readOutput);
    // A start still waiting after ms fails as a capture that never began.
    void failUnlessBegunWithin(int ms);
    // Kills the capture and fails the pending start with text.
    void abortStart(const QString &text);
    void fail(const QString &text);
    void configurationFailed(const QString &detail) { fail(m_texts.configurationFailed(detail)); }

    QString m_outputPath;
    RecorderProcess *m_capture = nullptr;
    std::optional<qint64> m_firstSampleAt;
    std::optional<QString> m_writerError;
    StartDone m_startDone;
    StopDone m_stopDone;
    quint64 m_ticket = 0; // a cancel makes the pending start's steps stale

private:
    void captureFinished();
    RecorderPartResult result() const;

    Texts m_texts;
};

} // namespace orv
