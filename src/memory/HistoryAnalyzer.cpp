/*
 * Builds insight reports on a single worker thread and brings each back to the GUI thread to be
 * shown and saved. A request, direct or delayed, takes a ticket in start; the worker builds and
 * encodes the report, and a queued call to finish publishes it unless a newer one is on show. The
 * mutex guards only the report, so the counters and the history provider must stay on the GUI
 * thread. The saved report is loaded at construction, so there can be something to show before the
 * first analysis.
 */
#include "memory/HistoryAnalyzer.h"

#include "config/DismissedInsightsStore.h"
#include "config/StoreWriter.h"
#include "memory/HistoryReportBuilder.h"
#include "models/HistoryEntry.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"
#include "platform/SystemFacts.h"
#include "platform/TimerSource.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace orv {

struct HistoryAnalyzer::Private {
    Private(const QString &directory, StoreWriter &writer, DismissedInsightsStore &dismissed, TimerSource &timers)
        : path(directory + QStringLiteral("/history_analysis.json")), writer(writer), dismissed(dismissed),
          timers(timers)
    {
    }

    const QString path;
    StoreWriter &writer;
    DismissedInsightsStore &dismissed;
    TimerSource &timers;
    // May be unset; the methods that use it then work with an empty history.
    HistoryProvider history;

    // GUI thread only.
    quint64 pendingSchedule = 0; // the scheduled request that may still start
    quint64 requested = 0;       // tickets handed to analyses, in request order
    quint64 published = 0;       // ticket of the report on show
    // Counts analyses waiting for the worker as well as the one on it.
    int running = 0;

    // Read from any thread, written on the GUI thread.
    mutable std::mutex mutex;
    HistoryAnalysisReport report;
};

HistoryAnalyzer::HistoryAnalyzer(const QString &baseDirectory, StoreWriter &writer, DismissedInsightsStore &dismissed,
                                 TimerSource &timers, QObject *parent)
    : HistoryInsightsSource(parent), d(std::make_unique<Private>(baseDirectory, writer, dismissed, timers))
{
    // One thread makes analyses run one at a time, in the order requested.
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("com.vorda.historyanalyzer"));
    loadFromDisk();
}

HistoryAnalyzer::~HistoryAnalyzer()
{
    // The worker's task uses this object, so it must end before the members go. A finish call
    // still queued is dropped by Qt together with its receiver, and that report is neither shown
    // nor saved.
    m_worker.waitForDone();
}

void HistoryAnalyzer::setHistoryProvider(HistoryProvider provider)
{
    d->history = std::move(provider);
}

QString HistoryAnalyzer::filePath() const
{
    return d->path;
}

void HistoryAnalyzer::loadFromDisk()
{
    if (!d->writer.exists(d->path))
        return;
    const auto bytes = d->writer.read(d->path);
    if (!bytes)
        return; // unreadable: as if missing, the next report replaces it
    QString error;
    if (const auto doc = parseJson(*bytes); !doc) {
        error = doc.error();
    } else if (!doc->isObject()) {
        error = QStringLiteral("expected a report object");
    } else if (auto report = HistoryAnalysisReport::fromJson(doc->object()); !report) {
        error = report.error().description();
    } else {
        std::lock_guard lock(d->mutex);
        d->report = std::move(*report);
        return;
    }
    // The report stays empty and the damaged file stays in place until a later analysis is written
    // over it.
    qCCritical(OrvLog::config, "Failed to load history_analysis.json: %s", qUtf8Printable(error));
}

void HistoryAnalyzer::scheduleAnalysis(const QList<HistoryEntry> &entries, int delayMs)
{
    // Each new request outdates the earlier ones: after two calls the first timer holds 1, finds 2
    // and does nothing. A direct analyze does not touch this number, so a scheduled run still
    // follows it.
    const quint64 token = ++d->pendingSchedule;
    d->timers.singleShot(std::chrono::milliseconds(std::max(delayMs, 0)), this, [this, token, entries] {
        if (token == d->pendingSchedule)
            start(entries);
    });
}

void HistoryAnalyzer::analyze(const QList<HistoryEntry> &entries)
{
    start(entries);
}

void HistoryAnalyzer::start(const QList<HistoryEntry> &entries)
{
    const quint64 ticket = ++d->requested;
    // Only the step from 0 to 1 changes isAnalyzing, so further requests stay silent.
    if (d->running++ == 0)
        Q_EMIT changed();
    m_worker.start([this, ticket, entries] {
        const auto manager = SystemFacts::packageManager();
        HistoryAnalysisReport report = HistoryReportBuilder::buildReport(entries, manager ? manager->name : QString());
        // Encoded here too, so the GUI thread only hands the bytes to the writer.
        QByteArray bytes;
        // bytes stays empty when the report cannot be encoded, and finish takes that as the sign
        // not to write.
        if (const auto json = report.toJson())
            bytes = indentedJson(QJsonDocument(*json));
        // Queued to this object's thread, because finish changes counters that no lock guards.
        QMetaObject::invokeMethod(
            this, [this, ticket, report = std::move(report), bytes] { finish(ticket, report, bytes); },
            Qt::QueuedConnection);
    });
}

void HistoryAnalyzer::finish(quint64 ticket, const HistoryAnalysisReport &report, const QByteArray &bytes)
{
    --d->running;
    // After ticket 3 is on show, a late 2 would only lower the running count. One worker already
    // delivers in order; the test keeps this true if it is given more threads.
    if (ticket > d->published) {
        d->published = ticket;
        {
            std::lock_guard lock(d->mutex);
            d->report = report;
        }
        // The report is on show by now, so a failed save costs only its return after a restart.
        if (bytes.isEmpty())
            qCCritical(OrvLog::config, "Failed to save history_analysis.json: %s", "a rate is not a finite number");
        else
            (void)d->writer.write(d->path, bytes, StoreWriter::Folder::create); // the writer reports a failure
    }
    // Sent for a dropped report too, since the running count fell.
    Q_EMIT changed();
}

HistoryAnalysisReport HistoryAnalyzer::report() const
{
    // The copy is made under the lock, so callers can go through it while a newer report is
    // published.
    std::lock_guard lock(d->mutex);
    return d->report;
}

bool HistoryAnalyzer::isAnalyzing() const
{
    return d->running > 0;
}

QList<HistoryInsight> HistoryAnalyzer::topActionable(int limit) const
{
    const QList<HistoryInsight> all = report().insights;
    const QSet<QString> dismissed = d->dismissed.keys();
    QList<HistoryInsight> out;
    for (const HistoryInsight &i : all) {
        if (i.severity != HistoryInsight::Severity::info && !dismissed.contains(i.stableKey()))
            out.append(i);
    }
    // A report read back from a file may come in any order.
    sortByPriority(out);
    // A negative limit works like 0 and gives an empty list.
    if (out.size() > limit)
        out.resize(std::max(limit, 0));
    return out;
}

QSet<QString> HistoryAnalyzer::dismissedKeys() const
{
    return d->dismissed.keys();
}

void HistoryAnalyzer::dismiss(const HistoryInsight &insight)
{
    // The report itself is left alone: topActionable filters by key, so the insight stays hidden
    // in later reports that give it the same key.
    d->dismissed.dismiss(insight);
    Q_EMIT changed();
}

bool HistoryAnalyzer::historyIsEmpty() const
{
    return !d->history || d->history().isEmpty();
}

void HistoryAnalyzer::analyze()
{
    // An empty history is analysed as well, and its report replaces the one on show.
    start(d->history ? d->history() : QList<HistoryEntry>());
}

void HistoryAnalyzer::scheduleAnalysis(int delayMs)
{
    // The history is read now, not when the timer fires, so entries added during the delay are not
    // in this run.
    scheduleAnalysis(d->history ? d->history() : QList<HistoryEntry>(), delayMs);
}

} // namespace orv

#include "moc_HistoryAnalyzer.cpp"
