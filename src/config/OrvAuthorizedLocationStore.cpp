/*
 * Keeps granted folders as records of path, bookmark, id and date, and tells which of them still
 * point at the folder that was granted. authorize() turns a path into a bookmark through the
 * codec, puts the record in the list, saves the list and resolves it again; load() brings the same
 * records back from disk at construction. refreshResolutions() derives the resolved paths and the
 * stale ids from the list, so it has to run after every change to it. It emits changed() once both
 * are in place.
 */
#include "config/OrvAuthorizedLocationStore.h"

#include "config/OrvPersistence.h"
#include "platform/DateCoding.h"
#include "platform/OrvLog.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orv {

namespace {

const QString kAuthVersionKey = QStringLiteral("version");
const QString kAuthLocationsKey = QStringLiteral("locations");
const QString kAuthIdKey = QStringLiteral("id");
// Also names the path inside an inode bookmark, so a different value would make both stored files
// and stored bookmarks unreadable.
const QString kAuthPathKey = QStringLiteral("path");
const QString kAuthBookmarkKey = QStringLiteral("bookmark");
const QString kAuthAddedAtKey = QStringLiteral("addedAt");

// Follows symbolic links, so the ids are those of the target. Empty when stat() fails for whatever
// reason, a parent folder without search permission included; makeBookmark() then reads errno, so
// nothing that sets it may come in between.
std::optional<std::pair<quint64, quint64>> deviceAndInodeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(st.st_dev), quint64(st.st_ino));
}

void sortLocationsNewestFirst(QList<AuthorizedLocation> &list)
{
    // A stable sort leaves records with equal dates in the order they had.
    std::stable_sort(list.begin(), list.end(),
                     [](const AuthorizedLocation &a, const AuthorizedLocation &b) { return a.addedAt > b.addedAt; });
}

} // namespace

Result<QByteArray> InodeBookmarkCodec::makeBookmark(const QString &folder) const
{
    const auto ids = deviceAndInodeOf(folder);
    if (!ids)
        return std::unexpected(Error::of(QString::fromLocal8Bit(std::strerror(errno))));
    // Decimal strings keep all 64 bits; as a double, 9007199254740993 would come back as
    // 9007199254740992 and the folder would look replaced.
    QJsonObject record{{kAuthPathKey, folder},
                       {QStringLiteral("dev"), QString::number(ids->first)},
                       {QStringLiteral("ino"), QString::number(ids->second)}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

Result<BookmarkCoding::Resolution> InodeBookmarkCodec::resolveBookmark(const QByteArray &bookmark) const
{
    const QJsonObject record = QJsonDocument::fromJson(bookmark).object();
    const QString path = record.value(kAuthPathKey).toString();
    bool devOk = false;
    bool inoOk = false;
    const quint64 dev = record.value(QStringLiteral("dev")).toString().toULongLong(&devOk);
    const quint64 ino = record.value(QStringLiteral("ino")).toString().toULongLong(&inoOk);
    if (path.isEmpty() || !devOk || !inoOk)
        return std::unexpected(Error::of(QStringLiteral("bookmark is not readable")));
    // A folder that is gone is not an error but a stale answer. So is one deleted and made again:
    // recorded inode 42, inode 57 now, same path.
    const auto now = deviceAndInodeOf(path);
    return Resolution{QDir::cleanPath(path), !now || now->first != dev || now->second != ino};
}

// Holds `codec` by reference, so the codec must outlive the store.
OrvAuthorizedLocationStore::OrvAuthorizedLocationStore(const QString &filePath, const BookmarkCoding &codec,
                                                 StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{filePath, QStringLiteral("locais autorizados"), JsonStore::WhenUnreadable::keep,
                                     JsonStore::Format::indented, StoreWriter::Folder::create,
                                     QStringLiteral("Locais autorizados: arquivo ilegível, preservado sem reescrita")}),
      m_codec(codec)
{
    load();
    refreshResolutions();
}

OrvAuthorizedLocationStore::~OrvAuthorizedLocationStore()
{
    m_file.writer().flush();
}

void OrvAuthorizedLocationStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isObject())
            return std::unexpected(QStringLiteral("o arquivo não contém um objeto"));
        const QJsonValue array = doc.object().value(kAuthLocationsKey);
        // A missing "locations" passes as an empty list; a value that is not an array, null
        // included, is refused.
        if (!array.isUndefined() && !array.isArray())
            return std::unexpected(QStringLiteral("\"locations\" não é uma lista"));
        QList<AuthorizedLocation> list;
        for (const QJsonValue &value : array.toArray()) {
            const QJsonObject o = value.toObject();
            const QJsonValue path = o.value(kAuthPathKey);
            const QJsonValue bookmark = o.value(kAuthBookmarkKey);
            if (!value.isObject() || !path.isString() || !bookmark.isString())
                return std::unexpected(QStringLiteral("um local não tem o caminho ou o marcador"));
            const auto data = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(),
                                                             QByteArray::AbortOnBase64DecodingErrors);
            if (!data)
                return std::unexpected(QStringLiteral("um marcador não está em Base64"));
            AuthorizedLocation location;
            const QJsonValue id = o.value(kAuthIdKey);
            if (id.isUndefined()) {
                // Loading does not write this id back, so until a change saves the list the next
                // load makes another one.
                location.id = QUuid::createUuid();
            } else {
                const auto parsed = id.isString() ? parseUuid(id.toString()) : std::nullopt;
                if (!parsed)
                    return std::unexpected(QStringLiteral("o id de um local não é um UUID"));
                location.id = *parsed;
            }
            const QJsonValue added = o.value(kAuthAddedAtKey);
            if (added.isUndefined()) {
                // The epoch less 1000 years, in the year 970, puts an undated record below those
                // dated later.
                location.addedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC).addYears(-1000);
            } else {
                const auto date = added.isString() ? parseIso8601(added.toString()) : std::nullopt;
                if (!date)
                    return std::unexpected(QStringLiteral("a data de um local não está em ISO 8601"));
                location.addedAt = *date;
            }
            location.path = path.toString();
            location.bookmark = *data;
            list.append(location);
        }
        sortLocationsNewestFirst(list);
        m_locations = list;
        return {};
    });
}

Result<void> OrvAuthorizedLocationStore::persist()
{
    QJsonArray array;
    for (const AuthorizedLocation &l : m_locations)
        array.append(QJsonObject{{kAuthAddedAtKey, iso8601(l.addedAt)},
                                 {kAuthBookmarkKey, QString::fromLatin1(l.bookmark.toBase64())},
                                 {kAuthIdKey, uuidText(l.id)},
                                 {kAuthPathKey, l.path}});
    const Result<void> saved = m_file.save(QJsonDocument(QJsonObject{{kAuthLocationsKey, array}, {kAuthVersionKey, 1}}));
    if (!saved)
        qCCritical(OrvLog::config, "Falha ao salvar locais autorizados: %s", qUtf8Printable(saved.error().message));
    return saved;
}

Result<void> OrvAuthorizedLocationStore::authorize(const QString &folder, const QDateTime &now)
{
    if (!m_file.isWritable())
        return std::unexpected(Error::of(m_file.loadError().value_or(QStringLiteral("arquivo ilegível"))));
    // Records are matched by the cleaned absolute path: "/home/u/a/../b/" and "/home/u/b" are one
    // folder here. Links are not resolved, so a link and its target stay two records.
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // Made before the list is touched, so a folder the codec refuses changes nothing.
    const Result<QByteArray> bookmark = m_codec.makeBookmark(path);
    if (!bookmark)
        return std::unexpected(bookmark.error());
    QDateTime at = now.toUTC();
    at.setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
    const auto found = std::find_if(m_locations.begin(), m_locations.end(),
                                    [&](const AuthorizedLocation &l) { return l.path == path; });
    // The id survives, while bookmark and date are renewed; authorising a folder again after it
    // was recreated thus ends its stale state.
    if (found != m_locations.end())
        *found = AuthorizedLocation{found->id, path, *bookmark, at};
    else
        m_locations.append(AuthorizedLocation{QUuid::createUuid(), path, *bookmark, at});
    sortLocationsNewestFirst(m_locations);
    // A failed save is returned but not undone: the folder stays listed for this run.
    const Result<void> saved = persist();
    refreshResolutions();
    return saved;
}

void OrvAuthorizedLocationStore::remove(const QUuid &id)
{
    if (!m_file.isWritable())
        return;
    // An id that matches nothing still leads to a save and a changed(). A failed save is only
    // logged, by persist().
    m_locations.removeIf([&](const AuthorizedLocation &l) { return l.id == id; });
    (void)persist();
    refreshResolutions();
}

void OrvAuthorizedLocationStore::refreshResolutions()
{
    QStringList paths;
    QSet<QUuid> stale;
    for (const AuthorizedLocation &l : m_locations) {
        // An unreadable bookmark counts as stale too. The path listed is the one inside the
        // bookmark, not l.path.
        const auto resolution = m_codec.resolveBookmark(l.bookmark);
        if (!resolution || resolution->isStale)
            stale.insert(l.id);
        else
            paths.append(resolution->path);
    }
    m_resolvedPaths = paths;
    m_staleIds = stale;
    Q_EMIT changed();
}

} // namespace orv

#include "moc_OrvAuthorizedLocationStore.cpp"
