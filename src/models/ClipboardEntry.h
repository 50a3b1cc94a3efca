#pragma once
// One text of the clipboard history as clipboard-history.json keeps it.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace orv {

struct ClipboardEntry {
    QUuid id;
    QString text; // trimmed, 1 to 20,000 user-perceived characters
    // The application in front when the copy was seen (a .desktop id or a window class).
    std::optional<QString> sourceApp;
    QDateTime copiedAt;
    bool isPinned = false;
    // The saved workspace active at the copy.
    std::optional<QUuid> workspaceId;

    bool operator==(const ClipboardEntry &) const = default;

    QJsonObject toJson() const;
    // "text" is required; a missing "id", "copiedAt" or "isPinned" takes a new id, `now`
    // and false; a value of the wrong type fails the record.
    static std::expected<ClipboardEntry, QString> fromJson(const QJsonValue &value, const QDateTime &now);
};

} // namespace orv
