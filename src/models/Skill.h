#pragma once
// A skill: a named instruction the user invokes as "/name" at the start of the input
// bar; its "{{placeholder}}" names are listed for display and never filled in. Plain
// values, any thread.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

struct Skill {
    static constexpr char kDefaultIcon[] = "bolt.fill";

    QUuid id;
    QString name; // lower case, no blank or line break at either end
    QString instruction;
    QStringList parameters; // extractParameters(instruction) when made or last edited
    QString icon;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Every creator's rule: a new id, the name normalised, the parameters of the
    // instruction, both dates `now`.
    static Skill create(const QString &name, const QString &instruction, const QString &icon,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());
    // Lower case, then blanks and line breaks trimmed at both ends.
    static QString normalizedName(const QString &name);
    // The names of "{{ name }}" placeholders (word characters only), in order of first
    // appearance, each once (case-sensitive).
    static QStringList extractParameters(const QString &instruction);

    // The first `limit` characters as the user sees them, then "..." when there were more.
    static QString preview(const QString &text, int limit);

    // All seven keys written; dates as seconds since 2001-01-01 (a number).
    QJsonObject toJson() const;
    // Every key required: a missing one, a null or a wrong type fails.
    static std::optional<Skill> fromJson(const QJsonValue &value);
};

} // namespace orv
