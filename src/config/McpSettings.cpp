/*
 * Ties the text stored under "mcpServers" to a list of server records, read by parseServers() and
 * written by formatServers(), which must stay each other's inverse.
 */
#include "config/McpSettings.h"

#include "config/SettingForms.h"

#include <QJsonArray>
#include <QJsonValue>

namespace orv::Settings {

using namespace SettingForms;

namespace {
std::optional<QList<MCPServerConfig>> parseServers(const QString &stored)
{
    const auto array = parseJsonArray(stored);
    // Text that is no JSON array ends here, before any record is decoded.
    if (!array)
        return std::nullopt;
    return MCPServerConfig::listFromJson(*array);
}

QString formatServers(const QList<MCPServerConfig> &servers)
{
    return compactJson(MCPServerConfig::listToJson(servers));
}
} // namespace

constinit const Setting<QList<MCPServerConfig>> mcpServers{"mcpServers", empty<QList<MCPServerConfig>>, parseServers,
                                                           formatServers};

} // namespace orv::Settings
