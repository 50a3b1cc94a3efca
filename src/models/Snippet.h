#pragma once
// A text kept for reuse, as snippets.json keeps it.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <optional>

namespace orv {

struct Snippet {
    QUuid id;
    QString title;
    QString body;
    QStringList tags;
    // The saved workspace active when the snippet was made; kept, never filtered on.
    std::optional<QUuid> workspaceId;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const Snippet &) const = default;

    QJsonObject toJson() const;
    // "body" is required; an absent or null key takes its default: a new id, "Trecho",
    // no tags, no workspace, `now` for both dates.
    static std::expected<Snippet, QString> fromJson(const QJsonValue &value, const QDateTime &now);
};

} // namespace orv
