#pragma once
// The records of queued file operations: the kind, one item per file with its outcome,
// the batch that groups the files of one request (the unit that is queued, run,
// journalled and resumed) and the report of a finished batch. Batches are also the
// journal's records (file-operations-journal.json).
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

enum class FileOperationKind { copy, move, rename, trash };

template <>
struct RawEnum<FileOperationKind> {
    using K = FileOperationKind;
    static constexpr std::pair<K, std::string_view> table[] = {
        {K::copy, "copy"}, {K::move, "move"}, {K::rename, "rename"}, {K::trash, "trash"}};
};

struct FileOperationItem {
    enum class Outcome { pending, done, failed, cancelled };

    QUuid id;
    QString sourcePath;
    std::optional<QString> requestedDestinationPath; // renames only
    std::optional<QString> destinationPath;          // where the item went (or, while
                                                     // pending, where a move was about to go)
    Outcome outcome = Outcome::pending;
    std::optional<QString> failureReason;
    bool renamedForCollision = false;

    bool operator==(const FileOperationItem &) const = default;
    QJsonObject toJson() const;
    static Decoded<FileOperationItem> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<FileOperationItem::Outcome> {
    using O = FileOperationItem::Outcome;
    static constexpr std::pair<O, std::string_view> table[] = {
        {O::pending, "pending"}, {O::done, "done"}, {O::failed, "failed"}, {O::cancelled, "cancelled"}};
};

struct FileOperationBatch {
    QUuid id;
    FileOperationKind kind = FileOperationKind::copy;
    std::optional<QString> destinationDirectory;
    QList<FileOperationItem> items;
    QDateTime createdAt;

    // Items still to run (pending or cancelled), in order.
    QList<FileOperationItem> pendingItems() const;
    bool isUnfinished() const;
    // "Copiar 3 item(ns) para Docs", "Renomear: 2 item(ns)", ...
    QString title() const;

    bool operator==(const FileOperationBatch &) const = default;
    QJsonObject toJson() const;
    static Decoded<FileOperationBatch> fromJson(const QJsonValue &value, const QString &path = {});
};

struct FileOperationReport {
    QUuid id;
    FileOperationKind kind = FileOperationKind::copy;
    qint64 total = 0;
    qint64 succeeded = 0;
    qint64 failed = 0;
    qint64 cancelled = 0; // pending and cancelled items
    qint64 renamedForCollision = 0;
    QStringList failures;                 // "name: reason"
    QMap<QString, QString> relocatedPaths; // move and rename only
    QDateTime finishedAt;
    // The folder a "Nova pasta" made: the report of that one creation, which no batch
    // ran (kind and counts then say nothing more).
    std::optional<QString> createdFolder;

    static FileOperationReport of(const FileOperationBatch &batch, const QDateTime &finishedAt);
    // "3/5 copiado(s) · 1 renomeado(s) por já existir no destino · 1 falhou · 1 cancelado(s)";
    // "Pasta criada: Relatórios".
    QString summary() const;
    bool operator==(const FileOperationReport &) const = default;
};

} // namespace orv
