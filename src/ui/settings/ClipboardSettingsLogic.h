#pragma once
// The clipboard pane's rules without a window: recording on and off, the retention
// hours, the ignored applications, the count and "Apagar não fixados". Every change
// goes to the settings (and the history store) at once. GUI thread.
#include <QString>
#include <QStringList>

namespace orv {

class ClipboardHistoryStore;
class ConfigStore;

class ClipboardSettingsLogic {
public:
    static constexpr int kMinHours = 1;
    static constexpr int kMaxHours = 168;

    ClipboardSettingsLogic(ConfigStore &config, ClipboardHistoryStore &store);

    bool isAvailable() const;
    bool isEnabled() const;
    // Stores the setting, then starts polling (on) or stops it (off); entries stay.
    void setEnabled(bool on);
    bool isPaused() const;
    void setPaused(bool paused);

    int retentionHours() const;
    // Stores n (1 to 168); prunes nothing.
    void setRetentionHours(int hours);
    // "Aplicar agora".
    void applyRetentionNow();

    QStringList excludedApps() const;
    // False (the field keeps its text) for a blank or listed id; true once added.
    bool addExcludedApp(const QString &typed);
    void removeExcludedApp(const QString &id);

    QString countText() const;
    void clearUnpinned();

private:
    ConfigStore &m_config;
    ClipboardHistoryStore &m_store;
};

} // namespace orv
