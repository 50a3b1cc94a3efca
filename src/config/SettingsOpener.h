#pragma once
// The one entry point through which any part of the application asks for the settings
// on a pane; the composition root makes it and hands it down (views reach it through the
// application state). Once the main window's content has been shown the application
// connects to openInAppRequested(), bringing the window to the front and opening or
// focusing the settings tab on the pane. Before that a request waits as the pending pane
// and is announced through openSettingsPane(), which a settings view on screen takes; one
// that comes on screen later takes the pending pane instead.
//
// GUI thread only.
#include "models/SettingsPane.h"

#include <QObject>

#include <optional>

namespace orv {

class SettingsOpener : public QObject {
    Q_OBJECT
public:
    explicit SettingsOpener(QObject *parent = nullptr);

    // Asks for the settings on `pane`; none asks for the pending pane, else providers.
    // With the application connected openInAppRequested() is emitted and nothing stays
    // pending; without it the pane stays pending and openSettingsPane() is emitted.
    void open(std::optional<SettingsPane> pane = std::nullopt);

    // Whether the application is connected to openInAppRequested().
    bool hasOpenInApp() const;

    std::optional<SettingsPane> pendingPane() const { return m_pendingPane; }
    // Returns the pending pane and forgets it.
    std::optional<SettingsPane> takePendingPane();

Q_SIGNALS:
    // The application opens the settings on `pane` (its window, its settings tab).
    void openInAppRequested(SettingsPane pane);
    void openSettingsPane(SettingsPane pane);

private:
    std::optional<SettingsPane> m_pendingPane;
};

} // namespace orv
