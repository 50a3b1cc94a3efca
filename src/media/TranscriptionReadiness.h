#pragma once
// Whether an engine can run now, and if not the message that says what is missing.
// The facts are gathered by probing (a blocking call: a worker thread); the verdict
// over them is pure.
#include "models/TranscriptionEngine.h"

#include <QString>

#include <optional>

namespace orv {

class ConfigStore;

namespace TranscriptionReadiness {

struct Facts {
    bool hasAPIKey = false;    // the OpenAI key is stored and not empty
    bool ffmpegFound = false;  // local engine only
    bool runtimeReady = false; // local engine only
};

// The missing piece's message, ffmpeg before the runtime; nothing when it can run.
std::optional<QString> issue(TranscriptionEngine engine, const Facts &facts);

// Looks at the key, or at ffmpeg and the runtime in `runtimeFolder`. Blocking.
Facts gather(TranscriptionEngine engine, const ConfigStore &config, const QString &runtimeFolder);

} // namespace TranscriptionReadiness

} // namespace orv
