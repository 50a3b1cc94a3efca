#pragma once
#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <expected>

namespace orv {

// Every store writes through here: the bytes go to a temporary file in the same
// folder, which then replaces the old file, so a reader never sees half a file.
// The error is the platform's description, for the log.
[[nodiscard]] std::expected<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

// Indented JSON with object keys sorted (QJsonObject keeps them sorted).
[[nodiscard]] std::expected<void, QString> writeJsonAtomically(const QString &path, const QJsonDocument &doc);

[[nodiscard]] std::expected<QByteArray, QString> readWholeFile(const QString &path);

// Reads and parses a JSON file; the error names what went wrong.
[[nodiscard]] std::expected<QJsonDocument, QString> readJsonFile(const QString &path);
[[nodiscard]] std::expected<QJsonDocument, QString> parseJson(const QByteArray &bytes);

// The bytes writeJsonAtomically writes.
QByteArray indentedJson(const QJsonDocument &doc);

} // namespace orv
