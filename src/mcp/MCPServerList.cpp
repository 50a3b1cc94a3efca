/*
 * Reads and writes the stored server list and moves credentials between environment values and the
 * secret store. A list is accepted whole or not at all, and writing first reads what is stored, so
 * an unreadable text is never replaced. Storing secrets swaps values for references, resolving
 * them does the reverse, and the clean-up compares two lists to find references that fell out of
 * use. These steps share one prefix; changing it would leave references already saved in a
 * configuration unrecognised.
 */
#include "mcp/MCPServerList.h"

#include "config/ConfigStore.h"
#include "config/McpSettings.h"
#include "config/SecretStoring.h"
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "safety/SecretRedactor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

namespace orv::MCPServerList {

// One bad entry rejects the whole list instead of being skipped; a shortened list could otherwise
// be saved later and lose that entry. The error carries the full text so that it can be shown and
// repaired.
std::expected<QList<MCPServerConfig>, Unreadable> parse(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(
            Unreadable{text, QStringLiteral("o texto não é JSON válido (") + jsonParseErrorText(error) + u')'});
    if (!doc.isArray())
        return std::unexpected(Unreadable{text, QStringLiteral("o texto não é uma lista JSON")});
    QList<MCPServerConfig> list;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto server = MCPServerConfig::fromJson(array.at(i));
        if (!server)
            return std::unexpected(Unreadable{
                text, QStringLiteral("o servidor %1 da lista não tem name, command, args, env e enabled com os tipos "
                                     "certos")
                          .arg(i + 1)});
        // Positions are told to the user from 1: the entry at index 2 is reported as server 3.
        list.append(std::move(*server));
    }
    return list;
}

std::expected<QList<MCPServerConfig>, Unreadable> read(const ConfigStore &config)
{
    const auto stored = config.text(Settings::mcpServers.key);
    if (!stored)
        return QList<MCPServerConfig>{};
    auto list = parse(*stored);
    if (!list) {
        // The store base's rule for a value inside config.json: kept, and told once.
        OrvPersistence &store = config.store();
        store.writer().reportKept(
            store.baseDirectory() + QStringLiteral("/config.json#mcpServers"),
            Error::of(QStringLiteral("A lista de servidores MCP (mcpServers em config.json) não pôde ser lida (%1) e "
                                     "foi mantida como está. Até corrigi-la no painel MCP, os servidores não iniciam "
                                     "e alterações da lista não serão salvas.")
                          .arg(list.error().reason),
                      list.error().reason));
    }
    return list;
}

// A missing key reads as an empty list, so the first write goes through. The names are not checked
// here; duplicates are stored as given.
std::expected<void, Unreadable> write(ConfigStore &config, const QList<MCPServerConfig> &servers)
{
    if (auto current = read(config); !current) {
        qCWarning(OrvLog::config, "mcpServers unreadable (%s); not written over", qUtf8Printable(current.error().reason));
        return std::unexpected(current.error());
    }
    config.set(Settings::mcpServers, servers);
    return {};
}

// A name is added when its second occurrence is met, and further ones add nothing: a, b, b, a, a
// gives b, a.
QStringList duplicateNames(const QList<MCPServerConfig> &servers)
{
    QSet<QString> seen;
    QStringList duplicates;
    for (const MCPServerConfig &s : servers) {
        if (seen.contains(s.name) && !duplicates.contains(s.name))
            duplicates.append(s.name);
        seen.insert(s.name);
    }
    return duplicates;
}

bool isSecretReference(const QString &value)
{
    return value.startsWith(QLatin1String(kSecretReferencePrefix));
}

bool looksLikeSecret(const QString &key, const QString &value)
{
    // References are ruled out first, so running storeSecrets() on its own output does not store a
    // reference as if it were a secret.
    if (value.isEmpty() || isSecretReference(value))
        return false;
    // Most words match anywhere in the key, but KEY and PAT only as its last word: SSH_KEY
    // matches, KEYBOARD and PATH do not.
    static const QRegularExpression secretKey(
        QStringLiteral("(TOKEN|SECRET|PASSWORD|PASSWD|PASSPHRASE|API_?KEY|ACCESS_?KEY|PRIVATE_?KEY|AUTH|CREDENTIAL|"
                       "(^|_)KEY$|(^|_)PAT$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (secretKey.match(key).hasMatch())
        return true;
    // The key gave no sign, so the value decides: one kind found by the redactor is enough.
    return !SecretRedactor::redact(value).kinds.isEmpty();
}

// Server "db" with key "TOKEN" gives "mcp_env.db.TOKEN". Two servers with the same name and key
// therefore share one account.
QString secretAccount(const QString &serverName, const QString &key)
{
    return QStringLiteral("mcp_env.") + serverName + QLatin1Char('.') + key;
}

// Works on a copy, so on failure the caller's configuration is unchanged, though secrets stored
// earlier in the loop stay in the store. A value is replaced only after its storing succeeded, so
// it is not lost.
std::expected<MCPServerConfig, QString> storeSecrets(const MCPServerConfig &server, SecretStoring &secrets)
{
    MCPServerConfig out = server;
    for (auto it = out.env.begin(); it != out.env.end(); ++it) {
        if (!looksLikeSecret(it.key(), it.value()))
            continue;
        const QString account = secretAccount(server.name, it.key());
        if (auto stored = secrets.set(it.value(), account); !stored)
            return std::unexpected(it.key() + QStringLiteral(": ") + stored.error().reason());
        it.value() = QLatin1String(kSecretReferencePrefix) + account;
    }
    return out;
}

// The account is taken from the reference itself, not rebuilt from the server name, so a renamed
// server still finds its secret. The returned copy holds plain secrets and must not be written
// back to the configuration.
std::expected<MCPServerConfig, QString> resolveSecrets(const MCPServerConfig &server, SecretStoring &secrets)
{
    MCPServerConfig out = server;
    for (auto it = out.env.begin(); it != out.env.end(); ++it) {
        if (!isSecretReference(it.value()))
            continue;
        const QString account = it.value().mid(qsizetype(qstrlen(kSecretReferencePrefix)));
        const SecretState state = secrets.state(account);
        if (state.kind != SecretState::Kind::present)
            return std::unexpected(QStringLiteral("segredo de %1 indisponível no chaveiro").arg(it.key()));
        it.value() = state.value;
    }
    return out;
}

void removeUnusedSecrets(const QList<MCPServerConfig> &before, const QList<MCPServerConfig> &after,
                         SecretStoring &secrets)
{
    // Collected over all servers of `after`, so a secret that two servers refer to survives while
    // one of them still does.
    QSet<QString> kept;
    for (const MCPServerConfig &s : after) {
        for (const QString &v : s.env) {
            if (isSecretReference(v))
                kept.insert(v);
        }
    }
    for (const MCPServerConfig &s : before) {
        for (const QString &v : s.env) {
            if (isSecretReference(v) && !kept.contains(v)) {
                kept.insert(v); // once
                // A failed removal is only logged, and the loop goes on to the remaining
                // references.
                if (auto removed = secrets.remove(v.mid(qsizetype(qstrlen(kSecretReferencePrefix)))); !removed)
                    qCWarning(OrvLog::config, "MCP env secret not removed: %s", qUtf8Printable(removed.error().reason()));
            }
        }
    }
}

} // namespace orv::MCPServerList
