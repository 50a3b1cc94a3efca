#include "platform/AtomicFile.h"

#include <QFile>
#include <QJsonParseError>
#include <QSaveFile>

namespace orv {

std::expected<void, QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return std::unexpected(error);
    }
    if (!file.commit())
        return std::unexpected(file.errorString());
    return {};
}

QByteArray indentedJson(const QJsonDocument &doc)
{
    return doc.toJson(QJsonDocument::Indented);
}

std::expected<void, QString> writeJsonAtomically(const QString &path, const QJsonDocument &doc)
{
    return writeFileAtomically(path, indentedJson(doc));
}

std::expected<QByteArray, QString> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    return bytes;
}

std::expected<QJsonDocument, QString> readJsonFile(const QString &path)
{
    auto bytes = readWholeFile(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    return parseJson(*bytes);
}

std::expected<QJsonDocument, QString> parseJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    return doc;
}

} // namespace orv
