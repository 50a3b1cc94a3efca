#include "tools/ToolSafety.h"

#include "files/FileNames.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace orv::ToolSafety {

namespace {

// Lines that wipe the system, its disks or the user's home outright.
const QList<QRegularExpression> &blockedPatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        const char *sources[] = {
            R"((^|[;&|]\s*)(sudo\s+)?rm\s+(-[a-zA-Z]*[rR][a-zA-Z]*\s+(-[a-zA-Z]+\s+)*|--recursive\s+)(--no-preserve-root\s+)?(/|/\*|~|~/|~/\*|\$HOME|\$HOME/\*)(\s|$|;))",
            R"((^|[;&|]\s*)(sudo\s+)?mkfs(\.\w+)?\s)",
            R"(\bdd\b[^;&|]*\bof=/dev/(sd|nvme|hd|vd|mmcblk|disk))",
            R"(>\s*/dev/(sd|nvme|hd|vd|mmcblk)[a-z0-9]*\b)",
            R"(:\(\)\s*\{\s*:\s*\|\s*:\s*&\s*\}\s*;\s*:)",
            R"((^|[;&|]\s*)(sudo\s+)?chmod\s+(-[a-zA-Z]*R[a-zA-Z]*\s+)\S+\s+/(\s|$))",
            R"((^|[;&|]\s*)(sudo\s+)?chown\s+(-[a-zA-Z]*R[a-zA-Z]*\s+)\S+\s+/(\s|$))",
        };
        QList<QRegularExpression> list;
        for (const char *s : sources)
            list.append(QRegularExpression(QString::fromUtf8(s)));
        return list;
    }();
    return patterns;
}

QString expandTilde(const QString &path)
{
    if (path == u"~")
        return AppPaths::homeDirectory();
    if (path.startsWith(u"~/"))
        return AppPaths::homeDirectory() + path.mid(1);
    return path;
}

// Folders of the operating system itself; the user's home is never one of them, even
// where it lies below one (root's /root).
const QStringList &systemFolders()
{
    static const QStringList folders{
        QStringLiteral("/bin"),  QStringLiteral("/boot"), QStringLiteral("/dev"),   QStringLiteral("/etc"),
        QStringLiteral("/lib"),  QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
        QStringLiteral("/proc"), QStringLiteral("/run"),  QStringLiteral("/sbin"),  QStringLiteral("/sys"),
        QStringLiteral("/usr"),  QStringLiteral("/var"),  QStringLiteral("/opt"),   QStringLiteral("/srv"),
        QStringLiteral("/snap"), QStringLiteral("/root"), QStringLiteral("/lost+found")};
    return folders;
}

const QStringList &volumeFolders()
{
    static const QStringList folders{QStringLiteral("/media"), QStringLiteral("/mnt"), QStringLiteral("/run/media")};
    return folders;
}

} // namespace

bool isBlocked(const QString &command)
{
    const QString line = command.simplified();
    for (const QRegularExpression &re : blockedPatterns())
        if (re.match(line).hasMatch())
            return true;
    return false;
}

QString canonical(const QString &path)
{
    QString absolute = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(expandTilde(path)));
    // Resolve links in the longest part that exists; what does not exist yet cannot
    // be a link.
    QString existing = absolute;
    QStringList rest;
    while (!existing.isEmpty() && existing != u"/" && !QFileInfo::exists(existing)) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString &part : rest)
        resolved = (resolved == u"/" ? QString() : resolved) + u'/' + part;
    return resolved;
}

std::optional<QString> violation(const QString &path, const QString &root)
{
    const QString expanded = expandTilde(path);
    const QString target = canonical(expanded);
    const QString rootPath = canonical(root);
    const QString home = canonical(AppPaths::homeDirectory());

    if (!FileNames::isSameOrUnder(target, home)) {
        if (target == u"/")
            return target + QStringLiteral(" é um diretório do sistema.");
        // A project kept under /srv or /opt is the user's: its own root opens that folder.
        for (const QString &folder : systemFolders())
            if (FileNames::isSameOrUnder(target, folder) && !FileNames::isSameOrUnder(rootPath, folder))
                return target + QStringLiteral(" é um diretório do sistema.");
    }
    for (const QString &folder : volumeFolders())
        if (FileNames::isSameOrUnder(target, folder) && !FileNames::isSameOrUnder(rootPath, folder))
            return target + QStringLiteral(" está em um volume que não foi autorizado.");
    if (FileNames::isSameOrUnder(target, rootPath))
        return std::nullopt;
    const QString unresolved = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(expanded));
    if (FileNames::isSameOrUnder(unresolved, QDir::cleanPath(root)) || FileNames::isSameOrUnder(unresolved, rootPath))
        return unresolved + QStringLiteral(" é um atalho que aponta para fora (") + target + QStringLiteral(").");
    return target + QStringLiteral(" está fora da pasta autorizada (") + rootPath + QStringLiteral(").");
}

} // namespace orv::ToolSafety
