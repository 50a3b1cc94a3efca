#pragma once
// One list of everything the agent learnt about the user: memories, lessons from failed
// commands, history insights and the project's rules file, each as a LearnedItem with the
// actions it allows; and the deletions and promotions applied back to the owning stores.
// No state of its own: every call reads the stores afresh. GUI thread.
#include "memory/LearningStore.h"
#include "memory/ProjectRulesLoader.h"
#include "models/HistoryInsight.h"
#include "models/UserMemory.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

class MemoryStore;
class HistoryInsightsSource;

struct LearnedItem {
    enum class Origin { memory, learning, insight, projectRules };
    QUuid id;
    Origin origin = Origin::memory;
    QString title;
    QString detail;
    QString category;
    std::optional<QString> projectPath;
    qint64 occurrences = 0;
    bool pinned = false;
    QDateTime updatedAt;
    bool canEdit = false;
    bool canDelete = false;
    bool canPromote = false;
    bool operator==(const LearnedItem &) const = default;

    static LearnedItem fromMemory(const UserMemory &m);
    static LearnedItem fromLearning(const Learning &l);
    static LearnedItem fromInsight(const HistoryInsight &i);
};

template <>
struct RawEnum<LearnedItem::Origin> {
    using O = LearnedItem::Origin;
    static constexpr std::pair<O, std::string_view> table[] = {
        {O::memory, "memory"}, {O::learning, "learning"}, {O::insight, "insight"}, {O::projectRules, "projectRules"}};
};

struct LearnedScopeFilter {
    enum class Kind { all, global, project };
    Kind kind = Kind::all;
    QString path; // project only; may be empty
    static LearnedScopeFilter allScopes() { return {Kind::all, {}}; }
    static LearnedScopeFilter globalOnly() { return {Kind::global, {}}; }
    static LearnedScopeFilter project(const QString &path) { return {Kind::project, path}; }
};

enum class PinScope { project, global };

class LearnedContextStore {
public:
    // `insights` may be null while the history analysis is not available.
    using Clock = std::function<QDateTime()>;
    LearnedContextStore(MemoryStore &memories, LearningStore &learnings, const ProjectRulesLoader &rules,
                        HistoryInsightsSource *insights, Clock clock = {});

    void setInsightsSource(HistoryInsightsSource *insights) { m_insights = insights; }

    // Rows of memories, learnings and undismissed insights passing the filters: pinned
    // first, then the latest updatedAt; stable.
    QList<LearnedItem> all(std::optional<LearnedItem::Origin> origin, const LearnedScopeFilter &scope,
                           const QString &query) const;
    // Memories captured automatically and created within the last `hours` hours.
    QList<LearnedItem> recentAutoCaptures(int hours) const;
    std::optional<LearnedItem> projectRulesItem(const std::optional<QString> &projectPath) const;
    void remove(const LearnedItem &item);
    void promote(const LearnedItem &item, PinScope scope, const std::optional<QString> &projectPath);

private:
    MemoryStore &m_memories;
    LearningStore &m_learnings;
    const ProjectRulesLoader &m_rules;
    HistoryInsightsSource *m_insights;
    Clock m_clock;
};

} // namespace orv
