#pragma once
// The recovery of a store file that cannot be decoded: it is moved aside within its
// folder as "<stem>.corrupted-yyyyMMdd-HHmmss.json", never over anything that is there.
#include <QDateTime>
#include <QString>

#include <expected>

namespace orv::CorruptFile {

// The new file name (without folder), or the reason the move failed.
std::expected<QString, QString> moveAside(const QString &path, const QString &stem, const QDateTime &localNow);

} // namespace orv::CorruptFile
