/*
 * Records a display by running an ffmpeg child whose command line is built here. A start picks the
 * display, converts its area to pixels, looks up the monitor source on a worker thread if system
 * audio is wanted, and then launches the capture. The pending callback is answered when the
 * capture begins or the start fails. From then on ffmpeg's progress lines feed the recorded
 * duration.
 */
#include "media/ScreenRecorder.h"

#include "media/AudioRoutes.h"
#include "media/RecorderProcess.h"
#include "platform/OrvLog.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace orv {

namespace {

// How long ffmpeg may take to begin before the start is given up.
constexpr int kBeginTimeoutMs = 10000;

QString screenConfigurationFailed(const QString &detail)
{
    return QStringLiteral("Falha ao configurar gravação de tela: ") + detail;
}

QString screenWriterFailed(const QString &detail)
{
    return QStringLiteral("Falha ao salvar vídeo: ") + detail;
}

// Both tests are needed: a Wayland session often sets DISPLAY too, for XWayland, and a grab there
// would not show the real desktop.
bool grabAvailable()
{
    return QGuiApplication::platformName() != u"wayland" && !qEnvironmentVariable("DISPLAY").isEmpty();
}

} // namespace

ScreenRecorder::ScreenRecorder(std::optional<quint32> displayID, bool captureSystemAudio, QObject *parent)
    : ProcessRecorderPart({screenConfigurationFailed, screenWriterFailed, "ScreenRecorder"}, parent),
      m_displayID(displayID),
      m_captureSystemAudio(captureSystemAudio)
{
}

QString ScreenRecorder::permissionDeniedText()
{
    return QStringLiteral("Permissão de Gravação de Tela negada. Permita em Ajustes do Sistema → Privacidade → "
                          "Gravação de Tela.");
}

QString ScreenRecorder::noContentText()
{
    return QStringLiteral("Nenhum display disponível para gravação.");
}

std::expected<QList<ScreenRecorder::DisplayChoice>, QString> ScreenRecorder::listDisplays()
{
    // Without an X11 grab (a Wayland session) no display can be recorded here.
    if (!grabAvailable())
        return std::unexpected(permissionDeniedText());
    QList<DisplayChoice> displays;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect geometry = screens.at(i)->geometry();
        DisplayChoice choice;
        // The id is the position in the screen list plus one, so it can name another display after
        // screens are added or removed.
        choice.id = quint32(i + 1);
        choice.width = geometry.width();
        choice.height = geometry.height();
        choice.geometry = geometry;
        choice.name = QStringLiteral("Display %1 (%2 × %3)").arg(choice.id).arg(choice.width).arg(choice.height);
        displays.append(choice);
    }
    return displays;
}

// Half a bit per second for each pixel, but at least 2,000,000: 2560 × 1440 gets the minimum, 3840
// × 2160 gets 4,147,200. The product is taken in 64 bits so that large sizes cannot overflow an
// int.
qint64 ScreenRecorder::bitRate(int width, int height)
{
    const qint64 pixels = qint64(width) * height;
    return pixels > 3999999 ? pixels / 2 : 2000000;
}

// Clearing the lowest bit rounds a size down to even, which yuv420p needs because its colour
// planes are halved both ways. At scale 1.25, 1367 × 769 points become 1708 × 960 pixels. The
// origin is truncated but may stay odd.
QRect ScreenRecorder::pixelArea(const QRect &points, qreal scale)
{
    const int width = int(points.width() * scale) & ~1;
    const int height = int(points.height() * scale) & ~1;
    return QRect(int(points.x() * scale), int(points.y() * scale), width, height);
}

// Order matters to ffmpeg: options placed before an -i apply to that input, and those after the
// last input apply to the output. The grab offset is part of the input name, so an area at 1920,0
// on ":0" reads ":0+1920,0".
QStringList ScreenRecorder::captureArguments(const CaptureRequest &request)
{
    const QString rate = QString::number(bitRate(request.pixels.width(), request.pixels.height()));
    QStringList args{QStringLiteral("-thread_queue_size"), QStringLiteral("512"),
                     QStringLiteral("-f"), QStringLiteral("x11grab"),
                     QStringLiteral("-framerate"), QStringLiteral("30"),
                     QStringLiteral("-draw_mouse"), QStringLiteral("1"),
                     QStringLiteral("-video_size"),
                     QStringLiteral("%1x%2").arg(request.pixels.width()).arg(request.pixels.height()),
                     QStringLiteral("-i"),
                     QStringLiteral("%1+%2,%3").arg(request.x11Display).arg(request.pixels.x()).arg(request.pixels.y())};
    if (request.monitorSource) {
        args << QStringLiteral("-thread_queue_size") << QStringLiteral("512") << QStringLiteral("-f")
             << QStringLiteral("pulse") << QStringLiteral("-i") << *request.monitorSource;
    }
    // The screen is input 0 and the monitor source, when present, input 1; the maps depend on the
    // inputs being added in that order.
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    if (request.monitorSource)
        args << QStringLiteral("-map") << QStringLiteral("1:a");
    // A buffer equal to the rate holds one second of video. At 30 frames per second, -g 60 puts
    // key frames at most two seconds apart.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-profile:v") << QStringLiteral("high")
         << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << QStringLiteral("-b:v") << rate << QStringLiteral("-maxrate") << rate
         << QStringLiteral("-bufsize") << rate << QStringLiteral("-g") << QStringLiteral("60");
    if (request.monitorSource) {
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-ar") << QStringLiteral("48000")
             << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-b:a") << QStringLiteral("128k");
    }
    // The container is named explicitly, so the output path's extension does not decide it.
    args << QStringLiteral("-f") << QStringLiteral("mov") << request.outputPath;
    return args;
}

void ScreenRecorder::start(const QString &outputPath, StartDone done)
{
    m_startDone = std::move(done);
    m_outputPath = outputPath;
    const auto displays = listDisplays();
    if (!displays) {
        fail(displays.error());
        return;
    }
    if (displays->isEmpty()) {
        fail(noContentText());
        return;
    }
    // The first display is the fallback, both when no id was asked for and when the requested one
    // is gone.
    DisplayChoice chosen = displays->first();
    for (const DisplayChoice &display : *displays) {
        if (m_displayID && display.id == *m_displayID) {
            chosen = display;
            break;
        }
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    const qreal scale = screens.isEmpty() ? 2.0 : screens.first()->devicePixelRatio();
    CaptureRequest request;
    request.x11Display = qEnvironmentVariable("DISPLAY");
    request.pixels = pixelArea(chosen.geometry, scale);
    request.outputPath = outputPath;
    if (!m_captureSystemAudio) {
        launch(request);
        return;
    }
    // Marks this lookup; if m_ticket has moved on by the time the answer comes, the answer is
    // stale and is dropped.
    const quint64 ticket = ++m_ticket;
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    // Connected before setFuture so that a lookup that finishes at once is not missed. The request
    // is captured by value, because start has returned by then.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, request]() mutable {
        watcher->deleteLater();
        if (ticket != m_ticket)
            return;
        request.monitorSource = watcher->result();
        // System audio was asked for, so a missing source fails the start instead of recording a
        // silent movie.
        if (!request.monitorSource) {
            configurationFailed(QStringLiteral("nenhuma saída de áudio encontrada no servidor de som"));
            return;
        }
        launch(request);
    });
    watcher->setFuture(QtConcurrent::run(&AudioRouteInspector::defaultMonitorSource));
}

// The signals are connected between newCapture and launchCapture: they need the new m_capture, and
// must be in place before the child can report anything.
void ScreenRecorder::launch(const CaptureRequest &request)
{
    newCapture();
    connect(m_capture, &RecorderProcess::captureBegan, this, [this] {
        m_firstSampleAt = QDateTime::currentMSecsSinceEpoch();
        // The callback is taken out of the member before it runs, so it is answered once even if
        // the signal repeats. The start time is already set when it runs.
        if (StartDone done = std::exchange(m_startDone, {}))
            done(std::nullopt);
    });
    connect(m_capture, &RecorderProcess::outputReceived, this, &ScreenRecorder::takeProgress);
    // The movie goes to a file, which leaves standard output free for the reports.
    const QStringList progress{QStringLiteral("-progress"), QStringLiteral("pipe:1")};
    if (launchCapture(progress + captureArguments(request), true))
        failUnlessBegunWithin(kBeginTimeoutMs);
}

// Reads arrive in arbitrary pieces, so bytes collect in m_progressLine and are handled one full
// line at a time; an unfinished tail waits for the next read.
void ScreenRecorder::takeProgress(const QByteArray &bytes)
{
    m_progressLine += bytes;
    qsizetype end = 0;
    while ((end = m_progressLine.indexOf('\n')) >= 0) {
        const QByteArray line = m_progressLine.left(end).trimmed();
        m_progressLine.remove(0, end + 1);
        // 0 or "N/A" until the first packet is written.
        if (line.startsWith("out_time_us=")) {
            bool ok = false;
            // The prefix is 12 characters long: "out_time_us=2500000" gives 2500 ms. A value that
            // is not a number clears ok and is ignored.
            const qint64 us = line.mid(12).toLongLong(&ok);
            // Keeps the largest value, so the reported duration never goes backwards.
            if (ok && us > 0)
                m_recordedMs = std::max(m_recordedMs, us / 1000);
        }
    }
}

} // namespace orv

#include "moc_ScreenRecorder.cpp"
