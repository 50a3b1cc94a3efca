/*
 * Reads and writes a file's tag list and comment as extended attributes of the path itself. Both
 * readers go through attribute(), which gives raw bytes or nothing, and decode them as UTF-8. The
 * writer cleans the names before joining them with commas, so that tags() splits the value back
 * into the same names.
 */
#include "files/FileTags.h"

#include "platform/SystemErrorText.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace orv::FileTags {

namespace {

std::optional<QByteArray> attribute(const QString &path, const char *name)
{
    const QByteArray p = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::lgetxattr(p.constData(), name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(qsizetype(size), '\0');
        const ssize_t read = ::lgetxattr(p.constData(), name, value.data(), size_t(value.size()));
        if (read >= 0) {
            // A value that shrank between the two calls would otherwise keep zero bytes at its
            // end.
            value.truncate(read);
            return value;
        }
        if (errno != ERANGE) // grew in between: ask again
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QStringList tags(const QString &path)
{
    const auto value = attribute(path, "user.xdg.tags");
    if (!value)
        return {};
    QStringList out;
    for (const QString &part : QString::fromUtf8(*value).split(u',')) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty())
            out.append(tag);
    }
    return out;
}

std::expected<void, QString> setTags(const QString &path, const QStringList &list)
{
    const QByteArray p = QFile::encodeName(path);
    QStringList clean;
    for (const QString &t : list) {
        // A comma inside a name would split it in two on reading, so "a,b" is stored as "a b".
        const QString tag = QString(t).replace(u',', u' ').trimmed();
        if (!tag.isEmpty())
            clean.append(tag);
    }
    if (clean.isEmpty()) {
        // ENODATA means there was no attribute to remove, so clearing an untagged file succeeds.
        if (::lremovexattr(p.constData(), "user.xdg.tags") != 0 && errno != ENODATA)
            return std::unexpected(systemErrorText(errno));
        return {};
    }
    const QByteArray value = clean.join(u',').toUtf8();
    if (::lsetxattr(p.constData(), "user.xdg.tags", value.constData(), size_t(value.size()), 0) != 0)
        return std::unexpected(systemErrorText(errno));
    return {};
}

std::optional<QString> comment(const QString &path)
{
    const auto value = attribute(path, "user.xdg.comment");
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(*value);
}

} // namespace orv::FileTags
