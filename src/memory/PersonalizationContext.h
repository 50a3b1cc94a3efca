#pragma once
// What the application knows about the user, as prompt text: the memory block of the
// user prompt and the personal part of the system prompt (stable profile, persona,
// custom instructions, the project's rules, the machine's profile, the history insights
// and, with automatic capture on, the protocol that asks the model for memoryUpdates).
// Memories, lessons and the rules file are fenced as untrusted data. Each block ends with
// its own blank line; an empty text means nothing to add.
//
// currentSnapshot() reads the settings and stores (GUI thread, or handed over to it);
// the block builders read only the snapshot and may run on any thread.
#include "memory/LearningStore.h"
#include "models/HistoryInsight.h"
#include "models/PersonalityStyle.h"
#include "models/SystemProfile.h"
#include "models/UserMemory.h"

#include <QList>
#include <QString>

#include <optional>

namespace orv {

class ConfigStore;
class MemoryStore;
class CockpitProfileStore;
class ProjectRulesLoader;
class HistoryInsightsSource;
class SystemProfileSource;

namespace PersonalizationContext {

// Caps on the fenced memories and lessons, in characters as a person counts them.
inline constexpr qsizetype kMemoriesCap = 16000;
inline constexpr qsizetype kLessonsCap = 6000;

struct Snapshot {
    PersonalityStyle style = PersonalityStyle::direct;
    QString customInstructions;
    QList<UserMemory> memories; // pinned first, then most recently updated; empty with memory off
    bool memoryEnabled = true;
    bool memoryAutoCapture = true;
    std::optional<SystemProfile> systemProfile;
    QList<HistoryInsight> historyInsights;
    QString stableText; // the stable profile (or its default)
};

// The machine's profile and the history insights come from the sources given, if any.
Snapshot currentSnapshot(const ConfigStore &config, MemoryStore &memories, const CockpitProfileStore &profile,
                         SystemProfileSource *systemProfile = nullptr, HistoryInsightsSource *insights = nullptr);

QString memoryBlock(const Snapshot &snapshot, const std::optional<QString> &projectPath);
QString systemBlock(const Snapshot &snapshot, const std::optional<QString> &projectDirectory,
                    const ProjectRulesLoader &rules);
QString projectRulesBlock(const std::optional<QString> &directory, const ProjectRulesLoader &rules);
QString systemProfileBlock(const Snapshot &snapshot);
QString historyInsightsBlock(const Snapshot &snapshot);
// The lessons an agent run starts with, fenced.
QString learningsBlock(const QList<Learning> &learnings);

// Labels shown to the model and in the panes.
QString personaLine(PersonalityStyle style);
QString styleDisplayName(PersonalityStyle style);
QString categoryLabel(MemoryCategory category);
QString insightKindLabel(HistoryInsight::Kind kind);
QString severityLabel(HistoryInsight::Severity severity);
QString toolCategoryLabel(SystemProfile::DetectedTool::Category category);
// A path under the home folder with the home written as "~".
QString abbreviatedHome(const QString &path);
// Whether a memory of `memoryPath` applies in `folder`: the same folder or one below it.
bool appliesTo(const QString &memoryPath, const QString &folder);

} // namespace PersonalizationContext
} // namespace orv
