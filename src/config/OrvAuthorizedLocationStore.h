#pragma once
// The folders granted through the system file panel, newest first, in
// authorized-locations.json of the base folder. Each is resolved at load and after
// every change: a fresh one is listed in resolvedPaths(), a stale one (gone, or its
// inode changed) in staleLocationIds(), never both. A file that cannot be read or
// decoded is kept untouched and the store changes nothing for the rest of the run;
// an authorisation it cannot keep is answered with an error.
//
// A GUI-thread object.
#include "config/JsonStore.h"
#include "models/AuthorizedLocation.h"
#include "platform/Error.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

namespace orv {

class BookmarkCoding {
public:
    struct Resolution {
        QString path;
        bool isStale = false;
    };
    virtual ~BookmarkCoding() = default;
    virtual Result<QByteArray> makeBookmark(const QString &folder) const = 0;
    virtual Result<Resolution> resolveBookmark(const QByteArray &bookmark) const = 0;
};

// {path, st_dev, st_ino} as JSON; resolving fails when the data is not such a record.
class InodeBookmarkCodec final : public BookmarkCoding {
public:
    Result<QByteArray> makeBookmark(const QString &folder) const override;
    Result<Resolution> resolveBookmark(const QByteArray &bookmark) const override;
};

class OrvAuthorizedLocationStore : public QObject {
    Q_OBJECT
public:
    // `filePath`: authorized-locations.json in the base folder.
    OrvAuthorizedLocationStore(const QString &filePath, const BookmarkCoding &codec, StoreWriter &writer,
                            QObject *parent = nullptr);
    ~OrvAuthorizedLocationStore() override;

    QList<AuthorizedLocation> locations() const { return m_locations; }
    QStringList resolvedPaths() const { return m_resolvedPaths; }
    QSet<QUuid> staleLocationIds() const { return m_staleIds; }
    bool fileIsUnreadable() const { return !m_file.isWritable(); }

    // Records the folder (the same path keeps its id and moves to the top).
    Result<void> authorize(const QString &folder, const QDateTime &now);
    void remove(const QUuid &id);

Q_SIGNALS:
    void changed();

private:
    void load();
    Result<void> persist();
    void refreshResolutions();

    JsonStore m_file;
    const BookmarkCoding &m_codec;
    QList<AuthorizedLocation> m_locations;
    QStringList m_resolvedPaths;
    QSet<QUuid> m_staleIds;
};

} // namespace orv
