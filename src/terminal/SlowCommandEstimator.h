#pragma once
// Guesses, from its text alone, whether a command line will take long, so that the
// agent can say so before running it. Pure; never runs anything.
#include <QString>

#include <optional>

namespace orv {

struct SlowCommandEstimate {
    enum class Kind { mayTakeAWhile, likelySlow, verySlow, none };

    Kind kind = Kind::none;
    QString reason; // Portuguese; empty for none

    static SlowCommandEstimate none() { return {}; }

    // The status line shown before the command runs; nothing for none.
    std::optional<QString> warningText() const;

    bool operator==(const SlowCommandEstimate &) const = default;
};

namespace SlowCommandClassifier {

SlowCommandEstimate classify(const QString &command);

} // namespace SlowCommandClassifier

} // namespace orv
