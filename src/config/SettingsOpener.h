#pragma once
// The one entry point through which any part of the application asks for the settings
// on a pane. Once the main window's content has been shown the application installs
// its hook (openInApp), which brings the window to the front and opens or focuses the
// settings tab on the pane. Before that a request waits as the pending pane and is
// announced through openSettingsPane(), which a settings view on screen takes; one
// that comes on screen later takes the pending pane instead.
//
// Process-wide state in the shared instance; GUI thread only.
#include "models/SettingsPane.h"

#include <QObject>

#include <functional>
#include <optional>

namespace orv {

class SettingsOpener : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<void(SettingsPane)>;

    // The instance that holds the state and emits openSettingsPane().
    static SettingsOpener &shared();

    // Asks for the settings on `pane`; none asks for the pending pane, else providers.
    // With the hook installed it is called and nothing stays pending; without it the
    // pane stays pending and openSettingsPane() is emitted.
    static void open(std::optional<SettingsPane> pane = std::nullopt);

    // Replaces the hook; an empty one uninstalls it (tests).
    static void setOpenInApp(Hook hook);
    static bool hasOpenInApp();

    static std::optional<SettingsPane> pendingPane();
    // Returns the pending pane and forgets it.
    static std::optional<SettingsPane> takePendingPane();

Q_SIGNALS:
    void openSettingsPane(SettingsPane pane);

private:
    SettingsOpener() = default;

    std::optional<SettingsPane> m_pendingPane;
    Hook m_openInApp;
};

} // namespace orv
