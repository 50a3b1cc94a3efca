#include "git/remote/GitHubProvider.h"

#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteWire.h"

#include <algorithm>

namespace orv {

using namespace RemoteWire;

namespace {

RemoteResult<std::optional<RemoteRepository>> toRepository(const QJsonObject &object)
{
    JsonReader r(object);
    RemoteRepository repo;
    repo.id = QStringLiteral("github-") + QString::number(r.integer("id"));
    repo.name = r.string("name");
    repo.fullName = r.string("full_name");
    repo.description = r.optionalString("description");
    repo.language = r.optionalString("language");
    repo.stars = int(r.integer("stargazers_count"));
    repo.forks = int(r.integer("forks_count"));
    repo.defaultBranch = r.string("default_branch");
    repo.cloneURL = r.string("clone_url");
    repo.htmlURL = r.string("html_url");
    repo.isPrivate = r.boolean("private");
    repo.updatedAt = serviceDate(r.string("updated_at"));
    repo.provider = RemoteProviderType::github;
    if (!r.ok())
        return std::unexpected(r.error());
    return repo;
}

} // namespace

GitHubProvider::GitHubProvider(RemoteAccount account, QString token, QUrl baseURL)
    : m_account(std::move(account)), m_token(std::move(token)), m_baseURL(std::move(baseURL))
{
}

RemoteResult<QList<RemoteRepository>> GitHubProvider::repositories(const std::optional<QString> &query, int page,
                                                                   int perPage) const
{
    const QString base = m_baseURL.toString(QUrl::StripTrailingSlash);
    const bool search = query && !query->isEmpty();
    QString url;
    if (!search) {
        url = base + QStringLiteral("/user/repos?page=%1&per_page=%2&sort=updated"
                                    "&affiliation=owner,collaborator,organization_member")
                         .arg(page)
                         .arg(perPage);
    } else {
        // The "+" before the qualifier is GitHub's own separator; the typed text is
        // encoded whole so that it cannot add qualifiers or parameters.
        url = base + QStringLiteral("/search/repositories?q=") + encodePiece(*query) + QStringLiteral("+user:")
              + encodePiece(m_account.username) + QStringLiteral("&page=%1&per_page=%2&sort=updated").arg(page).arg(perPage);
    }
    auto response = RemoteHTTP::request(url, m_token, {}, RemoteProviderType::github);
    if (!response)
        return std::unexpected(response.error());
    auto json = parseJson(response->body);
    if (!json)
        return std::unexpected(json.error());
    QJsonValue list = *json;
    if (search) {
        JsonReader r(json->toObject());
        list = r.array("items");
        if (!json->isObject() || !r.ok())
            return std::unexpected(r.ok() ? RemoteGitError::decodingFailed(QStringLiteral("items")) : r.error());
    }
    return convertArray<RemoteRepository>(list, toRepository);
}

RemoteResult<QList<RemoteFileNode>> GitHubProvider::fileTree(const QString &repo, const QString &path,
                                                             const QString &ref) const
{
    QString url = m_baseURL.toString(QUrl::StripTrailingSlash) + QStringLiteral("/repos/") + encodePath(repo)
                  + QStringLiteral("/contents");
    if (!path.isEmpty())
        url += QLatin1Char('/') + encodePath(path);
    url += QStringLiteral("?ref=") + encodePiece(ref);
    auto response = RemoteHTTP::request(url, m_token, {}, RemoteProviderType::github);
    if (!response)
        return std::unexpected(response.error());
    auto json = parseJson(response->body);
    if (!json)
        return std::unexpected(json.error());
    if (!json->isArray())
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("lista esperada")));
    const auto elements = objects(json->toArray());
    if (!elements)
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("objeto esperado")));

    struct Entry {
        QString type;
        RemoteFileNode node;
    };
    QList<Entry> entries;
    for (const QJsonObject &element : *elements) {
        JsonReader r(element);
        Entry entry;
        entry.node.name = r.string("name");
        entry.node.path = r.string("path");
        entry.node.id = r.string("sha");
        entry.type = r.string("type");
        entry.node.size = r.optionalInteger("size");
        if (!r.ok())
            return std::unexpected(r.error());
        entry.node.type = entry.type == QLatin1String("dir") ? RemoteFileNodeType::directory : RemoteFileNodeType::file;
        entries.append(entry);
    }
    // Folders first, each group by name in code-point order; other types keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.type != b.type)
            return a.type == QLatin1String("dir");
        return a.node.name.normalized(QString::NormalizationForm_C) < b.node.name.normalized(QString::NormalizationForm_C);
    });
    QList<RemoteFileNode> nodes;
    for (const Entry &entry : entries)
        nodes.append(entry.node);
    return nodes;
}

RemoteResult<QString> GitHubProvider::fileContent(const QString &repo, const QString &path, const QString &ref) const
{
    const QString url = m_baseURL.toString(QUrl::StripTrailingSlash) + QStringLiteral("/repos/") + encodePath(repo)
                        + QStringLiteral("/contents/") + encodePath(path) + QStringLiteral("?ref=") + encodePiece(ref);
    auto response = RemoteHTTP::request(url, m_token, {{"Accept", "application/vnd.github.raw+json"}},
                                        RemoteProviderType::github);
    if (!response)
        return std::unexpected(response.error());
    auto text = strictUtf8(response->body);
    if (!text)
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("Conteúdo não é texto UTF-8")));
    return *text;
}

RemoteResult<QList<RemotePullRequest>> GitHubProvider::pullRequests(const QString &repo,
                                                                    std::optional<PRStatus> state) const
{
    const QString stateText = !state ? QStringLiteral("all")
                              : *state == PRStatus::open ? QStringLiteral("open")
                                                         : QStringLiteral("closed");
    const QString url = m_baseURL.toString(QUrl::StripTrailingSlash) + QStringLiteral("/repos/") + encodePath(repo)
                        + QStringLiteral("/pulls?state=") + stateText + QStringLiteral("&per_page=30&sort=updated");
    auto response = RemoteHTTP::request(url, m_token, {}, RemoteProviderType::github);
    if (!response)
        return std::unexpected(response.error());
    auto json = parseJson(response->body);
    if (!json)
        return std::unexpected(json.error());
    return convertArray<RemotePullRequest>(*json, [](const QJsonObject &object) -> RemoteResult<std::optional<RemotePullRequest>> {
        JsonReader r(object);
        RemotePullRequest pr;
        pr.id = QStringLiteral("github-pr-") + QString::number(r.integer("id"));
        pr.number = int(r.integer("number"));
        pr.title = r.string("title");
        JsonReader user(r.object("user"));
        pr.author = user.string("login");
        const QString stateText = r.string("state");
        pr.createdAt = serviceDate(r.string("created_at"));
        const bool merged = r.optionalString("merged_at").has_value();
        JsonReader head(r.object("head"));
        JsonReader base(r.object("base"));
        pr.sourceBranch = head.string("ref");
        pr.targetBranch = base.string("ref");
        pr.url = r.string("html_url");
        for (const JsonReader *reader : {&r, &user, &head, &base})
            if (!reader->ok())
                return std::unexpected(reader->error());
        pr.status = merged ? PRStatus::merged : stateText == QLatin1String("closed") ? PRStatus::closed : PRStatus::open;
        return pr;
    });
}

RemoteResult<QList<RemoteIssue>> GitHubProvider::issues(const QString &repo, std::optional<IssueState> state) const
{
    const QString stateText = !state ? QStringLiteral("all") : IssueStateRaw::toRaw(*state);
    const QString url = m_baseURL.toString(QUrl::StripTrailingSlash) + QStringLiteral("/repos/") + encodePath(repo)
                        + QStringLiteral("/issues?state=") + stateText + QStringLiteral("&per_page=30&sort=updated");
    auto response = RemoteHTTP::request(url, m_token, {}, RemoteProviderType::github);
    if (!response)
        return std::unexpected(response.error());
    auto json = parseJson(response->body);
    if (!json)
        return std::unexpected(json.error());
    return convertArray<RemoteIssue>(*json, [](const QJsonObject &object) -> RemoteResult<std::optional<RemoteIssue>> {
        JsonReader r(object);
        RemoteIssue issue;
        issue.id = QStringLiteral("github-issue-") + QString::number(r.integer("id"));
        issue.number = int(r.integer("number"));
        issue.title = r.string("title");
        JsonReader user(r.object("user"));
        issue.author = user.string("login");
        issue.state = r.string("state") == QLatin1String("open") ? IssueState::open : IssueState::closed;
        const QJsonArray labels = r.array("labels");
        issue.createdAt = serviceDate(r.string("created_at"));
        issue.url = r.string("html_url");
        const bool isPullRequest = r.present("pull_request");
        for (const QJsonValue &label : labels) {
            JsonReader l(label.toObject());
            issue.labels.append(l.string("name"));
            if (!label.isObject() || !l.ok())
                return std::unexpected(label.isObject() ? l.error() : RemoteGitError::decodingFailed(QStringLiteral("labels")));
        }
        if (!r.ok() || !user.ok())
            return std::unexpected(r.ok() ? user.error() : r.error());
        if (isPullRequest) // the issue list also holds pull requests
            return std::optional<RemoteIssue>();
        return issue;
    });
}

} // namespace orv
