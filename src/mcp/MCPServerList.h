#pragma once
// The server list of config.json ("mcpServers") as the MCP pane, the import and the
// manager use it. Unlike a plain read, an unreadable list is not taken for an empty
// one: its text is kept and reported, and nothing is written over it until it is fixed.
//
// Environment values that look like secrets (tokens, keys, passwords) never stay in
// config.json: they go to the secret store, and the list keeps a reference to them.
#include "mcp/MCPModels.h"
#include "models/MCPServerConfig.h"

#include <QList>
#include <QString>

#include <expected>

namespace orv {

class ConfigStore;
class SecretStoring;

namespace MCPServerList {

struct Unreadable {
    QString rawText; // the stored text, as it stands
    QString reason;  // what is wrong with it, for the user
};

// A missing key is an empty list.
std::expected<QList<MCPServerConfig>, Unreadable> read(const ConfigStore &config);
// The same test for a text (the pane's repair field).
std::expected<QList<MCPServerConfig>, Unreadable> parse(const QString &text);

// Stores the list (through ConfigStore, which announces the change) unless the stored
// list is unreadable; then nothing is written and the problem comes back.
std::expected<void, Unreadable> write(ConfigStore &config, const QList<MCPServerConfig> &servers);

// Names that occur more than once, in first-occurrence order.
QStringList duplicateNames(const QList<MCPServerConfig> &servers);

// What the secret-store reference in a value looks like: "orv-secret:" + account.
inline constexpr char kSecretReferencePrefix[] = "orv-secret:";
bool isSecretReference(const QString &value);
// A key named like a credential (TOKEN, SECRET, PASSWORD, API_KEY, ...) or a value the
// secret redactor recognises.
bool looksLikeSecret(const QString &key, const QString &value);
// The secret-store account of one env value of a server.
QString secretAccount(const QString &serverName, const QString &key);

// Moves every env value that looks like a secret into the secret store and puts its
// reference in its place. The error names the key that could not be stored.
std::expected<MCPServerConfig, QString> storeSecrets(const MCPServerConfig &server, SecretStoring &secrets);
// The configuration with every reference replaced by its secret, for the child's
// environment. The error names the key whose secret could not be read.
std::expected<MCPServerConfig, QString> resolveSecrets(const MCPServerConfig &server, SecretStoring &secrets);
// Removes the secrets that `before` referenced and `after` no longer does.
void removeUnusedSecrets(const QList<MCPServerConfig> &before, const QList<MCPServerConfig> &after,
                         SecretStoring &secrets);

} // namespace MCPServerList
} // namespace orv
