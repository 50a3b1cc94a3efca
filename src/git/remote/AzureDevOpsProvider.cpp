#include "git/remote/AzureDevOpsProvider.h"

#include "git/remote/RemoteHTTP.h"
#include "git/remote/RemoteWire.h"

#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace orv {

using namespace RemoteWire;

namespace {

QString withoutHeads(QString ref)
{
    return ref.remove(QStringLiteral("refs/heads/"));
}

QString lastComponent(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? text : text.mid(slash + 1);
}

// The "value" list of a reply, converted element by element.
template <typename T, typename Convert>
RemoteResult<QList<T>> valueList(const QByteArray &body, Convert convert)
{
    auto json = parseJson(body);
    if (!json)
        return std::unexpected(json.error());
    if (!json->isObject())
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("objeto esperado")));
    JsonReader r(json->toObject());
    const QJsonArray value = r.array("value");
    if (!r.ok())
        return std::unexpected(r.error());
    return convertArray<T>(value, convert);
}

} // namespace

AzureDevOpsProvider::AzureDevOpsProvider(RemoteAccount account, QString token)
    : m_account(std::move(account)), m_token(std::move(token))
{
}

namespace {

QString organization(const RemoteAccount &account)
{
    return account.organization.value_or(account.username);
}

// The service root and the organisation, encoded: a typed organisation cannot reach
// another path of the host.
QString baseUrl(const RemoteAccount &account)
{
    return RemoteHosts::azureDevOps().toString(QUrl::StripTrailingSlash) + QLatin1Char('/')
           + encodePiece(organization(account));
}

QString webRoot(const QString &org)
{
    return RemoteHosts::azureDevOps().toString(QUrl::StripTrailingSlash) + QLatin1Char('/') + encodePiece(org);
}

} // namespace

RemoteResult<QList<RemoteRepository>> AzureDevOpsProvider::repositories(const std::optional<QString> &query, int page,
                                                                        int perPage) const
{
    const QString url = baseUrl(m_account) + QStringLiteral("/_apis/git/repositories?api-version=7.1-preview.1");
    auto response = RemoteHTTP::request(url, m_token, {}, RemoteProviderType::azureDevOps);
    if (!response)
        return std::unexpected(response.error());
    auto all = valueList<RemoteRepository>(response->body, [](const QJsonObject &object)
                                                               -> RemoteResult<std::optional<RemoteRepository>> {
        JsonReader r(object);
        RemoteRepository repo;
        repo.id = QStringLiteral("azure-") + r.string("id");
        repo.name = r.string("name");
        JsonReader project(r.object("project"));
        project.string("id");
        repo.fullName = project.string("name") + QLatin1Char('/') + repo.name;
        const auto branch = r.optionalString("defaultBranch");
        repo.defaultBranch = branch ? withoutHeads(*branch) : QStringLiteral("main");
        repo.cloneURL = r.string("remoteUrl");
        repo.htmlURL = r.string("webUrl");
        r.optionalInteger("size");
        repo.isPrivate = true;
        repo.updatedAt = QDateTime::currentDateTimeUtc();
        repo.provider = RemoteProviderType::azureDevOps;
        if (!r.ok() || !project.ok())
            return std::unexpected(r.ok() ? project.error() : r.error());
        return repo;
    });
    if (!all)
        return all;
    QList<RemoteRepository> kept;
    if (query && !query->isEmpty()) {
        const QString needle = query->toLower();
        for (const RemoteRepository &repo : *all)
            if (repo.name.toLower().contains(needle) || (repo.description && repo.description->toLower().contains(needle)))
                kept.append(repo);
    } else {
        kept = *all;
    }
    if (page < 1 || perPage < 0)
        return QList<RemoteRepository>();
    const qint64 start = qint64(page - 1) * perPage;
    const qint64 end = start + perPage;
    if (start >= kept.size() || start > std::numeric_limits<int>::max())
        return QList<RemoteRepository>();
    return kept.mid(start, std::min<qint64>(end, kept.size()) - start);
}

RemoteResult<QList<RemoteFileNode>> AzureDevOpsProvider::fileTree(const QString &repo, const QString &path,
                                                                  const QString &ref) const
{
    const QString scope = QLatin1Char('/') + path;
    const QString url = baseUrl(m_account) + QStringLiteral("/_apis/git/repositories/")
                        + encodePiece(lastComponent(repo)) + QStringLiteral("/items?scopePath=") + encodePiece(scope)
                        + QStringLiteral("&recursionLevel=OneLevel&versionDescriptor.version=") + encodePiece(ref)
                        + QStringLiteral("&api-version=7.1-preview.1");
    auto response = RemoteHTTP::request(url, m_token, {}, RemoteProviderType::azureDevOps);
    if (!response)
        return std::unexpected(response.error());
    struct Item {
        QString objectId;
        QString path;
        bool isFolder = false;
    };
    auto items = valueList<Item>(response->body, [](const QJsonObject &object) -> RemoteResult<std::optional<Item>> {
        JsonReader r(object);
        Item item{r.string("objectId"), r.string("path"), r.boolean("isFolder")};
        r.optionalString("url");
        r.optionalString("gitObjectType");
        if (!r.ok())
            return std::unexpected(r.error());
        return item;
    });
    if (!items)
        return std::unexpected(items.error());
    QList<Item> entries;
    for (const Item &item : *items)
        if (item.path != scope && item.path != QLatin1String("/"))
            entries.append(item);
    std::stable_sort(entries.begin(), entries.end(), [](const Item &a, const Item &b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return lastComponent(a.path).normalized(QString::NormalizationForm_C)
               < lastComponent(b.path).normalized(QString::NormalizationForm_C);
    });
    QList<RemoteFileNode> nodes;
    for (const Item &item : entries)
        nodes.append({item.objectId, lastComponent(item.path), item.path.mid(1),
                      item.isFolder ? RemoteFileNodeType::directory : RemoteFileNodeType::file, std::nullopt});
    return nodes;
}

RemoteResult<QString> AzureDevOpsProvider::fileContent(const QString &repo, const QString &path,
                                                       const QString &ref) const
{
    const QString url = baseUrl(m_account) + QStringLiteral("/_apis/git/repositories/")
                        + encodePiece(lastComponent(repo)) + QStringLiteral("/items?path=")
                        + encodePiece(QLatin1Char('/') + path) + QStringLiteral("&versionDescriptor.version=")
                        + encodePiece(ref) + QStringLiteral("&api-version=7.1-preview.1");
    auto response =
        RemoteHTTP::request(url, m_token, {{"Accept", "application/octet-stream"}}, RemoteProviderType::azureDevOps);
    if (!response)
        return std::unexpected(response.error());
    auto text = strictUtf8(response->body);
    if (!text)
        return std::unexpected(RemoteGitError::decodingFailed(QStringLiteral("Conteúdo não é texto UTF-8")));
    return *text;
}

RemoteResult<QList<RemotePullRequest>> AzureDevOpsProvider::pullRequests(const QString &repo,
                                                                         std::optional<PRStatus> state) const
{
    QString filter;
    if (state == PRStatus::open)
        filter = QStringLiteral("&searchCriteria.status=active");
    else if (state == PRStatus::merged)
        filter = QStringLiteral("&searchCriteria.status=completed");
    else if (state == PRStatus::closed)
        filter = QStringLiteral("&searchCriteria.status=abandoned");
    const QString url = baseUrl(m_account) + QStringLiteral("/_apis/git/repositories/")
                        + encodePiece(lastComponent(repo)) + QStringLiteral("/pullrequests?api-version=7.1-preview.1")
                        + filter + QStringLiteral("&$top=30");
    auto response = RemoteHTTP::request(url, m_token, {}, RemoteProviderType::azureDevOps);
    if (!response)
        return std::unexpected(response.error());
    const QString org = organization(m_account);
    return valueList<RemotePullRequest>(response->body, [&org](const QJsonObject &object)
                                                            -> RemoteResult<std::optional<RemotePullRequest>> {
        JsonReader r(object);
        RemotePullRequest pr;
        const qint64 number = r.integer("pullRequestId");
        pr.id = QStringLiteral("azure-pr-") + QString::number(number);
        pr.number = int(number);
        pr.title = r.string("title");
        JsonReader author(r.object("createdBy"));
        pr.author = author.string("displayName");
        const QString status = r.string("status");
        pr.status = status == QLatin1String("active")      ? PRStatus::open
                    : status == QLatin1String("completed") ? PRStatus::merged
                                                           : PRStatus::closed;
        pr.createdAt = serviceDate(r.string("creationDate"));
        pr.sourceBranch = withoutHeads(r.string("sourceRefName"));
        pr.targetBranch = withoutHeads(r.string("targetRefName"));
        QString projectName;
        QString repoName;
        if (const auto repository = r.optionalObject("repository")) {
            JsonReader rr(*repository);
            repoName = rr.string("name");
            if (const auto project = rr.optionalObject("project")) {
                JsonReader p(*project);
                p.string("id");
                projectName = p.string("name");
                if (!p.ok())
                    return std::unexpected(p.error());
            }
            if (!rr.ok())
                return std::unexpected(rr.error());
        }
        if (!r.ok() || !author.ok())
            return std::unexpected(r.ok() ? author.error() : r.error());
        pr.url = webRoot(org) + QLatin1Char('/') + encodePiece(projectName) + QStringLiteral("/_git/")
                 + encodePiece(repoName) + QStringLiteral("/pullrequest/") + QString::number(number);
        return pr;
    });
}

RemoteResult<QList<RemoteIssue>> AzureDevOpsProvider::issues(const QString &, std::optional<IssueState> state) const
{
    QString condition;
    if (state == IssueState::open)
        condition = QStringLiteral("AND [System.State] <> 'Closed'");
    else if (state == IssueState::closed)
        condition = QStringLiteral("AND [System.State] = 'Closed'");
    const QString query = QStringLiteral("SELECT [System.Id] FROM WorkItems WHERE [System.WorkItemType] IN "
                                         "('Bug','Task','User Story','Issue') ")
                          + condition + QStringLiteral(" ORDER BY [System.ChangedDate] DESC");
    const QUrl url(baseUrl(m_account) + QStringLiteral("/_apis/wit/wiql?api-version=7.1-preview.2&$top=30"),
                   QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(RemoteGitError::networkError(QStringLiteral("URL inválida")));

    RemoteHttpRequest post;
    post.url = url;
    post.method = "POST";
    post.headers = {{"Content-Type", "application/json"},
                    {"Authorization", RemoteHTTP::authorization(m_token, RemoteProviderType::azureDevOps)}};
    post.body = QJsonDocument(QJsonObject{{QStringLiteral("query"), query}}).toJson(QJsonDocument::Compact);
    post.credentialsFor = RemoteProviderType::azureDevOps;
    auto response = RemoteHTTP::send(post);
    if (!response)
        return std::unexpected(response.error());
    // A refused query is an error like any other request's, never an empty list.
    const int status = response->status;
    if (status == 404)
        return std::unexpected(RemoteGitError::notFound(url.toString()));
    if (status == 403)
        return std::unexpected(RemoteGitError::rateLimitExceeded());
    if (status == 401)
        return std::unexpected(RemoteGitError::notAuthenticated());
    if (status < 200 || status > 299)
        return std::unexpected(RemoteGitError::apiFailed(status, strictUtf8(response->body).value_or(QString())));
    if (status == 203) // the sign-in page served in place of the answer
        return std::unexpected(RemoteGitError::notAuthenticated());

    auto json = parseJson(response->body);
    if (!json)
        return std::unexpected(json.error());
    JsonReader r(json->toObject());
    const QJsonArray refs = r.array("workItems");
    if (!json->isObject() || !r.ok())
        return std::unexpected(r.ok() ? RemoteGitError::decodingFailed(QStringLiteral("workItems")) : r.error());
    QStringList ids;
    for (const QJsonValue &ref : refs) {
        JsonReader rr(ref.toObject());
        const qint64 id = rr.integer("id");
        if (!ref.isObject() || !rr.ok())
            return std::unexpected(rr.ok() ? RemoteGitError::decodingFailed(QStringLiteral("workItems")) : rr.error());
        if (ids.size() < 30)
            ids.append(QString::number(id));
    }
    if (ids.isEmpty())
        return QList<RemoteIssue>();

    const QString itemsUrl = baseUrl(m_account) + QStringLiteral("/_apis/wit/workitems?ids=") + ids.join(QLatin1Char(','))
                             + QStringLiteral("&fields=System.Id,System.Title,System.State,System.CreatedBy,"
                                              "System.CreatedDate,System.Tags,System.WorkItemType"
                                              "&api-version=7.1-preview.3");
    auto items = RemoteHTTP::request(itemsUrl, m_token, {}, RemoteProviderType::azureDevOps);
    if (!items)
        return std::unexpected(items.error());
    const QString org = organization(m_account);
    return valueList<RemoteIssue>(items->body, [&org](const QJsonObject &object)
                                                   -> RemoteResult<std::optional<RemoteIssue>> {
        JsonReader r(object);
        RemoteIssue issue;
        const qint64 id = r.integer("id");
        JsonReader fields(r.object("fields"));
        issue.id = QStringLiteral("azure-wi-") + QString::number(id);
        issue.number = int(id);
        issue.title = fields.string("System.Title");
        issue.state = fields.string("System.State") == QLatin1String("Closed") ? IssueState::closed : IssueState::open;
        if (const auto createdBy = fields.optionalObject("System.CreatedBy")) {
            JsonReader who(*createdBy);
            issue.author = who.string("displayName");
            if (!who.ok())
                return std::unexpected(who.error());
        } else {
            issue.author = QStringLiteral("Desconhecido");
        }
        const auto created = fields.optionalString("System.CreatedDate");
        issue.createdAt = created ? serviceDate(*created) : QDateTime::currentDateTimeUtc();
        if (const auto tags = fields.optionalString("System.Tags"))
            for (const QString &tag : tags->split(QStringLiteral("; "), Qt::SkipEmptyParts))
                issue.labels.append(tag);
        fields.optionalString("System.WorkItemType");
        if (!r.ok() || !fields.ok())
            return std::unexpected(r.ok() ? fields.error() : r.error());
        issue.url = webRoot(org) + QStringLiteral("/_workitems/edit/") + QString::number(id);
        return issue;
    });
}

} // namespace orv
