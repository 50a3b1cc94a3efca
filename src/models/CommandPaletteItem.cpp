/*
 * Maps each item kind to its rank and to the prefix of its id; several kinds share a rank, so an
 * order by rank alone leaves ties.
 */
#include "models/CommandPaletteItem.h"

namespace orv {

int CommandPaletteItem::priority(Kind kind)
{
    switch (kind) {
    case Kind::action:
    case Kind::workspace: return 6;
    case Kind::tab:
    case Kind::routine: return 5;
    case Kind::symbol: return 4;
    case Kind::skill:
    case Kind::snippet: return 3;
    case Kind::block: return 2;
    case Kind::historyCommand: return 1;
    }
    // Reached only by a value outside the enumeration, which then ranks below the lowest kind.
    // Without a default label the compiler can warn of a kind left out.
    return 0;
}

QString CommandPaletteItem::prefix(Kind kind)
{
    switch (kind) {
    case Kind::tab: return QStringLiteral("tab:");
    case Kind::block: return QStringLiteral("block:");
    case Kind::historyCommand: return QStringLiteral("history:");
    case Kind::skill: return QStringLiteral("skill:");
    case Kind::action: return QStringLiteral("action:");
    case Kind::symbol: return QStringLiteral("symbol:");
    case Kind::workspace: return QStringLiteral("workspace:");
    case Kind::routine: return QStringLiteral("routine:");
    case Kind::snippet: return QStringLiteral("snippet:");
    }
    return {};
}

} // namespace orv
