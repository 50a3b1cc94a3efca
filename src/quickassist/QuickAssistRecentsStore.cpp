/*
 * Keeps a short history of used results in memory and mirrors it to a JSON file. The constructor
 * loads the file once; each accepted record() puts an entry in front, prunes the list by age and
 * count, signals the change and then saves the whole list. Pruning happens on load and on
 * record(), and both take the time from the same replaceable clock. Once the file has proved
 * unreadable, the list goes on working in memory and the disk is not touched.
 */
#include "quickassist/QuickAssistRecentsStore.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/DateCoding.h"
#include "platform/Graphemes.h"
#include "platform/Uuid.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace orv {

namespace {

// Age goes first, then order, then count, so the cut removes the oldest survivors. An entry aged
// exactly 86,400,000 ms is dropped and one of 86,399,999 ms stays.
QList<QuickAssistRecent> prunedRecents(QList<QuickAssistRecent> entries, const QDateTime &now)
{
    // Milliseconds: an entry a fraction of a second short of a day is still young.
    entries.removeIf([&](const QuickAssistRecent &e) {
        return e.createdAt.msecsTo(now) >= QuickAssistRecentsStore::kLifetimeSeconds * 1000;
    });
    // Stability matters for equal timestamps: record() prepends, so of two entries made in the
    // same millisecond the later one stays in front.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QuickAssistRecent &a, const QuickAssistRecent &b) { return a.createdAt > b.createdAt; });
    // The size test is needed because resize() on a shorter list would pad it with blank entries.
    if (entries.size() > QuickAssistRecentsStore::kMaxEntries)
        entries.resize(QuickAssistRecentsStore::kMaxEntries);
    return entries;
}

} // namespace

struct QuickAssistRecentsStore::Private {
    Private(const QString &directory, StoreWriter &writer, std::function<QDateTime()> clock)
        : file(writer, JsonStore::FileOptions{directory + QStringLiteral("/quick-assist-recents.json"),
                                              QStringLiteral("resultados recentes do Quick Assist"),
                                              JsonStore::WhenUnreadable::keep, JsonStore::Format::indented,
                                              StoreWriter::Folder::create,
                                              QStringLiteral("QuickAssistRecents: arquivo ilegível, preservado sem "
                                                             "reescrita")}),
          clock(std::move(clock))
    {
    }
    JsonStore file;
    // May be empty, in which case now() uses the system time in UTC. A supplied clock makes expiry
    // controllable.
    std::function<QDateTime()> clock;
    QList<QuickAssistRecent> entries;
    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }
};

QuickAssistRecentsStore::QuickAssistRecentsStore(const QString &directory, StoreWriter &writer,
                                                 std::function<QDateTime()> clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(directory, writer, std::move(clock)))
{
    AppPaths::ensurePrivateDirectory(directory);
    // Decoding is all or nothing: one bad entry rejects the file, and the member list is assigned
    // after the loop, so a partly decoded list is never exposed.
    d->file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(QStringLiteral("o arquivo não contém uma lista de resultados"));
        QList<QuickAssistRecent> decoded;
        for (const QJsonValue &v : doc.array()) {
            // A value that is not an object becomes an empty object here and then fails the first
            // key check.
            const QJsonObject o = v.toObject();
            for (const char *key : {"appName", "id", "operation", "originalText", "resultText"}) {
                if (!o.value(QLatin1StringView(key)).isString())
                    return std::unexpected(QStringLiteral("falta \"%1\" em um resultado").arg(QLatin1StringView(key)));
            }
            const auto id = parseUuid(o.value(u"id").toString());
            if (!id || !o.value(u"createdAt").isDouble())
                return std::unexpected(QStringLiteral("um resultado tem id ou data inválidos"));
            decoded.append({*id, o.value(u"originalText").toString(), o.value(u"resultText").toString(),
                            o.value(u"operation").toString(), o.value(u"appName").toString(),
                            fromSecondsSinceReferenceDate(o.value(u"createdAt").toDouble())});
        }
        // Expired entries are dropped from memory here without a save; the file catches up at the
        // next record().
        d->entries = prunedRecents(decoded, d->now());
        return {};
    });
}

// The writer is used here, so it must outlive this store.
QuickAssistRecentsStore::~QuickAssistRecentsStore()
{
    d->file.writer().flush();
}

QString QuickAssistRecentsStore::filePath() const { return d->file.path(); }
bool QuickAssistRecentsStore::fileIsUnreadable() const { return !d->file.isWritable(); }
const QList<QuickAssistRecent> &QuickAssistRecentsStore::entries() const { return d->entries; }

// Texts over the limit are refused whole, not shortened, and without a signal: 8000 graphemes
// pass, 8001 do not. The result is stored trimmed, the original as given. Recording the same text
// twice makes two entries with different ids.
void QuickAssistRecentsStore::record(const QString &originalText, const QString &resultText, const QString &operation,
                                     const QString &appName)
{
    const QString result = resultText.trimmed();
    if (result.isEmpty() || Graphemes::count(originalText) > kMaxCharacters || Graphemes::count(result) > kMaxCharacters)
        return;
    // One reading serves both the timestamp and the pruning, so the new entry's age is exactly 0.
    const QDateTime now = d->now();
    d->entries.prepend({QUuid::createUuid(), originalText, result, operation, appName, now});
    d->entries = prunedRecents(d->entries, now);
    // Emitted before the disk is considered, so listeners also hear of entries that live in memory
    // alone.
    Q_EMIT changed();
    if (!d->file.isWritable())
        return;
    // These keys and value types must match the checks in the constructor, since a renamed key
    // would make the next load reject the whole file.
    QJsonArray array;
    for (const QuickAssistRecent &e : d->entries)
        array.append(QJsonObject{{QStringLiteral("appName"), e.appName},
                                 {QStringLiteral("createdAt"), secondsSinceReferenceDate(e.createdAt)},
                                 {QStringLiteral("id"), uuidText(e.id)},
                                 {QStringLiteral("operation"), e.operation},
                                 {QStringLiteral("originalText"), e.originalText},
                                 {QStringLiteral("resultText"), e.resultText}});
    (void)d->file.save(QJsonDocument(array));
}

void QuickAssistRecentsStore::clear()
{
    d->entries.clear();
    // A file that could not be read is the user's to recover: it stays.
    if (d->file.isWritable()) {
        // Flushing before the removal keeps a save that is still queued from bringing the file
        // back afterwards.
        d->file.writer().flush();
        QFile::remove(d->file.path());
    }
    Q_EMIT changed();
}

} // namespace orv

#include "moc_QuickAssistRecentsStore.cpp"
