#pragma once
// The "Lançador e busca do sistema" section of the integration pane: the launcher menu (here the
// tray menu's tabs and recent folders), the launcher badge of running agents, and the
// desktop search's index of recent folders, workspaces and favourites, with a button that
// re-indexes at once. A switch stores its setting first, then removes the badge or
// clears or rebuilds the index where that must show at once. Where the desktop's search
// does not read the index, the section says so. GUI thread.
#include "ui/settings/SettingsSection.h"

#include <functional>

class QLabel;
class QPushButton;

namespace orv {

class ConfigStore;
class DockPresenter;
class SpotlightIndexer;

class DockAndSpotlightSettings : public SettingsSection {
    Q_OBJECT
public:
    // `desktopSearchReadsIndex`: whether this desktop's search asks the application
    // (GNOME Shell); none: read from XDG_CURRENT_DESKTOP.
    DockAndSpotlightSettings(ConfigStore &config, DockPresenter &dock, SpotlightIndexer &index,
                             QWidget *parent = nullptr, std::function<bool()> desktopSearchReadsIndex = {});

    static bool isGnomeDesktop();

private:
    ConfigStore &m_config;
    DockPresenter &m_dock;
    SpotlightIndexer &m_index;
    QLabel *m_reindexMessage = nullptr;
    QPushButton *m_reindex = nullptr;
};

} // namespace orv
