#pragma once
// The choices of the last recording, kept in config.json across launches: its mode,
// its microphone and the folder its file went to. Reads go to the store every time.
#include "media/RecordingMode.h"

#include <QString>

#include <optional>

namespace orv {

class ConfigStore;

class RecordingPreferences {
public:
    explicit RecordingPreferences(ConfigStore &config);

    // An absent or unknown stored text reads as audioMic.
    RecordingMode lastMode() const;
    void setLastMode(RecordingMode mode);
    std::optional<QString> lastMicID() const;
    void setLastMicID(const QString &id);
    // The stored folder while something still exists at its path, else none.
    std::optional<QString> lastOutputDirectory() const;
    // None leaves the stored folder as it is.
    void setLastOutputDirectory(const std::optional<QString> &folder);

private:
    ConfigStore &m_config;
};

} // namespace orv
