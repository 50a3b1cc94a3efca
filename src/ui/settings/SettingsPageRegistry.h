#pragma once
// The pages of the settings window. Each area registers its page once at start-up,
// beside its tab kind; the window builds its sidebar and header picker from the
// registry and knows no area by name. The window's own panes (providers, general,
// terminal, integration, permissions) come with the window and are not registered.
// Registration happens before any window exists; reads are on the GUI thread.
#include "models/SettingsPane.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace orv {

class AppState;
class ConfigStore;
class HotKeyManager;

// What a page's pane is built with.
struct SettingsPageContext {
    AppState &state;
    ConfigStore &config;
    // None: no hot key is armed or disarmed.
    HotKeyManager *hotKeys = nullptr;
    // The pane's parent: the window's detail area.
    QWidget *parent = nullptr;
};

struct SettingsPage {
    SettingsPane id = SettingsPane::providers;
    QString title;
    QString symbol;
    SettingsPaneSection section = SettingsPaneSection::app;
    int order = 0; // lower first, in the sidebar's section and in the header picker
    // Builds the pane afresh each time it is shown.
    std::function<QWidget *(const SettingsPageContext &context)> makePane;

    // The page of `id` with its declared title, symbol, section and place.
    static SettingsPage declared(SettingsPane id, std::function<QWidget *(const SettingsPageContext &)> makePane);
};

class SettingsPageRegistry {
public:
    // A page registers once: a second registration of the same id is refused (logged)
    // and the first stays.
    bool add(SettingsPage page);
    const SettingsPage *find(SettingsPane id) const;
    // By order.
    QList<const SettingsPage *> pages() const;
    QList<const SettingsPage *> pages(SettingsPaneSection section) const;

private:
    QList<SettingsPage> m_pages;
};

// `content` in a borderless scroll area on the window's background, as a pane that
// grows taller than the window is shown.
QWidget *settingsHostedScroll(QWidget *content, QWidget *parent);

} // namespace orv
