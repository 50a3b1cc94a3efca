/*
 * Binds each recording and transcription setting to its storage key and text form; constinit fixes
 * them at compile time, so other static initialisers can use them in any order.
 */
#include "config/MediaSettings.h"

#include "config/SettingForms.h"

namespace orv::Settings {

using namespace SettingForms;

constinit const Setting<TranscriptionEngine> transcriptionEngine =
    enumeration<TranscriptionEngine::openai>("transcriptionEngine");
// The default is a function that ignores the store it is given and answers "turbo".
constinit const Setting<QString> localWhisperModel =
    text("localWhisperModel", [](const ConfigStore &) { return QStringLiteral("turbo"); });
constinit const Setting<bool> localWhisperVerify = boolean<true>("localWhisperVerify");

constinit const Setting<std::optional<QString>> recordingLastMode = plainText("recording.lastMode");
constinit const Setting<std::optional<QString>> recordingLastMicID = plainText("recording.lastMicID");
constinit const Setting<std::optional<QString>> recordingLastOutputDir = plainText("recording.lastOutputDir");
constinit const Setting<std::optional<QString>> whisperInstalledVersion = plainText("whisper.installed.version");

} // namespace orv::Settings
