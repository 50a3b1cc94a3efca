#pragma once
// One candidate of the command palette. The id starts with its kind's prefix and
// carries what running the item needs; two items are the same item when their ids are.
#include <QString>

#include <optional>

namespace orv {

struct CommandPaletteItem {
    // Declaration order is the kinds' fixed order; priority() ranks them against each other.
    enum class Kind { tab, block, historyCommand, skill, action, symbol, workspace, routine, snippet };

    QString id;
    Kind kind = Kind::action;
    QString title;
    std::optional<QString> subtitle;

    // Higher comes first among equal scores.
    static int priority(Kind kind);
    // "tab:", "block:", "history:", ...
    static QString prefix(Kind kind);

    bool operator==(const CommandPaletteItem &other) const { return id == other.id; }
};

} // namespace orv
