/*
 * Turns another client's JSON settings into candidate servers and merges the chosen ones into the
 * application's stored list. loadCandidates parses the file and marks names already taken; the
 * candidates come back through applyImport, whose selected flags decide what merge sees.
 * applyImport then works in a fixed order: read the stored list, merge, move secrets out, write,
 * clean up old secrets, restart the servers. Errors before the write return early and leave the
 * stored list as it was.
 */
#include "mcp/MCPConfigImporter.h"

#include "config/ConfigStore.h"
#include "mcp/MCPManager.h"
#include "platform/AtomicFile.h"

#include <QCollator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace orv::MCPConfigImporter {

QString sourceName(MCPImportSource source)
{
    return source == MCPImportSource::claudeDesktop ? QStringLiteral("Claude Desktop") : QStringLiteral("Cursor");
}

QString configPath(MCPImportSource source, const QString &home)
{
    if (source == MCPImportSource::claudeDesktop)
        return home + QStringLiteral("/.config/Claude/claude_desktop_config.json");
    return home + QStringLiteral("/.cursor/mcp.json");
}

namespace {

// Checks one entry strictly and stops at the first mismatch. The error carries the path to the bad
// value, so a number under env PORT of server "git" reports "mcpServers.git.env.PORT".
std::expected<MCPServerConfig, QString> entryFromJson(const QString &name, const QJsonValue &value)
{
    const QString where = QStringLiteral("mcpServers.") + name;
    if (!value.isObject())
        return std::unexpected(where + QStringLiteral(" não é um objeto"));
    const QJsonObject o = value.toObject();
    if (!o.value(u"command").isString())
        return std::unexpected(where + QStringLiteral(".command ausente ou não é texto"));
    MCPServerConfig c{name, o.value(u"command").toString(), {}, {}, true};
    const QJsonValue args = o.value(u"args");
    // A missing args and an explicit null both mean no arguments. A single string is refused
    // rather than taken as a list of one.
    if (!args.isUndefined() && !args.isNull()) {
        if (!args.isArray())
            return std::unexpected(where + QStringLiteral(".args não é uma lista"));
        for (const QJsonValue &a : args.toArray()) {
            if (!a.isString())
                return std::unexpected(where + QStringLiteral(".args tem um valor que não é texto"));
            c.args.append(a.toString());
        }
    }
    const QJsonValue env = o.value(u"env");
    if (!env.isUndefined() && !env.isNull()) {
        if (!env.isObject())
            return std::unexpected(where + QStringLiteral(".env não é um objeto"));
        const QJsonObject eo = env.toObject();
        // Values must already be strings: 8080 without quotes fails the entry instead of being
        // converted.
        for (auto it = eo.begin(); it != eo.end(); ++it) {
            if (!it.value().isString())
                return std::unexpected(where + QStringLiteral(".env.") + it.key() + QStringLiteral(" não é texto"));
            c.env.insert(it.key(), it.value().toString());
        }
    }
    return c;
}

} // namespace

std::expected<QList<MCPImportCandidate>, QString> loadCandidates(const QString &path,
                                                                 const QList<MCPServerConfig> &existing)
{
    if (!QFileInfo::exists(path))
        return std::unexpected(QStringLiteral("Arquivo não encontrado: ") + path);
    const auto bytes = readWholeFile(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    const QString invalid = QStringLiteral("Formato inválido: ");
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(invalid + error.errorString() + QStringLiteral(" (posição ")
                               + QString::number(error.offset) + QLatin1Char(')'));
    // A missing mcpServers key yields an undefined value, which is not an object, so it fails here
    // together with one of the wrong type.
    if (!doc.isObject() || !doc.object().value(u"mcpServers").isObject())
        return std::unexpected(invalid + QStringLiteral("falta o objeto mcpServers"));
    const QJsonObject servers = doc.object().value(u"mcpServers").toObject();
    QList<MCPServerConfig> configs;
    for (auto it = servers.begin(); it != servers.end(); ++it) {
        auto c = entryFromJson(it.key(), it.value());
        // One bad entry fails the whole load, so the caller never gets a partial list.
        if (!c)
            return std::unexpected(invalid + c.error());
        configs.append(std::move(*c));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names the collator finds equal, such as "Git" and "git", keep the order the JSON object gave
    // them, because the sort is stable.
    std::stable_sort(configs.begin(), configs.end(),
                     [&](const auto &a, const auto &b) { return collator.compare(a.name, b.name) < 0; });
    QSet<QString> names;
    for (const MCPServerConfig &s : existing)
        names.insert(s.name);
    QList<MCPImportCandidate> out;
    // A candidate whose name is taken still starts out selected; alreadyExists only marks it, and
    // the merge strategy decides what becomes of it.
    for (const MCPServerConfig &c : configs)
        out.append(MCPImportCandidate{c.name, c.name, c, names.contains(c.name), true});
    return out;
}

// Example: existing a, b, a and imported a, c. addNew gives a, b, a, c with the existing entries
// untouched; replaceMatching gives the imported a, then b, then c; replaceAll gives the imported
// a, c.
QList<MCPServerConfig> merge(const QList<MCPServerConfig> &existing, const QList<MCPServerConfig> &importedIn,
                             MCPImportMergeStrategy strategy)
{
    QList<MCPServerConfig> imported;
    QSet<QString> importedNames;
    // Repeats are removed before the strategy is looked at, so replaceAll gets unique names too.
    for (const MCPServerConfig &s : importedIn) {
        if (!importedNames.contains(s.name)) {
            importedNames.insert(s.name);
            imported.append(s);
        }
    }
    if (strategy == MCPImportMergeStrategy::replaceAll)
        return imported;
    QList<MCPServerConfig> out;
    QSet<QString> placed;
    for (const MCPServerConfig &s : existing) {
        if (strategy == MCPImportMergeStrategy::replaceMatching && importedNames.contains(s.name)) {
            if (placed.contains(s.name))
                continue; // a repeated name keeps only its first place
            // The search cannot miss: importedNames and imported are filled together, so a name in
            // the set has its entry in the list.
            auto it = std::find_if(imported.cbegin(), imported.cend(), [&](const auto &i) { return i.name == s.name; });
            out.append(*it);
        } else {
            out.append(s);
        }
        placed.insert(s.name);
    }
    // placed holds the names already in the result, so a server that replaced an existing one is
    // not appended a second time.
    for (const MCPServerConfig &s : imported) {
        if (!placed.contains(s.name))
            out.append(s);
    }
    return out;
}

std::expected<int, QString> applyImport(const QList<MCPImportCandidate> &candidates, MCPImportMergeStrategy strategy,
                                        ConfigStore &config, SecretStoring &secrets, MCPManager &manager)
{
    QList<MCPServerConfig> selected;
    for (const MCPImportCandidate &c : candidates) {
        if (c.selected)
            selected.append(c.config);
    }
    if (selected.isEmpty())
        return 0;
    // The stored list is read before anything is changed; merging against an unreadable one would
    // overwrite it with the imported servers alone.
    const auto existing = MCPServerList::read(config);
    if (!existing)
        return std::unexpected(QStringLiteral("A lista de servidores MCP salva está ilegível (") + existing.error().reason
                               + QStringLiteral("); corrija-a antes de importar."));
    QList<MCPServerConfig> merged = merge(*existing, selected, strategy);
    // The loop covers the existing servers as well as the imported ones, and it must finish before
    // the write, so that a failure to store a secret leaves the saved list unchanged.
    for (MCPServerConfig &s : merged) {
        // Imported values are still in the clear; stored ones are references already.
        auto stored = MCPServerList::storeSecrets(s, secrets);
        if (!stored)
            return std::unexpected(QStringLiteral("Não foi possível guardar o segredo de ") + s.name
                                   + QStringLiteral(" no chaveiro: ") + stored.error());
        s = *stored;
    }
    if (auto written = MCPServerList::write(config, merged); !written)
        return std::unexpected(written.error().reason);
    // This has to follow a successful write. Until then the saved list is still the old one and
    // may refer to the secrets being dropped.
    MCPServerList::removeUnusedSecrets(*existing, merged, secrets);
    // After the caller's own completion work, as a separate step of the event loop.
    QPointer<MCPManager> target(&manager);
    // The manager is also the timer's context, so the call is dropped if the manager is destroyed
    // first. The list is captured by copy because the local one is gone by then.
    QTimer::singleShot(0, &manager, [target, merged] {
        if (target)
            target->startServers(merged);
    });
    // A selected server that an existing one of its name kept out was not imported.
    if (strategy == MCPImportMergeStrategy::addNew)
        return int(merged.size() - existing->size());
    // The size difference would not work for the replacing strategies: replacing two of three
    // servers leaves three, a difference of 0, although two were imported.
    return int(selected.size());
}

} // namespace orv::MCPConfigImporter
