/*
 * Keeps a bounded list of visited folders in memory and copies it to disk and to the shared
 * defaults. Loading happens in the constructor and neither writes nor signals. add(), remove() and
 * clear() edit the list and end in commit(), which persists first and then emits recentsChanged().
 * While the file is unreadable, persisting is skipped altogether, but the signal still goes out.
 */
#include "config/RecentDirectoriesStore.h"

#include "config/OrvPersistence.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/DateCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orv {

namespace {
// Reading and writing share these keys, so the two cannot drift apart.
const QString kPathKey = QStringLiteral("path");
const QString kNameKey = QStringLiteral("name");
const QString kVisitedAtKey = QStringLiteral("visitedAt");

// Every record needs all three keys; one bad record fails the whole file.
std::expected<QList<RecentDirectory>, QString> decodeRecents(const QJsonDocument &doc)
{
    if (!doc.isArray())
        return std::unexpected(QStringLiteral("o arquivo não contém uma lista"));
    QList<RecentDirectory> list;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // toObject() gives an empty object for any other type, so the lookups below are harmless
        // and one check can cover all the cases.
        const QJsonObject object = array.at(i).toObject();
        const QJsonValue path = object.value(kPathKey);
        const QJsonValue name = object.value(kNameKey);
        const QJsonValue visitedAt = object.value(kVisitedAtKey);
        // Left empty both for a value that is not a string and for text that is no date, so
        // testing the date is enough below.
        const auto date = visitedAt.isString() ? parseIso8601(visitedAt.toString()) : std::nullopt;
        if (!array.at(i).isObject() || !path.isString() || !name.isString() || !date)
            return std::unexpected(QStringLiteral("o registro %1 não é uma pasta recente válida").arg(i));
        list.append(RecentDirectory{path.toString(), name.toString(), *date});
    }
    return list;
}
} // namespace

RecentDirectoriesStore::RecentDirectoriesStore(const QString &directory, SharedDefaults &sharedDefaults,
                                               StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + QStringLiteral("/recent_directories.json"),
                                     QStringLiteral("pastas recentes"), JsonStore::WhenUnreadable::keep,
                                     JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                     QStringLiteral("Failed to load recent directories: %1")}),
      m_sharedDefaults(sharedDefaults)
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

// Its queued writes land before whoever made it removes the folder.
RecentDirectoriesStore::~RecentDirectoriesStore()
{
    m_file.writer().flush();
}

void RecentDirectoriesStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        auto list = decodeRecents(doc);
        if (!list)
            return std::unexpected(list.error());
        // A file with 25 records therefore shows all 25 until the next add() cuts the list to 20.
        m_recents = *list; // as stored: neither re-sorted nor cut
        return {};
    });
}

void RecentDirectoriesStore::add(const QString &path)
{
    // Dropping the old entry first keeps a path from appearing twice: adding C to A, B, C gives C,
    // A, B.
    m_recents.removeIf([&](const RecentDirectory &r) { return r.path == path; });
    // Whole seconds, as the file keeps them, so the list reads the same after a restart.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The three-argument QTime has zero milliseconds, so 12:30:45.678 becomes 12:30:45.000.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    m_recents.prepend(RecentDirectory{path, lastPathComponent(path), now});
    // With 20 entries a new path makes 21, and the last one, the oldest visit, falls off.
    if (m_recents.size() > kMaxItems)
        m_recents.resize(kMaxItems);
    commit();
}

// The file is not deleted but rewritten as an empty array.
void RecentDirectoriesStore::clear()
{
    m_recents.clear();
    commit();
}

void RecentDirectoriesStore::remove(const QString &path)
{
    m_recents.removeIf([&](const RecentDirectory &r) { return r.path == path; });
    commit();
}

void RecentDirectoriesStore::commit()
{
    persist();
    Q_EMIT recentsChanged();
}

void RecentDirectoriesStore::persist()
{
    // Returning here also skips the shared defaults, which keep the list they were last given
    // instead of one that the file does not hold.
    if (!m_file.isWritable())
        return;
    QJsonArray array;
    for (const RecentDirectory &r : m_recents)
        array.append(
            QJsonObject{{kPathKey, r.path}, {kNameKey, r.name}, {kVisitedAtKey, iso8601(r.visitedAt)}});
    (void)m_file.save(QJsonDocument(array));
    m_sharedDefaults.updateRecentDirectories(m_recents);
}

} // namespace orv

#include "moc_RecentDirectoriesStore.cpp"
