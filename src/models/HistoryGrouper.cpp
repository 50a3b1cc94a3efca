/*
 * Turns a flat history into conversations in two steps: one backward walk sorts the entries into
 * buckets by tab id, then each bucket becomes a named group. The walk runs from newest to oldest,
 * so position 0 of a bucket is its latest entry. The naming, lastActivity() and firstActivity()
 * depend on that order and compare no times.
 */
#include "models/HistoryGrouper.h"

#include "platform/Uuid.h"

using namespace Qt::StringLiterals;

namespace orv {

namespace {
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}
} // namespace

QDateTime HistoryGroup::lastActivity() const
{
    return entries.isEmpty() ? distantPast() : entries.first().timestamp;
}

QDateTime HistoryGroup::firstActivity() const
{
    return entries.isEmpty() ? distantPast() : entries.last().timestamp;
}

QString HistoryGroup::subtitle(const QDateTime &now) const
{
    const QDateTime last = lastActivity().toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = last.toString(u"HH:mm"_s);
    if (last.date() == today)
        return u"Hoje · "_s + time;
    // Calendar days in local time are compared, not elapsed hours: at 00:01 an entry from 23:59
    // already counts as yesterday's.
    if (last.date() == today.addDays(-1))
        return u"Ontem · "_s + time;
    return last.toString(u"dd/MM HH:mm"_s);
}

QList<HistoryGroup> HistoryGrouper::group(const QList<HistoryEntry> &entries,
                                          const QHash<QUuid, QString> &currentTabTitles,
                                          const QHash<QUuid, QString> &conversationTitles)
{
    // Buckets in the order their most recent entry is met, walking newest to oldest.
    QList<QList<HistoryEntry>> buckets;
    QHash<QUuid, qsizetype> bucketOfTab;
    qsizetype legacyBucket = -1;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        qsizetype *slot = nullptr;
        if (it->tabId) {
            auto found = bucketOfTab.find(*it->tabId);
            if (found == bucketOfTab.end())
                found = bucketOfTab.insert(*it->tabId, -1);
            slot = &found.value();
        } else {
            slot = &legacyBucket;
        }
        // -1 marks a tab with no bucket yet. Tabs A, B, A from oldest to newest give A index 0
        // with two entries and B index 1 with one.
        if (*slot < 0) {
            *slot = buckets.size();
            buckets.append(QList<HistoryEntry>());
        }
        buckets[*slot].append(*it);
    }

    QList<HistoryGroup> groups;
    groups.reserve(buckets.size());
    for (QList<HistoryEntry> &bucket : buckets) {
        // No bucket is empty, since one is created just before its first append, so first() needs
        // no check.
        const HistoryEntry &first = bucket.first();
        HistoryGroup g;
        g.id = first.tabId ? uuidText(*first.tabId) : HistoryGroup::kLegacyId;
        g.tabId = first.tabId;
        if (first.tabId && currentTabTitles.contains(*first.tabId))
            g.tabName = currentTabTitles.value(*first.tabId);
        else if (first.tabTitle && !first.tabTitle->isEmpty())
            g.tabName = *first.tabTitle;
        else
            g.tabName = u"Aba removida"_s;
        // value() gives an empty string for an unknown tab, which then leaves titleFromLLM false.
        const QString stored = first.tabId ? conversationTitles.value(*first.tabId) : QString();
        g.titleFromLLM = !stored.isEmpty();
        g.title = g.titleFromLLM ? stored : g.tabName;
        // Moved last, because `first` refers into this bucket.
        g.entries = std::move(bucket);
        groups.append(std::move(g));
    }
    return groups;
}

} // namespace orv
