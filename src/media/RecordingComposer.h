#pragma once
// Turns the part files of a recording into the one file the user keeps: a lone part is
// moved into place as it is, two audio parts are mixed into one AAC track (ffmpeg amix,
// without level normalisation), and a screen movie with a microphone part is combined
// without re-encoding (-c copy). Parts are lined up by the moment each captured its
// first sample. The destination is never replaced: the file is written beside it under
// a hidden name and renamed in, and a name taken meanwhile moves on to the next free
// one. Blocking (ffmpeg, ffprobe, copies): run it off the GUI thread.
#include "media/RecordingMode.h"
#include "platform/Cancellation.h"
#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orv {

struct RecordingParts {
    RecordingMode mode = RecordingMode::audioMic;
    std::optional<QString> mic;
    std::optional<QString> system;
    std::optional<QString> screen;
    // When each part captured its first sample (ms since the epoch); none: unknown.
    std::optional<qint64> micStartedAt;
    std::optional<qint64> systemStartedAt;
    std::optional<qint64> screenStartedAt;
};

namespace RecordingComposer {

// Errors of the composition carry these codes; their texts are the user's.
enum Code { noVideo = 10, noAudio = 11, exportFailed = 13, noSamples = 30 };
Error error(int code, const QString &detail = {});

// One audio input of a mix: its file and how late its first sample came.
struct MixInput {
    QString path;
    qint64 delayMs = 0;
};
QStringList mixArguments(const QList<MixInput> &inputs, const QString &output);
// The movie's tracks (video, then its own audio) and the microphone's, copied; the
// microphone shifted by `micOffsetMs` (negative: its head is cut).
QStringList combineArguments(const QString &movie, const std::optional<QString> &mic, qint64 micOffsetMs,
                             const QString &output);

// The path written: `destination`, or the next free name when it was taken meanwhile.
[[nodiscard]] std::expected<QString, Error> compose(const RecordingParts &parts, const QString &destination,
                                                    const CancellationToken &cancel = {});

} // namespace RecordingComposer

} // namespace orv
