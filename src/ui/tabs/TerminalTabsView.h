#pragma once
// The tab strip above the tab content: one TabItemView per tab of the tab list in
// list order, the "+" button with the new-tab menu scrolling after them, and
// at the right end the recorder's button and the buttons the kinds of tab registered
// (remote repositories). It
// keeps no tab data: it follows the tab list's row changes (one item inserted, removed,
// changed or moved; the whole row on a new list) and the agents' phases, and hands
// every change to the tab operations. It owns the save-layout prompt and the
// clipboard folder of the new-tab menu. GUI thread only.
#include "models/TerminalTab.h"
#include "ui/tabs/MenuEntry.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QHash>
#include <QPointer>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;

namespace orv {

class AgentSessions;
class ConfigStore;
class FilePicking;
class MosaicPresetStore;
class PathProbe;
class RecentDirectoriesStore;
class RecordingPreferences;
class SavePresetDialog;
class TabItemView;
class TabKindRegistry;
class TabListState;
class TabOperations;

class TerminalTabsView : public QWidget {
    Q_OBJECT
public:
    // The application passes the shared stores, so a preset or folder recorded
    // anywhere shows in the menus at once, and its tab views.
    struct Services {
        TabOperations &tabs;
        const TabListState &tabList;
        AgentSessions &agents; // a running agent's spinner
        const TabKindRegistry &kinds;
        const ConfigStore &config;
        FilePicking &picker;
        RecordingPreferences &recording; // the recorder's
        MosaicPresetStore &presets;
        RecentDirectoriesStore &recents;
        PathProbe &probe;
        TabViewActions views;
    };

    explicit TerminalTabsView(const Services &services, QWidget *parent = nullptr);
    ~TerminalTabsView() override;

    // ---- The strip's state -------------------------------------------------------
    bool showSavePresetAlert() const { return m_showSavePresetAlert; }
    QString newPresetName() const { return m_newPresetName; }
    std::optional<QString> detectedClipboardPath() const { return m_detectedClipboardPath; }

    // Saves the mosaic layout of the tab the prompt was opened for (the active tab
    // when it came from the new-tab menu) under the trimmed newPresetName(); clears
    // the name when a preset was saved.
    void saveCurrentLayout();
    void duplicateTab(const TerminalTab &tab);
    // Opens the save-layout prompt for the tab, its title proposed as the name.
    void promptToSaveLayout(const QUuid &tabId);
    // Reads the clipboard; a text naming an existing folder becomes the clipboard
    // folder of the menu once the file system has answered (off this thread).
    void refreshClipboardPath();

    // Where "Transcrever Agora" of the recorder hands its file; unset: nothing starts.
    void setTranscriptionStarter(std::function<void(const QStringList &paths)> start);
    // Opens the recorder sheet (the strip's record button).
    void showRecorder();
    bool isShowingRecorder() const { return !m_recorder.isNull(); }
    QToolButton *recordButton() const { return m_recordButton; }

    QList<MenuEntry> tabContextMenu(const TerminalTab &tab) const;
    QList<MenuEntry> newTabMenuEntries() const;
    void perform(const TabMenuAction &action);

    // ---- What tests look at ------------------------------------------------------
    QList<TabItemView *> tabItems() const;
    QToolButton *newTabButton() const { return m_newTabButton; }
    // The kinds' buttons at the right end, in their order.
    QList<QToolButton *> stripButtons() const { return m_stripButtons; }
    SavePresetDialog *savePresetDialog() const { return m_saveDialog; }

Q_SIGNALS:
    // A tab was clicked, and is now the active one: whoever shows its content gives
    // it the keyboard. The strip itself never takes the keyboard.
    void tabClicked(const QUuid &tabId);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    TabItemView *makeItem(const QUuid &id);
    void showTab(TabItemView *item, const TerminalTab &tab, bool appeared);
    void insertItem(qsizetype index, const QUuid &id);
    void removeItem(const QUuid &id);
    void refreshItem(const QUuid &id);
    void moveItem(const QUuid &id, qsizetype index);
    void showContextMenu(const QUuid &tabId, const QPoint &globalPos);
    void applyClipboardFacts(const QString &path);
    std::optional<QString> pickFolder();

    Services m_services;
    bool m_showSavePresetAlert = false;
    QString m_newPresetName;
    std::optional<QUuid> m_presetSourceTabId;
    std::optional<QString> m_detectedClipboardPath;
    std::optional<QString> m_clipboardCandidate; // the path last asked of the probe

    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_row = nullptr;
    QToolButton *m_newTabButton = nullptr;
    QMenu *m_newTabMenu = nullptr;
    QList<QToolButton *> m_stripButtons;
    QToolButton *m_recordButton = nullptr;
    QPointer<QDialog> m_recorder;
    std::function<void(const QStringList &paths)> m_startTranscription;
    SavePresetDialog *m_saveDialog = nullptr;
    QHash<QUuid, TabItemView *> m_items;
    QList<QUuid> m_order;
    std::optional<QUuid> m_activeTabId; // the item drawn as selected
};

} // namespace orv
