#pragma once
// The batch rename of shelf files: prefix + old base name + suffix (+ " " and a
// sequence number) + extension, in the file's own folder. The plan renames nothing;
// it runs whole or not at all, so one issue empties the executable renames.
// Pure apart from one existence test per file; any thread.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct ShelfRenameOptions {
    QString prefix;
    QString suffix;
    bool includesSequence = false;
    int sequenceStart = 1;   // a negative value counts as 0
    int sequencePadding = 2; // clamped to 1...8

    bool operator==(const ShelfRenameOptions &) const = default;
};

// invalidName also covers names with control characters or over 255 bytes, which no
// Linux file system takes.
enum class ShelfRenameIssue { invalidName, destinationExists, duplicateDestination };
QString rawValue(ShelfRenameIssue issue);
std::optional<ShelfRenameIssue> shelfRenameIssueFrom(const QString &raw);
QString message(ShelfRenameIssue issue);

struct ShelfRenameEntry {
    QString source;      // standardised
    QString destination; // same folder, new name
    std::optional<ShelfRenameIssue> issue;

    bool operator==(const ShelfRenameEntry &) const = default;
};

struct ShelfRenameMapping {
    QString source;
    QString destination;

    bool operator==(const ShelfRenameMapping &) const = default;
};

struct ShelfRenamePlan {
    QList<ShelfRenameEntry> entries;

    static ShelfRenamePlan make(const QStringList &paths, const ShelfRenameOptions &options);
    static QString sequenceText(int index, const ShelfRenameOptions &options);
    QList<ShelfRenameMapping> executableMappings() const;
    bool hasIssues() const;
};

} // namespace orv
