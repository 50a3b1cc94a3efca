/*
 * Turns server configs into what the settings pane and the form display, and form text back into a
 * config. The list edits take their list by value and return the changed copy, so storing it is up
 * to the caller. fill and build form a pair: fill puts a placeholder over secret references, and
 * build swaps it back for the stored reference.
 */
#include "ui/settings/MCPSettingsLogic.h"

#include "mcp/MCPServerList.h"
#include "mcp/MCPServerText.h"

namespace orv {

MCPSettingsLogic::Row MCPSettingsLogic::row(const MCPServerConfig &server,
                                            const QMap<QString, MCPManager::ServerStatus> &statuses)
{
    using K = MCPManager::ServerStatus::Kind;
    Row r;
    r.name = server.name;
    r.commandLine = server.command + QLatin1Char(' ') + server.args.join(QLatin1Char(' '));
    r.enabled = server.enabled;
    // A server without a known status keeps the defaults of Row: a grey dot and no status line.
    const auto it = statuses.find(server.name);
    if (it != statuses.end()) {
        r.statusLine = it->displayText();
        switch (it->kind) {
        case K::connected:
            r.dot = r.statusTone = Tone::green;
            break;
        case K::error:
            r.dot = r.statusTone = Tone::red;
            break;
        case K::connecting:
            r.dot = r.statusTone = Tone::yellow;
            break;
        case K::disconnected:
            r.dot = Tone::grey;
            r.statusTone = Tone::secondary;
            break;
        }
    }
    // Comes after the switch to override its dot, but leaves the status text and its tone: a
    // disabled server in error has a grey dot beside red text.
    if (!server.enabled)
        r.dot = Tone::grey;
    return r;
}

// Changes the first entry with that name; an unknown name returns the list unchanged.
QList<MCPServerConfig> MCPSettingsLogic::withEnabled(QList<MCPServerConfig> list, const QString &name, bool enabled)
{
    for (MCPServerConfig &s : list) {
        if (s.name == name) {
            s.enabled = enabled;
            break;
        }
    }
    return list;
}

QList<MCPServerConfig> MCPSettingsLogic::withReplaced(QList<MCPServerConfig> list, const QString &name,
                                                      const MCPServerConfig &server)
{
    for (MCPServerConfig &s : list) {
        if (s.name == name) {
            s = server;
            break;
        }
    }
    return list;
}

// Removes every entry with that name, while the two edits above stop at the first.
QList<MCPServerConfig> MCPSettingsLogic::without(QList<MCPServerConfig> list, const QString &name)
{
    list.removeIf([&](const MCPServerConfig &s) { return s.name == name; });
    return list;
}

QString MCPSettingsLogic::importNotice(int count, MCPImportSource source)
{
    return QString::number(count) + QStringLiteral(" servidor(es) importado(s) de ")
           + MCPConfigImporter::sourceName(source) + QLatin1Char('.');
}

QString MCPSettingsLogic::maskedEnvKeys(const MCPServerConfig &server)
{
    QStringList keys = server.env.keys(); // QMap: sorted
    for (QString &k : keys)
        k += QStringLiteral("=•••");
    return keys.join(QStringLiteral(", "));
}

QString MCPServerFormLogic::title(const std::optional<MCPServerConfig> &existing)
{
    return existing ? QStringLiteral("Editar ") + existing->name : QStringLiteral("Novo Servidor MCP");
}

MCPServerFormLogic::Fields MCPServerFormLogic::fill(const MCPServerConfig &existing)
{
    // Works on a copy, so the references in the existing config stay as they are.
    QMap<QString, QString> shown = existing.env;
    for (QString &v : shown) {
        if (MCPServerList::isSecretReference(v))
            v = QString::fromUtf16(kSecretPlaceholder);
    }
    return Fields{existing.name, existing.command, MCPServerText::formatArgs(existing.args),
                  MCPServerText::formatEnv(shown)};
}

bool MCPServerFormLogic::canSave(const Fields &fields)
{
    return !MCPServerText::trimBlanks(fields.name).isEmpty() && !MCPServerText::trimBlanks(fields.command).isEmpty();
}

// Always fills in the config, even when error is set, so callers must look at error and dropped
// before using it.
MCPServerFormLogic::Built MCPServerFormLogic::build(const Fields &fields, const std::optional<MCPServerConfig> &existing,
                                                    const QList<MCPServerConfig> &others)
{
    Built b;
    b.config.name = existing ? existing->name : MCPServerText::trimBlanks(fields.name);
    b.config.command = MCPServerText::trimBlanks(fields.command);
    b.config.args = MCPServerText::parseArgs(fields.argsText);
    MCPServerText::ParsedEnv env = MCPServerText::parseEnv(fields.envText);
    b.dropped = env.dropped;
    const QString placeholder = QString::fromUtf16(kSecretPlaceholder);
    for (auto it = env.env.begin(); it != env.env.end();) {
        // An untouched TOKEN gets its stored reference back. If its key is renamed to TOKEN2 with
        // the placeholder left in, no reference is found under the new key and "TOKEN2=••••••"
        // joins the dropped pieces.
        if (it.value() != placeholder) {
            ++it;
            continue;
        }
        // The value was not retyped: keep the stored reference, or drop a placeholder
        // that stands for nothing.
        const QString kept = existing ? existing->env.value(it.key()) : QString();
        if (MCPServerList::isSecretReference(kept)) {
            it.value() = kept;
            ++it;
        } else {
            b.dropped.append(it.key() + QLatin1Char('=') + placeholder);
            // erase returns the next entry, so this branch must not advance the iterator itself.
            it = env.env.erase(it);
        }
    }
    b.config.env = env.env;
    b.config.enabled = existing ? existing->enabled : true;
    // An edited server keeps its own name, which others may contain, so only new ones are checked.
    // The comparison is exact and case-sensitive, on the trimmed name.
    if (!existing) {
        for (const MCPServerConfig &s : others) {
            if (s.name == b.config.name) {
                b.error = QStringLiteral("Já existe um servidor MCP chamado ") + b.config.name + QLatin1Char('.');
                break;
            }
        }
    }
    return b;
}

} // namespace orv
