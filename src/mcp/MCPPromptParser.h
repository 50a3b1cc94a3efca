#pragma once
// "@server pedido": a request that begins with an at sign and the exact name of an
// enabled server is planned without the mention, with only that server's tools offered
// and that server named as priority. Also the @-reference search of the input bar and
// the auto-use hints of the tools block. Pure over the lists it is given; any thread.
#include "mcp/MCPModels.h"
#include "models/MCPServerConfig.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::MCPPromptParser {

// The word of the one content/insights server this deployment knows.
inline constexpr char kContentServerWord[] = "pauta";

struct Parsed {
    QString cleanMessage;
    QStringList filterServerNames; // the mentioned name, or empty
    QStringList priorityServers;   // always equal to filterServerNames
    bool operator==(const Parsed &) const = default;
};

Parsed parse(const QString &message, const QList<MCPServerConfig> &servers);
// The enabled servers whose lower-cased name or command contains the trimmed,
// lower-cased query; all enabled ones for an empty query. Configuration order.
QList<MCPServerConfig> searchServers(const QString &query, const QList<MCPServerConfig> &servers);
// The hint lines (WhatsApp, Azure DevOps, Postgres, content server) that the message's
// words and the listed tools call for, joined by "\n"; empty without tools.
QString autoUseHints(const QString &message, const QList<MCPTool> &tools);

} // namespace orv::MCPPromptParser
