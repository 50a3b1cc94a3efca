#pragma once
// The "Clipboard" pane of the settings: recording on and off, pause, the retention
// hours, the ignored applications and the count with "Apagar não fixados" (which asks
// first). Redrawn whenever the clipboard settings or the history change; the rules
// live in ClipboardSettingsLogic. GUI thread.
#include "ui/settings/ClipboardSettingsLogic.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace orv {

class ClipboardSettingsView : public QWidget {
    Q_OBJECT
public:
    // Asks whether to delete the unpinned entries; true to go on.
    using Confirm = std::function<bool(QWidget *parent)>;

    ClipboardSettingsView(ConfigStore &config, ClipboardHistoryStore &store, QWidget *parent = nullptr);

    // Tests answer the question themselves.
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    ClipboardSettingsLogic &logic() { return m_logic; }
    void refresh();

private:
    void rebuildExcluded();

    ClipboardSettingsLogic m_logic;
    Confirm m_confirm;
    QWidget *m_enabledPart = nullptr;
    QWidget *m_enableSwitch = nullptr;
    QWidget *m_pauseSwitch = nullptr;
    QSpinBox *m_hours = nullptr;
    QVBoxLayout *m_excludedRows = nullptr;
    QLineEdit *m_newApp = nullptr;
    QLabel *m_count = nullptr;
    bool m_refreshQueued = false;
};

} // namespace orv
