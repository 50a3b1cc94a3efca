#pragma once
// The application's own folder and its four small state files: config.json
// (settings as text), flags.json (Booleans), session_tabs.json and
// sidebar_state.json. Settings and flags are served from memory; every change
// rewrites its whole file atomically through the store writer, so no call waits for
// the disk, and a load sees what the last save asked to write. Every call may come
// from any thread and is serialised by one lock; none publishes a change (ConfigStore
// does that).
//
// A save returns an error only when it was refused: the file failed to load in this
// run and is kept as it is. A write that fails on disk is reported by the writer.
#include "config/SavedSession.h"
#include "platform/Error.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class OrvPersistence {
public:
    // Creates the folder (0700) and loads config.json and flags.json from it.
    OrvPersistence(const QString &baseDirectory, StoreWriter &writer);
    ~OrvPersistence();
    OrvPersistence(const OrvPersistence &) = delete;
    OrvPersistence &operator=(const OrvPersistence &) = delete;

    // The folder in which every store keeps its files.
    QString baseDirectory() const;
    StoreWriter &writer() const;

    std::optional<QString> getConfig(const QString &key) const;
    // The value holds for the run even when the file is not written.
    Result<void> setConfig(const QString &key, const QString &value);

    bool getFlag(const QString &key) const;
    // The flag as stored; none while flags.json could not be read in this run, when its
    // value is unknown (which is not the same as never set).
    std::optional<bool> storedFlag(const QString &key) const;
    Result<void> setFlag(const QString &key, bool value);

    Result<void> saveTabs(const QList<SavedTab> &tabs, std::optional<qint64> activeTabIndex,
                          std::optional<QUuid> activeTabId);
    std::optional<SavedSession> loadTabs() const;

    Result<void> saveSidebarState(const SidebarState &state);
    std::optional<SidebarState> loadSidebarState() const;

    // Files that exist but could not be read in this run, with the reason. They are
    // left in place and never written over until the application restarts.
    struct UnreadableFile {
        QString name;
        QString error;
    };
    QList<UnreadableFile> unreadableFiles() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
