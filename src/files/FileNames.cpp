/*
 * String rules for names and paths, with a look at the disk only in uniqueDestination. extensionOf
 * and baseOf split a name at the same dot, so both numbering functions can put a number between
 * stem and extension. One of them numbers against a set that the caller keeps across calls, the
 * other against what exists on disk, and neither creates anything there.
 */
#include "files/FileNames.h"

#include "utils/SafeFileOps.h"

#include <QDir>
#include <QFileInfo>

namespace orv::FileNames {

std::expected<QString, QString> validated(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return std::unexpected(QStringLiteral("O nome não pode ficar vazio."));
    if (name == u"." || name == u"..")
        return std::unexpected(QStringLiteral("O nome não pode ser \".\" nem \"..\"."));
    if (name.contains(u'/') || name.contains(QChar(u'\0')))
        return std::unexpected(QStringLiteral("O nome não pode conter \"/\"."));
    // Counts UTF-8 bytes, not characters: 200 times "ã" is 400 bytes and is refused.
    if (name.toUtf8().size() > 255)
        return std::unexpected(QStringLiteral("O nome é longo demais."));
    return name;
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString pathExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString baseOf(const QString &name)
{
    const QString ext = extensionOf(name);
    // The extra 1 is the dot: "a.tar.gz" has 8 characters, and 8 - 2 - 1 leaves "a.tar".
    return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

QString collisionFreeName(const QString &name, QSet<QString> &taken)
{
    if (!taken.contains(name)) {
        taken.insert(name);
        return name;
    }
    const QString base = baseOf(name);
    const QString ext = extensionOf(name);
    // The set is finite, so a free number is always found.
    for (qint64 n = 2;; ++n) {
        // With "a.txt" and "a (2).txt" taken, "a.txt" becomes "a (3).txt".
        QString candidate = base + QStringLiteral(" (") + QString::number(n) + u')';
        if (!ext.isEmpty())
            candidate += u'.' + ext;
        if (!taken.contains(candidate)) {
            taken.insert(candidate);
            return candidate;
        }
    }
}

std::optional<QString> uniqueDestination(const QString &wanted)
{
    if (!SafeFileOps::exists(wanted))
        return wanted;
    const QFileInfo info(wanted);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    const QString ext = extensionOf(name);
    const QString stem = baseOf(name);
    for (int n = 2; n <= 100; ++n) {
        QString candidate = folder + u'/' + stem + u' ' + QString::number(n);
        if (!ext.isEmpty())
            candidate += u'.' + ext;
        if (!SafeFileOps::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool isSameOrUnder(const QString &path, const QString &root)
{
    const QString p = QDir::cleanPath(path);
    const QString r = QDir::cleanPath(root);
    if (p == r)
        return true;
    // The root already ends in its slash; the last test would look for "//", which a cleaned path
    // does not start with.
    if (r == u"/")
        return p.startsWith(u'/');
    return p.startsWith(r + u'/');
}

QString sanitized(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (QStringView(u"/\\:?*\"<>|").contains(c))
            c = u'_';
    }
    // Trimmed after the replacement, so "//" gives "__" and only a blank name reaches the
    // fallback.
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("Nova pasta") : out;
}

} // namespace orv::FileNames
