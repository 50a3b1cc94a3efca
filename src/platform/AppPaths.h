#pragma once
#include <QString>

namespace orv::AppPaths {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString dataHome();

// The application's own folder, the counterpart of Application Support/OrvOperator.
QString baseDirectory();

// The application-group container shared with outside deliverables.
QString groupContainerDirectory();

QString homeDirectory();

// Creates the folder with its missing parents, each 0700; the folder itself is made
// 0700 when it existed already.
bool ensurePrivateDirectory(const QString &path);

} // namespace orv::AppPaths
