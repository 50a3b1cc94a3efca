/*
 * Answers the tools' safety questions by handing them to RiskClassifier and PathBoundary, with no
 * rules or state of its own.
 */
#include "tools/ToolSafety.h"

#include "models/RiskLevel.h"
#include "safety/PathBoundary.h"
#include "safety/RiskClassifier.h"

namespace orv::ToolSafety {

bool isBlocked(const QString &command)
{
    return RiskClassifier().classify(command) == RiskLevel::blocked;
}

QString canonical(const QString &path)
{
    return PathBoundary::canonical(path);
}

std::optional<QString> violation(const QString &path, const QString &root)
{
    const auto verdict = PathBoundary(root).validate(path);
    // The sense flips here: a successful validation returns nullopt, a refusal its description.
    if (verdict)
        return std::nullopt;
    return verdict.error().errorDescription();
}

} // namespace orv::ToolSafety
