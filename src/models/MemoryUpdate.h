#pragma once
// One change to the user's memories that a plan asks for.
#include "models/JsonDecodeError.h"
#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orv {

struct MemoryUpdate {
    enum class Action { add, update, remove };

    Action action = Action::add;
    std::optional<QString> id;
    std::optional<QString> category;
    std::optional<QString> content;

    bool operator==(const MemoryUpdate &) const = default;
    // "action" always, the others when present.
    QJsonObject toJson() const;
    // "action" must be one of the three words; the others may be missing or null.
    static Decoded<MemoryUpdate> fromJson(const QJsonValue &value, const QString &path = {});
};

template <>
struct RawEnum<MemoryUpdate::Action> {
    using A = MemoryUpdate::Action;
    static constexpr std::pair<A, std::string_view> table[] = {
        {A::add, "add"}, {A::update, "update"}, {A::remove, "remove"}};
};

} // namespace orv
