#pragma once
// Turns one audio or video file into a plain-text transcript written beside it, with
// either engine: the audio of a video is extracted, big Opus audio converted, long
// audio cut into ten-minute parts for the OpenAI service whose texts and timed
// segments are joined again and then corrected by a chat model; or the local runtime
// runs, with its optional checking pass. Each step is reported as it begins. The work
// folder is private and removed at the end. Blocking: run it on a worker thread.
#include "media/WhisperResult.h"
#include "models/TranscriptionEngine.h"
#include "platform/Cancellation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

namespace orv {

class ConfigStore;
class LLMSession;

// One progress report; description() is the text the user sees.
struct TranscriptionStep {
    enum class Kind { preparingChunks, transcribingChunk, done, local, extractingAudio, correctingText, writingFile };
    Kind kind = Kind::extractingAudio;
    int number = 0;   // transcribingChunk: the part (from 1)
    int count = 0;    // preparingChunks, transcribingChunk: the number of parts
    QString text;     // done: the transcript's path; local: the phase name

    QString description() const;
    // The label of a phase of the local runner.
    static QString localLabel(const QString &phase);
    bool operator==(const TranscriptionStep &) const = default;
};

// A failure of a transcription, with the text the user reads.
struct TranscriptionError {
    enum class Kind {
        unsupported,   // the file type; message
        localNotReady, // message
        missingAPIKey,
        cancelled,
        failed, // any later step; its own message
    };
    Kind kind = Kind::failed;
    QString message;

    QString userText() const;
    // The fix lies in the settings (the pipeline's own refusals).
    bool needsSettings() const
    {
        return kind == Kind::unsupported || kind == Kind::localNotReady || kind == Kind::missingAPIKey;
    }
    bool operator==(const TranscriptionError &) const = default;
};

namespace MediaTranscriptionPipeline {

using Progress = std::function<void(const TranscriptionStep &step)>;

// What a run works with; tests give their own.
struct Services {
    ConfigStore &config;
    const LLMSession &session;
    QUrl openAIEndpoint;            // empty: the configured one
    QString runtimeFolder;          // empty: the local runtime's own
    std::function<QDateTime()> now; // unset: the current time
};

struct Outcome {
    QString transcript;          // the file written
    bool reviewRequired = false; // the local engine recommends a review
};

// The parts of the OpenAI engine joined: texts with single spaces, segments moved by
// each part's offset (index × chunkSeconds), duration up to the end of the last part.
WhisperResult joinParts(const QList<WhisperResult> &parts, double chunkSeconds);

// "00:00", "mm:ss" below an hour, "h…:mm:ss" from there on.
QString formatTime(double seconds);

// The transcript text of `mediaPath` (its name, size and the result's facts in the
// head, then the sections).
QString formatTxt(const QString &mediaPath, const WhisperResult &result, const QString &correctedText,
                  const QDateTime &processedAt);

[[nodiscard]] std::expected<Outcome, TranscriptionError>
runFullTranscription(const QString &mediaPath, std::optional<TranscriptionEngine> engine, const Progress &progress,
                     const CancellationToken &cancel, const Services &services);

// The audio of a video as "<name>.m4a" beside it, under a free name.
[[nodiscard]] std::expected<QString, TranscriptionError> extractAudioOnly(const QString &videoPath,
                                                                          const CancellationToken &cancel = {});

} // namespace MediaTranscriptionPipeline

} // namespace orv
