#pragma once
// Writes the file-manager status snapshot (finder-status.json) into the application-group
// folder: the watched folders' git state, numbered by a generation that keeps growing
// across launches, written atomically and only when badges or repositories changed.
// A pass runs 0.75 s after the last request, every 30 s once started, and at once on
// publishNow(); passes never overlap. Git, encoding and the write run on a worker; the
// object lives on the GUI thread and emits statusChanged() after every pass.
#include "integration/FinderSnapshot.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace orv {

class ConfigStore;
class TimerSource;

class FinderStatusPublisher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{750};
    static constexpr std::chrono::milliseconds kPeriod{30'000};
    static constexpr int kMaxConcurrentGit = 4;

    struct Services {
        ConfigStore &config;
        // The cockpit registry's folders, in registry order.
        std::function<QStringList()> workspaceRoots;
        // The recent folders, newest first.
        std::function<QStringList()> recentFolders;
        // The application-group folder, asked at every pass; none: nothing is written.
        std::function<std::optional<QString>()> container = {};
        TimerSource *timers = nullptr; // the system's when none
        // Called on a worker thread; the git collector's collectAll when empty.
        std::function<QList<FinderRepoStatus>(const QStringList &roots)> collect = {};
        std::function<QDateTime()> clock = {};
    };

    explicit FinderStatusPublisher(Services services, QObject *parent = nullptr);
    ~FinderStatusPublisher() override;

    void start();
    void setNeedsPublish();
    // One pass now, or one more after the pass under way.
    void publishNow();
    // Drops a pending request and writes a snapshot with badges off and no repository.
    void clear();

    // The folders a pass would collect now: the configured ones, else the registry's
    // projects followed by the ten newest recent folders; clean, without repeats.
    QStringList resolvedRoots() const;

    std::optional<QDateTime> lastPublishedAt() const { return m_lastPublishedAt; }
    int lastPublishedRepos() const { return m_lastPublishedRepos; }
    quint64 generation() const { return m_generation; }
    bool isPublishing() const { return m_isPublishing; }

Q_SIGNALS:
    // lastPublishedAt() and lastPublishedRepos() were set by a pass.
    void statusChanged();
    // A run of passes ended and none is owed.
    void idle();

private:
    struct Outcome;
    void performPublish();
    void finishPass(const Outcome &outcome);
    void schedulePeriodic(quint64 ticket);

    Services m_services;
    TimerSource &m_timers;
    std::optional<QDateTime> m_lastPublishedAt;
    int m_lastPublishedRepos = 0;
    quint64 m_generation = 0;
    // What the last file written held (badges, repositories); none after launch, so the
    // first pass always writes.
    std::optional<std::pair<bool, QList<FinderRepoStatus>>> m_lastWritten;
    bool m_fileGenerationSeen = false;
    bool m_isPublishing = false;
    bool m_needsAnotherPass = false;
    bool m_clearRequested = false;
    quint64 m_debounceTicket = 0;
    quint64 m_periodTicket = 0;
};

} // namespace orv
