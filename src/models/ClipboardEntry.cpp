/*
 * Turns a clipboard entry into a JSON object and back, with one set of key names shared by both
 * directions so that a written record can be read again. Reading checks one field after another
 * into a local entry and returns at the first failure with a short Portuguese reason, so the
 * caller gets a whole entry or none. Neither direction trims the text or checks its length.
 */
#include "models/ClipboardEntry.h"

#include "platform/DateCoding.h"
#include "platform/Uuid.h"

#include <QJsonValue>

namespace orv {

namespace {
const QString kEntryId = QStringLiteral("id");
const QString kEntryText = QStringLiteral("text");
const QString kEntrySourceApp = QStringLiteral("sourceApp");
const QString kEntryCopiedAt = QStringLiteral("copiedAt");
const QString kEntryIsPinned = QStringLiteral("isPinned");
const QString kEntryWorkspaceId = QStringLiteral("workspaceId");
} // namespace

QJsonObject ClipboardEntry::toJson() const
{
    QJsonObject object{{kEntryId, uuidText(id)}, {kEntryText, text}, {kEntryCopiedAt, iso8601(copiedAt)}, {kEntryIsPinned, isPinned}};
    // An unset optional leaves its key out instead of writing null: fromJson takes only a missing
    // key as unset and refuses a null.
    if (sourceApp)
        object.insert(kEntrySourceApp, *sourceApp);
    if (workspaceId)
        object.insert(kEntryWorkspaceId, uuidText(*workspaceId));
    return object;
}

std::expected<ClipboardEntry, QString> ClipboardEntry::fromJson(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("não é um objeto"));
    const QJsonObject object = value.toObject();
    ClipboardEntry entry;
    const QJsonValue text = object.value(kEntryText);
    if (!text.isString())
        return std::unexpected(QStringLiteral("\"text\" falta ou não é um texto"));
    entry.text = text.toString();

    const QJsonValue id = object.value(kEntryId);
    // Undefined means that the key is absent. An explicit null is a value that is not a string, so
    // it ends in the error branch like a malformed UUID.
    if (id.isUndefined()) {
        entry.id = QUuid::createUuid();
    } else if (const auto parsed = id.isString() ? parseUuid(id.toString()) : std::nullopt) {
        entry.id = *parsed;
    } else {
        return std::unexpected(QStringLiteral("\"id\" não é um UUID"));
    }

    const QJsonValue copiedAt = object.value(kEntryCopiedAt);
    if (copiedAt.isUndefined()) {
        entry.copiedAt = now;
    } else if (const auto date = copiedAt.isString() ? parseIso8601(copiedAt.toString()) : std::nullopt) {
        entry.copiedAt = *date;
    } else {
        return std::unexpected(QStringLiteral("\"copiedAt\" não é uma data ISO 8601"));
    }

    const QJsonValue pinned = object.value(kEntryIsPinned);
    if (!pinned.isUndefined() && !pinned.isBool())
        return std::unexpected(QStringLiteral("\"isPinned\" não é verdadeiro nem falso"));
    // Here the value is absent or a boolean, so the default false covers only the missing key.
    entry.isPinned = pinned.toBool(false);

    const QJsonValue source = object.value(kEntrySourceApp);
    if (!source.isUndefined()) {
        if (!source.isString())
            return std::unexpected(QStringLiteral("\"sourceApp\" não é um texto"));
        entry.sourceApp = source.toString();
    }

    const QJsonValue workspace = object.value(kEntryWorkspaceId);
    if (!workspace.isUndefined()) {
        const auto parsed = workspace.isString() ? parseUuid(workspace.toString()) : std::nullopt;
        if (!parsed)
            return std::unexpected(QStringLiteral("\"workspaceId\" não é um UUID"));
        entry.workspaceId = *parsed;
    }
    return entry;
}

} // namespace orv
