#include "git/remote/RepoTechDetector.h"

namespace orv {

struct RepoTechDetector::Batch {};

RepoTechDetector::RepoTechDetector(QObject *parent) : QObject(parent) {}
RepoTechDetector::~RepoTechDetector() = default;
void RepoTechDetector::detectMany(const QList<RemoteRepository> &, RemoteProviderPtr, int, QObject *,
                                  std::function<void()> done)
{
    if (done)
        done();
}
QSet<RepoTech> RepoTechDetector::detectOne(const RemoteRepository &, const RemoteGitProvider &) { return {}; }
void RepoTechDetector::applyFileHeuristics(const QSet<QString> &, QSet<RepoTech> &) {}
void RepoTechDetector::applyLanguageHint(const QString &, QSet<RepoTech> &) {}
QSet<RepoTech> RepoTechDetector::techsFromPackageJSON(const QByteArray &) { return {RepoTech::nodejs}; }
void RepoTechDetector::startNext(const std::shared_ptr<Batch> &) {}

} // namespace orv
