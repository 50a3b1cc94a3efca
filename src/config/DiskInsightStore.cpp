/*
 * Keeps one record per disk location in a hash and mirrors it to a JSON file. The constructor
 * loads the file through a strict decoder that accepts the whole document or none of it. upsert()
 * and recordCleaned() change the hash and then rewrite the document through persist(). Lookups and
 * changes go through keyOf(), so that spellings of a path with the same standardised form meet in
 * one record.
 */
#include "config/DiskInsightStore.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/DateCoding.h"
#include "platform/OrvLog.h"
#include "platform/PathText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The zone is required: "2024-05-01T10:00:00-03:00" passes the pattern, while the same text
// without an offset gives nullopt.
std::optional<QDateTime> strictDate(const QString &text)
{
    // Whole seconds only: the stored form never carries fractions.
    static const QRegularExpression form(u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"_s);
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return parseIso8601(text);
}

using Record = DiskInsightStore::PathInsight;

// Decodes one record, or fails on the first value of the wrong type. An absent key is no error: it
// leaves the field's default, such as "learned" for signatureId, so a record with fewer keys still
// loads.
std::expected<Record, QString> decodeRecord(const QJsonObject &o, const QDateTime &loadedAt)
{
    Record r;
    r.lastSeenAt = loadedAt;
    const auto text = [&o](const char *key, QString &out) -> bool {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return false;
        out = v.toString();
        return true;
    };
    const auto integer = [&o](const char *key, auto &out) -> bool {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        // JSON has a single number type, so a whole value is told by a round trip through qint64:
        // 3.0 passes and 3.5 fails.
        if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())))
            return false;
        out = static_cast<std::remove_reference_t<decltype(out)>>(v.toInteger());
        return true;
    };
    const auto date = [&o](const char *key, std::optional<QDateTime> &out) -> bool {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return false;
        out = strictDate(v.toString());
        return out.has_value();
    };
    // Held apart because r.lastSeenAt already has the load time, which stays when the key is
    // absent; such a record then counts as recently seen in evictIfNeeded().
    std::optional<QDateTime> seen;
    if (!text("signatureId", r.signatureId) || !text("path", r.path) || !integer("lastBytes", r.lastBytes) ||
        !text("lastFingerprint", r.lastFingerprint) || !integer("timesSeen", r.timesSeen) ||
        !integer("timesCleaned", r.timesCleaned) || !integer("timesIgnored", r.timesIgnored) ||
        !integer("cacheHits", r.cacheHits) || !integer("walks", r.walks) || !integer("lastScanMs", r.lastScanMs) ||
        !date("lastSeenAt", seen) || !date("lastCleanedAt", r.lastCleanedAt))
        return std::unexpected(u"um registro tem um valor do tipo errado"_s);
    if (seen)
        r.lastSeenAt = *seen;
    return r;
}

QJsonObject encodeRecord(const Record &r)
{
    QJsonObject o{{u"signatureId"_s, r.signatureId},
                  {u"path"_s, r.path},
                  {u"lastBytes"_s, r.lastBytes},
                  {u"lastFingerprint"_s, r.lastFingerprint},
                  {u"timesSeen"_s, r.timesSeen},
                  {u"timesCleaned"_s, r.timesCleaned},
                  {u"timesIgnored"_s, r.timesIgnored},
                  {u"cacheHits"_s, r.cacheHits},
                  {u"walks"_s, r.walks},
                  {u"lastScanMs"_s, r.lastScanMs},
                  {u"lastSeenAt"_s, iso8601(r.lastSeenAt)}};
    // Left out rather than written as null, which decodeRecord() would reject as a non-string.
    if (r.lastCleanedAt)
        o.insert(u"lastCleanedAt"_s, iso8601(*r.lastCleanedAt));
    return o;
}

QString keyOf(const QString &path) { return PathText::standardized(path); }

} // namespace

struct DiskInsightStore::File {
    JsonStore json;
};

// Too small a cap is raised: 5 becomes 20. load() comes last because it needs m_file.
DiskInsightStore::DiskInsightStore(const QString &filePath, int maxPaths, StoreWriter &writer)
    : m_filePath(filePath), m_maxPaths(std::max(maxPaths, kLeastMaxPaths)),
      m_file(std::make_unique<File>(File{JsonStore(
          writer, JsonStore::FileOptions{filePath, u"insights de disco"_s, JsonStore::WhenUnreadable::keep,
                                         JsonStore::Format::spaced, StoreWriter::Folder::create,
                                         u"Disk insights: arquivo ilegível, preservado sem reescrita"_s})}))
{
    load();
}

DiskInsightStore::~DiskInsightStore() = default;

void DiskInsightStore::load()
{
    // One moment for the whole load, so records without a date tie and are evicted in key order.
    const QDateTime loadedAt = QDateTime::currentDateTimeUtc();
    m_file->json.load([this, loadedAt](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isObject())
            return std::unexpected(u"o arquivo não contém um objeto"_s);
        const QJsonObject root = doc.object();
        qint64 version = 1;
        if (const QJsonValue v = root.value(u"version"_s); !v.isUndefined()) {
            if (!v.isDouble())
                return std::unexpected(u"\"version\" não é um número"_s);
            version = v.toInteger();
        }
        // Filled aside and moved into m_paths only once every record has decoded, so a bad one
        // never leaves half a file in memory.
        QHash<QString, PathInsight> paths;
        if (const QJsonValue v = root.value(u"paths"_s); !v.isUndefined()) {
            if (!v.isObject())
                return std::unexpected(u"\"paths\" não é um objeto"_s);
            const QJsonObject map = v.toObject();
            for (auto it = map.begin(); it != map.end(); ++it) {
                if (!it.value().isObject())
                    return std::unexpected(u"um registro não é um objeto"_s);
                auto record = decodeRecord(it.value().toObject(), loadedAt);
                if (!record)
                    return std::unexpected(record.error());
                paths.insert(it.key(), *record);
            }
        }
        m_version = version;
        m_paths = std::move(paths);
        return {};
    });
}

bool DiskInsightStore::fileIsUnreadable() const { return !m_file->json.isWritable(); }

std::optional<DiskInsightStore::PathInsight> DiskInsightStore::insight(const QString &path) const
{
    const auto it = m_paths.constFind(keyOf(path));
    if (it == m_paths.cend())
        return std::nullopt;
    return *it;
}

void DiskInsightStore::upsert(const PathInsight &insight, const QString &path)
{
    // The record is stored as given, lastSeenAt included: with the store full, one older than the
    // rest is evicted by this same call.
    m_paths.insert(keyOf(path), insight);
    evictIfNeeded();
    persist();
}

void DiskInsightStore::recordCleaned(const QStringList &paths, const QDateTime &now)
{
    for (const QString &path : paths) {
        // Unknown paths are skipped, not added; a known path listed twice counts two cleanings.
        const auto it = m_paths.find(keyOf(path));
        if (it == m_paths.end())
            continue;
        it->timesCleaned += 1;
        it->lastBytes = 0;
        it->lastFingerprint.clear();
        it->lastCleanedAt = now;
    }
    persist();
}

double DiskInsightStore::cacheHitRate() const
{
    qint64 hits = 0;
    qint64 walks = 0;
    for (const PathInsight &r : m_paths) {
        hits += r.cacheHits;
        walks += r.walks;
    }
    // The zero test avoids 0/0; 3 hits and 1 walk give 0.75.
    return hits + walks == 0 ? 0.0 : double(hits) / double(hits + walks);
}

void DiskInsightStore::evictIfNeeded()
{
    // Signed, so a store below its cap gives a negative excess: with a cap of 250, 240 records
    // give -10 and nothing goes, while 252 give 2 and the two oldest go.
    const qsizetype excess = m_paths.size() - m_maxPaths;
    if (excess <= 0)
        return;
    // By map key: a record whose own path is empty or spelt otherwise still goes.
    QList<std::pair<QDateTime, QString>> byAge;
    byAge.reserve(m_paths.size());
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it)
        byAge.append({it->lastSeenAt, it.key()});
    // QHash iterates in no fixed order, so equal dates need the key as a tie-break for the choice
    // to be repeatable.
    std::sort(byAge.begin(), byAge.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    for (qsizetype i = 0; i < excess; ++i)
        m_paths.remove(byAge.at(i).second);
}

void DiskInsightStore::persist()
{
    if (!m_file->json.isWritable())
        return;
    // QJsonObject orders its keys, which gives the unordered hash a stable form on disk.
    QJsonObject paths;
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it)
        paths.insert(it.key(), encodeRecord(*it));
    const QJsonObject root{{u"paths"_s, paths}, {u"version"_s, m_version}};
    // The writer outlives every store, so the report of a late failure has somewhere to land.
    const auto logFailure = [](const Result<void> &saved) {
        if (!saved)
            qCCritical(OrvLog::config, "Falha ao salvar disk insights: %s", qUtf8Printable(saved.error().message));
    };
    // logFailure serves twice: for a failure returned at once and, as the callback, for one that
    // shows up later.
    logFailure(m_file->json.save(QJsonDocument(root), &m_file->json.writer(), logFailure));
}

QString DiskInsightStore::filePath() const { return m_filePath; }

} // namespace orv
