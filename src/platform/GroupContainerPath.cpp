/*
 * Builds the folder's path purely as text: a base folder is chosen, its trailing slashes are
 * dropped and the group identifier is appended. An unset, empty or relative variable counts as
 * absent.
 */
#include "platform/GroupContainerPath.h"

#include <cstdlib>

namespace orv::GroupContainerPath {

namespace {

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isAbsolute(const char *path)
{
    return path && path[0] == '/';
}

} // namespace

std::optional<std::string> resolve(const char *xdgDataHome, const char *home)
{
    std::string dataHome;
    if (isAbsolute(xdgDataHome))
        dataHome = withoutTrailingSlashes(xdgDataHome);
    else if (isAbsolute(home))
        dataHome = withoutTrailingSlashes(home) + "/.local/share";
    else
        return std::nullopt; // no home to place it in: callers skip their work
    // A base of "/" is emptied so that the slash added below gives "/<group>" and not "//<group>".
    if (dataHome == "/")
        dataHome.clear();
    return dataHome + "/" + kGroupIdentifier;
}

std::optional<std::string> current()
{
    return resolve(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

} // namespace orv::GroupContainerPath
