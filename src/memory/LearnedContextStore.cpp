/*
 * Merges memories, lessons and history insights into uniform rows, and sends an action on a row
 * back to the store its origin names. all() converts the sources first, then filters by scope and
 * text, and sorts last. promote() writes a pinned memory and, once that is added, calls remove()
 * on the row it came from. An insight has no direct handle: remove() rebuilds one from the row, so
 * the row's category must still hold the raw kind.
 */
#include "memory/LearnedContextStore.h"

#include "memory/MemoryStore.h"
#include "memory/PersonalizationContext.h"
#include "memory/PersonalizationSources.h"
#include "platform/Graphemes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace orv {

// Filled by position, so the values must follow the field order of LearnedItem; the last three are
// canEdit, canDelete and canPromote. A memory cannot be promoted, being what promotion produces.
LearnedItem LearnedItem::fromMemory(const UserMemory &m)
{
    return LearnedItem{m.id, Origin::memory, m.content, QString(), toRaw(m.category), m.projectPath, m.hitCount,
                       m.pinned, m.updatedAt, true, true, false};
}

// Has no project path, so a lesson passes the global filter and every project filter.
LearnedItem LearnedItem::fromLearning(const Learning &l)
{
    return LearnedItem{l.id, Origin::learning, l.lesson, l.error, QString(), std::nullopt, l.hitCount, false,
                       l.timestamp, true, true, true};
}

// The category carries the raw kind, which remove() parses back when the row is dismissed.
LearnedItem LearnedItem::fromInsight(const HistoryInsight &i)
{
    return LearnedItem{i.id, Origin::insight, i.title, i.detail, toRaw(i.kind), std::nullopt, i.occurrences, false,
                       i.lastSeen, false, true, true};
}

LearnedContextStore::LearnedContextStore(MemoryStore &memories, LearningStore &learnings,
                                         const ProjectRulesLoader &rules, HistoryInsightsSource *insights,
                                         Clock clock)
    : m_memories(memories), m_learnings(learnings), m_rules(rules), m_insights(insights),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

QList<LearnedItem> LearnedContextStore::all(std::optional<LearnedItem::Origin> origin, const LearnedScopeFilter &scope,
                                            const QString &query) const
{
    using O = LearnedItem::Origin;
    QList<LearnedItem> rows;
    // An origin of projectRules enters none of the three branches and gives an empty list; that
    // row comes from projectRulesItem().
    if (!origin || *origin == O::memory) {
        for (const UserMemory &m : m_memories.all())
            rows.append(LearnedItem::fromMemory(m));
    }
    if (!origin || *origin == O::learning) {
        for (const Learning &l : m_learnings.allLearnings())
            rows.append(LearnedItem::fromLearning(l));
    }
    // Without a source the insights are simply left out, even when they alone were asked for.
    if ((!origin || *origin == O::insight) && m_insights) {
        const QSet<QString> dismissed = m_insights->dismissedKeys();
        for (const HistoryInsight &i : m_insights->report().insights) {
            if (!dismissed.contains(i.stableKey()))
                rows.append(LearnedItem::fromInsight(i));
        }
    }
    rows.removeIf([&](const LearnedItem &r) {
        switch (scope.kind) {
        case LearnedScopeFilter::Kind::all:
            return false;
        case LearnedScopeFilter::Kind::global:
            return r.projectPath.has_value();
        case LearnedScopeFilter::Kind::project:
            // Rows without a path, or with an empty one, belong to no particular project and stay
            // visible in each.
            if (!r.projectPath || r.projectPath->isEmpty())
                return false;
            return !PersonalizationContext::appliesTo(*r.projectPath, scope.path);
        }
        return false;
    });
    if (!query.isEmpty()) {
        const QString q = query.toLower();
        rows.removeIf([&](const LearnedItem &r) { return !r.title.toLower().contains(q) && !r.detail.toLower().contains(q); });
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LearnedItem &a, const LearnedItem &b) {
        // Rows equal in both pin and time keep the order they were gathered in: memories,
        // learnings, insights.
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.updatedAt > b.updatedAt;
    });
    return rows;
}

QList<LearnedItem> LearnedContextStore::recentAutoCaptures(int hours) const
{
    // Widened to 64 bits before multiplying, so a large hour count cannot overflow an int; 24
    // hours give 86400 seconds. A memory created exactly at the cutoff is left out.
    const QDateTime cutoff = m_clock().addSecs(-qint64(hours) * 3600);
    QList<LearnedItem> rows;
    for (const UserMemory &m : m_memories.all()) {
        if (m.source == MemorySource::auto_ && m.createdAt > cutoff)
            rows.append(LearnedItem::fromMemory(m));
    }
    // Creation time selects the rows, but the last update orders them, and pinned ones get no
    // precedence.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LearnedItem &a, const LearnedItem &b) { return a.updatedAt > b.updatedAt; });
    return rows;
}

std::optional<LearnedItem> LearnedContextStore::projectRulesItem(const std::optional<QString> &projectPath) const
{
    if (!projectPath || projectPath->isEmpty())
        return std::nullopt;
    const auto rules = m_rules.rules(*projectPath);
    if (!rules)
        return std::nullopt;
    LearnedItem item;
    // A fresh id on each call, so two items for the same unchanged file never compare equal.
    item.id = QUuid::createUuid();
    item.origin = LearnedItem::Origin::projectRules;
    item.title = PersonalizationContext::abbreviatedHome(rules->path);
    item.detail = Graphemes::prefix(rules->content, 200);
    // The dots show that text is missing, whether the loader cut it or the prefix above did;
    // exactly 200 characters from an uncut file get none.
    if (rules->truncated || Graphemes::count(rules->content) > 200)
        item.detail += QStringLiteral("...");
    item.category = QStringLiteral("rule");
    item.projectPath = QFileInfo(rules->path).path();
    item.pinned = true;
    const QFileInfo info(rules->path);
    // The clock steps in when the file has no readable modification time, for instance because it
    // has gone since it was loaded.
    item.updatedAt = info.lastModified().isValid() ? info.lastModified() : m_clock();
    return item;
}

void LearnedContextStore::remove(const LearnedItem &item)
{
    switch (item.origin) {
    case LearnedItem::Origin::memory:
        m_memories.remove(item.id);
        return;
    case LearnedItem::Origin::learning:
        m_learnings.remove(item.id);
        return;
    case LearnedItem::Origin::insight: {
        // A category that names no known kind, or a missing source, makes the call do nothing.
        const auto kind = fromRaw<HistoryInsight::Kind>(item.category);
        if (!kind || !m_insights)
            return;
        // Kind, title and detail come from the row; the id, severity and times are new and do not
        // reflect the original insight.
        HistoryInsight insight;
        insight.id = QUuid::createUuid();
        insight.kind = *kind;
        insight.severity = HistoryInsight::Severity::info;
        insight.title = item.title;
        insight.detail = item.detail;
        insight.firstSeen = insight.lastSeen = m_clock();
        m_insights->dismiss(insight);
        return;
    }
    case LearnedItem::Origin::projectRules:
        return; // the rules file is never deleted from here
    }
}

void LearnedContextStore::promote(const LearnedItem &item, PinScope scope, const std::optional<QString> &projectPath)
{
    QString text;
    MemoryCategory category;
    switch (item.origin) {
    case LearnedItem::Origin::learning:
        text = item.title;
        category = MemoryCategory::fact;
        break;
    case LearnedItem::Origin::insight:
        text = item.title + QStringLiteral(" — ") + item.detail;
        category = MemoryCategory::preference;
        break;
    default:
        return;
    }
    // Project scope without a path gives no folder either, the same as global scope.
    const std::optional<QString> folder = scope == PinScope::project ? projectPath : std::nullopt;
    // The source row goes only after the memory was added, so a refused add loses nothing. A
    // lesson is deleted by this, an insight dismissed.
    if (m_memories.add(text, category, MemorySource::explicit_, true, folder))
        remove(item);
}

} // namespace orv
