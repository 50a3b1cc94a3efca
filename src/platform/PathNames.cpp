/*
 * Cuts a path down to its last component as text, without touching the file system.
 */
#include "platform/PathNames.h"

namespace orv {

QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole name.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace orv
