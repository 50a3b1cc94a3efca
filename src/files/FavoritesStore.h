#pragma once
// The user's favourite folders and files for the explorer sidebar, in favorites.json
// (a JSON array in list order). An empty list at start is filled with the default
// folders that exist (home, desktop, documents, downloads, ~/Developer). A file that
// cannot be read or decoded is left untouched for the whole run: the defaults then
// live in memory only. GUI thread; every change writes the whole file through the
// store writer (the store base's rules).
#include "config/JsonStore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace orv {

struct FavoriteItem {
    QUuid id;
    QString path;
    QString name;
    QString icon;
    int order = 0;
    bool isDirectory = false;
    bool operator==(const FavoriteItem &) const = default;
};

class FavoritesStore : public QObject {
    Q_OBJECT
public:
    FavoritesStore(QString filePath, QString homeDirectory, StoreWriter &writer, QObject *parent = nullptr);
    ~FavoritesStore() override;

    QList<FavoriteItem> favorites() const { return m_favorites; }
    bool fileIsUnreadable() const { return !m_file.isWritable(); }

    // Unless that exact path is a favourite already.
    void add(const QString &path, const std::optional<QString> &name = std::nullopt,
             const std::optional<QString> &icon = std::nullopt);
    void remove(const QUuid &id);
    bool isFavorite(const QString &path) const;
    // Trimmed; a blank name changes nothing.
    void rename(const QUuid &id, const QString &name);
    void toggleFavorite(const QString &path, const std::optional<QString> &name = std::nullopt,
                        const std::optional<QString> &icon = std::nullopt);

Q_SIGNALS:
    void favoritesChanged();

private:
    void load();
    void addDefaultsIfEmpty();
    void save();
    int nextOrder() const;

    JsonStore m_file;
    QString m_home;
    QList<FavoriteItem> m_favorites;
};

} // namespace orv
