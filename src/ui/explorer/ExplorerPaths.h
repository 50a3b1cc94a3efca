#pragma once
// Path texts as the explorer's views compare and show them: a leading "~" expanded, "."
// and ".." resolved, no trailing separator; the home folder shown as "~" (whole
// components only, so /home/u2 is not under /home/u).
#include <QString>

namespace orv::ExplorerPaths {

QString home();
QString expandTilde(const QString &path);
// Tilde expanded, cleaned; the root stays "/"; empty stays empty.
QString standardized(const QString &path);
// The folder that holds `path` ("/" for "/" and for a top-level entry).
QString parentOf(const QString &path);
QString lastComponent(const QString &path);
// `path` with a leading home folder replaced by "~"; otherwise unchanged.
QString homeDisplay(const QString &path, const QString &homeFolder = home());
// `child` sits directly in `folder` (both standardized first).
bool isDirectChild(const QString &child, const QString &folder);

} // namespace orv::ExplorerPaths
