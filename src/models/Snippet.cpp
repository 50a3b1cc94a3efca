/*
 * Writes a snippet as a JSON object and reads it back, giving a Portuguese message instead of a
 * snippet when a value is unusable. Reading checks one key after another and returns at the first
 * fault, so a partly filled snippet never reaches the caller. Both directions take their keys from
 * the same constants, which keeps the spellings equal.
 */
#include "models/Snippet.h"

#include "platform/DateCoding.h"
#include "platform/Uuid.h"

#include <QJsonArray>
#include <QJsonValue>

namespace orv {

namespace {
const QString kSnippetId = QStringLiteral("id");
const QString kSnippetTitle = QStringLiteral("title");
const QString kSnippetBody = QStringLiteral("body");
const QString kSnippetTags = QStringLiteral("tags");
const QString kSnippetWorkspaceId = QStringLiteral("workspaceId");
const QString kSnippetCreatedAt = QStringLiteral("createdAt");
const QString kSnippetUpdatedAt = QStringLiteral("updatedAt");

// A missing key reads as undefined; treating it like an explicit null lets both take the default.
bool absentValue(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// Absent gives `now`, readable ISO 8601 text gives its date, and anything else gives an error
// naming `key`.
std::expected<QDateTime, QString> snippetDateOr(const QJsonValue &v, const QString &key, const QDateTime &now)
{
    if (absentValue(v))
        return now;
    // A value that is not text, such as a number, skips the parser and ends in the error below.
    if (const auto date = v.isString() ? parseIso8601(v.toString()) : std::nullopt)
        return *date;
    return std::unexpected(QStringLiteral("\"%1\" não é uma data ISO 8601").arg(key));
}
} // namespace

QJsonObject Snippet::toJson() const
{
    QJsonObject object{{kSnippetId, uuidText(id)},
                       {kSnippetTitle, title},
                       {kSnippetBody, body},
                       {kSnippetTags, QJsonArray::fromStringList(tags)},
                       {kSnippetCreatedAt, iso8601(createdAt)},
                       {kSnippetUpdatedAt, iso8601(updatedAt)}};
    // The key is written only when there is a workspace, never as null.
    if (workspaceId)
        object.insert(kSnippetWorkspaceId, uuidText(*workspaceId));
    return object;
}

std::expected<Snippet, QString> Snippet::fromJson(const QJsonValue &value, const QDateTime &now)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("não é um objeto"));
    const QJsonObject object = value.toObject();
    Snippet snippet;
    const QJsonValue body = object.value(kSnippetBody);
    // Checked first and without a default. An empty string passes, as only the type is tested.
    if (!body.isString())
        return std::unexpected(QStringLiteral("\"body\" falta ou não é um texto"));
    snippet.body = body.toString();

    const QJsonValue id = object.value(kSnippetId);
    if (absentValue(id)) {
        // The new id is random, so reading the same entry twice without an "id" gives two
        // different ids.
        snippet.id = QUuid::createUuid();
    } else if (const auto parsed = id.isString() ? parseUuid(id.toString()) : std::nullopt) {
        snippet.id = *parsed;
    } else {
        // A present but malformed id is an error; replacing it would quietly change the snippet's
        // identity.
        return std::unexpected(QStringLiteral("\"id\" não é um UUID"));
    }

    const QJsonValue title = object.value(kSnippetTitle);
    // An empty title is kept; only an absent or null one becomes "Trecho".
    if (absentValue(title))
        snippet.title = QStringLiteral("Trecho");
    else if (title.isString())
        snippet.title = title.toString();
    else
        return std::unexpected(QStringLiteral("\"title\" não é um texto"));

    const QJsonValue tags = object.value(kSnippetTags);
    if (!absentValue(tags)) {
        if (!tags.isArray())
            return std::unexpected(QStringLiteral("\"tags\" não é uma lista"));
        // Tags keep their order and any duplicates.
        for (const QJsonValue &tag : tags.toArray()) {
            if (!tag.isString())
                return std::unexpected(QStringLiteral("\"tags\" tem um valor que não é texto"));
            snippet.tags.append(tag.toString());
        }
    }

    const QJsonValue workspace = object.value(kSnippetWorkspaceId);
    if (!absentValue(workspace)) {
        // A wrong type and malformed text both end as nullopt and share one error.
        const auto parsed = workspace.isString() ? parseUuid(workspace.toString()) : std::nullopt;
        if (!parsed)
            return std::unexpected(QStringLiteral("\"workspaceId\" não é um UUID"));
        snippet.workspaceId = *parsed;
    }

    // When both dates are absent they get the same `now` and so are equal.
    auto created = snippetDateOr(object.value(kSnippetCreatedAt), kSnippetCreatedAt, now);
    if (!created)
        return std::unexpected(created.error());
    auto updated = snippetDateOr(object.value(kSnippetUpdatedAt), kSnippetUpdatedAt, now);
    if (!updated)
        return std::unexpected(updated.error());
    snippet.createdAt = *created;
    snippet.updatedAt = *updated;
    return snippet;
}

} // namespace orv
