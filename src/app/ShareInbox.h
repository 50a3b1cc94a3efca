#pragma once
// The hand-over point of a share extension: it writes one JSON file per shared item
// into share-inbox/ of the application-group folder and then opens
// "orvaneterm://share?id=<id>"; the application takes the item by that id. Items
// never taken are deleted at a later start once they are more than an hour old.
// Synchronous, stateless, on the caller's thread; failures are silent (none / skip).
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace orv {

struct ShareInboxItem {
    QString id;
    std::optional<QString> text;
    QStringList paths;
    QDateTime createdAt; // "createdAt": seconds since 1970, a fraction allowed

    // None when "id", "paths" or "createdAt" is missing or of another type.
    static std::optional<ShareInboxItem> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const ShareInboxItem &) const = default;
};

namespace ShareInbox {

// The 36-character UUID form, either case. This is what keeps an id from naming a
// file outside the inbox (no separators, no "..").
bool isValidIdentifier(QStringView id);

// <container>/share-inbox/<id>.json; none for an invalid id.
std::optional<QString> filePath(const QString &containerDirectory, const QString &id);

// Reads the item and deletes its file. A file that does not decode stays in place
// (pruning removes it later); an item whose file cannot be deleted is not returned,
// so that it never starts its work twice.
std::optional<ShareInboxItem> take(const QString &id, const QString &containerDirectory);
std::optional<ShareInboxItem> take(const QString &id); // in AppPaths::groupContainerDirectory()

// Deletes every direct entry of share-inbox/ last modified more than 3600 s before
// `now` (exactly 3600 s stays). A folder goes with its content; a symbolic link is
// removed itself, never what it points to.
void prune(const QDateTime &now, const QString &containerDirectory);
void prune(const QDateTime &now);

} // namespace ShareInbox
} // namespace orv
