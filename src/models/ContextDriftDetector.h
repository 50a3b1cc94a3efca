#pragma once
// Compares the context a plan was approved against with the live tab, right before the
// plan runs; any drift stops the run. Stateless; reads the selected paths on the
// caller's thread.
#include "models/AgentContextSnapshot.h"
#include "platform/RawEnum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct TerminalTab;

struct ContextDrift {
    enum class Kind { tab, mode, directory, selection, editorFile, gitBranch, filesystem };

    Kind kind = Kind::tab;
    QString detail; // one sentence for the user

    bool operator==(const ContextDrift &) const = default;
};

template <>
struct RawEnum<ContextDrift::Kind> {
    using K = ContextDrift::Kind;
    static constexpr std::pair<K, std::string_view> table[] = {
        {K::tab, "tab"},           {K::mode, "mode"},           {K::directory, "directory"},
        {K::selection, "selection"}, {K::editorFile, "editorFile"}, {K::gitBranch, "gitBranch"},
        {K::filesystem, "filesystem"}};
};

namespace ContextDriftDetector {

// At most one drift per check, in the order tab, mode, directory, editorFile, selection,
// gitBranch, filesystem; empty when nothing changed. Paths are compared standardized;
// every other text exactly.
QList<ContextDrift> detect(const AgentContextSnapshot &snapshot, const TerminalTab &currentTab,
                           const QStringList &currentSelectedPaths, const std::optional<QString> &currentGitBranch);

} // namespace ContextDriftDetector

} // namespace orv
