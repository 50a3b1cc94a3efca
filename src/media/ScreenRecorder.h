#pragma once
// Records one display into a QuickTime movie: an ffmpeg child grabbing the X11 screen
// (x11grab: at most 30 frames per second, the cursor drawn) and encoding H.264 High,
// with the output's monitor source as an AAC track when system audio is asked for.
// Wayland sessions have no grab here: listing and starting say so. This application's
// own windows are not left out of the picture. ffmpeg's progress comes back on standard
// output. GUI thread.
#include "media/ProcessRecorderPart.h"

#include <QList>
#include <QRect>
#include <QStringList>

#include <expected>

namespace orv {

class ScreenRecorder final : public ProcessRecorderPart {
    Q_OBJECT
public:
    struct DisplayChoice {
        quint32 id = 0;
        QString name; // "Display 1 (1512 × 982)"
        int width = 0;  // points
        int height = 0;
        QRect geometry; // in points, on the virtual desktop

        bool operator==(const DisplayChoice &) const = default;
    };

    // What one capture grabs and writes.
    struct CaptureRequest {
        QString x11Display;        // ":0"
        QRect pixels;              // the area in device pixels
        std::optional<QString> monitorSource; // system audio, when asked for
        QString outputPath;
    };

    ScreenRecorder(std::optional<quint32> displayID, bool captureSystemAudio, QObject *parent = nullptr);

    // The displays that can be recorded, in the system's order; the user text when none can.
    static std::expected<QList<DisplayChoice>, QString> listDisplays();
    static QString permissionDeniedText();
    static QString noContentText();
    // The average video bit rate for a frame of width × height pixels.
    static qint64 bitRate(int width, int height);
    static QStringList captureArguments(const CaptureRequest &request);
    // The area grabbed for a display: points × the first screen's pixel ratio (2 when
    // there is no screen), cut to even sizes for the encoder.
    static QRect pixelArea(const QRect &points, qreal scale);

    void start(const QString &outputPath, StartDone done) override;
    // How much of the movie ffmpeg has written so far, by its progress reports (about
    // twice a second): what the file holds at least, once stopped.
    qint64 recordedMs() const { return m_recordedMs; }

private:
    void launch(const CaptureRequest &request);
    void takeProgress(const QByteArray &bytes);

    std::optional<quint32> m_displayID;
    bool m_captureSystemAudio = false;
    QByteArray m_progressLine; // a report line split between two reads
    qint64 m_recordedMs = 0;
};

} // namespace orv
