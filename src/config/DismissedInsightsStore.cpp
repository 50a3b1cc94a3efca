#include "config/DismissedInsightsStore.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "models/HistoryInsight.h"
#include "platform/AppPaths.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace orv {

struct DismissedInsightsStore::Private {
    Private(const QString &directory, StoreWriter &writer)
        : file(writer, JsonStore::FileOptions{directory + QStringLiteral("/dismissed_insights.json"),
                                       QStringLiteral("insights dispensados"), JsonStore::WhenUnreadable::keep,
                                       JsonStore::Format::compact, StoreWriter::Folder::create, {}})
    {
    }

    // Guards both: the file's state changes only while loading and saving.
    mutable std::mutex mutex;
    JsonStore file;
    QSet<QString> keys;
};

DismissedInsightsStore::DismissedInsightsStore(const QString &directory, StoreWriter &writer)
    : d(std::make_unique<Private>(directory, writer))
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    d->file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(QStringLiteral("o arquivo não contém uma lista de chaves"));
        QSet<QString> keys;
        const QJsonArray array = doc.array();
        for (const QJsonValue &v : array) {
            if (!v.isString())
                return std::unexpected(QStringLiteral("o arquivo não contém uma lista de chaves"));
            keys.insert(v.toString());
        }
        d->keys = keys;
        return {};
    });
}

// Its queued writes land before whoever made it removes the folder.
DismissedInsightsStore::~DismissedInsightsStore()
{
    d->file.writer().flush();
}

QSet<QString> DismissedInsightsStore::keys() const
{
    std::lock_guard lock(d->mutex);
    return d->keys;
}

bool DismissedInsightsStore::isDismissed(const HistoryInsight &insight) const
{
    const QString key = insight.stableKey();
    std::lock_guard lock(d->mutex);
    return d->keys.contains(key);
}

bool DismissedInsightsStore::fileIsUnreadable() const
{
    std::lock_guard lock(d->mutex);
    return !d->file.isWritable();
}

QString DismissedInsightsStore::filePath() const
{
    return d->file.path();
}

void DismissedInsightsStore::dismiss(const HistoryInsight &insight)
{
    const QString key = insight.stableKey();
    std::lock_guard lock(d->mutex);
    if (d->keys.contains(key))
        return;
    d->keys.insert(key);
    if (!d->file.isWritable())
        return;
    QStringList sorted(d->keys.begin(), d->keys.end());
    sorted.sort(); // any order will do; a fixed one keeps equal sets byte-equal
    // The writer logs and announces a failed write; the key stays dismissed in memory.
    (void)d->file.save(QJsonDocument(QJsonArray::fromStringList(sorted)));
}

} // namespace orv
