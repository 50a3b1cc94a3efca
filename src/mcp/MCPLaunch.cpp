/*
 * Works out what to execute for a configured server and which variables the child sees.
 * searchFolders supplies the ordered folders that resolveCommand tries for a bare name, while
 * buildEnvironment is independent of both. Nothing is launched here and no state is kept; the file
 * system is only queried.
 */
#include "mcp/MCPLaunch.h"

#include <QDir>
#include <QFileInfo>

namespace orv::MCPLaunch {

QStringList searchFolders(const QString &home)
{
    // Order decides between duplicates: a node in /usr/bin wins over one installed under nvm.
    QStringList folders{QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    // Directory order, not sorted: the same as the listing gives.
    const QDir nvm(home + QStringLiteral("/.nvm/versions/node"));
    // Without an nvm folder the listing is empty and nothing is added.
    const QStringList versions = nvm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &v : versions)
        folders.append(nvm.filePath(v) + QStringLiteral("/bin"));
    folders.append(home + QStringLiteral("/.local/bin"));
    return folders;
}

namespace {

// The isFile test matters because folders usually carry the execute permission too.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

std::expected<QString, MCPError> resolveCommand(const MCPServerConfig &config, const QStringList &folders)
{
    const QString &command = config.command;
    // This is a plain text test made before the others, so even a bare name such as "my..tool" is
    // refused.
    if (command.contains(QStringLiteral("..")))
        return std::unexpected(MCPError::launchFailed(
            config.name, QStringLiteral("Comando inválido (contém '..'): ") + command));
    if (command.startsWith(QLatin1Char('/'))) {
        if (isExecutableFile(command))
            return command;
        return std::unexpected(
            MCPError::launchFailed(config.name, QStringLiteral("Executável não encontrado: ") + command));
    }
    if (command.contains(QLatin1Char('/')))
        return std::unexpected(MCPError::launchFailed(
            config.name, QStringLiteral("Use um nome simples ou caminho absoluto: ") + command));
    // An empty command would produce candidates such as "/usr/bin/", so it skips the search and
    // ends as not found.
    if (!command.isEmpty()) {
        for (const QString &folder : folders) {
            const QString candidate = folder + QLatin1Char('/') + command;
            if (isExecutableFile(candidate))
                return candidate;
        }
    }
    return std::unexpected(MCPError::serverNotFound(command));
}

QProcessEnvironment buildEnvironment(const QMap<QString, QString> &serverEnv, const QProcessEnvironment &application)
{
    QProcessEnvironment env;
    // With an application PATH of "/opt/x" the child gets "/usr/local/bin:/usr/bin:/bin:/opt/x".
    QString path = QString::fromLatin1(kPathPrefix);
    if (application.contains(QStringLiteral("PATH")))
        path += QLatin1Char(':') + application.value(QStringLiteral("PATH"));
    env.insert(QStringLiteral("PATH"), path);
    if (application.contains(QStringLiteral("HOME")))
        env.insert(QStringLiteral("HOME"), application.value(QStringLiteral("HOME")));
    // Inserted last, so a PATH in the server's own settings replaces the one built above as a
    // whole instead of extending it.
    for (auto it = serverEnv.cbegin(); it != serverEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

} // namespace orv::MCPLaunch
