#pragma once
// The tabs of the main window in strip order, the selected tab, and the marks kept per
// tab beside the records: the focused pane of a mosaic tab, the reload token of an
// editor tab, the disk tabs that may scan when they first appear. The list rules live
// here (where a pinned tab goes, which tab is selected when the selected one goes);
// shells, stores and the after-change tail are AppState's, which wires this object.
//
// A GUI-thread object. Every change emits its signals at once, before the operation
// that made it has finished: first the typed one (which row was inserted, removed,
// changed or moved; a whole new list), then tabsChanged. A view of rows follows the
// typed signals and touches only that row; views that draw the whole state wait for
// AppState::tabListChanged instead. An unknown id changes nothing.
#include "models/TerminalTab.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <optional>

namespace orv {

class TabListState : public QObject {
    Q_OBJECT
public:
    explicit TabListState(QObject *parent = nullptr);
    ~TabListState() override;

    const QList<TerminalTab> &tabs() const { return m_tabs; }
    std::optional<QUuid> activeTabId() const { return m_activeTabId; }
    // The selected tab, a copy.
    std::optional<TerminalTab> activeTab() const;
    std::optional<TerminalTab> tab(const QUuid &id) const;
    qsizetype indexOf(const QUuid &id) const; // -1 when unknown
    bool contains(const QUuid &id) const { return indexOf(id) >= 0; }

    // ---- Changes of the list --------------------------------------------------------
    void append(const TerminalTab &tab);
    // Replaces the whole list (a restored session or workspace); the selection stays.
    void setTabs(const QList<TerminalTab> &tabs);
    // Replaces the tab with the same id; false when there is none.
    bool replace(const TerminalTab &tab);
    // Changes the tab in place; false when there is none.
    bool update(const QUuid &id, const std::function<void(TerminalTab &)> &change);
    // Removing the selected tab selects its right-hand neighbour, else the new last
    // tab, else nothing. The tab's marks stay until forgetMarks().
    bool remove(const QUuid &id);
    // Pinning moves the tab to the end of the pinned tabs; unpinning leaves it in place.
    bool togglePin(const QUuid &id);

    // ---- Selection ------------------------------------------------------------------
    void select(const std::optional<QUuid> &id);
    // The neighbour that cycling reaches from the selected tab (wrapping round); none
    // with fewer than two tabs or no selection.
    std::optional<QUuid> nextTabId() const;
    std::optional<QUuid> previousTabId() const;

    // ---- Marks kept per tab ---------------------------------------------------------
    const QHash<QUuid, QUuid> &focusedMosaicPaneIds() const { return m_focusedMosaicPaneIds; }
    // None forgets the tab's focused pane. Emits even when nothing changed: callers
    // that must not compare first.
    void setFocusedPane(const QUuid &tabId, const std::optional<QUuid> &paneId);
    // The session that the tab's typed lines reach: the focused terminal pane of a
    // mosaic tab (its first pane when none is focused), otherwise the tab's own id.
    QUuid effectiveSessionId(const TerminalTab &tab) const;
    qint64 editorBufferReloadToken(const QUuid &tabId) const;
    // The tab's editor buffer was opened again from disk.
    void bumpEditorBufferReloadToken(const QUuid &tabId);
    void markDiskAnalyzerAutoScan(const QUuid &tabId);
    bool diskAnalyzerMayScanOnAppear(const std::optional<QUuid> &tabId) const;
    // Drops every mark of the tab (its focused pane with a signal).
    void forgetMarks(const QUuid &tabId);

Q_SIGNALS:
    // The tab now at `index`.
    void tabInserted(qsizetype index, const QUuid &id);
    void tabRemoved(const QUuid &id);
    // The tab's record changed in place (title, folder, status, pin mark, ...).
    void tabChanged(const QUuid &id);
    // The tab now stands at `index`; the others keep their order.
    void tabMoved(const QUuid &id, qsizetype index);
    // The whole list was replaced.
    void tabsReset();
    // After every change above.
    void tabsChanged();
    void activeTabIdChanged();
    void focusedMosaicPaneIdsChanged();

private:
    QList<TerminalTab> m_tabs;
    std::optional<QUuid> m_activeTabId;
    QHash<QUuid, QUuid> m_focusedMosaicPaneIds;
    QHash<QUuid, qint64> m_editorBufferReloadGeneration;
    QSet<QUuid> m_diskAnalyzerAutoScanTabs;
};

} // namespace orv
