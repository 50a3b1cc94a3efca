#pragma once
// Shelf entries and named collections of their copies, with their JSON form in
// shelf.json. An entry refers to its file by path text only. Plain values, any thread.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

// Absolute, "." and ".." resolved, redundant and trailing slashes removed, NFC, so
// that equal paths compare equal as whole texts. Symlinks are left as they are.
QString standardisedPath(const QString &path);

struct ShelfItem {
    QUuid id;
    QString path;
    QDateTime addedAt;
    QString note;
    std::optional<QUuid> workspaceId;
    bool isReserved = false;

    QJsonObject toJson() const;
    // "path" is required; absent keys fall back (new id, `now`, empty, none, false).
    static std::optional<ShelfItem> fromJson(const QJsonValue &value, const QDateTime &now);

    bool operator==(const ShelfItem &) const = default;
};

struct ShelfCollection {
    static constexpr char kDefaultName[] = "Coleção";

    QUuid id;
    QString name;
    QList<ShelfItem> items;
    QDateTime updatedAt;

    QJsonObject toJson() const;
    static std::optional<ShelfCollection> fromJson(const QJsonValue &value, const QDateTime &now);

    bool operator==(const ShelfCollection &) const = default;
};

} // namespace orv
