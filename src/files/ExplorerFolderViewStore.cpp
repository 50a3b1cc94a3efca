/*
 * Maps a folder key to its display settings and the time they were saved, in a hash that the
 * constructor fills from disk and that each accepted save writes back whole. Lookups and saves
 * both pass their argument through normalizedKey, so a raw path and the key made by folderKey
 * reach the same record. A save inserts first, evicts next and persists last, so the text written
 * is already trimmed.
 */
#include "files/ExplorerFolderViewStore.h"

#include "models/JsonFields.h"
#include "platform/AppPaths.h"
#include "platform/DateCoding.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace orv {

namespace {

// A field without a value takes the same default as the struct, so a record written before a
// setting existed still loads.
Decoded<ExplorerFolderViewSettings> decodeSettings(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(mode, f->optional(u"viewMode", JsonRead::rawEnum<ExplorerViewMode>));
    ORV_DECODE(field, f->optional(u"sortField", JsonRead::rawEnum<FileSortField>));
    ORV_DECODE(order, f->optional(u"sortOrder", JsonRead::rawEnum<FileSortOrder>));
    ORV_DECODE(hidden, f->optional(u"showHidden", JsonRead::boolean));
    ORV_DECODE(size, f->optional(u"thumbnailSize", JsonRead::number));
    ExplorerFolderViewSettings s;
    s.viewMode = mode->value_or(ExplorerViewMode::list);
    s.sortField = field->value_or(FileSortField::name);
    s.sortOrder = order->value_or(FileSortOrder::ascending);
    s.showHidden = hidden->value_or(false);
    // Clamped after the default is applied: a stored 500 becomes 240 and a stored 10 becomes 60.
    // encodeSettings writes the size as it was given, so the range holds only for settings read
    // from the file.
    s.thumbnailSize = std::clamp(size->value_or(120.0), 60.0, 240.0);
    return s;
}

QJsonObject encodeSettings(const ExplorerFolderViewSettings &s)
{
    return QJsonObject{{QStringLiteral("viewMode"), toRaw(s.viewMode)},
                       {QStringLiteral("sortField"), toRaw(s.sortField)},
                       {QStringLiteral("sortOrder"), toRaw(s.sortOrder)},
                       {QStringLiteral("showHidden"), s.showHidden},
                       {QStringLiteral("thumbnailSize"), s.thumbnailSize}};
}

} // namespace

ExplorerFolderViewStore::ExplorerFolderViewStore(QString filePath, StoreWriter &writer, int maxFolders)
    : m_file(writer, JsonStore::FileOptions{std::move(filePath), QStringLiteral("exibição das pastas"),
                                     JsonStore::WhenUnreadable::keep, JsonStore::Format::indented,
                                     StoreWriter::Folder::mustExist,
                                     QStringLiteral("ExplorerFolderView: arquivo ilegível, preservado sem reescrita")}),
      m_maxFolders(maxFolders)
{
    // Loading does not trim to m_maxFolders; a longer file stays whole in memory until the next
    // save evicts the surplus.
    load();
}

// Its queued writes land before whoever made it removes the folder.
ExplorerFolderViewStore::~ExplorerFolderViewStore()
{
    m_file.writer().flush();
}

QString ExplorerFolderViewStore::normalizedKey(const QString &keyOrPath)
{
    const QString text = keyOrPath.trimmed();
    if (text.isEmpty())
        return {};
    // Must come before the path handling: absoluteFilePath would take the key for a relative name
    // and put the working directory in front of it. Keys from folderKey pass through here again in
    // settings() and save().
    if (text.startsWith(u"archive:"))
        return text;
    QString path = QDir::cleanPath(QFileInfo(text).absoluteFilePath());
    if (path.size() >= 2 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString ExplorerFolderViewStore::folderKey(const QString &path, const std::optional<QString> &archivePath,
                                           const std::optional<QString> &archiveSubPath)
{
    // With an archive, `path` is ignored: "/tmp/a.zip" and "src" give "archive:/tmp/a.zip#src",
    // and the archive's top level gives "archive:/tmp/a.zip#".
    if (archivePath)
        return QStringLiteral("archive:") + normalizedKey(*archivePath) + u'#' + archiveSubPath.value_or(QString());
    return normalizedKey(path);
}

std::optional<ExplorerFolderViewSettings> ExplorerFolderViewStore::settings(const QString &keyOrPath) const
{
    const QString key = normalizedKey(keyOrPath);
    const auto it = m_folders.find(key);
    if (key.isEmpty() || it == m_folders.end())
        return std::nullopt;
    return it->settings;
}

void ExplorerFolderViewStore::save(const ExplorerFolderViewSettings &settings, const QString &keyOrPath,
                                   const QDateTime &now)
{
    // Leaves before the hash is touched, so memory does not drift away from a file that will not
    // be rewritten.
    if (!m_file.isWritable())
        return;
    const QString key = normalizedKey(keyOrPath);
    if (key.isEmpty())
        return;
    // Replaces any earlier record of the folder and renews its time. Reading settings does not, so
    // a folder that is visited but not saved still ages.
    m_folders.insert(key, Record{settings, now});
    evictIfNeeded(key);
    persist();
}

void ExplorerFolderViewStore::evictIfNeeded(const QString &keeping)
{
    const qsizetype surplus = m_folders.size() - m_maxFolders;
    if (surplus <= 0)
        return;
    QList<QPair<QDateTime, QString>> candidates;
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it) {
        // The record just saved is no candidate, so it survives even if the clock went back and
        // its time is the oldest. With a limit of 0, one record therefore remains.
        if (it.key() != keeping)
            candidates.append({it->updatedAt, it.key()});
    }
    // Pairs compare by time, then by key, so equal times are evicted in key order. With 502
    // records and a limit of 500, the first two go.
    std::sort(candidates.begin(), candidates.end());
    for (qsizetype i = 0; i < surplus && i < candidates.size(); ++i)
        m_folders.remove(candidates.at(i).second);
}

void ExplorerFolderViewStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        const auto corrupt = [] { return std::unexpected(QStringLiteral("os dados não estão no formato esperado")); };
        if (!doc.isObject())
            return corrupt();
        QHash<QString, Record> folders;
        const QJsonValue foldersValue = doc.object().value(u"folders");
        // An absent or null "folders" means an empty store; a value of another type rejects the
        // file.
        if (!foldersValue.isUndefined() && !foldersValue.isNull()) {
            if (!foldersValue.isObject())
                return corrupt();
            const QJsonObject object = foldersValue.toObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                auto record = JsonFields::open(it.value(), it.key());
                if (!record)
                    return corrupt();
                auto settings = record->optional(u"settings", decodeSettings);
                auto updated = record->optional(u"updatedAt", JsonRead::iso8601Date);
                if (!settings || !updated)
                    return corrupt();
                const QDateTime earliest(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); // evicted first
                folders.insert(it.key(), Record{settings->value_or(ExplorerFolderViewSettings{}),
                                                updated->value_or(earliest)});
            }
        }
        // Reached only when each record has decoded; one bad record rejects the whole file and
        // leaves m_folders as it was.
        m_folders = std::move(folders);
        return {};
    });
}

void ExplorerFolderViewStore::persist()
{
    // QJsonObject keeps its keys sorted, so the file's order does not depend on the hash's.
    QJsonObject folders;
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
        folders.insert(it.key(), QJsonObject{{QStringLiteral("settings"), encodeSettings(it->settings)},
                                             {QStringLiteral("updatedAt"), iso8601(it->updatedAt)}});
    (void)m_file.save(QJsonDocument(QJsonObject{{QStringLiteral("folders"), folders}})); // failures: the writer's
}

} // namespace orv
