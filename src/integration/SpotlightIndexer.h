#pragma once
// The application's entries in the desktop's search: the recently visited folders, the
// workspace repositories and the favourites, each list a domain of its own that is
// always replaced whole. The desktop's search provider (GNOME Shell's, over D-Bus) asks
// this index for matches and for their titles; a chosen result comes back as its id,
// which names its domain and then "dir:" and the folder, and opens a terminal tab there.
//
// The index lives in memory while the application runs: the launch re-indexes all three
// lists, the recent folders re-index after every save, and the settings switch clears or
// rebuilds it. Switched off ("spotlightIndexingEnabled" "false"), nothing is indexed and
// nothing is found. GUI thread.
#include "models/RecentDirectory.h"
#include "models/WorkspaceProject.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

class ConfigStore;
struct FavoriteItem;

struct SpotlightItem {
    QString id; // "<domain>/dir:<path>"
    QString domain;
    QString title;
    QString contentDescription;
    QString path;
    QStringList keywords;
    std::optional<QDateTime> lastUsed;
    bool isFolder = false; // the path named a folder when it was indexed
    bool operator==(const SpotlightItem &) const = default;
};

class SpotlightIndexer : public QObject {
    Q_OBJECT
public:
    static constexpr char kRecentsDomain[] = "com.vorda.orvaneterm.recents";
    static constexpr char kWorkspacesDomain[] = "com.vorda.orvaneterm.workspaces";
    static constexpr char kFavoritesDomain[] = "com.vorda.orvaneterm.favorites";

    // Where reindexAll() reads the three lists; empty: nothing of that kind.
    struct Sources {
        std::function<bool()> enabled;
        std::function<QList<RecentDirectory>()> recents;
        std::function<QList<WorkspaceProject>()> workspaces;
        std::function<QList<FavoriteItem>()> favorites;
    };

    explicit SpotlightIndexer(Sources sources, QObject *parent = nullptr);
    ~SpotlightIndexer() override;

    void reindexAll();
    void indexRecentDirectories(const QList<RecentDirectory> &recents);
    void indexWorkspaces(const QList<WorkspaceProject> &projects);
    void indexFavorites(const QList<FavoriteItem> &favorites);
    void removeAll();

    // The items of every domain, recents first, each domain in its list's order.
    QList<SpotlightItem> items() const;
    // Ids of the items that hold every term (case and accents folded) in their title,
    // path, description or keywords; nothing for no terms or while switched off.
    QStringList search(const QStringList &terms) const;
    // Of `ids`, those that hold every term, in the order given.
    QStringList narrow(const QStringList &ids, const QStringList &terms) const;
    std::optional<SpotlightItem> item(const QString &id) const;

    // The folder of a chosen result: the id of one of the three domains followed by
    // "/dir:" and the path (returned as it stands, empty included); none otherwise.
    static std::optional<QString> handleSpotlightActivity(const QString &identifier);

Q_SIGNALS:
    void changed();

private:
    void replace(const QString &domain, QList<SpotlightItem> items);
    bool isEnabled() const;

    Sources m_sources;
    QHash<QString, QList<SpotlightItem>> m_domains;
};

} // namespace orv
