/*
 * Reads and writes the last recording choices straight through the config store, with no copy kept
 * here. The getters absorb missing or stale values, so a caller gets either a usable mode or an
 * explicit none.
 */
#include "media/RecordingPreferences.h"

#include "config/ConfigStore.h"
#include "config/MediaSettings.h"

#include <QFileInfo>

namespace orv {

RecordingPreferences::RecordingPreferences(ConfigStore &config) : m_config(config) {}

RecordingMode RecordingPreferences::lastMode() const
{
    // Two fallbacks meet here: nothing stored, and a stored text that matches no mode.
    const std::optional<QString> stored = m_config.get(Settings::recordingLastMode);
    return stored ? fromRawOr(*stored, RecordingMode::audioMic) : RecordingMode::audioMic;
}

void RecordingPreferences::setLastMode(RecordingMode mode)
{
    m_config.set(Settings::recordingLastMode, toRaw(mode));
}

std::optional<QString> RecordingPreferences::lastMicID() const
{
    // Returned as stored, with no check that this microphone is still connected.
    return m_config.get(Settings::recordingLastMicID);
}

void RecordingPreferences::setLastMicID(const QString &id)
{
    m_config.set(Settings::recordingLastMicID, id);
}

std::optional<QString> RecordingPreferences::lastOutputDirectory() const
{
    const std::optional<QString> stored = m_config.get(Settings::recordingLastOutputDir);
    // An empty text counts as no folder, the same answer as a missing key.
    if (!stored || stored->isEmpty())
        return std::nullopt;
    // Existence alone: a path that now names a file still reads back.
    if (!QFileInfo::exists(*stored))
        return std::nullopt;
    return *stored;
}

void RecordingPreferences::setLastOutputDirectory(const std::optional<QString> &folder)
{
    if (folder)
        m_config.set(Settings::recordingLastOutputDir, *folder);
}

} // namespace orv
