/*
 * Funnels debounced, periodic, direct and clearing requests into publishNow(), which lets one pass
 * run and remembers at most one more. performPublish() gathers what the pass needs on the object's
 * thread and hands it to a worker, which reports back through an Outcome instead of touching
 * members. finishPass() takes the generation and, after a write, the new basis for comparison into
 * the members, then starts the owed pass or emits idle(). Timers are not cancelled: a callback
 * compares the ticket it was armed with against the current one and does nothing if they differ.
 */
#include "integration/FinderStatusPublisher.h"

#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "integration/FinderGitStatusCollector.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/GroupContainerPath.h"
#include "platform/OrvLog.h"
#include "platform/TimerSource.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

namespace orv {

namespace {

constexpr int kRecentFoldersWatched = 10;

// The stored generation as an exact unsigned 64-bit number; anything else counts as 0.
quint64 storedGeneration(const ConfigStore &config)
{
    const std::optional<QString> text = config.text(Settings::finderSnapshotGeneration.key);
    if (!text)
        return 0;
    bool ok = false;
    const quint64 value = text->trimmed().toULongLong(&ok);
    // The sign test holds a negative text at 0 whatever the parser makes of it.
    return ok && !text->trimmed().startsWith(u'-') ? value : 0;
}

} // namespace

// What the worker hands to finishPass(). The generation, time and repositories are filled in for
// every kind, so an unchanged or failed pass still updates the status shown.
struct FinderStatusPublisher::Outcome {
    enum class Kind { written, unchanged, failed } kind = Kind::unchanged;
    QString error;
    quint64 generation = 0;
    QDateTime publishedAt;
    bool badgesEnabled = false;
    QList<FinderRepoStatus> repos;
};

// m_timers is bound from m_services, so m_services must stay declared before it in the class.
FinderStatusPublisher::FinderStatusPublisher(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_timers(m_services.timers ? *m_services.timers : TimerSource::system())
{
    if (!m_services.container)
        m_services.container = [] { return AppPaths::groupContainer(); };
    if (!m_services.collect) {
        m_services.collect = [](const QStringList &roots) {
            return FinderGitStatusCollector().collectAll(roots, kMaxConcurrentGit);
        };
    }
    if (!m_services.clock)
        m_services.clock = [] { return QDateTime::currentDateTimeUtc(); };
    // Only a starting point: the first pass also looks at the number in the file.
    m_generation = storedGeneration(m_services.config);
}

FinderStatusPublisher::~FinderStatusPublisher() = default;

void FinderStatusPublisher::start()
{
    // The first pass waits for the debounce, while the period counts from this call. A second
    // start() takes a new ticket, so the older chain ends at its next firing and passes are not
    // doubled.
    setNeedsPublish();
    schedulePeriodic(++m_periodTicket);
}

void FinderStatusPublisher::schedulePeriodic(quint64 ticket)
{
    m_timers.singleShot(kPeriod, this, [this, ticket] {
        if (ticket != m_periodTicket)
            return; // a newer start() owns the period now
        publishNow();
        schedulePeriodic(ticket);
    });
}

void FinderStatusPublisher::setNeedsPublish()
{
    // Each request outdates the timers before it: requests at 0 ms and 500 ms give a single pass
    // at 1250 ms.
    const quint64 ticket = ++m_debounceTicket;
    m_timers.singleShot(kDebounce, this, [this, ticket] {
        if (ticket == m_debounceTicket)
            publishNow();
    });
}

void FinderStatusPublisher::publishNow()
{
    if (m_isPublishing) {
        // The running pass has already copied its roots and settings, so a later request needs a
        // fresh one. Several requests meanwhile still add up to one more pass.
        m_needsAnotherPass = true;
        return;
    }
    m_isPublishing = true;
    m_needsAnotherPass = false;
    performPublish();
}

void FinderStatusPublisher::clear()
{
    ++m_debounceTicket; // the pending request is dropped
    if (!m_services.container())
        return;
    // If a pass is under way, the flag waits for the owed pass, where performPublish() reads it.
    m_clearRequested = true;
    publishNow();
}

QStringList FinderStatusPublisher::resolvedRoots() const
{
    QStringList roots = m_services.config.get(Settings::finderWatchedRoots);
    if (roots.isEmpty()) {
        if (m_services.workspaceRoots)
            roots << m_services.workspaceRoots();
        if (m_services.recentFolders)
            roots << m_services.recentFolders().mid(0, kRecentFoldersWatched);
    }
    QStringList result;
    QSet<QString> seen;
    for (const QString &root : std::as_const(roots)) {
        if (root.isEmpty())
            continue;
        // Cleaned before the comparison, so "/a/b/" and "/a//b" are one folder; the first
        // occurrence fixes its place.
        const QString clean = QDir::cleanPath(root);
        if (!seen.contains(clean)) {
            seen.insert(clean);
            result << clean;
        }
    }
    return result;
}

void FinderStatusPublisher::performPublish()
{
    const std::optional<QString> container = m_services.container();
    if (!container) {
        qCWarning(OrvLog::general, "Finder: container do App Group indisponível");
        // The flags are reset before idle() goes out, so a slot that calls publishNow() starts a
        // pass instead of queueing behind one that has ended.
        m_clearRequested = false;
        m_isPublishing = false;
        m_needsAnotherPass = false;
        Q_EMIT idle();
        return;
    }
    // A clear overrides the setting for this pass only, because the flag is consumed on the next
    // line.
    const bool badges = !m_clearRequested && m_services.config.get(Settings::finderBadgesEnabled);
    m_clearRequested = false;
    const QStringList roots = badges ? resolvedRoots() : QStringList();
    const QString file = *container + u'/' + QLatin1StringView(GroupContainerPath::kFinderStatusFile);

    auto *watcher = new QFutureWatcher<Outcome>(this);
    // Connected before setFuture(), so a pass that finishes quickly is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishPass(watcher->result());
    });
    // Captured by value, since the members belong to the object's thread. The clock is also called
    // here, so publishedAt is when the pass began, not when the file was written.
    watcher->setFuture(QtConcurrent::run(
        [collect = m_services.collect, roots, badges, file, folder = *container, lastWritten = m_lastWritten,
         generation = m_generation, readFileGeneration = !m_fileGenerationSeen, now = m_services.clock()] {
            Outcome outcome;
            outcome.badgesEnabled = badges;
            outcome.publishedAt = now;
            if (badges) {
                outcome.repos = collect(roots);
                // Sorted, so the same repositories finishing in another order are not a change.
                std::sort(outcome.repos.begin(), outcome.repos.end(),
                          [](const FinderRepoStatus &a, const FinderRepoStatus &b) { return a.root < b.root; });
            }
            quint64 base = generation;
            if (readFileGeneration) {
                // The file may be newer than the setting (a setting lost or never saved):
                // the extension only takes a generation above the one it holds.
                QFile existing(file);
                if (existing.open(QIODevice::ReadOnly)) {
                    if (const std::optional<quint64> onDisk = FinderSnapshot::generationOf(existing.readAll()))
                        base = std::max(base, *onDisk);
                }
            }
            // With 5 in the setting and 9 in the file, the base is 9 and this pass takes 10. At
            // the maximum the number stays put, as adding 1 would wrap to 0.
            outcome.generation = base == std::numeric_limits<quint64>::max() ? base : base + 1;
            // Equal content returns with the new number but no write, so the numbers seen in the
            // file can have gaps.
            if (lastWritten && lastWritten->first == badges && lastWritten->second == outcome.repos)
                return outcome;
            FinderSnapshot snapshot;
            snapshot.generation = outcome.generation;
            snapshot.publishedAt = now;
            snapshot.badgesEnabled = badges;
            snapshot.repos = outcome.repos;
            if (!AppPaths::ensurePrivateDirectory(folder)) {
                outcome.kind = Outcome::Kind::failed;
                outcome.error = QStringLiteral("não foi possível criar a pasta %1").arg(folder);
                return outcome;
            }
            if (auto written = writeFileAtomically(file, snapshot.toJson()); !written) {
                outcome.kind = Outcome::Kind::failed;
                outcome.error = written.error();
                return outcome;
            }
            outcome.kind = Outcome::Kind::written;
            return outcome;
        }));
}

void FinderStatusPublisher::finishPass(const Outcome &outcome)
{
    m_generation = outcome.generation;
    m_fileGenerationSeen = true;
    switch (outcome.kind) {
    case Outcome::Kind::written:
        // Only a real write moves this basis. After a failure it keeps the older content, so the
        // next pass tries the write again.
        m_lastWritten = std::make_pair(outcome.badgesEnabled, outcome.repos);
        // Decimal text, written without announcing: no view shows it.
        m_services.config.setText(Settings::finderSnapshotGeneration.key, QString::number(outcome.generation), false);
        break;
    case Outcome::Kind::failed:
        qCWarning(OrvLog::general, "Finder: falha ao publicar snapshot: %s", qUtf8Printable(outcome.error));
        break;
    case Outcome::Kind::unchanged:
        break;
    }
    m_lastPublishedRepos = int(outcome.repos.size());
    m_lastPublishedAt = outcome.publishedAt;
    // Emitted before the owed pass is tested, so a slot that calls publishNow() is served right
    // below. m_isPublishing stays true until no pass is owed.
    Q_EMIT statusChanged();
    if (m_needsAnotherPass) {
        m_needsAnotherPass = false;
        performPublish();
        return;
    }
    m_isPublishing = false;
    Q_EMIT idle();
}

} // namespace orv

#include "moc_FinderStatusPublisher.cpp"
