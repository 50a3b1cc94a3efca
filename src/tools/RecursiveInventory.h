#pragma once
// A bounded recursive inventory of a folder: the records of one scan, the scan itself
// and the in-memory store that keeps recent scans for half an hour. The native
// inventory tool answers from a snapshot; the flatten planner plans from one.
//
// The scan walks depth-first, children in Finder-like order (case-insensitive, digit
// runs by value), never follows links, keeps project folders (a folder holding
// .git, package.json and the like) whole, and stops at its depth and entry limits.
// Blocking; any thread. The store is thread-safe.
//
// Each record codes to one JSON object keyed by its field names: ids as UUID text,
// dates as seconds since 2001-01-01 (a number), `kind` as its raw value. An entry
// leaves out an absent modification date; every other key is required to decode.
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QJsonObject;
class QJsonValue;

namespace orv {

struct RecursiveInventoryEntry {
    enum class Kind { file, directory, symbolicLink, package };
    QUuid id;
    QString relativePath; // "/"-separated below the root, never empty
    Kind kind = Kind::file;
    qint64 byteSize = 0;  // files only
    std::optional<QDateTime> modificationDate;
    QString fileExtension; // files only, lower-cased
    QString topLevelComponent;

    QJsonObject toJson() const;
    static Decoded<RecursiveInventoryEntry> fromJson(const QJsonValue &value, const QString &path = {});

    bool operator==(const RecursiveInventoryEntry &) const = default;
};

template <>
struct RawEnum<RecursiveInventoryEntry::Kind> {
    using Kind = RecursiveInventoryEntry::Kind;
    static constexpr std::pair<Kind, std::string_view> table[] = {
        {Kind::file, "file"}, {Kind::directory, "directory"}, {Kind::symbolicLink, "symbolicLink"}, {Kind::package, "package"}};
};

struct RecursiveInventorySummary {
    int fileCount = 0;
    int directoryCount = 0; // folders and packages
    int atomicPackageCount = 0;
    qint64 totalBytes = 0;
    QMap<QString, int> extensionCounts;
    QMap<QString, int> topLevelCounts;
    QList<RecursiveInventoryEntry> largestFiles; // at most 20, largest first
    bool truncated = false;

    QJsonObject toJson() const;
    static Decoded<RecursiveInventorySummary> fromJson(const QJsonValue &value, const QString &path = {});

    bool operator==(const RecursiveInventorySummary &) const = default;
};

struct RecursiveInventorySnapshot {
    QUuid id;
    QString rootPath; // resolved
    QDateTime capturedAt;
    int maxDepth = 1;
    QList<RecursiveInventoryEntry> entries;
    RecursiveInventorySummary summary;

    QJsonObject toJson() const;
    static Decoded<RecursiveInventorySnapshot> fromJson(const QJsonValue &value, const QString &path = {});

    bool operator==(const RecursiveInventorySnapshot &) const = default;
};

struct RecursiveInventoryError {
    enum class Kind { rootNotDirectory, enumerationFailed };
    Kind kind = Kind::rootNotDirectory;
    QString payload;
    // "A raiz do inventário não é uma pasta acessível: <path>" /
    // "Não foi possível inventariar recursivamente: <reason>".
    QString description() const;
};

namespace RecursiveInventoryService {

// Depth and entry limits below 1 count as 1.
std::expected<RecursiveInventorySnapshot, RecursiveInventoryError> scan(const QString &root, int maxDepth,
                                                                         int maxEntries, bool includeHidden);

// Finder-like ordering of names and paths.
bool lessInFinderOrder(const QString &a, const QString &b);

} // namespace RecursiveInventoryService

class RecursiveInventoryStore {
public:
    // The application's store keeps an inventory this long.
    static constexpr double kSharedTimeToLive = 1800;

    explicit RecursiveInventoryStore(double timeToLiveSeconds, std::function<QDateTime()> clock = {});

    // Drops every snapshot older than the time to live, then keeps this one.
    void put(const RecursiveInventorySnapshot &snapshot);
    std::optional<RecursiveInventorySnapshot> snapshot(const QUuid &id) const;
    void remove(const QUuid &id);

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace orv
