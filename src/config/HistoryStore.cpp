#include "config/HistoryStore.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "models/HistoryEntry.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace orv {

struct HistoryStore::Private {
    Private(const QString &directory, StoreWriter &writer)
        : writer(writer), file(writer, JsonStore::FileOptions{directory + u"/history.json"_s, u"histórico"_s,
                                                       JsonStore::WhenUnreadable::keep, JsonStore::Format::indented,
                                                       StoreWriter::Folder::create,
                                                       u"Failed to load history: %1"_s})
    {
        encoder.setMaxThreadCount(1);
    }

    StoreWriter &writer;
    JsonStore file;

    std::mutex lock; // guards the members below; held while a write is handed over
    std::optional<QList<HistoryEntry>> latest;
    bool scheduled = false;
    quint64 generation = 0; // bumped by clear(): encodings begun before it are dropped
    int encoded = 0;

    // Declared last so it is destroyed first: no encoding outlives the members it uses.
    QThreadPool encoder;

    void encodeLatest();
};

// On the encoder thread. Takes the newest list, so every save queued meanwhile rides on
// this one; the writer then drops its own overtaken writes as well.
void HistoryStore::Private::encodeLatest()
{
    QList<HistoryEntry> entries;
    quint64 mine = 0;
    {
        std::lock_guard guard(lock);
        scheduled = false;
        if (!latest)
            return;
        entries = std::move(*latest);
        latest.reset();
        mine = generation;
    }
    const qsizetype first = std::max<qsizetype>(0, entries.size() - kMaxEntries);
    QJsonArray array;
    for (qsizetype i = first; i < entries.size(); ++i)
        array.append(entries.at(i).toJson());
    const QByteArray bytes = indentedJson(QJsonDocument(array));

    std::lock_guard guard(lock);
    ++encoded;
    if (mine == generation)
        (void)writer.write(file.path(), bytes, StoreWriter::Folder::create);
}

HistoryStore::HistoryStore(const QString &directory, StoreWriter &writer)
    : d(std::make_unique<Private>(directory, writer))
{
}


HistoryStore::~HistoryStore()
{
    flush();
}

QString HistoryStore::filePath() const
{
    return d->file.path();
}

bool HistoryStore::fileIsUnreadable() const
{
    return !d->file.isWritable();
}

QList<HistoryEntry> HistoryStore::load()
{
    QList<HistoryEntry> entries;
    d->file.load([&](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(u"o arquivo não contém uma lista de entradas"_s);
        const QJsonArray array = doc.array();
        QList<HistoryEntry> read;
        read.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto entry = HistoryEntry::fromJson(array.at(i), QString::number(i));
            if (!entry)
                return std::unexpected(JsonStore::decodeReason(entry.error()));
            read.append(std::move(*entry));
        }
        entries = std::move(read);
        return {};
    });
    return entries;
}

void HistoryStore::save(const QList<HistoryEntry> &entries)
{
    if (!d->file.isWritable())
        return;
    std::lock_guard guard(d->lock);
    d->latest = entries; // shared, not copied: the worker takes it over
    if (d->scheduled)
        return;
    d->scheduled = true;
    d->encoder.start([p = d.get()] { p->encodeLatest(); });
}

void HistoryStore::clear()
{
    if (!d->file.isWritable())
        return;
    {
        std::lock_guard guard(d->lock);
        ++d->generation;
        d->latest.reset();
    }
    // A write handed over before the bump would land after the delete otherwise.
    d->writer.flush();
    QFile::remove(d->file.path());
}

void HistoryStore::flush()
{
    d->encoder.waitForDone();
    d->writer.flush();
}

int HistoryStore::encodedCount() const
{
    std::lock_guard guard(d->lock);
    return d->encoded;
}

} // namespace orv
