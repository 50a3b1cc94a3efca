#pragma once
// How a configured MCP server becomes a child process: the executable it names and the
// environment it gets. Pure over the folders and environment it is given.
#include "mcp/MCPModels.h"
#include "models/MCPServerConfig.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <expected>

namespace orv::MCPLaunch {

// Put before the application's PATH in the child's PATH.
inline constexpr char kPathPrefix[] = "/usr/local/bin:/usr/bin:/bin";

// The folders a bare command name is looked up in, in order: /usr/local/bin, /usr/bin,
// /bin, the "bin" folder of every ~/.nvm/versions/node/* entry, ~/.local/bin. The
// application's own PATH is not searched.
QStringList searchFolders(const QString &home);

// A command with ".." anywhere, a relative path with "/", or a missing absolute path is
// refused; a bare name resolves to the first folder where it is an executable file.
std::expected<QString, MCPError> resolveCommand(const MCPServerConfig &config, const QStringList &folders);

// Exactly PATH (the prefix, then ":" and the application's PATH when it has one), HOME
// when the application has one, and the server's env over both.
QProcessEnvironment buildEnvironment(const QMap<QString, QString> &serverEnv, const QProcessEnvironment &application);

} // namespace orv::MCPLaunch
