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

struct AgentInput;
struct PersonalBlocks;
struct PromptPlatform;
struct TerminalTab;
class PromptBuilder;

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
    // The strip marks it when its folder is a repository (false where the kind's own
    // icon already says so).
    bool marksRepository = true;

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
