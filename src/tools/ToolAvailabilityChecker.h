#pragma once
// Recognises a command that failed because a program is missing, and says how to get
// past it: run a bash builtin under bash, call a system tool by its full path, install
// a package with apt, or try a package of that name. Pure computation over the output
// and fixed tables; nothing looks at the disk. Any thread.
#include "models/CommandOutput.h"
#include "models/RiskLevel.h"

#include <QString>

#include <optional>

namespace orv {

enum class MissingToolKind { bashBuiltin, systemTool, aptPackage, unknown };

struct ToolInstallSuggestion {
    QString installCommand;
    QString description;
    RiskLevel risk = RiskLevel::low;
    std::optional<QString> alternativeCommand;
    MissingToolKind kind = MissingToolKind::unknown;

    bool operator==(const ToolInstallSuggestion &) const = default;
};

struct MissingToolInfo {
    QString toolName;
    QString failedCommand;
    std::optional<ToolInstallSuggestion> installSuggestion;
    bool canAutoApply = false;

    bool operator==(const MissingToolInfo &) const = default;
};

namespace ToolAvailabilityChecker {

// Nothing for a command that succeeded (and did not time out), printed nothing, or
// names no missing program in its output.
std::optional<MissingToolInfo> detectMissingTool(const CommandOutput &output);

// Every name gets a suggestion; `originalCommand` may be empty.
std::optional<ToolInstallSuggestion> suggestInstall(const QString &toolName, const QString &originalCommand);

} // namespace ToolAvailabilityChecker

} // namespace orv
