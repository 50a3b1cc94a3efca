#pragma once
// The input bar's rules that depend only on values: the route setting, where a line is
// headed (the intent and the badge that shows it), the placeholder, web addresses in a
// line and the agent markers of a request. What differs
// between kinds of tab comes from the active tab's TabKind. Pure functions, any thread.
#include "agent/InputClassifier.h"
#include "agent/InputRoute.h"
#include "agent/TabKind.h"
#include "models/MCPServerConfig.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace orv {

// A badge as the input bar draws it: a symbol, a text and a named colour
// ("accent", "secondary", "cyan", "indigo", "orange", "mint", "green", "purple").
struct InputBadge {
    QString symbol;
    QString label;
    QString color;
    bool operator==(const InputBadge &) const = default;
};

namespace InputRouting {

inline constexpr const char *kRouteKey = kInputRouteKey;

// Any stored text other than the three raw values reads as automatic.
InputRoute routeFromRaw(const std::optional<QString> &raw);
QString rawValue(InputRoute route);
// "Auto", "Terminal", "Agente".
QString menuTitle(InputRoute route);
QString symbol(InputRoute route);
QString help(InputRoute route);

// Whether a line is a shell command or a request: the agent library's classifier, with
// the kind's line route (lines are read as commands or requests without a tab).
InputIntent classify(const QString &text, const TabKind *kind);

// http(s):// as typed, or "https://" + a "www." line; none otherwise or when invalid.
std::optional<QUrl> detectURL(const QString &text);

// The request after its leading "?", "ai " or "ask " (exact, lower case) and the blanks
// after it; the text itself when nothing would remain.
QString strippedAgentMarker(const QString &text);

// The request text of a submission that carries attachments but no text.
QString attachmentsRequestText(qsizetype count);

// The placeholder over an empty editor: the browser's, the kind's, or without a tab the
// general one.
QString placeholder(const TabKind *kind, bool isBrowserOpen);

// The first enabled configured server that a leading "@word" names; none otherwise.
std::optional<MCPServerConfig> mentionedServer(const QString &text, const QList<MCPServerConfig> &servers);
// The enabled servers whose name or command contains the trimmed, lower-cased query.
QList<MCPServerConfig> searchServers(const QString &query, const QList<MCPServerConfig> &servers);

// What the facts of the active tab are for the context badge.
struct ContextFacts {
    const TabKind *kind = nullptr; // none without an active tab
    bool isBrowserOpen = false;
    qsizetype selectionCount = 0;    // items selected in the tab
    std::optional<QString> filePath; // the file the tab shows
};
InputBadge contextBadge(const ContextFacts &facts);
// The badge of the live text; none for a blank text.
std::optional<InputBadge> intentBadge(const QString &text, InputIntent intent, const ContextFacts &facts,
                                      const QList<MCPServerConfig> &servers);

} // namespace InputRouting

} // namespace orv
