/*
 * Finds a Node.js executable by testing files on disk, without starting them, and reads the major
 * number out of version text. locate() does not look at the version, so a path it returns may
 * still be too old until its version text has gone through parseMajor().
 */
#include "whatsapp/WhatsAppNode.h"

#include <QDir>
#include <QFileInfo>

namespace orv::WhatsAppNode {

QStringList defaultCandidates()
{
    return {QStringLiteral("/usr/local/bin/node"), QStringLiteral("/usr/bin/node")};
}

std::optional<QString> locate(const QStringList &candidates, const QString &pathVariable)
{
    // Links are followed, so a link to an executable file counts, while a folder named "node" does
    // not.
    const auto executable = [](const QString &path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    for (const QString &candidate : candidates) {
        if (executable(candidate))
            return candidate;
    }
    for (const QString &entry : pathVariable.split(u':', Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(entry))
            continue;
        const QString path = entry + QStringLiteral("/node");
        if (executable(path))
            return path;
    }
    return std::nullopt;
}

std::optional<int> parseMajor(const QString &versionText)
{
    QString text = versionText;
    if (text.startsWith(u'v'))
        text.remove(0, 1);
    const QStringList parts = text.split(u'.', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The whole first piece must be a number: "v20.1.0" gives 20, but "22-pre.1" leaves "22-pre"
    // and gives none.
    const int major = parts.first().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return major;
}

} // namespace orv::WhatsAppNode
