#pragma once
// The folders visited last, newest first, kept in recent_directories.json of the base
// folder. Loads once when it is made and rewrites the whole file after every change,
// through the store writer; each written list is handed on to the widget data. A file
// that exists but cannot be read or decoded is logged ("Failed to load recent
// directories: %s"), left as it is and never written in this run; the list then lives
// in memory only.
//
// A GUI-thread object: every call and recentsChanged() belong to the thread it lives on.
#include "config/JsonStore.h"
#include "models/RecentDirectory.h"
#include "platform/PathNames.h"

#include <QList>
#include <QObject>
#include <QString>

namespace orv {

class SharedDefaults;

class RecentDirectoriesStore : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxItems = 20;

    // Creates `directory` when it is missing and loads recent_directories.json from it.
    RecentDirectoriesStore(const QString &directory, SharedDefaults &sharedDefaults, StoreWriter &writer,
                           QObject *parent = nullptr);
    ~RecentDirectoriesStore() override;

    QList<RecentDirectory> recents() const { return m_recents; }
    QString filePath() const { return m_file.path(); }
    bool fileIsUnreadable() const { return !m_file.isWritable(); }

    // Moves `path` (exact text, as given) to the front with the current time and keeps
    // the newest kMaxItems.
    void add(const QString &path);
    void clear();
    // Writes the file even when nothing matched.
    void remove(const QString &path);

Q_SIGNALS:
    void recentsChanged();

private:
    void load();
    void persist();
    void commit();

    JsonStore m_file;
    SharedDefaults &m_sharedDefaults;
    QList<RecentDirectory> m_recents;
};

} // namespace orv
