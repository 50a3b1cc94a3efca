/*
 * Resolves the working and home folders once, at construction, then puts each path to them in
 * turn, stopping at the first that raises no objection and otherwise returning the earliest
 * objection.
 */
#include "tools/FileActionBoundary.h"

#include "platform/AppPaths.h"
#include "tools/ToolSafety.h"

namespace orv {

FileActionBoundary::FileActionBoundary(const QString &directory)
    : m_roots{ToolSafety::canonical(directory), ToolSafety::canonical(AppPaths::homeDirectory())}
{
}

std::optional<QString> FileActionBoundary::violation(const QString &path) const
{
    std::optional<QString> first;
    for (const QString &root : m_roots) {
        std::optional<QString> reason = ToolSafety::violation(path, root);
        if (!reason)
            return std::nullopt;
        if (!first)
            first = std::move(reason);
    }
    return first;
}

} // namespace orv
