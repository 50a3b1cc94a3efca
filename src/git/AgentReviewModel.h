#pragma once
// The review of what an agent run changed in a folder: git's diff of the source read
// into files, the selected file and the totals. GUI thread; git runs on a worker.
// The working-tree source lists untracked files too (as added files).
#include "git/GitError.h"
#include "models/UnifiedDiff.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace orv {

class AgentReviewModel : public QObject {
    Q_OBJECT
public:
    struct Worktree {
        QString path;
        QString branch;
        QString base;
        bool operator==(const Worktree &) const = default;
    };
    struct WorkingTree {
        QString repositoryPath;
        bool operator==(const WorkingTree &) const = default;
    };
    using Source = std::variant<Worktree, WorkingTree>;
    // Runs git (arguments, folder) and answers its standard output, untrimmed. Blocking;
    // called on a worker.
    using GitRunner = std::function<GitResult<QString>(const QStringList &arguments, const QString &folder)>;

    explicit AgentReviewModel(Source source, GitRunner runGit = {}, QObject *parent = nullptr);
    ~AgentReviewModel() override;

    const QList<DiffFile> &files() const { return m_files; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &selectedPath() const { return m_selectedPath; }
    void setSelectedPath(const std::optional<QString> &path);
    const Source &source() const { return m_source; }

    QString subtitle() const;
    qint64 totalAdded() const;
    qint64 totalRemoved() const;
    std::optional<DiffFile> selectedFile() const;

    void reload(std::function<void()> done = {});

    // The built-in runner.
    static GitResult<QString> defaultGit(const QStringList &arguments, const QString &folder);

Q_SIGNALS:
    void changed();

private:
    Source m_source;
    GitRunner m_runGit;
    QList<DiffFile> m_files;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_selectedPath;
};

// Declared records of agent worktrees; nothing creates them yet.
struct AgentWorktree {
    QUuid id;
    QString repositoryPath;
    QString path;
    QString branch;
    QDateTime createdAt;
    QUuid runId;
    bool operator==(const AgentWorktree &) const = default;
};

} // namespace orv
