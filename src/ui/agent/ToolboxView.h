#pragma once
// The Toolbox panel: five offline utilities (JSON, Unix timestamps, web addresses,
// file fingerprints and folder templates) under a section selector, with a shared
// status line, result area and copy button. Shown as a sheet while
// PanelState::isShowingToolbox is set; "Fechar" and Escape call `onClose`.
// What shows and what each button does is ToolboxLogic; this widget only draws it.
#include "ui/agent/ToolboxLogic.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace orv {

class ConfigStore;
class ContentStores;
class FilePicking;
class TabListState;

class ToolboxView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        TabListState &tabs; // the selected tab's folder and file
        ConfigStore &config; // the default folder when no tab is selected
        ContentStores &contents; // the clipboard and the file operations
        FilePicking &filePicker;
    };
    ToolboxView(Services services, std::function<void()> onClose, QWidget *parent = nullptr);
    ~ToolboxView() override;

    ToolboxLogic &logic();
    // Redraws every section from the logic's state.
    void refresh();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
