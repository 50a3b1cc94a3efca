/*
 * Turns a finished file step into an announcement and tells which of its paths concern a folder.
 * The queries standardize the folder just as announcing() standardized the paths, so plain text
 * comparison is enough.
 */
#include "models/AgentFileMutation.h"

#include "platform/PathText.h"

#include <algorithm>

namespace orv {

std::optional<AgentFileMutation> AgentFileMutation::announcing(const ExecutionStep &step)
{
    if (!isFileKind(step.kind) || !isFinished(step.status) || step.affectedPaths.isEmpty())
        return std::nullopt;
    AgentFileMutation mutation;
    mutation.id = QUuid::createUuid();
    for (const QString &path : step.affectedPaths)
        mutation.paths.append(PathText::standardized(path));
    mutation.status = step.status;
    mutation.timestamp = QDateTime::currentDateTimeUtc();
    return mutation;
}

bool AgentFileMutation::affects(const QString &directory) const
{
    const QString folder = PathText::standardized(directory);
    return std::any_of(paths.cbegin(), paths.cend(), [&folder](const QString &path) {
        return path == folder || PathText::parentOf(path) == folder;
    });
}

QSet<QString> AgentFileMutation::visiblePaths(const QString &directory) const
{
    const QString folder = PathText::standardized(directory);
    QSet<QString> visible;
    for (const QString &path : paths) {
        // The folder is no entry of its own listing, so for a mutation of /a/b alone,
        // affects("/a/b") is true while this set stays empty.
        if (path != folder && PathText::parentOf(path) == folder)
            visible.insert(path);
    }
    return visible;
}

} // namespace orv
