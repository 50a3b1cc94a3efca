#pragma once
// The input bar's rules that depend only on values: the route setting, where a line is
// headed (the intent and the badge that shows it), the placeholder, web addresses in a
// line, the agent markers of a request and the slugs routines answer to. Pure
// functions, any thread.
#include "models/MCPServerConfig.h"
#include "models/TabMode.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace orv {

// The route setting shared by every input bar (standard default "input.route").
enum class InputRoute { automatic, terminal, agent };
// Where a line goes by the classifier's answer.
enum class InputIntent { shell, agent };

// A badge as the input bar draws it: a symbol, a text and a named colour
// ("accent", "secondary", "cyan", "indigo", "orange", "mint", "green", "purple").
struct InputBadge {
    QString symbol;
    QString label;
    QString color;
    bool operator==(const InputBadge &) const = default;
};

namespace InputRouting {

inline constexpr char kRouteKey[] = "input.route";

// Any stored text other than the three raw values reads as automatic.
InputRoute routeFromRaw(const std::optional<QString> &raw);
QString rawValue(InputRoute route);
// "Auto", "Terminal", "Agente".
QString menuTitle(InputRoute route);
QString symbol(InputRoute route);
QString help(InputRoute route);

// Whether a line is a shell command or a request. Stands in for the request
// classifier of the agent library until it is there: an empty line or one starting
// with "!", ">" or "$" is a shell line; "?", "ai ", "ask " or "@" a request; outside a
// terminal tab every other line is a request; in a terminal tab paths, assignments
// and short known commands are shell lines.
InputIntent classify(const QString &text, TabMode mode);

// http(s):// as typed, or "https://" + a "www." line; none otherwise or when invalid.
std::optional<QUrl> detectURL(const QString &text);

// The request after its leading "?", "ai " or "ask " (exact, lower case) and the blanks
// after it; the text itself when nothing would remain.
QString strippedAgentMarker(const QString &text);

// A routine's name as its "/" command: diacritics folded, lower case, runs outside
// a-z0-9 become one "-", no "-" at either end.
QString slug(const QString &name);

// The request text of a submission that carries attachments but no text.
QString attachmentsRequestText(qsizetype count);

// The placeholder over an empty editor.
QString placeholder(std::optional<TabMode> mode, bool isBrowserOpen);

// The first enabled configured server that a leading "@word" names; none otherwise.
std::optional<MCPServerConfig> mentionedServer(const QString &text, const QList<MCPServerConfig> &servers);
// The enabled servers whose name or command contains the trimmed, lower-cased query.
QList<MCPServerConfig> searchServers(const QString &query, const QList<MCPServerConfig> &servers);

// What the facts of the active tab are for the context badge.
struct ContextFacts {
    std::optional<TabMode> mode; // none without an active tab
    bool isBrowserOpen = false;
    qsizetype explorerSelectionCount = 0;
    std::optional<QString> editorFilePath;
};
InputBadge contextBadge(const ContextFacts &facts);
// The badge of the live text; none for a blank text.
std::optional<InputBadge> intentBadge(const QString &text, InputIntent intent, const ContextFacts &facts,
                                      const QList<MCPServerConfig> &servers);

} // namespace InputRouting

} // namespace orv
