#pragma once
// One kind of tab as everything below the views knows it: what a new tab of it is
// called, its symbols, the address type that opens it, how the agent speaks to it, the
// context it adds to a request and how the input bar treats what is typed in it. An
// area describes its kind once and registers it in the application's TabKindRegistry;
// nothing else switches on the kind. A plain value; its functions may be called from
// any thread.
#include "agent/InputClassifier.h"
#include "models/TabMode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

class ConfigStore;
struct AgentInput;
struct PersonalBlocks;
struct PromptPlatform;
struct TerminalTab;
class PromptBuilder;

// What a tab of the kind is about, as the requests of other tabs see it.
enum class TabSubject {
    none,    // its title says it (a chat, the settings)
    folder,  // its folder (a shell)
    project, // its folder as a project: a share sends the project's own file
    file,    // the file open in it (editorFilePath), whose text other requests may read
};

// How the agent is told about a tab of the kind: the tab's block at the end of the
// planning header, the role text closing the system message and the user message of a
// plan request. An empty function stands for the shell prompt's part
// (TabPrompts::shell()).
struct TabPrompt {
    using Text = std::function<QString(const PromptPlatform &platform)>;
    // `context` is the request's assembled context (RequestContext).
    using UserMessage = std::function<QString(const PromptBuilder &builder, const AgentInput &input,
                                              const QString &context, const PersonalBlocks &personal)>;
    Text index;
    Text role;
    UserMessage user;
    // The read-only command a plan answering a question in the tab starts from (the
    // repair hint); empty: "pwd".
    QString readCommand;
    // The line a run's progress shows once the tab's context went into it; empty: none.
    QString contextNotice;
    TabSubject subject = TabSubject::none;
};

// What a kind's context provider gets for one request.
struct TabContextRequest {
    const TerminalTab &tab;
    // The pane that has the keyboard in a tab split into panes; none otherwise.
    std::optional<QUuid> focusedPaneId;
    QString userMessage;
    // The paths the tab's view last reported as selected (an explorer's selection).
    QStringList selectionPaths;
};

// A one-click request of the input bar.
struct TabQuickAction {
    QString icon;
    QString label;
    QString prompt;
};

// The input bar's badge: a symbol, a text and a named colour ("accent", "cyan", ...).
struct TabBadge {
    QString symbol;
    QString label;
    QString color;
};

// What the badge of a tab may say beyond its kind.
struct TabBadgeFacts {
    qsizetype selectionCount = 0;     // items selected in the tab
    std::optional<QString> filePath;  // the file the tab shows
};

// How a tab of the kind is made from a folder (AppState::openTab). A kind opened once
// per window (TabKind::single) selects its open tab whatever `reuse` says, and a new
// one lives in the default folder.
struct TabOpening {
    enum class Reuse {
        none,       // every opening makes a new tab
        sameFolder, // a tab of the kind on the same folder (tilde expanded) is selected
        sameFile,   // a tab of the kind on the same file (tilde expanded) is selected
    };
    Reuse reuse = Reuse::sameFolder;
    // A caller may ask for a new tab even where one would be selected.
    bool mayForceNew = true;
    // What is opened is a file: the tab's folder is the file's, the file its editor path.
    bool opensFile = false;
    // The new tab's title from the folder (or file) and how many tabs are open; empty:
    // the kind's title.
    std::function<QString(const QString &path, qsizetype openTabs)> title;
    // The folder goes into the recent folders.
    bool recordsFolder = false;
    // A new tab may start its work when it first shows (TabListState's first-show mark).
    bool startsWhenShown = false;
    // After a new tab of the kind was made and selected, on the GUI thread.
    std::function<void(const ConfigStore &config)> opened;
};

struct TabKind {
    TabMode mode = TabMode::terminal;
    QString title; // of a new tab and of the unavailable screen
    QString icon;  // a symbol name
    QString glyph; // one character before the tab's title in the tray menu
    // The `type=` of "orvaneterm://newTab" that opens a tab of this kind; empty: none.
    QString urlType;
    // Opened at most once per window (from the toolbar and menus), not per folder.
    bool single = false;
    // The agent takes requests in it and the input bar shows.
    bool takesRequests = true;
    // Its folder is a project folder (a clone target, the folder of project rules).
    bool worksInFolder = true;
    // The tab is one shell of its own (the session with the tab's id): the selected
    // one starts with the window, and the welcome shows over it.
    bool ownShell = false;
    // Its folder is the repository: a run's git actions work there, and a plan made on
    // one branch is checked against the branch the folder has when it runs.
    bool folderIsRepository = false;
    // The strip marks it when its folder is a repository (false where the kind's own
    // icon already says so).
    bool marksRepository = true;

    TabOpening opening;

    TabPrompt prompt;
    // The tab's own block of a request's context; empty: none.
    std::function<QString(const TabContextRequest &request)> context;

    // ---- The input bar ------------------------------------------------------------
    LineRoute lineRoute = LineRoute::agent;
    QString placeholder; // over an empty editor; empty: none
    TabBadge badge{QStringLiteral("sparkles"), QStringLiteral("IA"), QStringLiteral("accent")};
    // The badge's text for these facts; none keeps badge.label.
    std::function<std::optional<QString>(const TabBadgeFacts &facts)> badgeLabel;
    QList<TabQuickAction> quickActions;
    // The estimated size of the system message in tokens (the context gauge).
    qint64 systemPromptTokens = 0;
};

} // namespace orv
