#pragma once
// Tags repositories with technologies from their root listing, their language and
// their package.json. Results are kept for the run, keyed by full name, and published
// one repository at a time. GUI thread; the provider requests run on workers, at most
// `maxConcurrent` repositories at a time.
#include "git/remote/RemoteGitProvider.h"
#include "git/remote/RepoTech.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace orv {

class RepoTechDetector : public QObject {
    Q_OBJECT
public:
    explicit RepoTechDetector(QObject *parent = nullptr);
    ~RepoTechDetector() override;

    const QHash<QString, QSet<RepoTech>> &techsByRepo() const { return m_techsByRepo; }
    QSet<RepoTech> techs(const QString &fullName) const { return m_techsByRepo.value(fullName); }
    const QSet<QString> &inFlight() const { return m_inFlight; }

    // Detects the repositories that have no entry and are not in flight; `done` runs
    // on the GUI thread when this call's jobs have finished (at once when it started
    // none), unless `receiver` is gone by then.
    void detectMany(const QList<RemoteRepository> &repos, RemoteProviderPtr provider, int maxConcurrent,
                    QObject *receiver = nullptr, std::function<void()> done = {});

    // The pure steps, blocking where they ask the provider.
    static QSet<RepoTech> detectOne(const RemoteRepository &repo, const RemoteGitProvider &provider);
    static void applyFileHeuristics(const QSet<QString> &lowercasedNames, QSet<RepoTech> &into);
    static void applyLanguageHint(const QString &lowercasedLanguage, QSet<RepoTech> &into);
    static QSet<RepoTech> techsFromPackageJSON(const QByteArray &text);

Q_SIGNALS:
    // A repository's entry was written (and it left the in-flight set).
    void techsChanged(const QString &fullName);

private:
    struct Batch;
    void startNext(const std::shared_ptr<Batch> &batch);

    QHash<QString, QSet<RepoTech>> m_techsByRepo;
    QSet<QString> m_inFlight;
};

} // namespace orv
