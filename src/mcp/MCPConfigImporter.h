#pragma once
// Brings the MCP servers of other desktop clients into the application's own list. The
// other client's file is read, never written. The server list is written only while the
// stored list is readable, and a name is never taken twice.
#include "mcp/MCPServerList.h"
#include "models/MCPServerConfig.h"

#include <QList>
#include <QString>

#include <expected>

namespace orv {

class ConfigStore;
class MCPManager;
class SecretStoring;

enum class MCPImportSource { claudeDesktop, cursor };
enum class MCPImportMergeStrategy { addNew, replaceMatching, replaceAll };

struct MCPImportCandidate {
    QString id;   // the server's name
    QString name;
    MCPServerConfig config;
    bool alreadyExists = false;
    bool selected = true;
    bool operator==(const MCPImportCandidate &) const = default;
};

namespace MCPConfigImporter {

// "Claude Desktop" or "Cursor", the name shown.
QString sourceName(MCPImportSource source);
// ~/.config/Claude/claude_desktop_config.json and ~/.cursor/mcp.json under `home`.
QString configPath(MCPImportSource source, const QString &home);

// Reads and parses the source's file: "Arquivo não encontrado: " + path when nothing is
// there, "Formato inválido: " + the reader's text when the file does not match as a
// whole, the read error's own text otherwise. Candidates in name order (case-insensitive).
// Blocking file input: call it off the GUI thread.
std::expected<QList<MCPImportCandidate>, QString> loadCandidates(const QString &path,
                                                                 const QList<MCPServerConfig> &existing);

// Pure. Names compare exactly. addNew: existing, then imported names not in it;
// replaceMatching: same-named existing ones replaced in place (the first of a repeated
// name; later ones of it dropped), new names appended; replaceAll: the imported alone.
// A name repeated among the imported servers is taken once (the first).
QList<MCPServerConfig> merge(const QList<MCPServerConfig> &existing, const QList<MCPServerConfig> &imported,
                             MCPImportMergeStrategy strategy);

// Stores the merge of the selected candidates (secret-looking env values into the
// secret store) and restarts the servers with it; the number of servers imported (a
// selected one that an existing server of its name kept out under addNew not counted).
// Nothing is selected: 0, and nothing changes. The error is for the user.
std::expected<int, QString> applyImport(const QList<MCPImportCandidate> &candidates, MCPImportMergeStrategy strategy,
                                        ConfigStore &config, SecretStoring &secrets, MCPManager &manager);

} // namespace MCPConfigImporter
} // namespace orv
