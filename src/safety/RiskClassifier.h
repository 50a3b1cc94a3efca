#pragma once
// Gives every shell command line one RiskLevel: the single source of command risk.
// Stateless; its tables are built once on first use. Any thread.
#include "models/RiskLevel.h"

#include <QString>

namespace orv {

struct ParsedLine;

class RiskClassifier {
public:
    // blocked for an irreversible effect, a blocked phrase, a privileged destructive
    // call or a download piped into bash; otherwise the highest risk over every command
    // the line starts (read through wrappers), raised by what the line writes.
    [[nodiscard]] RiskLevel classify(const QString &command) const;

    // The risk of one command word sequence in the tables ("git", "kill -9", "brew
    // list"): the longest matching row wins, medium when no row matches.
    [[nodiscard]] static RiskLevel tableRisk(const QString &executable, const QStringList &arguments);
};

} // namespace orv
