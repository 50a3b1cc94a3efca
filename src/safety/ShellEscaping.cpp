/*
 * Takes the first space-separated word of a command line and reduces a path to its last piece; a
 * word of slashes alone comes back unchanged.
 */
#include "safety/ShellEscaping.h"

#include <QStringList>

namespace orv::ShellEscaping {

QString extractBaseCommand(const QString &line)
{
    const QStringList words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString &first = words.first();
    if (!first.contains(u'/'))
        return first;
    const QStringList pieces = first.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? first : pieces.last();
}

} // namespace orv::ShellEscaping
