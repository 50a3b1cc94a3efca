/*
 * Turns a folder's items into a bounded summary and renders that summary as Portuguese prompt
 * text. Control runs one way: the overload that takes a hidden-files flag reads the disk and hands
 * its items to the overload that takes a list, which fills an ExplorerContext that formatForPrompt
 * then turns into lines. Listed entries and dominant extensions are cut while building, but
 * selected names only while formatting. Totals come from the full item list, so the text can tell
 * how much was left out.
 */
#include "files/ExplorerContextBuilder.h"

#include "files/ExplorerSelectionContextBuilder.h"
#include "platform/PathNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv::ExplorerContextBuilder {

namespace {

// The type is a display word, not an enum: a plain file shows its extension, or "arquivo" when it
// has none, while links and apps keep their fixed word whatever their extension.
ExplorerContext::Entry listedEntry(const FileItem &item)
{
    ExplorerContext::Entry entry;
    entry.name = item.name;
    entry.ext = item.fileExtension;
    switch (item.fileType) {
    case FileItemType::folder:
        entry.type = u"pasta"_s;
        break;
    case FileItemType::file:
        entry.type = item.fileExtension.isEmpty() ? u"arquivo"_s : item.fileExtension;
        break;
    case FileItemType::symlink:
        entry.type = u"link"_s;
        break;
    case FileItemType::app:
        entry.type = u"app"_s;
        break;
    }
    // "--" doubles as a marker: formatForPrompt compares against this exact text to leave the size
    // out, so both places must change together.
    entry.size = item.fileType == FileItemType::folder ? u"--"_s : formattedByteCount(item.size);
    return entry;
}

} // namespace

// Selected names come out in item order, since the set has none, and an id that matches no item is
// ignored. An empty selection leaves selectedFiles empty.
ExplorerContext build(const QString &directory, const QList<FileItem> &items, const QSet<QString> &selectedIds)
{
    ExplorerContext context;
    context.currentDirectory = directory;
    context.directoryName = lastPathComponent(directory);
    const qsizetype listed = std::min(items.size(), kMaxListed);
    for (qsizetype i = 0; i < listed; ++i)
        context.files.append(listedEntry(items.at(i)));

    // Counted over every item, not only the listed ones. The list keeps the order in
    // which extensions first appeared, so equal counts stay in listing order.
    QList<ExplorerContext::ExtensionCount> extensions;
    for (const FileItem &item : items) {
        if (!selectedIds.isEmpty() && selectedIds.contains(item.id))
            context.selectedFiles.append(item.name);
        if (item.fileType == FileItemType::folder)
            ++context.folderCount;
        // Links, apps and files without an extension never enter the ranking, though they do count
        // towards the totals.
        if (item.fileType != FileItemType::file || item.fileExtension.isEmpty())
            continue;
        const auto found = std::find_if(extensions.begin(), extensions.end(),
                                        [&](const auto &counted) { return counted.ext == item.fileExtension; });
        if (found == extensions.end())
            extensions.append({item.fileExtension, 1});
        else
            ++found->count;
    }
    // Sorting must come before the cut below, or a frequent extension that first appears late
    // would be lost. With cpp 2, h 3, txt 2 in listing order, the result is h, cpp, txt.
    std::stable_sort(extensions.begin(), extensions.end(),
                     [](const auto &a, const auto &b) { return a.count > b.count; });
    context.dominantExtensions = extensions.mid(0, kMaxExtensions);
    context.totalCount = items.size();
    // Everything that is not a folder counts as a file here, links and apps included: 2 folders, 1
    // link, 1 app and 1 file give a fileCount of 3.
    context.fileCount = context.totalCount - context.folderCount;
    // A ".git" folder or file (a worktree's) both count; a dangling link does not exist.
    const QFileInfo git(QDir(directory).filePath(u".git"_s));
    context.isGitRepo = git.exists() || git.isSymLink();
    return context;
}

ExplorerContext build(const QString &directory, bool showHidden)
{
    // On Unix, System also brings in sockets, device files and broken links, which AllEntries
    // alone would omit.
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (showHidden)
        filters |= QDir::Hidden;
    const QDir folder(directory);
    QList<FileItem> items;
    // Unsorted: the listing's own order. A folder that cannot be read lists nothing.
    for (const QString &name : folder.entryList(filters, QDir::Unsorted)) {
        // Hidden here means a leading dot, as everywhere in the explorer.
        if (!showHidden && name.startsWith(u'.'))
            continue;
        items.append(FileItem::fromPath(folder.filePath(name)));
    }
    // No selection exists when reading from disk, so the empty set leaves that block out of the
    // prompt.
    return build(directory, items, {});
}

// Names on Unix may contain line breaks, and the output is line-based, so the directory, names and
// types pass through escapedForLine before the lines are joined. The result has no trailing
// newline.
QString formatForPrompt(const ExplorerContext &context)
{
    QStringList lines;
    lines << u"=== CONTEXTO EXPLORER ==="_s;
    lines << u"Diretório: "_s + ExplorerSelectionContextBuilder::escapedForLine(context.currentDirectory);
    lines << u"Total: %1 itens (%2 pastas, %3 arquivos)"_s.arg(context.totalCount)
                 .arg(context.folderCount)
                 .arg(context.fileCount);
    if (context.isGitRepo)
        lines << u"É um repositório Git"_s;
    if (!context.dominantExtensions.isEmpty()) {
        QStringList parts;
        for (const auto &extension : context.dominantExtensions)
            parts << u"."_s + extension.ext + u"("_s + QString::number(extension.count) + u")"_s;
        lines << u"Extensões predominantes: "_s + parts.join(u", "_s);
    }
    if (!context.selectedFiles.isEmpty()) {
        const qsizetype count = context.selectedFiles.size();
        lines << QString();
        lines << u"Arquivos selecionados ("_s + QString::number(count) + u"):"_s;
        for (const QString &name : context.selectedFiles.mid(0, kMaxSelectedNames))
            lines << u"  \u2192 "_s + ExplorerSelectionContextBuilder::escapedForLine(name);
        // The count was taken from the full selection, so three names beyond the cap print "+3".
        if (count > kMaxSelectedNames)
            lines << u"  ... +"_s + QString::number(count - kMaxSelectedNames) + u" mais"_s;
    }
    lines << QString();
    lines << u"Conteúdo do diretório:"_s;
    if (context.files.isEmpty()) {
        lines << u"  (pasta vazia)"_s;
    } else {
        for (const ExplorerContext::Entry &entry : context.files) {
            QString line = u"  ["_s + ExplorerSelectionContextBuilder::escapedForLine(entry.type) + u"] "_s
                           + ExplorerSelectionContextBuilder::escapedForLine(entry.name);
            if (entry.size != u"--")
                line += u" ("_s + entry.size + u")"_s;
            lines << line;
        }
        // This subtraction matches the listing only because build stops at the same kMaxListed;
        // another cap there would make the remainder wrong.
        if (context.totalCount > kMaxListed)
            lines << u"  ... +"_s + QString::number(context.totalCount - kMaxListed) + u" itens não listados"_s;
    }
    lines << u"=== FIM CONTEXTO EXPLORER ==="_s;
    return lines.join(u'\n');
}

} // namespace orv::ExplorerContextBuilder
