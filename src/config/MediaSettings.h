#pragma once
// Settings of recording and transcription.
#include "config/Setting.h"
#include "models/TranscriptionEngine.h"

namespace orv::Settings {

// Only the exact "local" chooses the local engine.
extern const Setting<TranscriptionEngine> transcriptionEngine;
extern const Setting<QString> localWhisperModel;
extern const Setting<bool> localWhisperVerify;

// Plain texts that the recorder and the local runtime keep for themselves; not announced.
extern const Setting<std::optional<QString>> recordingLastMode;
extern const Setting<std::optional<QString>> recordingLastMicID;
extern const Setting<std::optional<QString>> recordingLastOutputDir;
extern const Setting<std::optional<QString>> whisperInstalledVersion;

} // namespace orv::Settings
