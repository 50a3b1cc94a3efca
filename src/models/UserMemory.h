#pragma once
// One durable fact about the user, as memories.json keeps it and prompts show it.
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

enum class MemoryCategory { identity, preference, project, skill, fact };
// auto marks memories captured from a model reply; explicit ones the user asked for.
enum class MemorySource { manual, explicit_, auto_ };

template <>
struct RawEnum<MemoryCategory> {
    using C = MemoryCategory;
    static constexpr std::pair<C, std::string_view> table[] = {
        {C::identity, "identity"}, {C::preference, "preference"}, {C::project, "project"},
        {C::skill, "skill"},       {C::fact, "fact"}};
};

template <>
struct RawEnum<MemorySource> {
    using S = MemorySource;
    static constexpr std::pair<S, std::string_view> table[] = {
        {S::manual, "manual"}, {S::explicit_, "explicit"}, {S::auto_, "auto"}};
};

struct UserMemory {
    QUuid id;
    MemoryCategory category = MemoryCategory::fact;
    QString content;
    MemorySource source = MemorySource::manual;
    QDateTime createdAt;
    QDateTime updatedAt;
    qint64 hitCount = 0;
    bool pinned = false;
    std::optional<QString> projectPath; // absent for a global memory

    bool operator==(const UserMemory &) const = default;

    // Dates as ISO 8601 in UTC; "projectPath" only when present.
    QJsonObject toJson() const;
    // Every key but "projectPath" is required; an unknown category or source fails.
    static Decoded<UserMemory> fromJson(const QJsonValue &value, const QString &path = {});
};

} // namespace orv
