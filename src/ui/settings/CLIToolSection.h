#pragma once
// The "CLI Tool" section of the integration pane: whether the `orvane` launcher is
// installed, and the buttons that install and remove it. The work runs off the GUI
// thread (it may wait for the password dialog); the buttons rest meanwhile, and the
// outcome or the error shows under them. GUI thread.
#include "integration/CLIInstaller.h"
#include "ui/settings/SettingsSection.h"

class QLabel;
class QPushButton;

namespace orv {

class CLIToolSection : public SettingsSection {
    Q_OBJECT
public:
    explicit CLIToolSection(CLIInstaller::Environment environment, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // An install or removal has ended; the lines show its outcome.
    void finished();

private:
    void refreshStatus();
    void run(bool install);

    CLIInstaller::Environment m_environment;
    QLabel *m_status = nullptr;
    QLabel *m_outcome = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_uninstall = nullptr;
    bool m_busy = false;
};

} // namespace orv
