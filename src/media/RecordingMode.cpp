/*
 * Gives each recording mode its Portuguese label and its symbol name for display. Both functions
 * are plain switches without shared state.
 */
#include "media/RecordingMode.h"

namespace orv::RecordingModes {

QString label(RecordingMode mode)
{
    // With no default case, a compiler that checks enum switches can point out a mode added
    // without a label.
    switch (mode) {
    case RecordingMode::audioMic: return QStringLiteral("Áudio · Microfone");
    case RecordingMode::audioSystem: return QStringLiteral("Áudio · Saída do Sistema");
    case RecordingMode::audioMicAndSystem: return QStringLiteral("Áudio · Microfone + Sistema");
    case RecordingMode::videoScreen: return QStringLiteral("Vídeo · Tela (sem áudio)");
    case RecordingMode::videoScreenWithMic: return QStringLiteral("Vídeo · Tela + Microfone");
    case RecordingMode::videoScreenWithMicAndSystem: return QStringLiteral("Vídeo · Tela + Mic + Sistema");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // the label is then empty.
    return {};
}

QString symbol(RecordingMode mode)
{
    switch (mode) {
    case RecordingMode::audioMic: return QStringLiteral("mic.fill");
    case RecordingMode::audioSystem: return QStringLiteral("hifispeaker.fill");
    case RecordingMode::audioMicAndSystem: return QStringLiteral("mic.and.signal.meter.fill");
    case RecordingMode::videoScreen: return QStringLiteral("rectangle.dashed.badge.record");
    case RecordingMode::videoScreenWithMic: return QStringLiteral("video.bubble");
    case RecordingMode::videoScreenWithMicAndSystem: return QStringLiteral("video.fill.badge.plus");
    }
    return {};
}

} // namespace orv::RecordingModes
