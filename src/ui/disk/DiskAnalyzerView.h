#pragma once
// The content of a disk analyzer tab: one scan (DiskScanService) and one reclaim probe
// (DiskHotspotService) for as long as the view lives, which is as long as its tab (the
// tab kind keeps one view per tab across tab switches). Top to bottom: the volume card
// and the breadcrumb, the state area (idle placeholder, scanning view, error view, or
// the main content with the scanning overlay or the inline error banner over it), the
// status banner and the status bar.
//
// The child views change the tab only through the operations below and follow its
// signals; everything here runs on the GUI thread. A finished scan (and every later
// change of the tree or of the number of findings) publishes the tab's snapshot into
// the disk state for the agent's prompts. Destroying the view (its tab closed)
// cancels its scan and probe.
#include "disk/DiskNode.h"

#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace orv {

class ConfigStore;
class DiskHotspotService;
class DiskInsightStore;
class DiskScanService;
class DiskState;
class DiskTrashQueue;
class FilePicking;
class TabListState;
class TabOperations;
class TimerSource;
struct DiskNodeServices;
struct VolumeInfo;

// The detail views beside the treemap, in tab-bar order.
enum class DiskDetailTab { reclaim, list, sunburst, topExtensions, topFiles };

namespace DiskDetailTabs {
// "Limpar", "Lista", "Sunburst", "Extensões", "Top Arquivos".
QString rawValue(DiskDetailTab tab);
std::optional<DiskDetailTab> fromRawValue(const QString &raw);
const QList<DiskDetailTab> &all();
} // namespace DiskDetailTabs

class DiskAnalyzerView : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        // New tabs and the editor, which the node menus hand work to.
        TabOperations &tabs;
        // Whether the tab scans when first shown.
        const TabListState &tabList;
        // Where the tab's scan summary goes.
        DiskState &disk;
        // The developer folders switch.
        ConfigStore &config;
        // The probe's history.
        DiskInsightStore &insights;
        // The node menus' "Outro app…".
        FilePicking &filePicker;
        // Runs after the tab's summary was dropped because its folder is gone, so that
        // what follows the tabs' state hears of it; none: nothing more happens.
        std::function<void()> summaryDropped;
        QString directory;
        std::optional<QUuid> tabId;
        // Where trashed paths go; null: nowhere (tests).
        DiskTrashQueue *trash = nullptr;
        // The home folder the probe measures; empty: the user's.
        QString home;
        // The status banner's dismissal timer; null: the system's.
        TimerSource *timers = nullptr;
    };

    explicit DiskAnalyzerView(const Setup &setup, QWidget *parent = nullptr);
    ~DiskAnalyzerView() override;

    // ---- What the child views read ----------------------------------------------
    const QString &directory() const { return m_directory; }
    // What the tab's views hand work to (new tabs, the editor, the file picker).
    TabOperations &tabOperations() const { return m_tabs; }
    DiskNodeServices nodeServices() const;
    const std::optional<QUuid> &tabId() const { return m_tabId; }
    DiskScanService &scanner() const { return *m_scanner; }
    DiskHotspotService &hotspot() const { return *m_hotspot; }
    const DiskNodePtr &focusedNode() const { return m_focusedNode; }
    const DiskNodePtr &rootNode() const { return m_rootNode; }
    // The focused node, else the finished scan's root, else the last tree's root.
    DiskNodePtr displayedNode() const;
    // From the top of the tree down to the displayed node; empty without one.
    std::vector<DiskNodePtr> breadcrumb() const;
    const std::optional<VolumeInfo> &volumeInfo() const;
    DiskDetailTab selectedDetailTab() const { return m_selectedDetailTab; }
    bool skipDevDirs() const { return m_skipDevDirs; }
    int refreshTick() const { return m_refreshTick; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }

    // ---- Operations ---------------------------------------------------------------
    // The idle placeholder's button: focus cleared, probe, scan.
    void startScan();
    // The error views' retry: focus cleared, scan (no probe, no volume refresh).
    void retryScan();
    void cancelScan();
    // The status bar's rescan: focus cleared, volume refreshed, probe, scan.
    void rescan();
    // The status bar's toggle: the setting written, the scanner told, focus cleared, scan.
    void setSkipDeveloperFolders(bool skip);
    // The breadcrumb: the root clears the focus, any other node is focused.
    void navigate(const DiskNodePtr &node);
    // A view opened a folder: exactly that node is focused.
    void focus(const DiskNodePtr &node);
    // One level up; the root's children go back to no focus.
    void navigateUp();
    // After a delete or a move to the Trash: leaves a focused folder that is gone, raises
    // refreshTick, publishes the snapshot again. A deleted scan root returns the tab to
    // its idle view.
    void handleMutation();
    void refreshVolumeInfo();
    // The status banner, dismissed by itself after 4 seconds.
    void showStatus(const QString &text);
    void dismissStatus();
    void selectDetailTab(DiskDetailTab tab);

    // The status banner's rule: a text that reads as an error.
    static bool looksLikeErrorStatus(const QString &text);

Q_SIGNALS:
    void focusChanged();
    void rootNodeChanged();
    void refreshTickChanged();
    void selectedDetailTabChanged();
    void volumeInfoChanged();
    void statusMessageChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Parts;
    void setFocusedNode(DiskNodePtr node);
    void scanFolder();
    void probeHome();
    void onScanStateChanged();
    void onFindingsChanged();
    void publishDiskSnapshot(const DiskNodePtr &root);
    void updateStateArea();
    void ensureMainContent();

    TabOperations &m_tabs;
    const TabListState &m_tabList;
    DiskState &m_disk;
    ConfigStore &m_config;
    FilePicking &m_filePicker;
    std::function<void()> m_summaryDropped;
    QString m_directory;
    std::optional<QUuid> m_tabId;
    QString m_home;
    TimerSource *m_timers;
    DiskScanService *m_scanner;
    DiskHotspotService *m_hotspot;
    DiskNodePtr m_focusedNode;
    DiskNodePtr m_rootNode;
    std::unique_ptr<std::optional<VolumeInfo>> m_volumeInfo;
    DiskDetailTab m_selectedDetailTab = DiskDetailTab::reclaim;
    bool m_skipDevDirs = true;
    int m_refreshTick = 0;
    std::optional<QString> m_statusMessage;
    int m_statusGeneration = 0;
    bool m_didStartInitialScan = false;
    QUuid m_completedScanId;
    qsizetype m_findingCount = 0;
    std::unique_ptr<Parts> m_parts;
};

} // namespace orv
