#pragma once
// The autonomy page of the settings: the folders in which the agent may write without
// asking, with buttons to add and remove them, and the rules that no mode and no folder
// lifts. The list is read from the settings each time the page is shown; every change
// is saved at once. The rules of the page live in AutonomySettingsLogic. GUI thread.
#include "ui/agent/AutonomySettingsLogic.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace orv {

class ConfigStore;
class SettingsSection;

class FilePicking;

class AutonomySettingsView : public QWidget {
    Q_OBJECT
public:
    // Shows the folder picker modally and returns the chosen folders, none when the
    // user cancels.
    using FolderPicker = std::function<QStringList(const AutonomySettingsLogic::PickerRequest &, QWidget *parent)>;

    // `files`: the application's picker behind the default folder picker; none: no folder
    // is chosen until a picker is set.
    explicit AutonomySettingsView(ConfigStore &config, FilePicking *files = nullptr, QWidget *parent = nullptr);
    ~AutonomySettingsView() override;

    // Tests and a later application picker replace the default dialog.
    void setFolderPicker(FolderPicker picker);
    // The default picker: the application's picker, several folders at once.
    static QStringList pickFolders(FilePicking &files, const AutonomySettingsLogic::PickerRequest &request,
                                   QWidget *parent);

    const AutonomySettingsLogic &logic() const { return m_logic; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addFolders();
    void rebuildFolders();

    AutonomySettingsLogic m_logic;
    FolderPicker m_picker;
    SettingsSection *m_writable = nullptr;
    QWidget *m_folders = nullptr;       // the empty state or the rows, rebuilt on change
    QPushButton *m_removeAll = nullptr;
};

} // namespace orv
