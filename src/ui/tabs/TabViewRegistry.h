#pragma once
// The views of the kinds of tab: what the tab content area shows for a tab of a kind,
// how a tab of it opens and where the tab strip offers it. Each area registers its
// kind's view once at start-up, beside its TabKind (agent); the tab strip, the content
// area and the mosaic panes read it and know no area by name. A kind without a view
// shows the unavailable screen. Registration happens before any window exists; reads
// are on the GUI thread.
#include "models/TabMode.h"
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace orv {

class AppState;
class OrvTerminalView;
class StandardDefaults;
class TabViewRegistry;
class TerminalViewRegistry;

// What a kind's view is built with.
struct TabViewServices {
    AppState &appState;
    StandardDefaults &defaults;
    TerminalViewRegistry &terminalViews;
    // For a view that shows other kinds' views inside it (the panes of a mosaic).
    const TabViewRegistry &views;
};

// How a shown view takes a change of its own tab.
enum class TabFollow {
    kept,          // the view follows the change itself
    keyboardMoved, // it does, and the terminal that should have the keyboard changed
    rebuild,       // it cannot show the tab as it is now: build it again
};

// The content of one tab and what the content area asks of it.
struct TabContent {
    QWidget *view = nullptr;
    // The same tab changed (folder, layout, title); empty: kept.
    std::function<TabFollow(const TerminalTab &tab)> follow;
    // The terminal that takes the keyboard when the tab is shown; empty or null: none.
    std::function<OrvTerminalView *()> terminal;
};

// An entry of the tab strip's menus or a button of the strip.
struct TabMenuItem {
    QString title;
    QString symbol;
    int order = 0; // lower first
};

// A request to open a tab of a kind.
struct TabOpenRequest {
    AppState &appState;
    std::optional<QString> folder; // none: the kind's own choice (the default folder)
    // False: a tab of the kind already on that folder is selected instead.
    bool forceNewTab = false;
    // A kind that asks the user first (a file to edit) asks over this; null: it does not ask.
    QWidget *dialogParent = nullptr;
};

struct TabView {
    TabMode mode = TabMode::terminal;
    // The content of a tab of the kind; empty: the unavailable screen.
    std::function<TabContent(const TabViewServices &services, const TerminalTab &tab, QWidget *parent)> makeContent;
    // Opens a tab of the kind (menus, addresses); empty: nothing opens it from there.
    std::function<void(const TabOpenRequest &request)> open;
    // A tab like `tab` (the context menu's duplicate); empty: open on its folder, always a new tab.
    std::function<void(AppState &appState, const TerminalTab &tab)> duplicate;
    // In the first section of the new-tab menu.
    std::optional<TabMenuItem> newTabEntry;
    // In the clipboard folder's section and in each recent folder's submenu.
    std::optional<TabMenuItem> folderEntry;
    // A button at the right end of the tab strip.
    std::optional<TabMenuItem> stripButton;
    // Asked before a tab of the kind closes (unsaved work: save, discard or keep it
    // open); true: it may close. Empty: it always may.
    std::function<bool(AppState &appState, const TerminalTab &tab, QWidget *dialogParent)> confirmClose;
};

class TabViewRegistry {
public:
    // A kind's view registers once: a second registration of the same mode is refused
    // (logged) and the first stays.
    bool add(TabView view);
    const TabView *find(TabMode mode) const;
    // In registration order.
    const QList<TabView> &views() const { return m_views; }

    // Opens a tab of the kind with its registered `open`; false when it has none.
    bool open(TabMode mode, const TabOpenRequest &request) const;
    // Duplicates `tab` with its kind's `duplicate`, else opens its kind on its folder.
    void duplicate(AppState &appState, const TerminalTab &tab) const;
    // Whether the tabs with these ids may close now: each kind's confirmClose, in tab
    // order, until one says no. Unpinned tabs only unless `includePinned`.
    bool mayClose(AppState &appState, const QList<QUuid> &ids, QWidget *dialogParent,
                  bool includePinned = false) const;
    // The same for every open tab (quitting).
    bool mayCloseAll(AppState &appState, QWidget *dialogParent) const;

private:
    QList<TabView> m_views;
};

// The registry's operations on one state's tabs, for a view that opens, duplicates or
// closes tabs of any kind (the tab strip and its menus) without naming the state. A
// pair of references: the registry and the state outlive every copy.
class TabViewActions {
public:
    TabViewActions(const TabViewRegistry &views, AppState &appState) : m_views(&views), m_appState(&appState) {}

    const TabViewRegistry &views() const { return *m_views; }
    bool open(TabMode mode, const std::optional<QString> &folder, bool forceNewTab, QWidget *dialogParent) const;
    void duplicate(const TerminalTab &tab) const;
    bool mayClose(const QList<QUuid> &ids, QWidget *dialogParent, bool includePinned = false) const;

private:
    const TabViewRegistry *m_views;
    AppState *m_appState;
};

// How a host of the kinds' views (the tab content area, a mosaic's explorer panes) builds
// a tab's content: the view its kind registered; an empty content for a kind without one.
using TabContentMaker = std::function<TabContent(const TerminalTab &tab, QWidget *parent)>;
// The maker over the registry's services (they are copied: references).
TabContentMaker tabContentMaker(const TabViewServices &services);

} // namespace orv
