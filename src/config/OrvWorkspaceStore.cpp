/*
 * Keeps the workspaces in one in-memory list and mirrors it to a JSON file. A change to a
 * workspace finds it by id, edits the list and passes through stampAndCommit(), which sets the
 * time and moves the entry to the front; commit() then sorts, asks for the write and emits the
 * signal. A deletion has nothing left to stamp and goes straight to commit(). The signal goes out
 * even when the file refuses the save, so listeners follow the memory, not the disk. Loading
 * neither stamps, writes nor signals.
 */
#include "config/OrvWorkspaceStore.h"

#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "models/JsonFields.h"
#include "platform/AppPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace orv {

OrvWorkspaceStore::OrvWorkspaceStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : OrvWorkspaceStore(directory, writer, {}, parent)
{
}

OrvWorkspaceStore::OrvWorkspaceStore(const QString &directory, StoreWriter &writer, std::function<QDateTime()> clock,
                                     QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + QStringLiteral("/orv-workspaces.json"), QStringLiteral("workspaces"),
                                     JsonStore::WhenUnreadable::keep, JsonStore::Format::indented,
                                     StoreWriter::Folder::mustExist,
                                     // A file that exists but cannot be read is as lost to the user as a
                                     // garbled one, so it gets the same line.
                                     QStringLiteral("Workspaces: arquivo ilegível, preservado sem reescrita")}),
      m_clock(clock ? std::move(clock) : std::function<QDateTime()>(&QDateTime::currentDateTimeUtc))
{
    // Comes before any save, because the file options above ask for a folder that already exists.
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

// Its queued writes land before whoever made it removes the folder.
OrvWorkspaceStore::~OrvWorkspaceStore()
{
    m_file.writer().flush();
}

QList<OrvWorkspace> OrvWorkspaceStore::workspaces() const
{
    return m_workspaces;
}
QString OrvWorkspaceStore::filePath() const
{
    return m_file.path();
}
bool OrvWorkspaceStore::fileIsUnreadable() const
{
    return !m_file.isWritable();
}

Result<void> OrvWorkspaceStore::writable() const
{
    if (m_file.isWritable())
        return {};
    const QString reason = m_file.loadError().value_or(QString());
    return std::unexpected(Error::of(
        QStringLiteral("O workspace não foi salvo: o arquivo de workspaces (orv-workspaces.json) não pôde ser lido "
                       "(%1) e foi mantido como está. As mudanças valem só até fechar o OrvaneTerm.")
            .arg(reason),
        reason));
}

// Hands out a copy: editing it changes nothing in the store until it is passed to upsert().
std::optional<OrvWorkspace> OrvWorkspaceStore::workspace(const QUuid &id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_workspaces.at(i);
}

// Gives the first match, or -1. The position is good only until the next commit, since stamping
// and sorting move entries.
qsizetype OrvWorkspaceStore::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_workspaces.size(); ++i) {
        if (m_workspaces.at(i).id == id)
            return i;
    }
    return -1;
}

namespace {
// The strict comparison leaves entries with equal stamps in their present order, which
// stampAndCommit() relies on.
void sortNewestFirst(QList<OrvWorkspace> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const OrvWorkspace &a, const OrvWorkspace &b) { return a.updatedAt > b.updatedAt; });
}

std::expected<QList<OrvWorkspace>, QString> decodeWorkspaces(const QJsonDocument &doc)
{
    if (!doc.isArray())
        return std::unexpected(QStringLiteral("o arquivo não contém uma lista de workspaces"));
    QList<OrvWorkspace> list;
    for (const QJsonValue &value : doc.array()) {
        auto workspace = OrvWorkspace::fromJson(value);
        // list.size() counts the records decoded so far, so it is the zero-based position of the
        // bad one: if the third fails, the message says 2. Skipping it instead would lose it for
        // good, as the next save writes the whole list.
        if (!workspace) // all or nothing
            return std::unexpected(QStringLiteral("o workspace %1 não está no formato esperado").arg(list.size()));
        list.append(*workspace);
    }
    return list;
}
} // namespace

void OrvWorkspaceStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        auto list = decodeWorkspaces(doc);
        if (!list)
            return std::unexpected(list.error());
        // Assigned only after every record has decoded, so a failed load leaves the list empty
        // rather than half filled.
        m_workspaces = *list;
        // The order in the file is not relied on. A record without updatedAt was given the time of
        // reading, which puts it ahead of those with past dates.
        sortNewestFirst(m_workspaces);
        return {};
    });
}

// Hands over the whole list, whichever workspace changed. The result is dropped because the list
// in memory stays valid after a refusal; writable() gives the reason.
void OrvWorkspaceStore::persist()
{
    (void)m_file.save(QJsonDocument(JsonWrite::array(m_workspaces))); // refused while the file is kept
}

// The signal comes last, so a slot that reads workspaces() gets the sorted list, and one that
// changes the store starts after this save was requested.
void OrvWorkspaceStore::commit()
{
    sortNewestFirst(m_workspaces);
    persist();
    Q_EMIT workspacesChanged();
}

// For changes that need the time in one place only; the other overload takes a time the caller has
// also stored elsewhere.
void OrvWorkspaceStore::stampAndCommit(qsizetype index)
{
    stampAndCommit(index, m_clock());
}

void OrvWorkspaceStore::stampAndCommit(qsizetype index, const QDateTime &now)
{
    m_workspaces[index].updatedAt = now;
    // Two changes within one clock tick carry equal stamps, and the stable sort would
    // then keep the older order; moving the changed one up first keeps "changed last,
    // listed first".
    m_workspaces.move(index, 0);
    // The move settles ties only, the sort still decides: if the clock was set back to 09:59, the
    // changed workspace lands behind one stamped 10:00.
    commit();
}

// Replaces the entire record, tabs and notes included, so a caller holding an old copy overwrites
// later changes. The updatedAt it passes in is ignored.
OrvWorkspace OrvWorkspaceStore::upsert(const OrvWorkspace &workspace)
{
    OrvWorkspace stored = workspace;
    stored.updatedAt = m_clock();
    qsizetype i = indexOf(workspace.id);
    if (i >= 0) {
        m_workspaces[i] = stored;
    } else {
        m_workspaces.append(stored);
        i = m_workspaces.size() - 1;
    }
    // Reuses the time already read. A second clock reading could give the list another stamp than
    // the returned copy, and the two would then compare unequal.
    stampAndCommit(i, stored.updatedAt);
    return stored;
}

// An unknown id changes nothing, writes nothing and emits nothing; known ones are stamped even if
// the tabs are the same.
void OrvWorkspaceStore::updateTabs(const QUuid &id, const QList<SavedTab> &tabs,
                                   std::optional<QUuid> activeTabId)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    m_workspaces[i].tabs = tabs;
    m_workspaces[i].activeTabId = activeTabId;
    stampAndCommit(i);
}

void OrvWorkspaceStore::addResource(const OrvWorkspaceResource &resource, const QUuid &workspaceId)
{
    const qsizetype i = indexOf(workspaceId);
    if (i < 0)
        return;
    // Refers into m_workspaces, so it must not be used after stampAndCommit() has moved the
    // entries.
    QList<OrvWorkspaceResource> &resources = m_workspaces[i].resources;
    // Only the target text counts, not the kind: a folder pinned as "/srv/api" keeps out a
    // repository with that path, while "/srv/api/" is taken as a different one.
    const bool pinned = std::any_of(resources.cbegin(), resources.cend(), [&](const OrvWorkspaceResource &r) {
        return r.target == resource.target;
    });
    if (pinned)
        return;
    resources.append(resource);
    stampAndCommit(i);
}

void OrvWorkspaceStore::removeResource(const QUuid &resourceId, const QUuid &workspaceId)
{
    const qsizetype i = indexOf(workspaceId);
    if (i < 0)
        return;
    m_workspaces[i].resources.removeIf([&](const OrvWorkspaceResource &r) { return r.id == resourceId; });
    stampAndCommit(i);
}

void OrvWorkspaceStore::deleteWorkspace(const QUuid &id)
{
    m_workspaces.removeIf([&](const OrvWorkspace &w) { return w.id == id; });
    commit();
}

void OrvWorkspaceStore::rename(const QUuid &id, const QString &name)
{
    const qsizetype i = indexOf(id);
    const QString trimmed = name.trimmed();
    // Checked before anything is touched, so a name of blanks leaves the stamp and the order alone
    // too.
    if (i < 0 || trimmed.isEmpty())
        return;
    m_workspaces[i].name = trimmed;
    stampAndCommit(i);
}

void OrvWorkspaceStore::updateContinuity(const QUuid &id, const OrvWorkspaceContinuity &continuity)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    // Read once, so the notes and their workspace carry the same time.
    const QDateTime now = m_clock();
    m_workspaces[i].continuity = continuity;
    m_workspaces[i].continuity.updatedAt = now;
    stampAndCommit(i, now);
}

} // namespace orv

#include "moc_OrvWorkspaceStore.cpp"
