/*
 * Stands in for the tab operations with two pieces of state the test fills in, the tab list and
 * the selected id, from which the reads answer. Commands go through note(), which appends to the
 * log in call order. Few of them also touch the state: selectTab() moves the selection, while
 * setActiveTab() and modifyActiveTab() change entries already in the list. Opening or closing a
 * tab leaves the list as it was, so a test that needs the result must edit it itself.
 */
#pragma once
// Tab operations that only note what a view asked for, so a view can be built and
// driven without the application's state. `tabList` is what the reads return; every
// call appends one line to `calls` ("openTab explorer /tmp", "selectTab <id>", ...).
#include "app/TabOperations.h"
#include "config/OrvWorkspace.h"
#include "models/MosaicNode.h"

#include <QStringList>

namespace orv::test {

class RecordingTabOperations : public TabOperations {
public:
    QList<TerminalTab> tabList;
    // May hold an id that no tab in the list has; activeTab() then returns nothing while
    // activeTabId() still returns the id.
    std::optional<QUuid> selected;
    QStringList calls;

    // Refers to the live list, so later edits show through it, whereas activeTab() returns a copy.
    const QList<TerminalTab> &tabs() const override { return tabList; }
    std::optional<QUuid> activeTabId() const override { return selected; }
    std::optional<TerminalTab> activeTab() const override
    {
        for (const TerminalTab &tab : tabList) {
            if (selected && tab.id == *selected)
                return tab;
        }
        return std::nullopt;
    }
    // The first tab with this mode and exactly this directory text wins; paths are not normalised,
    // so /tmp/ does not match /tmp.
    std::optional<QUuid> findOpenTab(TabMode mode, const QString &directory) const override
    {
        for (const TerminalTab &tab : tabList) {
            if (tab.tabMode == mode && tab.currentDirectory == directory)
                return tab.id;
        }
        return std::nullopt;
    }

    void openTab(TabMode kind, const std::optional<QString> &folder, bool forceNewTab) override
    {
        // The three texts are filled in together, so a % sign in a folder is not taken for a
        // placeholder. Without a folder the line ends after the kind, but with forceNewTab two
        // spaces stand before "new".
        note(QStringLiteral("openTab %1 %2%3")
                 .arg(toRaw(kind), folder.value_or(QString()),
                      forceNewTab ? QStringLiteral(" new") : QString()));
    }
    void revealInExplorer(const QString &path) override { note(u"revealInExplorer " + path); }
    void openSettingsTab(std::optional<SettingsPane> pane) override
    {
        // Without a pane the line is just "openSettingsTab", since note() trims the trailing
        // space.
        note(u"openSettingsTab " + (pane ? toRaw(*pane) : QString()));
    }
    void openFileInEditorRequested(const QString &path) override { note(u"openFileInEditor " + path); }
    // The unnamed optional text is left out of the line, so a test cannot check it here.
    void createTabAndRun(const QString &directory, const QString &command, const std::optional<QString> &,
                         bool background) override
    {
        note(QStringLiteral("createTabAndRun %1 %2%3")
                 .arg(directory, command, background ? QStringLiteral(" background") : QString()));
    }
    void addMosaicTab(const MosaicNode &, const QString &title) override { note(u"addMosaicTab " + title); }
    // Only the tab's id is noted; the new layout is neither logged nor stored.
    void updateMosaicLayout(const QUuid &tabId, const MosaicNode &) override
    {
        note(u"updateMosaicLayout " + id(tabId));
    }
    void setFocusedPane(const QUuid &paneId, const QUuid &tabId) override
    {
        // The pane comes first in the line, then the tab, as in the parameters.
        note(u"setFocusedPane " + id(paneId) + u' ' + id(tabId));
    }

    void closeTab(const QUuid &tabId, bool force) override
    {
        note(u"closeTab " + id(tabId) + (force ? u" force" : u""));
    }
    void closeTabsToRight(const QUuid &tabId) override { note(u"closeTabsToRight " + id(tabId)); }
    void closeTabsToLeft(const QUuid &tabId) override { note(u"closeTabsToLeft " + id(tabId)); }
    void closeOtherTabs(const QUuid &tabId) override { note(u"closeOtherTabs " + id(tabId)); }
    void togglePin(const QUuid &tabId) override { note(u"togglePin " + id(tabId)); }
    void selectNextTab() override { note(QStringLiteral("selectNextTab")); }
    void selectPreviousTab() override { note(QStringLiteral("selectPreviousTab")); }
    void selectTabAt(qsizetype index) override { note(u"selectTabAt " + QString::number(index)); }
    void selectTab(const QUuid &tabId) override
    {
        note(u"selectTab " + id(tabId));
        // Later reads see this selection. selectNextTab(), selectPreviousTab() and selectTabAt()
        // are only noted and leave it alone.
        selected = tabId;
    }
    // Overwrites the listed tab that has the same id and does not change which one is selected. An
    // empty value is noted without an id and alters nothing.
    void setActiveTab(const std::optional<TerminalTab> &tab) override
    {
        note(u"setActiveTab " + (tab ? id(tab->id) : QString()));
        if (tab)
            replace(*tab);
    }
    void modifyActiveTab(const std::function<void(TerminalTab &)> &change) override
    {
        // Noted before the change runs, so calls made from inside it come later in the log. The
        // line appears even when no tab is selected and the change never runs.
        note(QStringLiteral("modifyActiveTab"));
        for (TerminalTab &tab : tabList) {
            if (selected && tab.id == *selected)
                change(tab);
        }
    }

    void sendTerminalCommand(const QString &command) override { note(u"sendTerminalCommand " + command); }
    void runSuggestedCommand() override { note(QStringLiteral("runSuggestedCommand")); }

    void openBackgroundProcess(const QUuid &processId) override { note(u"openBackgroundProcess " + id(processId)); }
    void killBackgroundProcess(const QUuid &processId) override { note(u"killBackgroundProcess " + id(processId)); }
    void killAllBackgroundProcesses() override { note(QStringLiteral("killAllBackgroundProcesses")); }

    std::optional<OrvWorkspace> saveCurrentAsWorkspace(const QString &name) override
    {
        note(u"saveCurrentAsWorkspace " + name);
        // The caller always gets the answer for no workspace saved, whatever the name.
        return std::nullopt;
    }
    void syncActiveWorkspaceTabs() override { note(QStringLiteral("syncActiveWorkspaceTabs")); }
    void resumeWorkspace(const QUuid &workspaceId) override { note(u"resumeWorkspace " + id(workspaceId)); }
    void openWorkspaceResource(const OrvWorkspaceResource &resource) override
    {
        note(u"openWorkspaceResource " + resource.target);
    }
    void pinCurrentToActiveWorkspace() override { note(QStringLiteral("pinCurrentToActiveWorkspace")); }
    // The flag is not noted, so both of its values give the same line.
    void pinPathToActiveWorkspace(const QString &path, bool) override { note(u"pinPathToActiveWorkspace " + path); }

    void requestFocusInputBar() override { note(QStringLiteral("requestFocusInputBar")); }
    void requestWorkspaceOpenTerminal(const QString &path) override { note(u"requestWorkspaceOpenTerminal " + path); }
    void requestWorkspaceOpenExplorer(const QString &path) override { note(u"requestWorkspaceOpenExplorer " + path); }
    void requestShowWhatsNew() override { note(QStringLiteral("requestShowWhatsNew")); }
    // The line carries the request's text only, not the attachments.
    void requestAgent(const QString &request, const QList<FileAttachment> &) override
    {
        note(u"requestAgent " + request);
    }

private:
    // Expected lines in a test must write ids the same way, without the braces that
    // QUuid::toString() adds by default.
    static QString id(const QUuid &value) { return value.toString(QUuid::WithoutBraces); }
    // Trimming also removes white space at the end of an argument, so a command "ls " is logged as
    // "ls".
    void note(const QString &line) { calls.append(line.trimmed()); }
    // A tab whose id is not in the list is dropped, not added.
    void replace(const TerminalTab &tab)
    {
        for (TerminalTab &existing : tabList) {
            if (existing.id == tab.id)
                existing = tab;
        }
    }
};

} // namespace orv::test
