#pragma once
// Gives every shell command line one RiskLevel: the single source of command risk.
// Stateless; its tables are built once on first use (thread-safe), so it may be called
// from any thread at once.
#include "models/RiskLevel.h"

#include <QString>

namespace orv {

// A risk with the reason that set it, in words for the person who approves.
struct RiskAssessment {
    RiskLevel risk = RiskLevel::medium;
    QString reason;
    bool readsSecret = false; // reads where credentials live: asks first in every mode
    bool operator==(const RiskAssessment &) const = default;
};

class RiskClassifier {
public:
    // Past this many characters a line is not read any further: the part read is judged
    // as usual and the line is at least high. Reading is linear in the part read.
    static constexpr qsizetype kMaxParsedLength = 16 * 1024;

    // blocked for an irreversible effect, a blocked phrase, a privileged destructive
    // call or a download run as code; otherwise the highest risk over every command the
    // line starts (read through wrappers), raised by what the line writes, reads, runs
    // through embedded scripts and sends over the network.
    [[nodiscard]] RiskLevel classify(const QString &command) const;
    // The same risk, with the reason of the rule that set it.
    [[nodiscard]] RiskAssessment assess(const QString &command) const;

    // The risk of one command word sequence in the tables ("git", "kill -9", "brew
    // list"): the longest matching row wins, medium when no row matches.
    [[nodiscard]] static RiskLevel tableRisk(const QString &executable, const QStringList &arguments);
};

} // namespace orv
