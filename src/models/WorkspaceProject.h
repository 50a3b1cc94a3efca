#pragma once
// One repository folder the cockpit watches: a display name, a group, free tags, a
// position within its group and a pinned flag. Its JSON object is one element of
// workspace.json, which other readers (the pull-request inbox among them) share.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>

namespace orv {

struct WorkspaceProject {
    QUuid id;
    QString path; // standardised
    QString name;
    QString group; // empty: no group
    QStringList tags;
    qint64 order = 0;
    bool isPinned = false;

    bool operator==(const WorkspaceProject &) const = default;

    // Exactly the seven keys; the id upper-case, without braces.
    QJsonObject toJson() const;
    // Strict: every key present with its type, the id a UUID in either case; other keys
    // are ignored. The error says which key failed.
    static std::expected<WorkspaceProject, QString> fromJson(const QJsonValue &value);
};

} // namespace orv
