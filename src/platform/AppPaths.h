#pragma once
#include <QString>

#include <optional>

namespace orv::AppPaths {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString dataHome();

// The application's own folder, the counterpart of Application Support/OrvOperator.
QString baseDirectory();

// The application-group container shared with outside deliverables (the file-manager
// extension resolves it from the same source, GroupContainerPath).
QString groupContainerDirectory();
// The same, or none when the environment names no absolute home for it: a caller that
// publishes into the container then skips its work instead of writing elsewhere.
std::optional<QString> groupContainer();

QString homeDirectory();

// Creates the folder with its missing parents, each 0700; the folder itself is made
// 0700 when it existed already.
bool ensurePrivateDirectory(const QString &path);

} // namespace orv::AppPaths
