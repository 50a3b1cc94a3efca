/*
 * Holds the favourites as an ordered list in memory and mirrors it to a JSON array. Construction
 * loads the list and then seeds it if it is still empty; later changes edit the list and end in
 * save(), which first emits the signal and then writes. When the file is not writable the list
 * still changes and the signal still fires, but only for this run. Loading sorts by the order
 * field, so edits have to keep that field rising along the list.
 */
#include "files/FavoritesStore.h"

#include "models/JsonFields.h"
#include "platform/AppPaths.h"
#include "platform/OrvLog.h"
#include "platform/PathNames.h"
#include "platform/Uuid.h"
#include "utils/SafeFileOps.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>

namespace orv {

namespace {

// All six fields are required and none has a fallback, unlike the folder view settings.
Decoded<FavoriteItem> decodeFavorite(const QJsonValue &value, const QString &path)
{
    ORV_DECODE(f, JsonFields::open(value, path));
    ORV_DECODE(id, f->required(u"id", JsonRead::uuid));
    ORV_DECODE(p, f->required(u"path", JsonRead::string));
    ORV_DECODE(name, f->required(u"name", JsonRead::string));
    ORV_DECODE(icon, f->required(u"icon", JsonRead::string));
    ORV_DECODE(order, f->required(u"order", JsonRead::integer));
    ORV_DECODE(isDirectory, f->required(u"isDirectory", JsonRead::boolean));
    return FavoriteItem{*id, *p, *name, *icon, int(*order), *isDirectory};
}

} // namespace

FavoritesStore::FavoritesStore(QString filePath, QString homeDirectory, StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{std::move(filePath), QStringLiteral("favoritos"), JsonStore::WhenUnreadable::keep,
                                     JsonStore::Format::indented, StoreWriter::Folder::mustExist,
                                     QStringLiteral("Favoritos: arquivo ilegível, preservado sem reescrita")}),
      m_home(std::move(homeDirectory))
{
    // Has to precede the seeding, which takes an empty list as its cue. The signal that seeding
    // emits comes from inside the constructor, before anyone can be connected to this object.
    load();
    addDefaultsIfEmpty();
}

// Its queued writes land before whoever made it removes the folder.
FavoritesStore::~FavoritesStore()
{
    m_file.writer().flush();
}

void FavoritesStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        // A document that is not an array is passed on as null, so one decoder judges both the
        // outer shape and the entries.
        auto list = JsonRead::listOf(decodeFavorite)(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(), QString());
        if (!list)
            return std::unexpected(JsonStore::decodeReason(list.error()));
        m_favorites = *list;
        // Stable, so entries with equal order keep their place in the file: orders 2, 0, 0 load as
        // the two zeros in file order, then the 2.
        std::stable_sort(m_favorites.begin(), m_favorites.end(),
                         [](const FavoriteItem &a, const FavoriteItem &b) { return a.order < b.order; });
        return {};
    });
}

void FavoritesStore::addDefaultsIfEmpty()
{
    // Also true when the user removed the last favourite in an earlier run, so the defaults come
    // back at the next start.
    if (!m_favorites.isEmpty())
        return;
    // With home "/home/u", a desktop at "/home/u/Mesa" is kept, while "/srv/Desktop" or the bare
    // home gives "/home/u/Desktop". The slash added to the prefix keeps "/home/u2/Desktop" from
    // counting as inside.
    const auto standard = [&](QStandardPaths::StandardLocation location, const QString &fallback) {
        const QString p = QStandardPaths::writableLocation(location);
        // The desktop's own names (xdg-user-dirs) when they lie in this home.
        return p.isEmpty() || p == m_home || !p.startsWith(m_home + u'/') ? m_home + fallback : p;
    };
    const struct {
        QString path;
        const char *name;
        const char *icon;
    } defaults[] = {
        {m_home, "Home", "house.fill"},
        {standard(QStandardPaths::DesktopLocation, QStringLiteral("/Desktop")), "Desktop", "menubar.dock.rectangle"},
        {standard(QStandardPaths::DocumentsLocation, QStringLiteral("/Documents")), "Documentos", "doc.fill"},
        {standard(QStandardPaths::DownloadLocation, QStringLiteral("/Downloads")), "Downloads", "arrow.down.circle.fill"},
        {m_home + QStringLiteral("/Developer"), "Developer", "chevron.left.forwardslash.chevron.right"},
    };
    int position = 0;
    for (const auto &row : defaults) {
        if (SafeFileOps::exists(row.path))
            m_favorites.append(FavoriteItem{QUuid::createUuid(), row.path, QString::fromUtf8(row.name),
                                            QString::fromLatin1(row.icon), position,
                                            SafeFileOps::isDirectory(row.path)});
        // Advances for a missing folder too, so each default has a fixed order: without a desktop
        // folder, Documentos still gets 2 although it is second in the list.
        ++position;
    }
    save();
}

void FavoritesStore::add(const QString &path, const std::optional<QString> &name, const std::optional<QString> &icon)
{
    if (isFavorite(path))
        return;
    // Recorded once, when the favourite is added; this class does not look at the disk again for
    // it.
    const bool directory = SafeFileOps::isDirectory(path);
    m_favorites.append(FavoriteItem{QUuid::createUuid(), path, name.value_or(lastPathComponent(path)),
                                    icon.value_or(directory ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill")),
                                    nextOrder(), directory});
    save();
}

// After the largest order in use, so that a new favourite stays last after a restart
// even when the defaults left gaps.
int FavoritesStore::nextOrder() const
{
    int next = int(m_favorites.size());
    // Orders 0, 2 and 4 give 5, where the list's size alone would give 3 and sort the new entry
    // before the last one after a reload.
    for (const FavoriteItem &f : m_favorites)
        next = std::max(next, f.order + 1);
    return next;
}

void FavoritesStore::remove(const QUuid &id)
{
    m_favorites.removeIf([&](const FavoriteItem &f) { return f.id == id; });
    // Renumbers by position and so closes gaps: removing the middle of 0, 2, 4 leaves 0 and 1. An
    // unknown id removes nothing but still renumbers, signals and writes.
    for (qsizetype i = 0; i < m_favorites.size(); ++i)
        m_favorites[i].order = int(i);
    save();
}

bool FavoritesStore::isFavorite(const QString &path) const
{
    return std::any_of(m_favorites.begin(), m_favorites.end(), [&](const FavoriteItem &f) { return f.path == path; });
}

void FavoritesStore::rename(const QUuid &id, const QString &name)
{
    const QString trimmed = name.trimmed();
    auto it = std::find_if(m_favorites.begin(), m_favorites.end(), [&](const FavoriteItem &f) { return f.id == id; });
    // Returns before save(), so a refused rename emits no signal and writes nothing.
    if (it == m_favorites.end() || trimmed.isEmpty())
        return;
    it->name = trimmed;
    save();
}

// Matches on the exact path, as isFavorite does. The name and icon matter only when the path is
// added.
void FavoritesStore::toggleFavorite(const QString &path, const std::optional<QString> &name,
                                    const std::optional<QString> &icon)
{
    auto it = std::find_if(m_favorites.begin(), m_favorites.end(), [&](const FavoriteItem &f) { return f.path == path; });
    if (it != m_favorites.end())
        remove(it->id);
    else
        add(path, name, icon);
}

void FavoritesStore::save()
{
    // Emitted ahead of the writable check because the list in memory has changed either way.
    // Directly connected slots already see the new list, though the write has not been queued yet.
    Q_EMIT favoritesChanged();
    if (!m_file.isWritable())
        return;
    QJsonArray array;
    for (const FavoriteItem &f : std::as_const(m_favorites))
        array.append(QJsonObject{{QStringLiteral("id"), uuidText(f.id)},
                                 {QStringLiteral("path"), f.path},
                                 {QStringLiteral("name"), f.name},
                                 {QStringLiteral("icon"), f.icon},
                                 {QStringLiteral("order"), f.order},
                                 {QStringLiteral("isDirectory"), f.isDirectory}});
    (void)m_file.save(QJsonDocument(array)); // a failed write is shown by the writer
}

} // namespace orv

#include "moc_FavoritesStore.cpp"
