/*
 * Turns a folder's package.json into a sorted script list together with the package manager its
 * lock files point to. read() collects the scripts, then relies on detectPackageManager() and
 * sortedScripts() to fill the result; runCommand() later turns one manager and script name into a
 * command line. Nothing but constant tables is kept between calls, so each read goes back to the
 * disk.
 */
#include "terminal/PackageScriptsReader.h"

#include "terminal/PlainText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace orv {

QString runPrefix(NodePackageManager manager)
{
    return toRaw(manager) + QStringLiteral(" run");
}

const QStringList &PackageScriptsReader::preferredOrder()
{
    static const QStringList order{QStringLiteral("dev"),     QStringLiteral("start"), QStringLiteral("serve"),
                                   QStringLiteral("build"),   QStringLiteral("preview"), QStringLiteral("test"),
                                   QStringLiteral("lint")};
    return order;
}

std::optional<PackageScriptsInfo> PackageScriptsReader::read(const QString &directory)
{
    QFile file(QDir(directory).filePath(QStringLiteral("package.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Malformed JSON gives a null document, so it ends here just like a top-level array.
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue scriptsValue = document.object().value(QStringLiteral("scripts"));
    if (!scriptsValue.isObject())
        return std::nullopt;
    const QJsonObject scripts = scriptsValue.toObject();
    QList<PackageScript> found;
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        // An entry of another type is skipped without rejecting the rest: {"build": "tsc", "x": 3}
        // yields build alone.
        if (it.value().isString())
            found.append({it.key(), it.value().toString()});
    }
    if (found.isEmpty())
        return std::nullopt;
    return PackageScriptsInfo{detectPackageManager(directory), sortedScripts(std::move(found))};
}

QList<PackageScript> PackageScriptsReader::sortedScripts(QList<PackageScript> scripts)
{
    const QStringList &order = preferredOrder();
    // indexOf() gives -1 for a name that isn't preferred. So alpha, lint, start, build becomes
    // start (1), build (3), lint (6), then alpha.
    std::stable_sort(scripts.begin(), scripts.end(), [&order](const PackageScript &a, const PackageScript &b) {
        const qsizetype ia = order.indexOf(a.name);
        const qsizetype ib = order.indexOf(b.name);
        if (ia >= 0 && ib >= 0)
            return ia < ib;
        // Exactly one of the two is preferred here, and a goes first only if it is that one.
        if (ia >= 0 || ib >= 0)
            return ia >= 0;
        return PlainText::codePointLess(a.name, b.name);
    });
    return scripts;
}

NodePackageManager PackageScriptsReader::detectPackageManager(const QString &directory)
{
    const QDir dir(directory);
    static const std::pair<const char *, NodePackageManager> lockFiles[] = {
        {"bun.lockb", NodePackageManager::bun},
        {"bun.lock", NodePackageManager::bun},
        {"pnpm-lock.yaml", NodePackageManager::pnpm},
        {"yarn.lock", NodePackageManager::yarn},
    };
    // The table's order settles a folder with several lock files: pnpm-lock.yaml beside yarn.lock
    // means pnpm.
    for (const auto &[name, manager] : lockFiles) {
        if (QFileInfo::exists(dir.filePath(QString::fromLatin1(name))))
            return manager;
    }
    return NodePackageManager::npm;
}

QString PackageScriptsReader::runCommand(NodePackageManager manager, const QString &scriptName, ShellFlavor flavor)
{
    // Only the name is quoted; the prefix must stay bare because its blank separates two words.
    return runPrefix(manager) + u' ' + ShellWords::quoted(scriptName, flavor);
}

} // namespace orv
