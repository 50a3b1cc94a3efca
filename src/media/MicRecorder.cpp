#include "media/MicRecorder.h"

#include "media/RecorderProcess.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>

namespace orv {

namespace {

QString micConfigurationFailed(const QString &detail)
{
    return QStringLiteral("Falha ao configurar microfone: ") + detail;
}

QString micWriterFailed(const QString &detail)
{
    return QStringLiteral("Falha ao salvar áudio do microfone: ") + detail;
}

std::optional<QAudioDevice> resolveDevice(const std::optional<QString> &preferred)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (preferred && !preferred->isEmpty()) {
        for (const QAudioDevice &device : inputs) {
            if (QString::fromUtf8(device.id()) == *preferred)
                return device;
        }
    }
    // A stale choice records from the default input; the panel says so before starting.
    const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
    if (!fallback.isNull())
        return fallback;
    if (!inputs.isEmpty())
        return inputs.first();
    return std::nullopt;
}

QString rawFormatName(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8: return QStringLiteral("u8");
    case QAudioFormat::Int16: return QStringLiteral("s16le");
    case QAudioFormat::Int32: return QStringLiteral("s32le");
    case QAudioFormat::Float: return QStringLiteral("f32le");
    default: return {};
    }
}

QString sourceErrorText(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError: return QStringLiteral("não foi possível abrir o dispositivo");
    case QAudio::IOError: return QStringLiteral("erro de leitura do dispositivo");
    case QAudio::UnderrunError: return QStringLiteral("o dispositivo parou de enviar áudio");
    case QAudio::FatalError: return QStringLiteral("o dispositivo não está disponível");
    case QAudio::NoError: break;
    }
    return QStringLiteral("erro desconhecido");
}

} // namespace

MicRecorder::MicRecorder(std::optional<QString> deviceID, QObject *parent)
    : RecorderPart(parent), m_deviceID(std::move(deviceID))
{
}

MicRecorder::~MicRecorder()
{
    tearDown();
}

QStringList MicRecorder::encoderArguments(const QAudioFormat &format, const QString &outputPath)
{
    return {QStringLiteral("-f"), rawFormatName(format.sampleFormat()),
            QStringLiteral("-ar"), QString::number(format.sampleRate()),
            QStringLiteral("-ac"), QString::number(format.channelCount()),
            QStringLiteral("-i"), QStringLiteral("pipe:0"),
            QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-ar"), QStringLiteral("44100"),
            QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-b:a"), QStringLiteral("64k"),
            QStringLiteral("-f"), QStringLiteral("ipod"),
            outputPath};
}

float MicRecorder::bufferLevel(const QAudioFormat &format, const char *data, qsizetype bytes)
{
    switch (format.sampleFormat()) {
    case QAudioFormat::Int16:
        return RecordingLevel::rmsInt16(reinterpret_cast<const qint16 *>(data), std::size_t(bytes / 2));
    case QAudioFormat::Int32:
        return RecordingLevel::rmsInt32(reinterpret_cast<const qint32 *>(data), std::size_t(bytes / 4));
    case QAudioFormat::Float:
        return RecordingLevel::rmsFloat32(reinterpret_cast<const float *>(data), std::size_t(bytes / 4));
    case QAudioFormat::UInt8:
        return RecordingLevel::rmsUInt8(reinterpret_cast<const quint8 *>(data), std::size_t(bytes));
    default:
        return 0.f;
    }
}

void MicRecorder::start(const QString &outputPath, StartDone done)
{
    const std::optional<QAudioDevice> device = resolveDevice(m_deviceID);
    if (!device) {
        done(QStringLiteral("Microfone selecionado não encontrado."));
        return;
    }
    QAudioFormat wanted;
    wanted.setSampleFormat(QAudioFormat::Int16);
    wanted.setSampleRate(44100);
    wanted.setChannelCount(1);
    m_format = device->isFormatSupported(wanted) ? wanted : device->preferredFormat();
    if (rawFormatName(m_format.sampleFormat()).isEmpty()) {
        done(micConfigurationFailed(QStringLiteral("formato de áudio não suportado")));
        return;
    }

    QFile::remove(outputPath);
    m_encoder = new RecorderProcess(this);
    const auto started = m_encoder->start(encoderArguments(m_format, outputPath), RecorderProcess::Input::data, false);
    if (!started) {
        done(micWriterFailed(started.error()));
        return;
    }
    m_outputPath = outputPath;
    connect(m_encoder, &RecorderProcess::finished, this, [this] {
        if (!m_encoder->succeeded() && !m_writerError)
            m_writerError = micWriterFailed(m_encoder->lastErrorLine());
        if (m_stopDone) {
            const StopDone finish = std::exchange(m_stopDone, {});
            RecorderPartResult result;
            if (QFile::exists(m_outputPath))
                result.path = m_outputPath;
            result.writerError = m_writerError;
            result.firstSampleAt = m_firstSampleAt;
            finish(result);
        }
    });

    m_source = std::make_unique<QAudioSource>(*device, m_format);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        const QString detail = sourceErrorText(m_source->error());
        m_source.reset();
        m_input = nullptr;
        done(micConfigurationFailed(detail));
        return;
    }
    connect(m_input, &QIODevice::readyRead, this, &MicRecorder::readSamples);
    done(std::nullopt);
}

void MicRecorder::readSamples()
{
    if (!m_input)
        return;
    const QByteArray chunk = m_input->readAll();
    if (chunk.isEmpty())
        return;
    if (!m_firstSampleAt)
        m_firstSampleAt = QDateTime::currentMSecsSinceEpoch();
    m_encoder->write(chunk);
    // Meter whole samples only: a read may end inside one.
    m_partial += chunk;
    const int sampleBytes = m_format.bytesPerSample();
    const qsizetype whole = sampleBytes > 0 ? m_partial.size() - m_partial.size() % sampleBytes : 0;
    if (whole > 0) {
        m_level.update(bufferLevel(m_format, m_partial.constData(), whole));
        m_partial.remove(0, whole);
    }
}

void MicRecorder::stop(StopDone done)
{
    if (m_source) {
        readSamples();
        m_source->stop();
        m_source.reset();
        m_input = nullptr;
    }
    if (!m_encoder || !m_encoder->isRunning()) {
        RecorderPartResult result;
        if (!m_outputPath.isEmpty() && QFile::exists(m_outputPath))
            result.path = m_outputPath;
        result.writerError = m_writerError;
        result.firstSampleAt = m_firstSampleAt;
        done(result);
        return;
    }
    m_stopDone = std::move(done);
    m_encoder->finish();
}

void MicRecorder::cancel(std::function<void()> done)
{
    m_stopDone = {};
    tearDown();
    if (!m_outputPath.isEmpty())
        QFile::remove(m_outputPath);
    done();
}

void MicRecorder::tearDown()
{
    if (m_source) {
        m_source->stop();
        m_source.reset();
        m_input = nullptr;
    }
    if (m_encoder) {
        m_encoder->disconnect(this);
        m_encoder->kill();
    }
}

} // namespace orv
