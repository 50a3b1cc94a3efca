/*
 * Turns share items to and from JSON, hands one out by id and clears away old entries. Taking an
 * item checks the id, reads and decodes the file, then deletes it, and any failed step gives none.
 * Pruning goes by modification time alone, so it also removes files that never decoded.
 */
#include "app/ShareInbox.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace orv {

std::optional<ShareInboxItem> ShareInboxItem::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(u"id");
    const QJsonValue paths = object.value(u"paths");
    const QJsonValue createdAt = object.value(u"createdAt");
    const QJsonValue text = object.value(u"text");
    if (!id.isString() || !paths.isArray() || !createdAt.isDouble())
        return std::nullopt;
    // An absent or null text means the item has none; a value of another type rejects the whole
    // item.
    if (!text.isUndefined() && !text.isNull() && !text.isString())
        return std::nullopt;

    ShareInboxItem item;
    item.id = id.toString();
    for (const QJsonValue &path : paths.toArray()) {
        // One entry that is not a string rejects the item, so a caller never gets a shortened list
        // of paths.
        if (!path.isString())
            return std::nullopt;
        item.paths.append(path.toString());
    }
    if (text.isString())
        item.text = text.toString();
    const double seconds = createdAt.toDouble();
    // Seconds become whole milliseconds: 1.5 gives 1500, and anything finer is cut off.
    item.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
    return item;
}

QJsonObject ShareInboxItem::toJson() const
{
    QJsonObject object{{u"id"_s, id},
                       {u"paths"_s, QJsonArray::fromStringList(paths)},
                       {u"createdAt"_s, double(createdAt.toMSecsSinceEpoch()) / 1000.0}};
    // The key is left out when there is no text, which fromJson reads back as none.
    if (text)
        object.insert(u"text", *text);
    return object;
}

namespace ShareInbox {

namespace {

QString inboxDirectory(const QString &containerDirectory)
{
    return containerDirectory + u"/share-inbox";
}

} // namespace

bool isValidIdentifier(QStringView id)
{
    return parseUuid(id).has_value();
}

std::optional<QString> filePath(const QString &containerDirectory, const QString &id)
{
    // The id is checked before it becomes part of a path. An empty container would otherwise
    // produce "/share-inbox/..." at the root of the file system.
    if (!isValidIdentifier(id) || containerDirectory.isEmpty())
        return std::nullopt;
    return inboxDirectory(containerDirectory) + u'/' + id + u".json";
}

std::optional<ShareInboxItem> take(const QString &id, const QString &containerDirectory)
{
    const auto path = filePath(containerDirectory, id);
    if (!path)
        return std::nullopt;
    const auto document = readJsonFile(*path);
    if (!document || !document->isObject())
        return std::nullopt;
    auto item = ShareInboxItem::fromJson(document->object());
    if (!item)
        return std::nullopt;
    // An item whose file stays would be handed out again by the next equal address,
    // starting its request twice: only a removed item is taken.
    if (!QFile::remove(*path) && QFileInfo::exists(*path))
        return std::nullopt;
    // Also reached when the removal failed because the file had already gone, since it cannot be
    // handed out again.
    return item;
}

std::optional<ShareInboxItem> take(const QString &id)
{
    return take(id, AppPaths::groupContainerDirectory());
}

void prune(const QDateTime &now, const QString &containerDirectory)
{
    // Without this, the path would be "/share-inbox" at the root, and its entries would be
    // deleted.
    if (containerDirectory.isEmpty())
        return;
    const QDir inbox(inboxDirectory(containerDirectory));
    if (!inbox.exists())
        return;
    // Hidden and System bring in dot files and broken links, which a plain listing leaves out.
    const QStringList names =
        inbox.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    for (const QString &name : names) {
        const QString path = inbox.filePath(name);
        // lstat: the entry's own date, so a link is judged (and removed) as itself.
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        // An age of 3,600,000 ms stays and 3,600,001 ms goes. A date in the future gives a
        // negative age and stays.
        if (nowMs - modifiedMs <= 3600 * 1000)
            continue;
        // With lstat a link to a folder is not a directory here, so it takes the other branch and
        // only the link is removed.
        if (S_ISDIR(info.st_mode))
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

void prune(const QDateTime &now)
{
    prune(now, AppPaths::groupContainerDirectory());
}

} // namespace ShareInbox
} // namespace orv
