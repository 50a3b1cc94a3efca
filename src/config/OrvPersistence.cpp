/*
 * Stores four JSON files of one base folder behind a single mutex. Config and flags are read once,
 * in the constructor, into maps that answer the getters; a setter changes the map and then saves
 * it whole. Tabs and sidebar have no map: their load calls decode the file into a record each
 * time, and their save calls hand over a complete new one. The JsonStore of each file also
 * remembers whether loading it failed, which storedFlag() and unreadableFiles() report.
 */
#include "config/OrvPersistence.h"

#include "config/JsonStore.h"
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

// The options not set here keep the defaults of JsonStore::FileOptions. `subject` must be UTF-8,
// as its accented names are decoded with fromUtf8().
JsonStore::FileOptions fileOptions(const QString &baseDir, const QString &name, const char *subject)
{
    JsonStore::FileOptions s;
    s.path = baseDir + u'/' + name;
    s.subject = QString::fromUtf8(subject);
    return s;
}

// A flat object whose every member has the one JSON type `isType` accepts.
template <typename T>
std::expected<QMap<QString, T>, QString> flatMap(const QJsonDocument &doc, bool (QJsonValue::*isType)() const,
                                                 T (*value)(const QJsonValue &))
{
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("os dados não estão no formato esperado"));
    QMap<QString, T> map;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QJsonValue member = it.value();
        // One member of another type refuses the whole file: {"a":"x","b":1} read as strings gives
        // an error, not a map with just a.
        if (!(member.*isType)())
            return std::unexpected(QStringLiteral("os dados não estão no formato esperado"));
        map.insert(it.key(), value(member));
    }
    return map;
}

// Gives fromJson() the root as a value; a document that is neither object nor array becomes null.
QJsonValue rootOf(const QJsonDocument &doc)
{
    return doc.isObject() ? QJsonValue(doc.object()) : (doc.isArray() ? QJsonValue(doc.array()) : QJsonValue());
}

// The record's decoding as the store base wants it.
template <typename T>
JsonStore::Decode recordInto(std::optional<T> &out, std::optional<T> (*fromJson)(const QJsonValue &))
{
    // Holds `out` by reference, so the callback must run while the caller's variable lives;
    // loadTabs() and loadSidebarState() use it within the same call.
    return [&out, fromJson](const QJsonDocument &doc) -> std::expected<void, QString> {
        out = fromJson(rootOf(doc));
        if (!out)
            return std::unexpected(QStringLiteral("os dados não estão no formato esperado"));
        return {};
    };
}
} // namespace

struct OrvPersistence::Private {
    Private(StoreWriter &w, const QString &base)
        : baseDir(base), writer(w), config(w, fileOptions(base, kConfigFile, "configurações")),
          flags(w, fileOptions(base, kFlagsFile, "estados de painéis")), tabs(w, fileOptions(base, kTabsFile, "abas abertas")),
          sidebar(w, fileOptions(base, kSidebarFile, "barra lateral de pastas"))
    {
    }

    QString baseDir;
    // Held by reference and flushed by the destructor, so the writer must outlive this object.
    StoreWriter &writer;
    mutable std::mutex lock; // guards everything below and all file writes
    QMap<QString, QString> configCache;
    QMap<QString, bool> flagsCache;
    // Each file's load and refusal state; a file that did not load is never written.
    mutable JsonStore config;
    mutable JsonStore flags;
    mutable JsonStore tabs;
    mutable JsonStore sidebar;
};

OrvPersistence::OrvPersistence(const QString &baseDirectory, StoreWriter &writer)
    : d(std::make_unique<Private>(writer, baseDirectory))
{
    AppPaths::ensurePrivateDirectory(d->baseDir); // a failure shows up as failed saves
    // Takes no lock, since no other thread can know the object yet. On a decoding error the map
    // stays empty.
    d->config.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        auto map = flatMap<QString>(doc, &QJsonValue::isString, [](const QJsonValue &v) { return v.toString(); });
        if (!map)
            return std::unexpected(map.error());
        d->configCache = std::move(*map);
        return {};
    });
    d->flags.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        auto map = flatMap<bool>(doc, &QJsonValue::isBool, [](const QJsonValue &v) { return v.toBool(); });
        if (!map)
            return std::unexpected(map.error());
        d->flagsCache = std::move(*map);
        return {};
    });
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
    // A key stored with an empty text is found and returned, unlike one never set.
    if (it == d->configCache.cend())
        return std::nullopt;
    return *it;
}

// The bytes are handed to the writer under the lock, so the queue holds the changes in
// the order the map took them.
Result<void> OrvPersistence::setConfig(const QString &key, const QString &value)
{
    std::lock_guard guard(d->lock);
    // The map keeps the new value even when the save below fails, so getConfig() answers it for
    // the rest of the run.
    d->configCache.insert(key, value);
    // The file is rebuilt from the map alone, so an entry the map lacks does not survive a save.
    QJsonObject o;
    for (auto it = d->configCache.cbegin(); it != d->configCache.cend(); ++it)
        o.insert(it.key(), it.value());
    return d->config.save(QJsonDocument(o));
}

bool OrvPersistence::getFlag(const QString &key) const
{
    std::lock_guard guard(d->lock);
    return d->flagsCache.value(key, false);
}

// Tells an unreadable file from a flag that is off. With flags.json refused, setFlag("x", true)
// still makes getFlag("x") true, while this stays empty; in a readable file a flag never set gives
// false, not empty.
std::optional<bool> OrvPersistence::storedFlag(const QString &key) const
{
    std::lock_guard guard(d->lock);
    if (!d->flags.isWritable())
        return std::nullopt;
    return d->flagsCache.value(key, false);
}

Result<void> OrvPersistence::setFlag(const QString &key, bool value)
{
    std::lock_guard guard(d->lock);
    d->flagsCache.insert(key, value);
    QJsonObject o;
    for (auto it = d->flagsCache.cbegin(); it != d->flagsCache.cend(); ++it)
        o.insert(it.key(), it.value());
    return d->flags.save(QJsonDocument(o));
}

Result<void> OrvPersistence::saveTabs(const QList<SavedTab> &tabs, std::optional<qint64> activeTabIndex,
                                      std::optional<QUuid> activeTabId)
{
    const SavedSession session{tabs, activeTabIndex, activeTabId};
    std::lock_guard guard(d->lock);
    return d->tabs.save(QJsonDocument(session.toJson()));
}

std::optional<SavedSession> OrvPersistence::loadTabs() const
{
    std::lock_guard guard(d->lock);
    // Stays empty unless decoding succeeds; an unreadable file also shows up in unreadableFiles().
    std::optional<SavedSession> session;
    d->tabs.load(recordInto(session, &SavedSession::fromJson));
    return session;
}

Result<void> OrvPersistence::saveSidebarState(const SidebarState &state)
{
    std::lock_guard guard(d->lock);
    return d->sidebar.save(QJsonDocument(state.toJson()));
}

std::optional<SidebarState> OrvPersistence::loadSidebarState() const
{
    std::lock_guard guard(d->lock);
    std::optional<SidebarState> state;
    d->sidebar.load(recordInto(state, &SidebarState::fromJson));
    return state;
}

// Call it after loadTabs() and loadSidebarState(): nothing here loads those two files earlier, so
// trouble reading them is unknown until then.
QList<OrvPersistence::UnreadableFile> OrvPersistence::unreadableFiles() const
{
    std::lock_guard guard(d->lock);
    QList<UnreadableFile> list;
    for (const JsonStore *file : {&d->config, &d->flags, &d->tabs, &d->sidebar}) {
        if (!file->isWritable())
            list.append({file->fileName(), file->loadError().value_or(QString())});
    }
    return list;
}

} // namespace orv
