/*
 * Keeps usage counters in memory and mirrors them to one JSON file. The constructor loads the file
 * once; after that each record method checks isEnabled, updates the struct and calls persist,
 * which rewrites the whole file and emits changed. The kCounters table drives both loading and
 * saving, so keys and fields stay paired. The StoreWriter is shared by reference and used again in
 * the destructor, so it must outlive the store.
 */
#include "quickassist/QuickAssistMetricsStore.h"

#include "config/ConfigStore.h"
#include "config/QuickAssistSettings.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv {

namespace {

// The member pointer lets one loop read or write any counter of a given QuickAssistMetrics object.
struct CounterField {
    const char *key;
    qint64 QuickAssistMetrics::*field;
};

// A new qint64 counter needs only a row here to be both saved and loaded. Changing a key drops the
// value stored under the old one, since unknown keys are ignored.
constexpr CounterField kCounters[] = {
    {"acceptedAsIs", &QuickAssistMetrics::acceptedAsIs},
    {"appliedWithEdits", &QuickAssistMetrics::appliedWithEdits},
    {"firstResultAccepted", &QuickAssistMetrics::firstResultAccepted},
    {"rejected", &QuickAssistMetrics::rejected},
    {"resultsWithFollowUp", &QuickAssistMetrics::resultsWithFollowUp},
    {"sessionsAbandoned", &QuickAssistMetrics::sessionsAbandoned},
    {"sessionsOpened", &QuickAssistMetrics::sessionsOpened},
    {"sessionsWithRequest", &QuickAssistMetrics::sessionsWithRequest},
    {"sessionsWithResultUsed", &QuickAssistMetrics::sessionsWithResultUsed},
    {"undos", &QuickAssistMetrics::undos},
    {"usefulResultSamples", &QuickAssistMetrics::usefulResultSamples},
};

// JSON numbers arrive as doubles, and the cast cuts off the fraction: 3.0 survives the round trip
// and passes, 3.5 becomes 3 and fails.
bool isWholeNumber(const QJsonValue &v)
{
    return v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
}

// All or nothing: one value of the wrong type rejects the whole file, so counters are never half
// loaded. A missing key is accepted and leaves the field at its default.
std::optional<QuickAssistMetrics> decodeMetrics(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    QuickAssistMetrics m;
    for (const CounterField &c : kCounters) {
        const QJsonValue v = o.value(QLatin1StringView(c.key));
        if (v.isUndefined())
            continue;
        if (!isWholeNumber(v))
            return std::nullopt;
        m.*c.field = qint64(v.toDouble());
    }
    const QJsonValue seconds = o.value(u"secondsToUsefulResult");
    if (!seconds.isUndefined()) {
        if (!seconds.isDouble())
            return std::nullopt;
        m.secondsToUsefulResult = seconds.toDouble();
    }
    const QJsonValue counts = o.value(u"actionCounts");
    if (!counts.isUndefined()) {
        if (!counts.isObject())
            return std::nullopt;
        const QJsonObject map = counts.toObject();
        // Action names are kept as found, without checking them against the known actions, so
        // counts for an unknown name survive the next save.
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!isWholeNumber(it.value()))
                return std::nullopt;
            m.actionCounts.insert(it.key(), qint64(it.value().toDouble()));
        }
    }
    return m;
}

} // namespace

struct QuickAssistMetricsStore::Private {
    QString path;
    StoreWriter *writer = nullptr;
    std::function<bool()> isEnabled;
    QuickAssistMetrics metrics;
};

QuickAssistMetricsStore::QuickAssistMetricsStore(const QString &directory, StoreWriter &writer,
                                                 std::function<bool()> isEnabled, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    AppPaths::ensurePrivateDirectory(directory);
    d->path = directory + QStringLiteral("/quick-assist-metrics.json");
    d->writer = &writer;
    d->isEnabled = std::move(isEnabled);
    // Lenient: an unreadable file gives zero counters and is replaced at the next record.
    if (const auto bytes = writer.read(d->path)) {
        if (const auto decoded = decodeMetrics(*bytes))
            d->metrics = *decoded;
    }
}

QuickAssistMetricsStore::~QuickAssistMetricsStore()
{
    d->writer->flush();
}

QString QuickAssistMetricsStore::filePath() const { return d->path; }
const QuickAssistMetrics &QuickAssistMetricsStore::metrics() const { return d->metrics; }

// Called after the struct has been updated. The result of the write is discarded, so changed tells
// listeners that the counters moved, not that the file holds them. Counts go out as doubles, which
// are exact up to 2^53.
void QuickAssistMetricsStore::persist()
{
    QJsonObject o;
    for (const CounterField &c : kCounters)
        o.insert(QLatin1StringView(c.key), double(d->metrics.*c.field));
    o.insert(QStringLiteral("secondsToUsefulResult"), d->metrics.secondsToUsefulResult);
    QJsonObject counts;
    for (auto it = d->metrics.actionCounts.cbegin(); it != d->metrics.actionCounts.cend(); ++it)
        counts.insert(it.key(), double(it.value()));
    o.insert(QStringLiteral("actionCounts"), counts);
    (void)d->writer->write(d->path, QJsonDocument(o).toJson(QJsonDocument::Indented), StoreWriter::Folder::create);
    Q_EMIT changed();
}

void QuickAssistMetricsStore::recordSessionOpened()
{
    if (!d->isEnabled())
        return;
    ++d->metrics.sessionsOpened;
    persist();
}

// A typed instruction has no action: it can count towards the session but adds nothing to
// actionCounts.
void QuickAssistMetricsStore::recordRequest(std::optional<QuickAssistAction> action, bool isFirstOfSession)
{
    if (!d->isEnabled())
        return;
    if (isFirstOfSession)
        ++d->metrics.sessionsWithRequest;
    // The subscript creates a missing entry at zero before the increment, so an action's first use
    // gives 1.
    if (action)
        ++d->metrics.actionCounts[toRaw(*action)];
    persist();
}

void QuickAssistMetricsStore::recordResultUsed(double secondsSinceOpen, bool hadFollowUp)
{
    if (!d->isEnabled())
        return;
    ++d->metrics.sessionsWithResultUsed;
    // The conditional yields the counter itself, not a copy, so exactly one of the two fields is
    // incremented.
    ++(hadFollowUp ? d->metrics.resultsWithFollowUp : d->metrics.firstResultAccepted);
    // The sum and the sample count grow together, so their quotient is the mean: 4 s and 6 s give
    // 10 over 2, or 5 s. A zero or negative time is left out of both.
    if (secondsSinceOpen > 0) {
        d->metrics.secondsToUsefulResult += secondsSinceOpen;
        ++d->metrics.usefulResultSamples;
    }
    persist();
}

void QuickAssistMetricsStore::recordAbandon()
{
    if (!d->isEnabled())
        return;
    ++d->metrics.sessionsAbandoned;
    persist();
}

void QuickAssistMetricsStore::recordUndo()
{
    if (!d->isEnabled())
        return;
    ++d->metrics.undos;
    persist();
}

// Each grade raises one counter: good is accepted as is, okay is applied with edits, bad is
// rejected.
void QuickAssistMetricsStore::recordOutcome(QuickAssistSuggestionGrade grade)
{
    if (!d->isEnabled())
        return;
    switch (grade) {
    case QuickAssistSuggestionGrade::good: ++d->metrics.acceptedAsIs; break;
    case QuickAssistSuggestionGrade::okay: ++d->metrics.appliedWithEdits; break;
    case QuickAssistSuggestionGrade::bad: ++d->metrics.rejected; break;
    }
    persist();
}

// Works even when recording is disabled. It does not call persist, which would write the file
// again, so it emits changed itself.
void QuickAssistMetricsStore::reset()
{
    d->metrics = {};
    // Flushed before the removal so that a write still pending cannot bring the file back
    // afterwards.
    d->writer->flush();
    QFile::remove(d->path);
    Q_EMIT changed();
}

} // namespace orv

#include "moc_QuickAssistMetricsStore.cpp"
