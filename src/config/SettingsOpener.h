#pragma once
// The one entry point through which any part of the application asks for the settings
// on a pane. Once the main window's content has been shown the application connects to
// openInAppRequested(), bringing the window to the front and opening or focusing the
// settings tab on the pane. Before that a request waits as the pending pane and is
// announced through openSettingsPane(), which a settings view on screen takes; one
// that comes on screen later takes the pending pane instead.
//
// Process-wide state in the shared instance; GUI thread only.
#include "models/SettingsPane.h"

#include <QObject>

#include <optional>

namespace orv {

class SettingsOpener : public QObject {
    Q_OBJECT
public:
    // The instance that holds the state and emits openSettingsPane().
    static SettingsOpener &shared();

    // Asks for the settings on `pane`; none asks for the pending pane, else providers.
    // With the application connected openInAppRequested() is emitted and nothing stays
    // pending; without it the pane stays pending and openSettingsPane() is emitted.
    static void open(std::optional<SettingsPane> pane = std::nullopt);

    // Whether the application is connected to openInAppRequested().
    static bool hasOpenInApp();

    static std::optional<SettingsPane> pendingPane();
    // Returns the pending pane and forgets it.
    static std::optional<SettingsPane> takePendingPane();

Q_SIGNALS:
    // The application opens the settings on `pane` (its window, its settings tab).
    void openInAppRequested(SettingsPane pane);
    void openSettingsPane(SettingsPane pane);

private:
    SettingsOpener() = default;

    std::optional<SettingsPane> m_pendingPane;
};

} // namespace orv
