#include "config/SharedDefaults.h"

#include "config/JsonStore.h"
#include "config/StoreWriter.h"
#include "platform/AppPaths.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <mutex>

namespace orv {

namespace {
const QString kActiveTabsKey = QStringLiteral("widget_activeTabs");
const QString kRecentDirectoriesKey = QStringLiteral("widget_recentDirectories");
constexpr qsizetype kMaxRecentDirectories = 10;
} // namespace

struct SharedDefaults::Private {
    Private(StoreWriter &w, const QString &directory)
        : path(directory + u"/defaults.json"),
          file(w, JsonStore::FileOptions{path, QStringLiteral("dados do widget da área de trabalho"),
                                  JsonStore::WhenUnreadable::keep, JsonStore::Format::compact,
                                  StoreWriter::Folder::create, {}})
    {
    }

    QString path;
    std::mutex lock; // one read-modify-write at a time
    JsonStore file;
    // What each member held after our last read or write. Every tab change publishes,
    // most of them (agent states) without touching what the widget shows: those need
    // neither a read nor a rewrite of the file.
    QHash<QString, QJsonArray> published;

    void store(const QString &key, const QJsonArray &value)
    {
        std::lock_guard guard(lock);
        const auto known = published.constFind(key);
        if (known != published.cend() && *known == value)
            return;
        QJsonObject root;
        const JsonStore::State state = file.load([&root](const QJsonDocument &doc) -> std::expected<void, QString> {
            if (!doc.isObject())
                return std::unexpected(QStringLiteral("o arquivo não contém um objeto"));
            root = doc.object();
            return {};
        });
        if (!file.isWritable())
            return; // not ours to repair: the other members may matter to someone
        if (state == JsonStore::State::loaded && root.value(key) == QJsonValue(value)) {
            published.insert(key, value);
            return;
        }
        root.insert(key, value);
        // A failed write is the writer's to report; the widget then shows the old
        // member until this one changes again.
        (void)file.save(QJsonDocument(root));
        published.insert(key, value);
    }
};

SharedDefaults::SharedDefaults(const QString &directory, StoreWriter &writer)
    : d(std::make_unique<Private>(writer, directory))
{
}

// Its queued writes land before whoever made it removes the folder.
SharedDefaults::~SharedDefaults()
{
    d->file.writer().flush();
}

QString SharedDefaults::filePath() const
{
    return d->path;
}

void SharedDefaults::updateActiveTabs(const QList<TerminalTab> &tabs, std::optional<QUuid> activeId)
{
    QJsonArray list;
    for (const TerminalTab &tab : tabs) {
        list.append(QJsonObject{{QStringLiteral("title"), tab.title},
                                {QStringLiteral("directory"), tab.currentDirectory},
                                {QStringLiteral("mode"), toRaw(tab.tabMode)},
                                {QStringLiteral("isActive"), activeId.has_value() && tab.id == *activeId}});
    }
    d->store(kActiveTabsKey, list);
}

void SharedDefaults::updateRecentDirectories(const QList<RecentDirectory> &directories)
{
    QJsonArray list;
    for (const RecentDirectory &directory : directories.first(std::min(directories.size(), kMaxRecentDirectories)))
        list.append(QJsonObject{{QStringLiteral("path"), directory.path}, {QStringLiteral("name"), directory.name}});
    d->store(kRecentDirectoriesKey, list);
}

} // namespace orv
