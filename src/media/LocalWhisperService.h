#pragma once
// Transcribes one audio file without the network by running the local runtime's
// transcriber script with the runtime's own Python. The contract with the script:
// the command line below, WHISPER_MODEL in its environment, "PROGRESS:<phase>" lines
// on standard error, and one JSON object on standard output. Blocking: a worker thread.
#include "media/WhisperResult.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace orv {

namespace LocalWhisperService {

struct ServiceError {
    enum class Kind { failed, notReady, invalidResponse, cancelled };
    Kind kind = Kind::failed;
    QString message; // failed: shown as it stands

    QString userText() const;
    bool operator==(const ServiceError &) const = default;
};

// What a run needs of the installed runtime.
struct Runtime {
    QString folder;                // holds transcriber.py and .venv
    std::optional<QString> ffmpeg; // passed on to the script when found
    bool ready = false;
};

// The interpreter's arguments: the script, then the options.
QStringList arguments(const Runtime &runtime, const QString &audio, const QString &model, bool verify);

// `progress` gets the phase of each "PROGRESS:" line, on the calling thread, in order.
[[nodiscard]] std::expected<WhisperResult, ServiceError>
transcribe(const QString &audio, const QString &model, bool verify, const std::function<void(const QString &)> &progress,
           const Runtime &runtime, const CancellationToken &cancel = {});

// The script's standard output read into a result.
[[nodiscard]] std::expected<WhisperResult, ServiceError> decodeResult(const QByteArray &output);

} // namespace LocalWhisperService

} // namespace orv
