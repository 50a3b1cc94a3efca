#pragma once
// The scripts a folder's package.json declares and the Node package manager the folder
// uses. Only reads files; runs nothing. Any thread; blocks while it reads.
#include "platform/RawEnum.h"
#include "terminal/CommandCompletion.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

enum class NodePackageManager { npm, yarn, pnpm, bun };

template <>
struct RawEnum<NodePackageManager> {
    static constexpr std::pair<NodePackageManager, std::string_view> table[] = {
        {NodePackageManager::npm, "npm"},
        {NodePackageManager::yarn, "yarn"},
        {NodePackageManager::pnpm, "pnpm"},
        {NodePackageManager::bun, "bun"}};
};

// "npm run", "yarn run", "pnpm run", "bun run".
QString runPrefix(NodePackageManager manager);

struct PackageScript {
    QString name;
    QString command;

    bool operator==(const PackageScript &) const = default;
};

// Never holds an empty script list.
struct PackageScriptsInfo {
    NodePackageManager manager = NodePackageManager::npm;
    QList<PackageScript> scripts;

    bool operator==(const PackageScriptsInfo &) const = default;
};

class PackageScriptsReader {
public:
    // The names listed first, in this order.
    static const QStringList &preferredOrder();

    // Nothing when package.json is missing, unreadable, not a JSON object, has no
    // "scripts" object, or no script whose command is a string.
    static std::optional<PackageScriptsInfo> read(const QString &directory);

    // Preferred names first in their order, then the rest by name (code points).
    static QList<PackageScript> sortedScripts(QList<PackageScript> scripts);

    // The one lock-file check of the application, so the explorer and the completion
    // engine agree on a folder's manager: bun.lockb, bun.lock, pnpm-lock.yaml,
    // yarn.lock, in that order; none of them: npm. Only existence is tested.
    static NodePackageManager detectPackageManager(const QString &directory);

    // The line that runs a script: the manager's run prefix, a blank and the name as
    // one shell word (package.json comes with the project, so its names are outside
    // input and must not add commands of their own).
    static QString runCommand(NodePackageManager manager, const QString &scriptName, ShellFlavor flavor);
};

} // namespace orv
