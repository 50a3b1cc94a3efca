#pragma once
// Which set of a repository's own programs the user has seen named in the git tab: the
// fingerprint of the set per repository (the top of its work tree), kept in
// git_repository_programs.json of the base folder. A set that changes gets a new
// fingerprint, so the notice shows again. A file that exists but cannot be read is left
// as it is: the store starts empty, acknowledgements last until the application quits,
// and the user is told once through the store writer. GUI thread.
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orv {

class StoreWriter;

class GitProgramNoticeStore : public QObject {
    Q_OBJECT
public:
    // Creates `directory` when it is missing and loads the file from it.
    GitProgramNoticeStore(const QString &directory, StoreWriter &writer, QObject *parent = nullptr);
    ~GitProgramNoticeStore() override;

    std::optional<QString> acknowledged(const QString &repository) const;
    // Keeps the fingerprint and writes the file (unless it was unreadable).
    void acknowledge(const QString &repository, const QString &fingerprint);
    bool fileIsUnreadable() const;
    QString filePath() const;

Q_SIGNALS:
    void acknowledgedChanged(const QString &repository);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orv
