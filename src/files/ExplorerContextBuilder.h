#pragma once
// What the agent is told about the folder an explorer tab shows: its listing as a
// record (counts, the first 100 entries, the most common extensions, whether it is a
// repository) and that record as the prompt's directory block. Reads the file system at
// the moment of the call and keeps nothing; any thread.
#include "files/FileItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orv {

struct ExplorerContext {
    struct Entry {
        QString name;
        QString type; // "pasta", the extension, "arquivo", "link" or "app"
        QString size; // "--" for a folder
        QString ext;
        bool operator==(const Entry &) const = default;
    };
    struct ExtensionCount {
        QString ext;
        qsizetype count = 0;
        bool operator==(const ExtensionCount &) const = default;
    };

    QString currentDirectory;
    QString directoryName;
    QList<Entry> files; // at most kMaxListed, in the listing's order
    QStringList selectedFiles;
    qsizetype totalCount = 0;
    qsizetype folderCount = 0;
    qsizetype fileCount = 0; // files, links and applications
    QList<ExtensionCount> dominantExtensions;
    bool isGitRepo = false;
};

namespace ExplorerContextBuilder {

inline constexpr qsizetype kMaxListed = 100;
inline constexpr qsizetype kMaxExtensions = 8;
inline constexpr qsizetype kMaxSelectedNames = 20;

// The record of these items of `directory`; an item is selected when its id is in
// `selectedIds`. Touches the file system only to look for ".git".
ExplorerContext build(const QString &directory, const QList<FileItem> &items, const QSet<QString> &selectedIds);
// Lists the folder itself (hidden entries only when asked), unsorted, with nothing
// selected. A folder that cannot be listed gives a record without items.
ExplorerContext build(const QString &directory, bool showHidden);
// The directory block, "=== CONTEXTO EXPLORER ===" to "=== FIM CONTEXTO EXPLORER ===".
QString formatForPrompt(const ExplorerContext &context);

} // namespace ExplorerContextBuilder

} // namespace orv
