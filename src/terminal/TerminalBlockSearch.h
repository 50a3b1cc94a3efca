#pragma once
// Finds the blocks whose command or output contains a query, ignoring case and
// accents. Pure: no state, safe on any thread.
#include "terminal/TerminalBlock.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

class TerminalBlockSearch {
public:
    struct Hit {
        TerminalBlock block;
        // The first output line that matched, trimmed of spaces and tabs.
        std::optional<QString> excerpt;
        bool matchedCommand = false;

        bool operator==(const Hit &) const = default;
    };

    // Blocks are visited last to first (newest first for a list kept oldest first);
    // the first `limit` hits are returned. An empty query finds nothing.
    static QList<Hit> search(const QString &query, const QList<TerminalBlock> &blocks, qsizetype limit);

    // The text compared: accents and cedillas removed, case folded.
    static QString fold(const QString &text);
};

} // namespace orv
