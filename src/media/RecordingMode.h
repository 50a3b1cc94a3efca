/*
 * Defines the recording modes, the text each is stored as, and constant-time tests for the sources
 * a mode needs. The groups overlap: a mode can use the microphone, system audio and the screen at
 * once.
 */
#pragma once
// What one recording captures, and the three groups the recorder's parts are chosen by.
#include "platform/RawEnum.h"

#include <QString>

#include <array>

namespace orv {

enum class RecordingMode {
    audioMic,
    audioSystem,
    audioMicAndSystem,
    videoScreen,
    videoScreenWithMic,
    videoScreenWithMicAndSystem,
};

// RecordingPreferences stores these texts, so changing one makes a choice saved earlier unknown,
// and it reads back as audioMic.
template <>
struct RawEnum<RecordingMode> {
    static constexpr std::pair<RecordingMode, std::string_view> table[] = {
        {RecordingMode::audioMic, "audioMic"},
        {RecordingMode::audioSystem, "audioSystem"},
        {RecordingMode::audioMicAndSystem, "audioMicAndSystem"},
        {RecordingMode::videoScreen, "videoScreen"},
        {RecordingMode::videoScreenWithMic, "videoScreenWithMic"},
        {RecordingMode::videoScreenWithMicAndSystem, "videoScreenWithMicAndSystem"},
    };
};

namespace RecordingModes {

// The tests name their modes one by one; a new mode answers false in all three until it is added.
constexpr bool usesMicrophone(RecordingMode mode)
{
    return mode == RecordingMode::audioMic || mode == RecordingMode::audioMicAndSystem
        || mode == RecordingMode::videoScreenWithMic || mode == RecordingMode::videoScreenWithMicAndSystem;
}
// Among the video modes, system audio comes only together with the microphone.
constexpr bool usesSystemAudio(RecordingMode mode)
{
    return mode == RecordingMode::audioSystem || mode == RecordingMode::audioMicAndSystem
        || mode == RecordingMode::videoScreenWithMicAndSystem;
}
constexpr bool isVideo(RecordingMode mode)
{
    return mode == RecordingMode::videoScreen || mode == RecordingMode::videoScreenWithMic
        || mode == RecordingMode::videoScreenWithMicAndSystem;
}

// The label and symbol of the mode in the recorder's lists.
QString label(RecordingMode mode);
QString symbol(RecordingMode mode);

} // namespace RecordingModes

} // namespace orv
