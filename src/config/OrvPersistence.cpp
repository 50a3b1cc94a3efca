#include "config/OrvPersistence.h"

#include "config/StoreWriter.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/OrvLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace orv {

namespace {
const QString kConfigFile = QStringLiteral("config.json");
const QString kFlagsFile = QStringLiteral("flags.json");
const QString kTabsFile = QStringLiteral("session_tabs.json");
const QString kSidebarFile = QStringLiteral("sidebar_state.json");
} // namespace

struct OrvPersistence::Private {
    explicit Private(StoreWriter &w) : writer(w) {}

    QString baseDir;
    StoreWriter &writer;
    mutable std::mutex lock; // guards everything below and all file writes
    QMap<QString, QString> configCache;
    QMap<QString, bool> flagsCache;
    mutable QMap<QString, QString> unreadable; // file name → error

    QString path(const QString &name) const { return baseDir + u'/' + name; }

    // Absent → nullopt, silently. Unreadable → logged, remembered, nullopt.
    template <typename T, typename Decode>
    std::optional<T> read(const QString &name, Decode decode) const
    {
        const QString file = path(name);
        if (!writer.exists(file))
            return std::nullopt;
        const auto bytes = writer.read(file);
        auto doc = bytes ? parseJson(*bytes) : std::expected<QJsonDocument, QString>(std::unexpected(bytes.error()));
        QString error;
        if (doc) {
            const QJsonValue root = doc->isObject() ? QJsonValue(doc->object())
                                                    : (doc->isArray() ? QJsonValue(doc->array()) : QJsonValue());
            if (auto value = decode(root)) {
                unreadable.remove(name);
                return value;
            }
            error = QStringLiteral("the data is not in the expected format");
        } else {
            error = doc.error();
        }
        // Nothing is lost yet: the file stays as it is and is never written over.
        qCWarning(OrvLog::config, "Failed to load %s: %s", qUtf8Printable(name), qUtf8Printable(error));
        unreadable.insert(name, error);
        return std::nullopt;
    }

    Result<void> write(const QString &name, const QJsonObject &object) const
    {
        if (const auto it = unreadable.constFind(name); it != unreadable.cend()) {
            // Keep the file the user may still recover.
            return std::unexpected(
                Error::of(QStringLiteral("Alteração não salva: %1 não pôde ser lido (%2) e foi preservado sem "
                                         "alterações.")
                              .arg(name, *it),
                          *it));
        }
        (void)writer.write(path(name), indentedJson(QJsonDocument(object)));
        return {};
    }
};

OrvPersistence &OrvPersistence::shared()
{
    static OrvPersistence instance(AppPaths::baseDirectory());
    return instance;
}

OrvPersistence::OrvPersistence(const QString &baseDirectory) : OrvPersistence(baseDirectory, StoreWriter::shared())
{
}

OrvPersistence::OrvPersistence(const QString &baseDirectory, StoreWriter &writer)
    : d(std::make_unique<Private>(writer))
{
    d->baseDir = baseDirectory;
    AppPaths::ensurePrivateDirectory(d->baseDir); // a failure shows up as failed saves
    d->configCache = d->read<QMap<QString, QString>>(kConfigFile, [](const QJsonValue &v) {
                          std::optional<QMap<QString, QString>> out;
                          if (!v.isObject())
                              return out;
                          QMap<QString, QString> map;
                          const QJsonObject o = v.toObject();
                          for (auto it = o.begin(); it != o.end(); ++it) {
                              if (!it.value().isString())
                                  return out;
                              map.insert(it.key(), it.value().toString());
                          }
                          out = map;
                          return out;
                      }).value_or(QMap<QString, QString>{});
    d->flagsCache = d->read<QMap<QString, bool>>(kFlagsFile, [](const QJsonValue &v) {
                         std::optional<QMap<QString, bool>> out;
                         if (!v.isObject())
                             return out;
                         QMap<QString, bool> map;
                         const QJsonObject o = v.toObject();
                         for (auto it = o.begin(); it != o.end(); ++it) {
                             if (!it.value().isBool())
                                 return out;
                             map.insert(it.key(), it.value().toBool());
                         }
                         out = map;
                         return out;
                     }).value_or(QMap<QString, bool>{});
}

// Its queued writes land before whoever made it removes the folder.
OrvPersistence::~OrvPersistence()
{
    d->writer.flush();
}

QString OrvPersistence::baseDirectory() const
{
    return d->baseDir;
}

StoreWriter &OrvPersistence::writer() const
{
    return d->writer;
}

std::optional<QString> OrvPersistence::getConfig(const QString &key) const
{
    std::lock_guard guard(d->lock);
    auto it = d->configCache.constFind(key);
    if (it == d->configCache.cend())
        return std::nullopt;
    return *it;
}

// The bytes are handed to the writer under the lock, so the queue holds the changes in
// the order the map took them.
Result<void> OrvPersistence::setConfig(const QString &key, const QString &value)
{
    std::lock_guard guard(d->lock);
    d->configCache.insert(key, value);
    QJsonObject o;
    for (auto it = d->configCache.cbegin(); it != d->configCache.cend(); ++it)
        o.insert(it.key(), it.value());
    return d->write(kConfigFile, o);
}

bool OrvPersistence::getFlag(const QString &key) const
{
    std::lock_guard guard(d->lock);
    return d->flagsCache.value(key, false);
}

Result<void> OrvPersistence::setFlag(const QString &key, bool value)
{
    std::lock_guard guard(d->lock);
    d->flagsCache.insert(key, value);
    QJsonObject o;
    for (auto it = d->flagsCache.cbegin(); it != d->flagsCache.cend(); ++it)
        o.insert(it.key(), it.value());
    return d->write(kFlagsFile, o);
}

Result<void> OrvPersistence::saveTabs(const QList<SavedTab> &tabs, std::optional<qint64> activeTabIndex,
                                      std::optional<QUuid> activeTabId)
{
    const SavedSession session{tabs, activeTabIndex, activeTabId};
    std::lock_guard guard(d->lock);
    return d->write(kTabsFile, session.toJson());
}

std::optional<SavedSession> OrvPersistence::loadTabs() const
{
    std::lock_guard guard(d->lock);
    return d->read<SavedSession>(kTabsFile, [](const QJsonValue &v) { return SavedSession::fromJson(v); });
}

Result<void> OrvPersistence::saveSidebarState(const SidebarState &state)
{
    std::lock_guard guard(d->lock);
    return d->write(kSidebarFile, state.toJson());
}

std::optional<SidebarState> OrvPersistence::loadSidebarState() const
{
    std::lock_guard guard(d->lock);
    return d->read<SidebarState>(kSidebarFile, [](const QJsonValue &v) { return SidebarState::fromJson(v); });
}

QList<OrvPersistence::UnreadableFile> OrvPersistence::unreadableFiles() const
{
    std::lock_guard guard(d->lock);
    QList<UnreadableFile> list;
    for (auto it = d->unreadable.cbegin(); it != d->unreadable.cend(); ++it)
        list.append({it.key(), it.value()});
    return list;
}

} // namespace orv
