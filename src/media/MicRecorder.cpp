/*
 * Records one microphone through a capture process and meters its samples as they arrive. start()
 * looks up the source on a worker thread, and launch() then starts the capture back on the
 * recorder's own thread. The start callback is held in m_startDone until the capture reports that
 * it has begun, and m_ticket makes the lookup of an earlier start stale.
 */
#include "media/MicRecorder.h"

#include "files/ToolRunner.h"
#include "media/AudioInputDevices.h"
#include "media/RecorderProcess.h"
#include "platform/ChildEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent>

namespace orv {

namespace {

constexpr int kMicBeginTimeoutMs = 10000;

QString micConfigurationFailed(const QString &detail)
{
    return QStringLiteral("Falha ao configurar microfone: ") + detail;
}

QString micWriterFailed(const QString &detail)
{
    return QStringLiteral("Falha ao salvar áudio do microfone: ") + detail;
}

std::optional<QString> defaultSourceName()
{
    const std::optional<QString> pactl = ToolRunner::resolve(QStringLiteral("pactl"));
    if (!pactl)
        return std::nullopt;
    ToolRun run;
    run.program = *pactl;
    run.arguments = {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("info")};
    run.timeout = std::chrono::seconds(5);
    run.inheritedNames = ChildEnvironment::soundNames() + ChildEnvironment::displayNames();
    const ToolResult result = ToolRunner::run(run);
    if (!result.succeeded())
        return std::nullopt;
    // Unreadable JSON needs no check of its own: it gives an empty object and so an empty name,
    // which is refused below.
    const QString name = QJsonDocument::fromJson(result.standardOutput).object().value(u"default_source_name").toString();
    // A monitor as the default input would record the output, not a microphone.
    if (name.isEmpty() || name.endsWith(u".monitor"))
        return std::nullopt;
    return name;
}

// Runs on the worker with its own copy of the device ID, so it touches no member of the recorder.
std::optional<QString> resolveSource(const std::optional<QString> &preferred)
{
    return AudioInputDevices::resolve(preferred, AudioInputDevices::list(), defaultSourceName());
}

} // namespace

MicRecorder::MicRecorder(std::optional<QString> deviceID, QObject *parent)
    : ProcessRecorderPart({micConfigurationFailed, micWriterFailed, "MicRecorder"}, parent), m_deviceID(std::move(deviceID))
{
}

QStringList MicRecorder::captureArguments(const QString &source, const QString &outputPath)
{
    // The s16le format must match takeSamples, which reads two bytes per sample.
    return soundCaptureArguments(source, outputPath, 1, 44100, QStringLiteral("64k"), QStringLiteral("s16le"));
}

void MicRecorder::start(const QString &outputPath, StartDone done)
{
    m_startDone = std::move(done);
    m_outputPath = outputPath;
    const quint64 ticket = ++m_ticket;
    // pactl answers from another process: off the GUI thread.
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
        watcher->deleteLater();
        // A later start() has raised m_ticket, so this answer must not launch a second capture.
        if (ticket != m_ticket)
            return;
        const std::optional<QString> source = watcher->result();
        if (!source) {
            fail(QStringLiteral("Microfone selecionado não encontrado."));
            return;
        }
        launch(*source);
    });
    watcher->setFuture(QtConcurrent::run(resolveSource, m_deviceID));
}

void MicRecorder::launch(const QString &source)
{
    newCapture();
    // Connected before the launch so that no early signal is missed.
    connect(m_capture, &RecorderProcess::outputReceived, this, &MicRecorder::takeSamples);
    connect(m_capture, &RecorderProcess::captureBegan, this, [this] {
        // Emptied before the call, so a repeated signal cannot answer twice.
        if (StartDone done = std::exchange(m_startDone, {}))
            done(std::nullopt);
    });
    if (launchCapture(captureArguments(source, m_outputPath), true))
        failUnlessBegunWithin(kMicBeginTimeoutMs);
}

void MicRecorder::takeSamples(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!m_firstSampleAt)
        m_firstSampleAt = QDateTime::currentMSecsSinceEpoch();
    // Meter whole samples only: a read may end inside one.
    m_partial += bytes;
    // With 5 bytes waiting, 4 are metered as two samples and one stays for the next read.
    const qsizetype whole = m_partial.size() - m_partial.size() % 2;
    if (whole < 2)
        return;
    m_samplesSeen += whole / 2;
    m_level.update(RecordingLevel::rmsInt16(reinterpret_cast<const qint16 *>(m_partial.constData()),
                                            std::size_t(whole / 2)));
    // Only after metering, which reads straight from this buffer.
    m_partial.remove(0, whole);
}

} // namespace orv

#include "moc_MicRecorder.cpp"
