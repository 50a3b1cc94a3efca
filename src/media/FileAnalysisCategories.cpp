/*
 * Sorts paths into analysis categories by their suffix, with categoryFor() as the one rule that
 * both filters apply path by path, so the order and any duplicates of the input survive.
 */
#include "media/FileAnalysisCategories.h"

#include "editor/PreviewKind.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv::FileAnalysisCategories {

std::optional<FileAnalysisCategory> categoryFor(const QString &path)
{
    // Takes what follows the last dot, in lower case: "report.v2.PDF" gives "pdf". The file is not
    // opened, so its content plays no part.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return std::nullopt;
    // Tested first, so a suffix in the editor's image list is an image whatever the lists below
    // hold.
    if (PreviewKinds::imageExtensions().contains(extension))
        return FileAnalysisCategory::image;
    if (extension == u"pdf")
        return FileAnalysisCategory::pdf;
    static const QStringList word{u"docx"_s, u"docm"_s, u"dotx"_s, u"doc"_s};
    static const QStringList presentation{u"pptx"_s, u"pptm"_s, u"potx"_s, u"ppt"_s};
    static const QStringList spreadsheet{u"xlsx"_s, u"xlsm"_s, u"xls"_s};
    static const QStringList other{u"rtf"_s, u"odt"_s, u"html"_s, u"htm"_s};
    if (word.contains(extension))
        return FileAnalysisCategory::word;
    if (presentation.contains(extension))
        return FileAnalysisCategory::presentation;
    if (spreadsheet.contains(extension))
        return FileAnalysisCategory::spreadsheet;
    if (other.contains(extension))
        return FileAnalysisCategory::otherDocument;
    return std::nullopt;
}

QStringList analysable(const QStringList &paths)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (categoryFor(path))
            kept.append(path);
    }
    return kept;
}

QStringList enabled(const QStringList &paths, const std::set<FileAnalysisCategory> &enabledCategories)
{
    QStringList kept;
    for (const QString &path : paths) {
        // A path without a category is dropped whatever the set holds, and an empty set keeps
        // nothing.
        if (const auto category = categoryFor(path); category && enabledCategories.contains(*category))
            kept.append(path);
    }
    return kept;
}

} // namespace orv::FileAnalysisCategories
