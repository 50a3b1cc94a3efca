#pragma once
// The audio toolbox of transcription, over the ffmpeg and ffprobe programs: the audio
// track of a file as M4A, Opus converted to M4A, a file's size, long audio cut into
// fixed-length M4A pieces, and the one lookup of ffmpeg. Stateless; the blocking calls
// run the programs with an argument list, a time-out and the whole process group killed
// on cancellation, so they belong on a worker thread.
#include "platform/Cancellation.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace orv {

struct AudioError {
    enum class Kind {
        exportFailed, // "Falha na exportação de áudio: " + message
        unsupported,  // the message alone
        noAudioTrack,
        fileSystem, // the platform's text about a file, alone
        cancelled,  // the run was cancelled; message says which
    };
    Kind kind = Kind::exportFailed;
    QString message;

    QString userText() const;
    bool operator==(const AudioError &) const = default;

    static AudioError exportFailed(QString message) { return {Kind::exportFailed, std::move(message)}; }
};

struct AudioExtractionResult {
    QString path;
    double durationSeconds = 0; // 0 when it cannot be read
    double sizeMB = 0;
};

namespace AudioExtractor {

// The first of /usr/local/bin/ffmpeg, /usr/bin/ffmpeg, then ffmpeg on PATH.
std::optional<QString> findFFmpeg();
// ffprobe beside that ffmpeg, else on PATH.
std::optional<QString> findFFprobe(const std::optional<QString> &ffmpeg = findFFmpeg());

// Size in mebibytes; 0 when it cannot be read.
double fileSizeMB(const QString &path);
// The length of a media file in seconds, or nothing when ffprobe cannot tell.
std::optional<double> durationSeconds(const QString &path, const CancellationToken &cancel = {});

// The audio track of `source` re-encoded as AAC in M4A at `destination` (empty: the
// source's name with ".m4a"). An existing destination is replaced, never the source.
[[nodiscard]] std::expected<AudioExtractionResult, AudioError>
extractAudio(const QString &source, const QString &destination = {}, const CancellationToken &cancel = {});

// `<outputDir>/<opus base name>.m4a`, mono AAC at 64 kbit/s; an older file there is replaced.
[[nodiscard]] std::expected<QString, AudioError> convertOpusToM4A(const QString &opus, const QString &outputDir,
                                                                  const CancellationToken &cancel = {});

// "<base>_chunk_001.m4a" (three digits at least).
QString chunkFileName(const QString &baseName, int number);

// Consecutive pieces of at most `chunkSeconds` in `tempDir`, in playing order. Audio
// of one piece or less, or whose length cannot be read, comes back alone and unsplit.
// `planned` hears the number of pieces once it is known, before the first is cut.
[[nodiscard]] std::expected<QStringList, AudioError>
splitIntoChunks(const QString &audio, double chunkSeconds, const QString &tempDir, const CancellationToken &cancel = {},
                const std::function<void(int count)> &planned = {});

// One piece [start, start + length) of `audio` encoded into `destination`; `number`
// (from 1) names it in messages.
[[nodiscard]] std::expected<void, AudioError> encodeChunk(const QString &audio, double start, double length,
                                                          const QString &destination, int number,
                                                          const CancellationToken &cancel = {});

} // namespace AudioExtractor

} // namespace orv
