#include "config/WorkspaceStore.h"

#include "platform/AppPaths.h"
#include "platform/PathText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orv {

WorkspaceStore::WorkspaceStore(const QString &directory, StoreWriter &writer, QObject *parent)
    : QObject(parent),
      m_file(writer, JsonStore::FileOptions{directory + u"/workspace.json"_s, u"repositórios do Cockpit"_s,
                                            JsonStore::WhenUnreadable::keep, JsonStore::Format::spaced,
                                            StoreWriter::Folder::mustExist,
                                            u"Registro de repositórios: arquivo ilegível, preservado sem reescrita"_s})
{
    AppPaths::ensurePrivateDirectory(directory); // a failure shows up as failed saves
    load();
}

WorkspaceStore::~WorkspaceStore()
{
    m_file.writer().flush();
}

QString WorkspaceStore::filePath() const
{
    return m_file.path();
}

bool WorkspaceStore::fileIsUnreadable() const
{
    return !m_file.isWritable();
}

QString WorkspaceStore::standardizedPath(const QString &path)
{
    return PathText::standardized(PathText::expandTilde(path));
}

// All or nothing: one malformed entry keeps the whole file out of reach of our writes.
void WorkspaceStore::load()
{
    m_file.load([this](const QJsonDocument &doc) -> std::expected<void, QString> {
        if (!doc.isArray())
            return std::unexpected(u"o arquivo não contém uma lista"_s);
        QList<WorkspaceProject> projects;
        const QJsonArray array = doc.array();
        for (qsizetype i = 0; i < array.size(); ++i) {
            auto project = WorkspaceProject::fromJson(array.at(i));
            if (!project)
                return std::unexpected(u"entrada %1: %2"_s.arg(i).arg(project.error()));
            projects.append(*project);
        }
        // Groups by code point (the empty group first), pinned first within a group,
        // then by order; equal entries keep their place in the file.
        std::stable_sort(projects.begin(), projects.end(), [](const WorkspaceProject &a, const WorkspaceProject &b) {
            if (a.group != b.group)
                return a.group.normalized(QString::NormalizationForm_C) <
                       b.group.normalized(QString::NormalizationForm_C);
            if (a.isPinned != b.isPinned)
                return a.isPinned;
            return a.order < b.order;
        });
        m_projects = projects;
        return {};
    });
}

void WorkspaceStore::save()
{
    QJsonArray array;
    for (const WorkspaceProject &p : std::as_const(m_projects))
        array.append(p.toJson());
    // While the file is kept unread, the refusal is the expected answer: the user was
    // told once when it was kept.
    (void)m_file.save(QJsonDocument(array));
}

QList<WorkspaceProject> WorkspaceStore::orderedProjects() const
{
    QList<WorkspaceProject> ordered = m_projects;
    std::stable_sort(ordered.begin(), ordered.end(), [](const WorkspaceProject &a, const WorkspaceProject &b) {
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        return a.order < b.order;
    });
    return ordered;
}

std::optional<WorkspaceProject> WorkspaceStore::add(const QString &path, const std::optional<QString> &name,
                                                    const QString &group, const QStringList &tags)
{
    const QString standard = standardizedPath(path);
    for (const WorkspaceProject &p : std::as_const(m_projects)) {
        if (p.path == standard)
            return p;
    }
    // Only folders: a plain file would sit in the list as a repository that never is one.
    if (!QFileInfo(standard).isDir())
        return std::nullopt;
    qint64 order = 0;
    for (const WorkspaceProject &p : std::as_const(m_projects)) {
        if (p.group == group)
            order = std::max(order, p.order + 1);
    }
    WorkspaceProject project;
    project.id = QUuid::createUuid();
    project.path = standard;
    project.name = name ? *name : QFileInfo(standard).fileName();
    project.group = group;
    project.tags = tags;
    project.order = order;
    m_projects.append(project);
    save();
    Q_EMIT projectsChanged();
    return project;
}

void WorkspaceStore::togglePin(const QUuid &id)
{
    for (WorkspaceProject &p : m_projects) {
        if (p.id == id) {
            p.isPinned = !p.isPinned;
            save();
            Q_EMIT projectsChanged();
            return;
        }
    }
}

void WorkspaceStore::remove(const QUuid &id)
{
    m_projects.removeIf([&id](const WorkspaceProject &p) { return p.id == id; });
    save();
    Q_EMIT projectsChanged();
}

} // namespace orv

#include "moc_WorkspaceStore.cpp"
