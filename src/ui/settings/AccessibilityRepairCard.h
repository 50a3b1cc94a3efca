#pragma once
// The card shown while the desktop's accessibility bus does not serve this session:
// Quick Assist reads and writes other programs' text through AT-SPI, which answers only
// once the session's accessibility is on (org.a11y.Status IsEnabled). "Registrar esta
// versão" turns it on, re-syncs the global hot keys and re-checks; "Já autorizei" only
// re-syncs and re-checks. Linux has no settings page to open, so the card names the
// step instead. No state of its own; each host decides when it shows. GUI thread.
#include <QWidget>

#include <functional>

namespace orv {

class HotKeyManager;

class AccessibilityRepairCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Turns the session's accessibility on; its answer is not used.
        std::function<void()> enableAccessibility;
        // None: no hot key is re-synced.
        HotKeyManager *hotKeys = nullptr;
        // Called after either button; none: the buttons only act on the system.
        std::function<void()> onRecheck;
    };

    explicit AccessibilityRepairCard(Actions actions, QWidget *parent = nullptr);

    static const QString &explanation();

private:
    void registerVersion();
    void alreadyAuthorized();

    Actions m_actions;
};

} // namespace orv
