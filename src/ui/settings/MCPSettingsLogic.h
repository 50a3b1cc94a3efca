#pragma once
// What the MCP pane, its server form and its import sheet show and do, without a window:
// the rows' dots and lines, the form's fields and the config it builds, the list edits.
#include "mcp/MCPConfigImporter.h"
#include "mcp/MCPManager.h"
#include "models/MCPServerConfig.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

class MCPSettingsLogic {
public:
    enum class Tone { grey, green, red, yellow, secondary };
    struct Row {
        QString name;
        QString commandLine;               // command, a space, the arguments joined by spaces
        Tone dot = Tone::grey;             // grey whenever the server is switched off
        std::optional<QString> statusLine; // only when the manager knows the server
        Tone statusTone = Tone::secondary;
        bool enabled = true;
    };
    static Row row(const MCPServerConfig &server, const QMap<QString, MCPManager::ServerStatus> &statuses);

    static QList<MCPServerConfig> withEnabled(QList<MCPServerConfig> list, const QString &name, bool enabled);
    static QList<MCPServerConfig> withReplaced(QList<MCPServerConfig> list, const QString &name,
                                               const MCPServerConfig &server);
    static QList<MCPServerConfig> without(QList<MCPServerConfig> list, const QString &name);
    // "N servidor(es) importado(s) de Cursor."
    static QString importNotice(int count, MCPImportSource source);

    // The import sheet's third line: the env keys sorted, each "KEY=•••", never a value.
    static QString maskedEnvKeys(const MCPServerConfig &server);
};

class MCPServerFormLogic {
public:
    // Shown in place of a value kept in the secret store; saved unchanged it keeps it.
    static constexpr char16_t kSecretPlaceholder[] = u"••••••";

    struct Fields {
        QString name;
        QString command;
        QString argsText;
        QString envText;
    };
    static QString title(const std::optional<MCPServerConfig> &existing);
    static Fields fill(const MCPServerConfig &existing);
    // Name and command not blank.
    static bool canSave(const Fields &fields);

    struct Built {
        MCPServerConfig config;
        QStringList dropped;          // environment pieces that are no KEY=value pair
        std::optional<QString> error; // the name is taken by another server
    };
    // `others` is the configured list; a new server may not take a name it holds.
    static Built build(const Fields &fields, const std::optional<MCPServerConfig> &existing,
                       const QList<MCPServerConfig> &others);
};

} // namespace orv
