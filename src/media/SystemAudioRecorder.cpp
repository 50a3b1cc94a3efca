/*
 * Captures the default output's monitor through an ffmpeg child and meters the samples it echoes
 * back. A start first gathers the source and a device hint on a worker thread, then launches the
 * capture; once that has begun, a watchdog decides the start by whether samples came. Stale
 * answers and timers are recognised by comparing their ticket with m_ticket. The sample count
 * links the two halves: the reader raises it and the watchdog tests it.
 */
#include "media/SystemAudioRecorder.h"

#include "media/AudioRoutes.h"
#include "media/RecorderProcess.h"
#include "platform/OrvLog.h"
#include "platform/TimerSource.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

namespace orv {

namespace {

// Covers the time until ffmpeg begins; the watchdog's three seconds are counted separately after
// that.
constexpr std::chrono::milliseconds kSystemBeginTimeout{10000};

QString systemConfigurationFailed(const QString &detail)
{
    return QStringLiteral("Falha ao configurar áudio do sistema: ") + detail;
}

QString systemWriterFailed(const QString &detail)
{
    return QStringLiteral("Falha ao salvar áudio do sistema: ") + detail;
}

// What the worker thread brings back: the source to record, and the output's name if it is one
// that may explain silence.
struct MonitorFacts {
    std::optional<QString> source;
    std::optional<QString> hint;
};

// Runs on a worker thread and touches no recorder state. The hint is filled only for Bluetooth and
// AirPlay outputs; others get the general failure text.
MonitorFacts readMonitorFacts()
{
    MonitorFacts facts;
    facts.source = AudioRouteInspector::defaultMonitorSource();
    if (const std::optional<AudioRouteInspector::Route> route = AudioRouteInspector::currentRoute()) {
        if (route->outputTransport == AudioRouteInspector::Transport::bluetooth)
            facts.hint = route->outputDeviceName + QStringLiteral(" (Bluetooth)");
        else if (route->outputTransport == AudioRouteInspector::Transport::airplay)
            facts.hint = route->outputDeviceName + QStringLiteral(" (AirPlay)");
    }
    return facts;
}

} // namespace

SystemAudioRecorder::SystemAudioRecorder(TimerSource *timers, QObject *parent)
    : ProcessRecorderPart({systemConfigurationFailed, systemWriterFailed, "SystemAudioRecorder"}, parent),
      m_timers(timers ? *timers : TimerSource::system())
{
}

QStringList SystemAudioRecorder::captureArguments(const QString &monitorSource, const QString &outputPath)
{
    return soundCaptureArguments(monitorSource, outputPath, 2, 48000, QStringLiteral("128k"), QStringLiteral("f32le"));
}

QString SystemAudioRecorder::noSamplesText(const std::optional<QString> &deviceHint)
{
    if (deviceHint) {
        return QStringLiteral("Áudio do sistema não chegou ao gravador (nenhum sample em 3 segundos). Provável causa: o "
                              "output ativo é ")
            + *deviceHint
            + QStringLiteral(", que pode bypassar o mixer do sistema quando um microfone Bluetooth é ativado em "
                             "paralelo. Tente trocar o output para os alto-falantes internos OU usar o microfone "
                             "interno.");
    }
    return QStringLiteral("Áudio do sistema não chegou ao gravador (nenhum sample em 3 segundos). Verifique se a "
                          "permissão de Gravação de Tela está concedida e se o output não é Bluetooth/AirPlay.");
}

void SystemAudioRecorder::start(const QString &outputPath, StartDone done)
{
    m_startDone = std::move(done);
    m_outputPath = outputPath;
    const quint64 ticket = ++m_ticket;
    // pactl answers from another process: off the GUI thread.
    auto *watcher = new QFutureWatcher<MonitorFacts>(this);
    // Connected before the future is set, so a quick answer is not lost. The watcher is a child of
    // the recorder and goes with it if the recorder is destroyed first.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        if (ticket != m_ticket)
            return;
        const MonitorFacts facts = watcher->result();
        if (!facts.source) {
            // No sound server answered: nothing can deliver a sample, and the start ends
            // as a silent capture does, after the same wait, with the same words.
            qCWarning(OrvLog::general, "SystemAudioRecorder: no output monitor from the sound server");
            // No capture was made in this start, so the watchdog will end it through fail rather
            // than abortStart.
            watch(facts.hint);
            return;
        }
        launch(*facts.source, facts.hint);
    });
    watcher->setFuture(QtConcurrent::run(readMonitorFacts));
}

void SystemAudioRecorder::launch(const QString &monitorSource, const std::optional<QString> &hint)
{
    newCapture();
    connect(m_capture, &RecorderProcess::outputReceived, this, &SystemAudioRecorder::readSamples);
    // Connected before the launch; the flag tells the begin timeout below that the watchdog has
    // taken over.
    connect(m_capture, &RecorderProcess::captureBegan, this, [this] { m_begun = true; });
    if (!launchCapture(captureArguments(monitorSource, m_outputPath), true))
        return;
    const quint64 ticket = m_ticket;
    // The watchdog counts from the moment ffmpeg has opened the source and begun.
    connect(m_capture, &RecorderProcess::captureBegan, this, [this, ticket, hint] {
        if (ticket == m_ticket)
            watch(hint);
    });
    m_timers.singleShot(kSystemBeginTimeout, this, [this, ticket] {
        // Nothing is left to time out if another start took over, this one was already answered,
        // or bytes have arrived.
        if (ticket != m_ticket || !m_startDone || m_firstSampleAt)
            return;
        // Ends only a child that runs but never began. One that begins after 9 seconds passes this
        // check at 10 and gets its verdict from the watchdog at 12.
        if (m_capture->isRunning() && m_samplesSeen == 0 && !m_begun)
            abortStart(systemConfigurationFailed(QStringLiteral("a captura não começou")));
    });
}

// This is where a successful start is reported, and not before the wait is over: samples that
// arrive at once still mean an answer after three seconds.
void SystemAudioRecorder::watch(const std::optional<QString> &hint)
{
    const quint64 ticket = m_ticket;
    m_timers.singleShot(kWatchdog, this, [this, ticket, hint] {
        if (ticket != m_ticket || !m_startDone)
            return;
        if (m_samplesSeen > 0) {
            // Empties the member before calling, so the callback cannot be answered a second time.
            std::exchange(m_startDone, {})(std::nullopt);
            return;
        }
        // Nothing came: stop the capture, if any; the caller's cancel removes the file.
        if (m_capture)
            abortStart(noSamplesText(hint));
        else
            fail(noSamplesText(hint));
    });
}

void SystemAudioRecorder::readSamples(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Set from the first bytes received, even if they do not yet make a whole sample.
    if (!m_firstSampleAt)
        m_firstSampleAt = QDateTime::currentMSecsSinceEpoch();
    m_partial += bytes;
    // A read may end inside a 4-byte float. Of 10 bytes, 8 are metered now and 2 stay in m_partial
    // to be completed by the next read.
    const qsizetype whole = m_partial.size() - m_partial.size() % 4;
    if (whole < 4)
        return;
    // Both channels count, so one second of sound adds 96,000.
    m_samplesSeen += whole / 4;
    m_level.update(RecordingLevel::rmsFloat32(reinterpret_cast<const float *>(m_partial.constData()),
                                              std::size_t(whole / 4)));
    m_partial.remove(0, whole);
}

} // namespace orv

#include "moc_SystemAudioRecorder.cpp"
