#pragma once
// What a view may do to the main window's tabs: open, close, select and change them,
// type into the selected tab's shell, bring back a workspace, and ask another view for
// something. The state implements it (it joins the tab list with the shells, the stores
// and the settings) and hands it to the views, so a view names only this and the models
// it shows, never the whole state.
//
// No operation reports an error: an unknown id or an index out of range changes
// nothing. What each one does in detail is said where the state declares it.
#include "config/OrvWorkspace.h"
#include "models/FileAttachment.h"
#include "models/SettingsPane.h"
#include "models/TabMode.h"
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace orv {

class MosaicNode;

class TabOperations {
public:
    virtual ~TabOperations() = default;

    // ---- Reads of the tab list ----------------------------------------------------
    virtual const QList<TerminalTab> &tabs() const = 0;
    virtual std::optional<QUuid> activeTabId() const = 0;
    // The selected tab, a copy.
    virtual std::optional<TerminalTab> activeTab() const = 0;
    // The first tab of the mode open in the folder.
    virtual std::optional<QUuid> findOpenTab(TabMode mode, const QString &directory) const = 0;

    // ---- Opening ------------------------------------------------------------------
    virtual void openTab(TabMode kind, const std::optional<QString> &folder = std::nullopt,
                         bool forceNewTab = false) = 0;
    virtual void revealInExplorer(const QString &path) = 0;
    virtual void openSettingsTab(std::optional<SettingsPane> pane = std::nullopt) = 0;
    // Opens the file in an editor tab on the next turn of the event loop.
    virtual void openFileInEditorRequested(const QString &path) = 0;
    virtual void createTabAndRun(const QString &directory, const QString &command,
                                 const std::optional<QString> &title, bool background) = 0;
    virtual void addMosaicTab(const MosaicNode &layout, const QString &title) = 0;
    virtual void updateMosaicLayout(const QUuid &tabId, const MosaicNode &layout) = 0;
    virtual void setFocusedPane(const QUuid &paneId, const QUuid &tabId) = 0;

    // ---- Closing, selecting and changing ------------------------------------------
    virtual void closeTab(const QUuid &id, bool force) = 0;
    virtual void closeTabsToRight(const QUuid &id) = 0;
    virtual void closeTabsToLeft(const QUuid &id) = 0;
    virtual void closeOtherTabs(const QUuid &id) = 0;
    virtual void togglePin(const QUuid &id) = 0;
    virtual void selectNextTab() = 0;
    virtual void selectPreviousTab() = 0;
    virtual void selectTabAt(qsizetype index) = 0;
    virtual void selectTab(const QUuid &id) = 0;
    virtual void setActiveTab(const std::optional<TerminalTab> &tab) = 0;
    virtual void modifyActiveTab(const std::function<void(TerminalTab &)> &change) = 0;

    // ---- The selected tab's shell -------------------------------------------------
    virtual void sendTerminalCommand(const QString &command) = 0;
    virtual void runSuggestedCommand() = 0;

    // ---- Background processes -----------------------------------------------------
    virtual void openBackgroundProcess(const QUuid &id) = 0;
    virtual void killBackgroundProcess(const QUuid &id) = 0;
    virtual void killAllBackgroundProcesses() = 0;

    // ---- Workspaces ---------------------------------------------------------------
    virtual std::optional<OrvWorkspace> saveCurrentAsWorkspace(const QString &name) = 0;
    virtual void syncActiveWorkspaceTabs() = 0;
    virtual void resumeWorkspace(const QUuid &id) = 0;
    virtual void openWorkspaceResource(const OrvWorkspaceResource &resource) = 0;
    virtual void pinCurrentToActiveWorkspace() = 0;
    virtual void pinPathToActiveWorkspace(const QString &path, bool isDirectory) = 0;

    // ---- Requests to other views --------------------------------------------------
    virtual void requestFocusInputBar() = 0;
    virtual void requestWorkspaceOpenTerminal(const QString &path) = 0;
    virtual void requestWorkspaceOpenExplorer(const QString &path) = 0;
    virtual void requestShowWhatsNew() = 0;
    // A view asks the selected tab's agent (an explorer pane, about the pictures it shows).
    virtual void requestAgent(const QString &request, const QList<FileAttachment> &attachments) = 0;

protected:
    TabOperations() = default;
    TabOperations(const TabOperations &) = default;
    TabOperations &operator=(const TabOperations &) = default;
};

} // namespace orv
