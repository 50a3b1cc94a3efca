#pragma once
// Which kind of file an analysis sees in a path: an image (by the editor's image
// extensions), a PDF, a Word, PowerPoint or Excel file, or another document (RTF, ODT,
// HTML); nothing for every other file. Judged by the extension alone; any thread.
#include "models/FileAnalysisOptions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace orv::FileAnalysisCategories {

std::optional<FileAnalysisCategory> categoryFor(const QString &path);

// The paths that have a category, in order; with `enabled`, only those whose
// category is in it.
QStringList analysable(const QStringList &paths);
QStringList enabled(const QStringList &paths, const std::set<FileAnalysisCategory> &enabledCategories);

} // namespace orv::FileAnalysisCategories
