#pragma once
// The settings pane "Atalhos": the drop-down terminal's global key combination, which
// the recorder changes (stored at once and handed to the hot key manager), above the
// guide of the application's shortcuts. GUI thread.
#include <QWidget>

namespace orv {

class ConfigStore;
class HotKeyManager;
class ShortcutRecorderView;

class ShortcutsSettingsView : public QWidget {
    Q_OBJECT
public:
    // `hotKeys`: none in tests that register nothing.
    ShortcutsSettingsView(ConfigStore &config, HotKeyManager *hotKeys, QWidget *parent = nullptr);

    ShortcutRecorderView *recorder() const { return m_recorder; }

private:
    ShortcutRecorderView *m_recorder = nullptr;
};

} // namespace orv
