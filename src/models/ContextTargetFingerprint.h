#pragma once
// The state of one target path when a plan was approved: whether it exists, its type,
// size and modification time, and for a file of at most 1 MiB the SHA-256 of its
// content. Captured again before the plan runs; any difference is drift.
#include "models/JsonDecodeError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orv {

struct ContextTargetFingerprint {
    static constexpr qint64 kMaxHashedBytes = 1'048'576;

    QString path; // standardized absolute path
    bool exists = false;
    bool isDirectory = false;
    std::optional<quint64> size;
    std::optional<double> modificationTime; // seconds since 1970-01-01 UTC
    std::optional<QString> contentHash;     // 64 lower-case hex digits

    // Reads the file system on the caller's thread; never fails: what cannot be read is
    // left out, the same way at both moments, so an item that stays unreadable is no drift.
    // Symbolic links are followed, as a plan that writes through one changes its target.
    static ContextTargetFingerprint capture(const QString &path);

    bool operator==(const ContextTargetFingerprint &) const = default;
    // "path", "exists" and "isDirectory" are required; the others are written only with a value.
    QJsonObject toJson() const;
    static Decoded<ContextTargetFingerprint> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
