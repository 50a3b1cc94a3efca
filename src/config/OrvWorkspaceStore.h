#pragma once
// The saved workspaces of orv-workspaces.json, newest first by updatedAt. Loads once
// when it is made; every change stamps the changed workspace with the current time,
// re-sorts and rewrites the whole file through the store writer. A file that exists
// but cannot be read or decoded is logged ("Workspaces: arquivo ilegível, preservado
// sem reescrita"), left as it is and never written in this run; changes then live in
// memory only, and writable() says why.
//
// A GUI-thread object: every call, the published list and workspacesChanged() belong
// to the thread it lives on.
#include "config/JsonStore.h"
#include "config/OrvWorkspace.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orv {

class OrvWorkspaceStore : public QObject {
    Q_OBJECT
public:
    // Creates `directory` when it is missing and loads orv-workspaces.json from it.
    OrvWorkspaceStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    // `clock` stamps the changes; the system's UTC time when empty.
    OrvWorkspaceStore(const QString &directory, StoreWriter &writer, std::function<QDateTime()> clock,
                      QObject *parent = nullptr);
    ~OrvWorkspaceStore() override;

    QList<OrvWorkspace> workspaces() const;
    std::optional<OrvWorkspace> workspace(const QUuid &id) const;
    QString filePath() const;
    bool fileIsUnreadable() const;
    // Success when changes reach the file; otherwise why they live in memory only.
    Result<void> writable() const;

    // Replaces the workspace with the same id, else adds it; returns the stored,
    // freshly stamped value.
    OrvWorkspace upsert(const OrvWorkspace &workspace);
    void updateTabs(const QUuid &id, const QList<SavedTab> &tabs, std::optional<QUuid> activeTabId);
    // Does nothing when a resource with the same target text is already pinned.
    void addResource(const OrvWorkspaceResource &resource, const QUuid &workspaceId);
    // Stamps the workspace even when no resource has that id.
    void removeResource(const QUuid &resourceId, const QUuid &workspaceId);
    // Rewrites the file even when no workspace has that id.
    void deleteWorkspace(const QUuid &id);
    // Trimmed of blanks and line breaks; an empty result changes nothing.
    void rename(const QUuid &id, const QString &name);
    // The notes are stored with updatedAt set to now, whatever they carried.
    void updateContinuity(const QUuid &id, const OrvWorkspaceContinuity &continuity);

Q_SIGNALS:
    void workspacesChanged();

private:
    void load();
    qsizetype indexOf(const QUuid &id) const;
    void stampAndCommit(qsizetype index);
    void stampAndCommit(qsizetype index, const QDateTime &now);
    void commit();
    void persist();

    JsonStore m_file;
    std::function<QDateTime()> m_clock;
    QList<OrvWorkspace> m_workspaces;
};

} // namespace orv
