/*
 * Drives one encoder child from start to result through two stored callbacks, one for the pending
 * start and one for the pending stop. When the child ends, captureFinished tells the cases apart
 * by which callback is still set. newCapture must come before launchCapture, which uses the object
 * it made.
 */
#include "media/ProcessRecorderPart.h"

#include "media/RecorderProcess.h"
#include "platform/OrvLog.h"

#include <QFile>
#include <QStringList>
#include <QTimer>

namespace orv {

ProcessRecorderPart::ProcessRecorderPart(Texts texts, QObject *parent) : RecorderPart(parent), m_texts(texts) {}

ProcessRecorderPart::~ProcessRecorderPart()
{
    // Disconnecting first keeps the end of the killed child from calling back into a part that is
    // being destroyed.
    if (m_capture) {
        m_capture->disconnect(this);
        m_capture->kill();
    }
}

QStringList ProcessRecorderPart::soundCaptureArguments(const QString &source, const QString &outputPath, int channels,
                                                      int sampleRate, const QString &bitRate,
                                                      const QString &meterFormat)
{
    const QString ac = QString::number(channels);
    const QString ar = QString::number(sampleRate);
    // One input feeds two outputs. ffmpeg applies options to the output that follows them, so
    // mapping, channels and rate are given twice.
    return {QStringLiteral("-f"), QStringLiteral("pulse"),
            QStringLiteral("-i"), source,
            QStringLiteral("-map"), QStringLiteral("0:a"),
            QStringLiteral("-ac"), ac,
            QStringLiteral("-ar"), ar,
            QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-b:a"), bitRate,
            QStringLiteral("-f"), QStringLiteral("ipod"),
            outputPath,
            QStringLiteral("-map"), QStringLiteral("0:a"),
            QStringLiteral("-ac"), ac,
            QStringLiteral("-ar"), ar,
            QStringLiteral("-f"), meterFormat,
            QStringLiteral("pipe:1")};
}

RecorderProcess *ProcessRecorderPart::newCapture()
{
    // With the old file gone, result() finds one at this path only if something wrote it after
    // this point.
    QFile::remove(m_outputPath);
    m_capture = new RecorderProcess(this);
    connect(m_capture, &RecorderProcess::finished, this, &ProcessRecorderPart::captureFinished);
    return m_capture;
}

bool ProcessRecorderPart::launchCapture(const QStringList &arguments, bool readOutput)
{
    const auto started = m_capture->start(arguments, RecorderProcess::Input::quitKey, readOutput);
    if (!started)
        fail(m_texts.writerFailed(started.error()));
    return started.has_value();
}

void ProcessRecorderPart::captureFinished()
{
    if (m_startDone) {
        // It ended before it began: the source could not be opened.
        const QString line = m_capture->lastErrorLine();
        configurationFailed(line.isEmpty() ? QStringLiteral("a captura terminou") : line);
        return;
    }
    // The first encoder error is kept; a later one does not replace it.
    if (!m_capture->succeeded() && !m_writerError)
        m_writerError = m_texts.writerFailed(m_capture->lastErrorLine());
    // Nobody waits for an answer yet. The error stays in m_writerError, and a later stop, finding
    // no running process, returns it at once.
    if (!m_stopDone) {
        qCCritical(OrvLog::general, "%s stream stopped: %s", m_texts.name, qUtf8Printable(m_capture->lastErrorLine()));
        return;
    }
    std::exchange(m_stopDone, {})(result());
}

RecorderPartResult ProcessRecorderPart::result() const
{
    RecorderPartResult result;
    if (m_capture && QFile::exists(m_outputPath))
        result.path = m_outputPath;
    result.writerError = m_writerError;
    result.firstSampleAt = m_firstSampleAt;
    return result;
}

void ProcessRecorderPart::failUnlessBegunWithin(int ms)
{
    const quint64 ticket = m_ticket;
    // A cancel raises the ticket: a timer set at ticket 0 then sees 1 and does nothing. An empty
    // m_startDone means the start was already answered.
    QTimer::singleShot(ms, this, [this, ticket] {
        if (ticket != m_ticket || !m_startDone)
            return;
        abortStart(m_texts.configurationFailed(QStringLiteral("a captura não começou")));
    });
}

void ProcessRecorderPart::abortStart(const QString &text)
{
    // Without the disconnect, the end of the killed child would reach captureFinished as well.
    m_capture->disconnect(this);
    m_capture->kill();
    fail(text);
}

void ProcessRecorderPart::fail(const QString &text)
{
    // The member is emptied before the call, so a start is answered once at most.
    if (StartDone done = std::exchange(m_startDone, {}))
        done(text);
}

void ProcessRecorderPart::stop(StopDone done)
{
    if (!m_capture || !m_capture->isRunning()) {
        done(result());
        return;
    }
    m_stopDone = std::move(done);
    m_capture->finish();
}

void ProcessRecorderPart::cancel(std::function<void()> done)
{
    // Pending callbacks are dropped without being called; only the cancel's own done is answered.
    ++m_ticket;
    m_startDone = {};
    m_stopDone = {};
    if (m_capture) {
        m_capture->disconnect(this);
        m_capture->kill();
    }
    if (!m_outputPath.isEmpty())
        QFile::remove(m_outputPath);
    done();
}

} // namespace orv

#include "moc_ProcessRecorderPart.cpp"
