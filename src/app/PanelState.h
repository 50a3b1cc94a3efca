#pragma once
// The panels and sheets of the main window (which of them show), the status line that
// clears itself, the path the explorer selects once it shows, the plan preview's focus
// request, and the pane the settings tab shows. The history panel and the file browser
// persist every assignment under the flags "historyPanelOpen" and "fileBrowserOpen",
// read once when this object is made; the other flags start closed.
//
// A GUI-thread object. Every published member has a getter, a setter that emits its
// `<member>Changed` signal when the value changed, and nothing else: none of them runs
// AppState's after-change tail.
#include "models/SettingsPane.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QTimer;

namespace orv {

class OrvPersistence;

class PanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool isShowingHistory READ isShowingHistory WRITE setIsShowingHistory NOTIFY isShowingHistoryChanged)
    Q_PROPERTY(bool isShowingFileBrowser READ isShowingFileBrowser WRITE setIsShowingFileBrowser NOTIFY
                   isShowingFileBrowserChanged)
    Q_PROPERTY(bool isShowingGlobalSearch READ isShowingGlobalSearch WRITE setIsShowingGlobalSearch NOTIFY
                   isShowingGlobalSearchChanged)
    Q_PROPERTY(bool isShowingCommandPalette READ isShowingCommandPalette WRITE setIsShowingCommandPalette
                   NOTIFY isShowingCommandPaletteChanged)
    Q_PROPERTY(bool isShowingWorkspacePanel READ isShowingWorkspacePanel WRITE setIsShowingWorkspacePanel
                   NOTIFY isShowingWorkspacePanelChanged)
    Q_PROPERTY(bool isShowingWorkspaceContinuity READ isShowingWorkspaceContinuity WRITE
                   setIsShowingWorkspaceContinuity NOTIFY isShowingWorkspaceContinuityChanged)
    Q_PROPERTY(bool isShowingShelf READ isShowingShelf WRITE setIsShowingShelf NOTIFY isShowingShelfChanged)
    Q_PROPERTY(bool isShowingClipboardPanel READ isShowingClipboardPanel WRITE setIsShowingClipboardPanel
                   NOTIFY isShowingClipboardPanelChanged)
    Q_PROPERTY(
        bool isShowingToolbox READ isShowingToolbox WRITE setIsShowingToolbox NOTIFY isShowingToolboxChanged)
    Q_PROPERTY(
        bool isShowingCompare READ isShowingCompare WRITE setIsShowingCompare NOTIFY isShowingCompareChanged)
    Q_PROPERTY(bool isShowingProjectOps READ isShowingProjectOps WRITE setIsShowingProjectOps NOTIFY
                   isShowingProjectOpsChanged)
    Q_PROPERTY(bool isShowingContextPack READ isShowingContextPack WRITE setIsShowingContextPack NOTIFY
                   isShowingContextPackChanged)
    Q_PROPERTY(bool isShowingAutomations READ isShowingAutomations WRITE setIsShowingAutomations NOTIFY
                   isShowingAutomationsChanged)
    Q_PROPERTY(bool isShowingMeetingPrep READ isShowingMeetingPrep WRITE setIsShowingMeetingPrep NOTIFY
                   isShowingMeetingPrepChanged)
    Q_PROPERTY(bool isShowingDryRunPreview READ isShowingDryRunPreview WRITE setIsShowingDryRunPreview NOTIFY
                   isShowingDryRunPreviewChanged)
    Q_PROPERTY(bool isShowingDirectoryPicker READ isShowingDirectoryPicker WRITE setIsShowingDirectoryPicker
                   NOTIFY isShowingDirectoryPickerChanged)
    Q_PROPERTY(int planPreviewFocusRequest READ planPreviewFocusRequest WRITE setPlanPreviewFocusRequest
                   NOTIFY planPreviewFocusRequestChanged)

public:
    static constexpr int kTransientStatusMs = 4000;

    explicit PanelState(OrvPersistence &persistence, QObject *parent = nullptr);
    ~PanelState() override;

    bool isShowingHistory() const { return m_isShowingHistory; }
    void setIsShowingHistory(bool value);
    bool isShowingFileBrowser() const { return m_isShowingFileBrowser; }
    void setIsShowingFileBrowser(bool value);
    bool isShowingGlobalSearch() const { return m_isShowingGlobalSearch; }
    void setIsShowingGlobalSearch(bool value);
    bool isShowingCommandPalette() const { return m_isShowingCommandPalette; }
    void setIsShowingCommandPalette(bool value);
    bool isShowingWorkspacePanel() const { return m_isShowingWorkspacePanel; }
    void setIsShowingWorkspacePanel(bool value);
    bool isShowingWorkspaceContinuity() const { return m_isShowingWorkspaceContinuity; }
    void setIsShowingWorkspaceContinuity(bool value);
    bool isShowingShelf() const { return m_isShowingShelf; }
    void setIsShowingShelf(bool value);
    bool isShowingClipboardPanel() const { return m_isShowingClipboardPanel; }
    void setIsShowingClipboardPanel(bool value);
    bool isShowingToolbox() const { return m_isShowingToolbox; }
    void setIsShowingToolbox(bool value);
    bool isShowingCompare() const { return m_isShowingCompare; }
    void setIsShowingCompare(bool value);
    bool isShowingProjectOps() const { return m_isShowingProjectOps; }
    void setIsShowingProjectOps(bool value);
    bool isShowingContextPack() const { return m_isShowingContextPack; }
    void setIsShowingContextPack(bool value);
    bool isShowingAutomations() const { return m_isShowingAutomations; }
    void setIsShowingAutomations(bool value);
    // The preparation of the active workspace's meeting (agenda, documents, open items).
    bool isShowingMeetingPrep() const { return m_isShowingMeetingPrep; }
    void setIsShowingMeetingPrep(bool value);
    bool isShowingDryRunPreview() const { return m_isShowingDryRunPreview; }
    void setIsShowingDryRunPreview(bool value);
    // The folder prompt of a new tab.
    bool isShowingDirectoryPicker() const { return m_isShowingDirectoryPicker; }
    void setIsShowingDirectoryPicker(bool value);

    int planPreviewFocusRequest() const { return m_planPreviewFocusRequest; }
    void setPlanPreviewFocusRequest(int value);

    // Providers until something asks for another pane.
    SettingsPane settingsPane() const { return m_settingsPane; }
    void setSettingsPane(SettingsPane pane);

    std::optional<QString> pendingRevealPath() const { return m_pendingRevealPath; }
    // The explorer clears it once it has shown the path.
    void setPendingRevealPath(const std::optional<QString> &path);

    std::optional<QString> transientStatus() const { return m_transientStatus; }
    // Shows a short status line and clears it 4 s later; a newer text replaces it.
    void showTransientStatus(const QString &text);

    // What the stores will not save in this run (a file they could not read and
    // kept), one line per file, shown until the user closes it.
    std::optional<QString> storeNotice() const { return m_storeNotice; }
    // A text already shown is not added again.
    void addStoreNotice(const QString &text);
    void clearStoreNotice();

Q_SIGNALS:
    void isShowingHistoryChanged();
    void isShowingFileBrowserChanged();
    void isShowingGlobalSearchChanged();
    void isShowingCommandPaletteChanged();
    void isShowingWorkspacePanelChanged();
    void isShowingWorkspaceContinuityChanged();
    void isShowingShelfChanged();
    void isShowingClipboardPanelChanged();
    void isShowingToolboxChanged();
    void isShowingCompareChanged();
    void isShowingProjectOpsChanged();
    void isShowingContextPackChanged();
    void isShowingAutomationsChanged();
    void isShowingMeetingPrepChanged();
    void isShowingDryRunPreviewChanged();
    void isShowingDirectoryPickerChanged();
    void planPreviewFocusRequestChanged();
    void settingsPaneChanged();
    void pendingRevealPathChanged();
    void transientStatusChanged();
    void storeNoticeChanged();

private:
    void setFlag(bool &member, bool value, void (PanelState::*changed)());

    OrvPersistence &m_persistence;
    bool m_isShowingHistory = false;
    bool m_isShowingFileBrowser = false;
    bool m_isShowingGlobalSearch = false;
    bool m_isShowingCommandPalette = false;
    bool m_isShowingWorkspacePanel = false;
    bool m_isShowingWorkspaceContinuity = false;
    bool m_isShowingShelf = false;
    bool m_isShowingClipboardPanel = false;
    bool m_isShowingToolbox = false;
    bool m_isShowingCompare = false;
    bool m_isShowingProjectOps = false;
    bool m_isShowingContextPack = false;
    SettingsPane m_settingsPane = SettingsPane::providers;
    bool m_isShowingAutomations = false;
    bool m_isShowingMeetingPrep = false;
    bool m_isShowingDryRunPreview = false;
    bool m_isShowingDirectoryPicker = false;
    int m_planPreviewFocusRequest = 0;
    std::optional<QString> m_pendingRevealPath;
    std::optional<QString> m_transientStatus;
    std::optional<QString> m_storeNotice;
    QStringList m_storeNoticeLines; // every line added in this run, closed or not
    std::unique_ptr<QTimer> m_transientStatusTimer;
};

} // namespace orv
