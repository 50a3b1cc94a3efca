/*
 * Collects the differences between a plan's recorded context and the tab as it is now. The checks
 * are independent: none ends the others, so one call reports every kind of drift it finds, each
 * with a Portuguese sentence. The last check captures each recorded target from disk again, so its
 * cost grows with the number of targets and the size of the files it hashes.
 */
#include "models/ContextDriftDetector.h"

#include "models/TerminalTab.h"
#include "platform/PathText.h"

#include <QSet>

namespace orv::ContextDriftDetector {

namespace {

// As a set, so that neither the order of the paths nor a repeated path counts as a change.
QSet<QString> standardizedSet(const QStringList &paths)
{
    QSet<QString> set;
    for (const QString &p : paths)
        set.insert(PathText::standardized(p));
    return set;
}

} // namespace

QList<ContextDrift> detect(const AgentContextSnapshot &snapshot, const TerminalTab &currentTab,
                           const QStringList &currentSelectedPaths, const std::optional<QString> &currentGitBranch)
{
    using Kind = ContextDrift::Kind;
    QList<ContextDrift> drifts;

    if (snapshot.tabId != currentTab.id)
        drifts.append({Kind::tab, QStringLiteral("A aba ativa não é a dona do plano.")});
    if (snapshot.tabMode != toRaw(currentTab.tabMode))
        drifts.append({Kind::mode, QStringLiteral("O modo da aba mudou.")});
    if (PathText::standardized(snapshot.currentDirectory) != PathText::standardized(currentTab.currentDirectory))
        drifts.append({Kind::directory, QStringLiteral("O diretório da aba mudou.")});

    const auto &before = snapshot.editorFilePath;
    const auto &now = currentTab.editorFilePath;
    // An editor file opened or closed since the snapshot is a drift too; the paths are compared
    // only when both exist.
    if (before.has_value() != now.has_value() ||
        (before && now && PathText::standardized(*before) != PathText::standardized(*now)))
        drifts.append({Kind::editorFile, QStringLiteral("O arquivo ativo do editor mudou.")});

    if (standardizedSet(snapshot.selectedPaths) != standardizedSet(currentSelectedPaths))
        drifts.append({Kind::selection, QStringLiteral("A seleção/alvo mudou após a aprovação.")});

    // Only git tabs record a branch, whatever the caller passes for another mode.
    const std::optional<QString> branchNow =
        currentTab.tabMode == TabMode::git ? currentGitBranch : std::optional<QString>{};
    // Two empty values are equal; a recorded branch against a tab no longer in git mode is a
    // drift.
    if (snapshot.gitBranch != branchNow)
        drifts.append({Kind::gitBranch, QStringLiteral("A branch Git mudou após a aprovação.")});

    QStringList changed;
    // Without recorded fingerprints the loop runs over an empty list and reports nothing.
    for (const ContextTargetFingerprint &recorded : snapshot.targetFingerprints.value_or(QList<ContextTargetFingerprint>{})) {
        if (ContextTargetFingerprint::capture(recorded.path) != recorded)
            changed.append(recorded.path);
    }
    if (!changed.isEmpty()) {
        drifts.append({Kind::filesystem,
                       QStringLiteral("Alvo alterado externamente: ") + changed.join(QStringLiteral(", ")) +
                           QLatin1Char('.')});
    }
    return drifts;
}

} // namespace orv::ContextDriftDetector
