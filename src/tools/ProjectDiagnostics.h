#pragma once
// One reading of a project folder: the kinds of project it holds, the findings about
// runtimes, dependencies, containers, git and the environment file, the TCP ports
// listening on the machine and when it was read. Kept in memory only; never sent to a
// model.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv {

struct ProjectDiagnostics {
    struct Finding {
        enum class Level { ok, attention, missing, unknown };

        QString group;  // "Node.js", "Python", "Swift", "Docker", "Git", "Ambiente"
        QString name;   // what was checked within the group
        QString detail; // the line shown to the user
        Level level = Level::unknown;
        std::optional<QString> expected;
        std::optional<QString> found;

        QString id() const { return group + u'/' + name; }
        bool operator==(const Finding &) const = default;
    };

    QString directory; // as handed to the collection, unresolved
    QStringList projectKinds;
    QList<Finding> findings;
    QStringList listeningPorts;
    QDateTime collectedAt;

    // Findings at attention or missing.
    int attentionCount() const;
    bool operator==(const ProjectDiagnostics &) const = default;
};

} // namespace orv
