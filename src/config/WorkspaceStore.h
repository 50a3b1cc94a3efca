#pragma once
// The registry of the repository folders the cockpit watches, kept in workspace.json
// (a JSON array, one object per entry, in the spaced form other programs read too).
// Loaded once; every change rewrites the whole file through the store writer. A file
// that exists but cannot be read or decoded is kept as it is and never written in this
// run: the registry then starts empty and its changes live in memory only.
//
// Not the saved workspaces of the tab strip (OrvWorkspaceStore). A GUI-thread object.
#include "config/JsonStore.h"
#include "models/WorkspaceProject.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orv {

class WorkspaceStore : public QObject {
    Q_OBJECT
public:
    WorkspaceStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~WorkspaceStore() override;

    // In memory order: the load order, then appended entries at the end.
    const QList<WorkspaceProject> &projects() const { return m_projects; }
    // Display order: pinned first, then by ascending order (across groups); stable.
    QList<WorkspaceProject> orderedProjects() const;
    QString filePath() const;
    bool fileIsUnreadable() const;

    // The entry of the standardised `path`: the one already registered under it (the
    // other arguments ignored), or a new one at the end of its group. None when no folder
    // is at the path. An empty name stays empty; no name takes the folder's name.
    std::optional<WorkspaceProject> add(const QString &path, const std::optional<QString> &name, const QString &group,
                                        const QStringList &tags);
    void togglePin(const QUuid &id);
    // Removes every entry with that id and saves, matched or not.
    void remove(const QUuid &id);

    // The spelling every path is registered and compared in: "~" expanded, made
    // absolute, "." and ".." resolved, no trailing slash.
    static QString standardizedPath(const QString &path);

Q_SIGNALS:
    void projectsChanged();

private:
    void load();
    void save();

    JsonStore m_file;
    QList<WorkspaceProject> m_projects;
};

} // namespace orv
