// The HTTP layer, the two service clients and the sign-in requests, each against a
// loopback server that answers with recorded or hand-made replies.
#include "git/remote/AzureDevOpsProvider.h"
#include "git/remote/GitHubProvider.h"
#include "git/remote/OAuthService.h"
#include "git/remote/RemoteHTTP.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "RemoteTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

namespace {

// Puts the same text into both text fields after the provider, under a fresh random id. The
// organisation stays absent unless given, and the Azure work item test relies on that: its account
// has only the user "org1", and its requests then start with /org1.
RemoteAccount clientAccount(RemoteProviderType provider, const QString &user, std::optional<QString> org = std::nullopt)
{
    return {QUuid::createUuid(), provider, user, user, std::move(org), true};
}

// The id goes in first, then both strings in one pass, so a name or date that itself held a "%3"
// would not be filled again. With id 7 and name "api" the full name becomes "octo/api"; the fixed
// null description and false "private" are values the listing test reads back or needs.
QByteArray githubRepoJson(int id, const char *name, const char *updated = "2024-05-01T10:00:00Z")
{
    return QStringLiteral(R"({"id":%1,"name":"%2","full_name":"octo/%2","description":null,"language":"Go",)"
                          R"("stargazers_count":3,"forks_count":1,"default_branch":"main",)"
                          R"("clone_url":"https://github.com/octo/%2.git","html_url":"https://github.com/octo/%2",)"
                          R"("private":false,"updated_at":"%3"})")
        .arg(id)
        .arg(QLatin1String(name), QLatin1String(updated))
        .toUtf8();
}

// Each test gets its own server and so an empty request log. The hosts member is built from the
// server's address, so it must stay declared after the server; it is what lets clients that are
// given no base address, such as the Azure provider and the sign-in calls, reach the loopback
// server.
class RemoteHttpTest : public ::testing::Test {
protected:
    LoopbackHttpServer server;
    LoopbackHosts hosts{server.baseUrl()};
};

} // namespace

TEST_F(RemoteHttpTest, AuthorizationFollowsTheServiceAndCallerHeadersWin)
{
    // An absent token and an empty token are different cases: the first sends no Authorization
    // header, the second still sends one with nothing secret in it.
    struct Case {
        const char *name;
        std::optional<QString> token;
        RemoteProviderType provider;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray authorization;
        QByteArray accept;
    };
    // Azure puts the token after a colon with no user before it, so "pat1" travels as the base64
    // of ":pat1". GitHub sends the token as it is after "Bearer".
    const QList<Case> cases{
        {"no_token_no_header", std::nullopt, RemoteProviderType::github, {}, "", "application/json"},
        // The wire drops the trailing blank of "Bearer " (optional white space).
        {"empty_github_token_is_bare_bearer", QString(), RemoteProviderType::github, {}, "Bearer", "application/json"},
        {"empty_azure_token_is_colon_in_base64", QString(), RemoteProviderType::azureDevOps, {}, "Basic Og==",
         "application/json"},
        {"azure_token_is_password_of_empty_user", s("pat1"), RemoteProviderType::azureDevOps, {},
         "Basic " + QByteArray(":pat1").toBase64(), "application/json"},
        {"caller_accept_replaces_json", s("t"), RemoteProviderType::github, {{"Accept", "text/plain"}}, "Bearer t",
         "text/plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(HttpReply::json(200, "{}"));
        // The log grows over the whole loop, so the count taken before the call is the index of
        // the request this case is about to add.
        const int before = server.requestCount();
        ASSERT_TRUE(RemoteHTTP::request(server.url(QStringLiteral("/x")).toString(), c.token, c.headers, c.provider));
        const HttpRequest sent = server.requests().at(before);
        EXPECT_EQ(sent.header("Authorization"), c.authorization);
        EXPECT_EQ(sent.header("Accept"), c.accept);
    }
}

TEST_F(RemoteHttpTest, StatusesBecomeTheSharedErrors)
{
    // Each reply is a plain HTTP answer; the expected text is what the user would read, so a
    // change of wording in the error type shows up here.
    struct Case {
        const char *name;
        HttpReply reply;
        QString description; // empty: success
    };
    // The loopback port is known only at run time, and the 404 message repeats the full address,
    // so the expected text has to be put together from this value.
    const QString address = server.url(QStringLiteral("/repos/a")).toString();
    // 401, 403 and 404 have fixed messages and drop the body. Other failures carry the status and
    // the body: 422 with "bad" ends in "422: bad", while the two bytes that are not UTF-8 leave
    // nothing after the colon.
    const QList<Case> cases{
        {"no_content_is_success", HttpReply::text(204, ""), {}},
        {"not_found_names_the_whole_address", HttpReply::json(404, "{}"), s("Recurso não encontrado: ") + address},
        {"forbidden_is_rate_limit", HttpReply::json(403, "{}"),
         s("Limite de requisições excedido. Tente novamente mais tarde.")},
        {"unauthorized", HttpReply::json(401, "{}"), s("Conta não autenticada. Configure o token de acesso.")},
        {"server_error_body_not_utf8_is_empty", HttpReply::text(500, QByteArray("\xff\xfe", 2)),
         s("API retornou erro 500: ")},
        {"other_status_carries_the_body", HttpReply::text(422, "bad"), s("API retornou erro 422: bad")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The reply has to be queued before the call, because the request below waits for its
        // answer.
        server.enqueue(c.reply);
        const auto result = RemoteHTTP::request(address, s("t"), {}, RemoteProviderType::github);
        if (c.description.isEmpty())
            EXPECT_TRUE(result.has_value());
        else
            EXPECT_EQ(result.error().description(), c.description);
    }
}

TEST_F(RemoteHttpTest, ATokenGoesOnlyToItsServiceOverHttps)
{
    // Another service's host, plain http off the loopback address, another port.
    const QStringList refused{s("http://example.com/user"), s("https://example.com/user"),
                              s("http://127.0.0.1:1/user")};
    // The last address shares the loopback host with the test server and differs only in its port,
    // so comparing host names alone would let the token through.
    for (const QString &url : refused) {
        SCOPED_TRACE(url.toStdString());
        const auto result = RemoteHTTP::request(url, s("secret"), {}, RemoteProviderType::github);
        ASSERT_FALSE(result);
        // The refusal text may end up on screen or in a log, so it must not repeat the token.
        EXPECT_FALSE(result.error().description().contains(QLatin1String("secret")));
    }
    // The refused calls return an error to the caller and leave no request in the server's log.
    EXPECT_EQ(server.requestCount(), 0);
    // Without a token the same address is fine to ask.
    EXPECT_TRUE(RemoteHosts::isServiceUrl(server.url(QStringLiteral("/user")), RemoteProviderType::azureDevOps));
}

TEST(RemotePaging, StopsOnAShortPageTheCapOrAnError)
{
    // The page size is fixed at 100 for all cases, so a size function that returns 100 means a
    // full page and anything lower means the last one.
    struct Case {
        const char *name;
        int cap;
        std::function<int(int page)> sizes; // -1: an error
        int expectedCalls;
        int expectedCount; // -1: the error
    };
    // In the fourth case pages 1 and 2 are full and page 3 is empty: only that third call shows
    // that the list has ended, giving 3 calls and 200 entries. With a cap of 3 and endless full
    // pages the result is 300 entries and no fourth call. An error on page 3 also discards the 200
    // entries already read.
    const QList<Case> cases{
        {"cap_zero_sends_nothing", 0, [](int) { return 100; }, 0, 0},
        {"short_first_page_ends_it", 20, [](int) { return 7; }, 1, 7},
        {"full_pages_stop_at_the_cap", 3, [](int) { return 100; }, 3, 300},
        {"full_last_page_costs_one_empty_request", 20, [](int p) { return p < 3 ? 100 : 0; }, 3, 200},
        {"error_on_page_three_loses_everything", 20, [](int p) { return p == 3 ? -1 : 100; }, 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeProvider provider;
        // The size function decides the outcome from the page number alone. It is asked once per
        // call, and the pages count from 1, which the cases that compare with 3 depend on.
        provider.pages = [&](int page, int) -> RemoteResult<QList<RemoteRepository>> {
            const int size = c.sizes(page);
            if (size < 0)
                return std::unexpected(RemoteGitError::rateLimitExceeded());
            // All entries of a page are copies of one repository named after the page number; only
            // their count matters here.
            return QList<RemoteRepository>(size, repo(QString::number(page)));
        };
        const auto all = allRepositories(provider, std::nullopt, 100, c.cap);
        // The number of calls is checked apart from the size of the result, because one request
        // too many would return the same list and go unnoticed.
        EXPECT_EQ(provider.calls.load(), c.expectedCalls);
        if (c.expectedCount < 0)
            EXPECT_FALSE(all.has_value());
        else
            EXPECT_EQ(all->size(), c.expectedCount);
    }
}

TEST_F(RemoteHttpTest, GitHubListsSearchesAndEncodesWhatTheUserTyped)
{
    // The base address is handed over directly here. The account's user "octo" comes back below as
    // the qualifier that limits a search to that user.
    GitHubProvider github(clientAccount(RemoteProviderType::github, s("octo")), s("tok"), server.baseUrl());
    server.enqueue(HttpReply::json(200, "[" + githubRepoJson(7, "api", "2024-05-01T10:00:00.123Z") + "]"));
    // Without search text the client lists the user's own repositories, and page 2 with size 50
    // must appear unchanged in the query string.
    const auto mine = github.repositories(std::nullopt, 2, 50);
    ASSERT_TRUE(mine) << mine.error().description().toStdString();
    ASSERT_EQ(mine->size(), 1);
    // The numeric id gets the service's name in front, so that 7 from GitHub cannot be mistaken
    // for the same number from another service.
    EXPECT_EQ(mine->at(0).id, s("github-7"));
    EXPECT_EQ(mine->at(0).fullName, s("octo/api"));
    // A JSON null becomes an absent description, not an empty text.
    EXPECT_FALSE(mine->at(0).description.has_value());
    // Fractional seconds are read, not replaced by "now".
    EXPECT_EQ(mine->at(0).updatedAt, QDateTime::fromString(s("2024-05-01T10:00:00.123Z"), Qt::ISODateWithMs));
    EXPECT_EQ(server.requests().last().target,
              "/user/repos?page=2&per_page=50&sort=updated&affiliation=owner,collaborator,organization_member");

    // A typed "&" or "+" cannot add parameters or qualifiers.
    server.enqueue(HttpReply::json(200, R"({"items":[]})"));
    // The whole typed text is percent-encoded: the blank becomes %20, "&" %26, "=" %3D, "+" %2B
    // and ":" %3A. The one bare "+" in the expected address is the client's own separator before
    // user:octo.
    ASSERT_TRUE(github.repositories(s("word1 word2&per_page=1+user:x"), 1, 100));
    EXPECT_EQ(server.requests().last().target,
              "/search/repositories?q=word1%20word2%26per_page%3D1%2Buser%3Ax+user:octo&page=1&per_page=100&sort=updated");

    // A repository without "private" fails the whole page.
    server.enqueue(HttpReply::json(200, R"([{"id":1,"name":"x"}])"));
    EXPECT_EQ(github.repositories(std::nullopt, 1, 100).error().kind, RemoteGitError::Kind::decodingFailed);
}

TEST_F(RemoteHttpTest, GitHubFoldersPullRequestsIssuesAndFiles)
{
    GitHubProvider github(clientAccount(RemoteProviderType::github, s("octo")), s("tok"), server.baseUrl());
    // The reply mixes files and folders out of order and gives a size for only one entry, so the
    // test covers both the sorting and the optional size.
    server.enqueue(HttpReply::json(200, R"([{"name":"b.txt","path":"docs/b.txt","sha":"1","type":"file","size":3},
        {"name":"A","path":"docs/A","sha":"2","type":"dir"},{"name":"a","path":"docs/a","sha":"3","type":"dir"},
        {"name":"Z.md","path":"docs/Z.md","sha":"4","type":"file"}])"));
    const auto tree = github.fileTree(s("octo/api"), s("docs"), s("main"));
    ASSERT_TRUE(tree);
    QStringList names;
    for (const RemoteFileNode &node : *tree)
        names << node.name;
    // Folders come before files, and inside each group capitals sort before small letters: "Z.md"
    // stands ahead of "b.txt", which an order that ignores case would turn round.
    EXPECT_EQ(names, (QStringList{s("A"), s("a"), s("Z.md"), s("b.txt")}));
    EXPECT_EQ(server.requests().last().target, "/repos/octo/api/contents/docs?ref=main");
    server.enqueue(HttpReply::json(200, "[]"));
    // An empty folder means the root, and the path must then end at "contents" without a slash.
    // The branch is a query value, so its slash and its blank are both encoded.
    ASSERT_TRUE(github.fileTree(s("octo/api"), QString(), s("feature/x y")));
    EXPECT_EQ(server.requests().last().target, "/repos/octo/api/contents?ref=feature%2Fx%20y");

    // The first marker appears twice, so the id and the number of a pull request share one value.
    // The third marker stands without quotes because it takes either a quoted date or a bare null.
    const QByteArray pr = R"({"id":%1,"number":%1,"title":"t","user":{"login":"ana"},"state":"%2","created_at":"2024-01-01T00:00:00Z",
        "merged_at":%3,"head":{"ref":"feat"},"base":{"ref":"main"},"html_url":"https://github.com/octo/api/pull/1"})";
    // The merged text is pasted in as raw JSON, so callers must bring their own quotation marks
    // for a date and pass null without them.
    const auto prJson = [&](int id, const char *state, const char *merged) {
        return QString::fromUtf8(pr).arg(id).arg(QLatin1String(state), QLatin1String(merged)).toUtf8();
    };
    server.enqueue(HttpReply::json(200, "[" + prJson(1, "closed", "\"2024-01-02T00:00:00Z\"") + ","
                                            + prJson(2, "closed", "null") + "," + prJson(3, "weird", "null") + "]"));
    // The service is asked for closed pull requests when merged ones are wanted, as the address
    // below shows. The client then works out the status of each entry but does not filter them, so
    // all three come back.
    const auto prs = github.pullRequests(s("octo/api"), PRStatus::merged);
    ASSERT_TRUE(prs);
    EXPECT_EQ(server.requests().last().target, "/repos/octo/api/pulls?state=closed&per_page=30&sort=updated");
    ASSERT_EQ(prs->size(), 3);
    // A merge date turns "closed" into merged, a null date leaves it closed, and the unknown state
    // "weird" is read as open.
    EXPECT_EQ(prs->at(0).status, PRStatus::merged);
    EXPECT_EQ(prs->at(1).status, PRStatus::closed);
    EXPECT_EQ(prs->at(2).status, PRStatus::open);
    EXPECT_EQ(prs->at(0).id, s("github-pr-1"));

    // GitHub returns pull requests in its issue list too. The second entry has a pull_request
    // object and is left out; the third has the key with a null value and counts as an ordinary
    // issue.
    server.enqueue(HttpReply::json(200, R"([
        {"id":10,"number":1,"title":"bug","user":{"login":"a"},"state":"open","labels":[{"name":"x"},{"name":"y"}],
         "created_at":"2024-01-01T00:00:00Z","html_url":"u1"},
        {"id":11,"number":2,"title":"pr","user":{"login":"a"},"state":"open","labels":[],
         "created_at":"2024-01-01T00:00:00Z","html_url":"u2","pull_request":{"url":"x"}},
        {"id":12,"number":3,"title":"old","user":{"login":"a"},"state":"gone","labels":[],
         "created_at":"2024-01-01T00:00:00Z","html_url":"u3","pull_request":null}])"));
    // No state filter is sent as state=all rather than left out, since GitHub would otherwise
    // return only open issues.
    const auto issues = github.issues(s("octo/api"), std::nullopt);
    ASSERT_TRUE(issues);
    EXPECT_EQ(server.requests().last().target, "/repos/octo/api/issues?state=all&per_page=30&sort=updated");
    ASSERT_EQ(issues->size(), 2);
    EXPECT_EQ(issues->at(0).labels, (QStringList{s("x"), s("y")}));
    // Any state text the client does not know, here "gone", is read as closed, unlike pull
    // requests, where an unknown state is read as open.
    EXPECT_EQ(issues->at(1).state, IssueState::closed);

    // The bytes 0x89 and 0xff cannot stand at these places in UTF-8, so the content is refused as
    // a whole instead of being shown with replacement characters.
    server.enqueue(HttpReply::text(200, QByteArray("\x89PNG\xff", 5)));
    EXPECT_EQ(github.fileContent(s("octo/api"), s("logo.png"), s("main")).error().description(),
              s("Falha ao decodificar resposta: Conteúdo não é texto UTF-8"));
    // The file request brings its own Accept header, which replaces the JSON default and makes
    // GitHub send the plain file bytes.
    EXPECT_EQ(server.requests().last().header("Accept"), "application/vnd.github.raw+json");
}

TEST_F(RemoteHttpTest, AzureListsPagesFoldersAndPullRequestsOfTheOrganisation)
{
    // The account has both a user and an organisation; the addresses below must use the
    // organisation, whose blank also tests the encoding.
    AzureDevOpsProvider azure(clientAccount(RemoteProviderType::azureDevOps, s("ana"), s("org one")), s("pat"));
    QJsonArray repos;
    // 250 entries make two full pages of 100 and a rest of 50. Only the entry at index 0 has "web"
    // in its name, so the search has exactly one right answer.
    for (int i = 0; i < 250; ++i)
        repos.append(QJsonObject{{s("id"), QString::number(i)},
                                 {s("name"), i == 0 ? s("my-web-app") : QStringLiteral("api%1").arg(i)},
                                 {s("project"), QJsonObject{{s("id"), s("p")}, {s("name"), s("Proj")}}},
                                 {s("defaultBranch"), s("refs/heads/develop")},
                                 {s("remoteUrl"), s("https://dev.azure.com/org/Proj/_git/x")},
                                 {s("webUrl"), s("https://dev.azure.com/org/Proj/_git/x")}});
    const QByteArray list = QJsonDocument(QJsonObject{{s("value"), repos}}).toJson();
    // Each request gets the complete list, whatever it asks for, so the paging seen below is done
    // by the client. The handler holds the list by reference, and it must outlive these calls.
    server.setHandler([&](const HttpRequest &) { return HttpReply::json(200, list); });
    // Page 3 of size 100 covers the indexes 200 to 249, which is 50 entries. Page 4 would begin at
    // 300, past the end, and page 0 lies before the first page; both give an empty list and not an
    // error.
    EXPECT_EQ(azure.repositories(std::nullopt, 3, 100)->size(), 50);
    EXPECT_TRUE(azure.repositories(std::nullopt, 4, 100)->isEmpty());
    EXPECT_TRUE(azure.repositories(std::nullopt, 0, 100)->isEmpty());
    // The search ignores case: "WEB" finds "my-web-app".
    const auto web = azure.repositories(s("WEB"), 1, 100);
    ASSERT_EQ(web->size(), 1);
    EXPECT_EQ(web->at(0).fullName, s("Proj/my-web-app"));
    // The service gives the full reference "refs/heads/develop"; the prefix is removed so that
    // branch names look the same for both services.
    EXPECT_EQ(web->at(0).defaultBranch, s("develop"));
    // The reply has no field about visibility, and the repository is then reported as private.
    EXPECT_TRUE(web->at(0).isPrivate);
    // The typed organisation is one encoded path segment.
    EXPECT_EQ(server.requests().last().target, "/org%20one/_apis/git/repositories?api-version=7.1-preview.1");

    // The service lists the asked folder itself as the first entry, and its paths begin with a
    // slash. The client has to drop the first and strip the second, or the folder would appear
    // inside itself.
    server.setHandler([](const HttpRequest &) {
        return HttpReply::json(200, R"({"value":[{"objectId":"0","path":"/docs","isFolder":true},
            {"objectId":"1","path":"/docs/b.txt","isFolder":false},{"objectId":"2","path":"/docs/A","isFolder":true},
            {"objectId":"3","path":"/docs/a","isFolder":true},{"objectId":"4","path":"/docs/Z.md","isFolder":false}]})");
    });
    // Only the part after the slash of "Proj/web" goes into the address. The folder "docs" is sent
    // with a leading slash, encoded as %2Fdocs.
    const auto tree = azure.fileTree(s("Proj/web"), s("docs"), s("main"));
    ASSERT_TRUE(tree);
    QStringList paths;
    for (const RemoteFileNode &node : *tree)
        paths << node.path;
    EXPECT_EQ(paths, (QStringList{s("docs/A"), s("docs/a"), s("docs/Z.md"), s("docs/b.txt")}));
    EXPECT_EQ(server.requests().last().target,
              "/org%20one/_apis/git/repositories/web/items?scopePath=%2Fdocs&recursionLevel=OneLevel"
              "&versionDescriptor.version=main&api-version=7.1-preview.1");

    // The three entries differ on purpose: the first is complete, the second has no repository and
    // half a second in its date, and the third has a capital in its status and a date that cannot
    // be read, which must not fail the list.
    server.setHandler([](const HttpRequest &) {
        return HttpReply::json(200, R"({"value":[
            {"pullRequestId":5,"title":"a","createdBy":{"displayName":"Ana"},"status":"active","creationDate":"2024-05-01T10:00:00Z",
             "sourceRefName":"refs/heads/f","targetRefName":"refs/heads/main","repository":{"name":"web","project":{"id":"p","name":"Proj"}}},
            {"pullRequestId":6,"title":"b","createdBy":{"displayName":"Bia"},"status":"completed","creationDate":"2024-05-01T10:00:00.5Z",
             "sourceRefName":"refs/heads/g","targetRefName":"refs/heads/main"},
            {"pullRequestId":7,"title":"c","createdBy":{"displayName":"Cid"},"status":"Active","creationDate":"x",
             "sourceRefName":"h","targetRefName":"main"}]})");
    });
    // The open filter is translated to the service's word "active". The handler ignores it and
    // returns all three, and the client keeps them with the status each one carries.
    const auto prs = azure.pullRequests(s("Proj/web"), PRStatus::open);
    ASSERT_TRUE(prs) << prs.error().description().toStdString();
    EXPECT_TRUE(server.requests().last().target.endsWith("/pullrequests?api-version=7.1-preview.1"
                                                         "&searchCriteria.status=active&$top=30"));
    ASSERT_EQ(prs->size(), 3);
    EXPECT_EQ(prs->at(0).status, PRStatus::open);
    EXPECT_EQ(prs->at(1).status, PRStatus::merged);
    // Status words are compared with case, so "Active" does not match "active" and ends up as
    // closed.
    EXPECT_EQ(prs->at(2).status, PRStatus::closed);
    EXPECT_EQ(prs->at(0).sourceBranch, s("f"));
    // This web address is not taken from the reply but built from the base address, the encoded
    // organisation and the names in the repository object. Where that object is absent, as in the
    // next line, the two name parts stay empty.
    EXPECT_EQ(prs->at(0).url, server.baseUrl().toString() + s("/org%20one/Proj/_git/web/pullrequest/5"));
    EXPECT_EQ(prs->at(1).url, server.baseUrl().toString() + s("/org%20one//_git//pullrequest/6"));
    // One digit after the point is a fraction of a second, so ".5" has to be read as 500
    // milliseconds and not as 5.
    EXPECT_EQ(prs->at(1).createdAt, QDateTime::fromString(s("2024-05-01T10:00:00.500Z"), Qt::ISODateWithMs));
}

TEST_F(RemoteHttpTest, AzureWorkItemsComeFromTheQueryAndARefusedQueryIsAnError)
{
    // No organisation is given, so the user name "org1" takes its place in the addresses.
    AzureDevOpsProvider azure(clientAccount(RemoteProviderType::azureDevOps, s("org1")), s("pat"));
    QJsonArray refs;
    // 45 references are more than the 30 the query asks for, which shows that the client cuts the
    // list itself and does not count on the service to respect the limit.
    for (int i = 1; i <= 45; ++i)
        refs.append(QJsonObject{{s("id"), i}});
    // Work items need two requests: the query returns only ids, and a second call fetches the
    // fields for them. The replies are queued in that order.
    server.enqueue(HttpReply::json(200, QJsonDocument(QJsonObject{{s("workItems"), refs}}).toJson()));
    server.enqueue(HttpReply::json(200, R"({"value":[
        {"id":2,"fields":{"System.Title":"t2","System.State":"closed","System.Tags":"a; b; ; c"}},
        {"id":1,"fields":{"System.Title":"t1","System.State":"Closed","System.CreatedBy":{"displayName":"Ana"},
         "System.CreatedDate":"2024-05-01T10:00:00Z","System.Tags":"a;b"}}]})"));
    // Work items belong to the organisation in this client, so the repository given here must not
    // appear in either request.
    const auto issues = azure.issues(s("ignored/repo"), std::nullopt);
    ASSERT_TRUE(issues) << issues.error().description().toStdString();
    const QList<HttpRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/org1/_apis/wit/wiql?api-version=7.1-preview.2&$top=30");
    // The text is compared exactly. The two blanks before ORDER BY mark the place where a state
    // condition would go, which is empty without a filter.
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value(s("query")).toString(),
              s("SELECT [System.Id] FROM WorkItems WHERE [System.WorkItemType] IN ('Bug','Task','User Story','Issue')  "
                "ORDER BY [System.ChangedDate] DESC"));
    EXPECT_EQ(sent[0].header("Authorization"), "Basic " + QByteArray(":pat").toBase64());
    QStringList expectedIds;
    for (int i = 1; i <= 30; ++i)
        expectedIds << QString::number(i);
    // The ids 1 to 30 are joined by commas into one request instead of one request for each item.
    EXPECT_TRUE(sent[1].target.startsWith(QByteArray("/org1/_apis/wit/workitems?ids=" + expectedIds.join(u',').toUtf8() + "&fields=")));
    ASSERT_EQ(issues->size(), 2);
    // The issues keep the order of the second reply, so item 2 comes first. It has no creator,
    // which gives the fixed name, and no date, which is accepted.
    EXPECT_EQ(issues->at(0).author, s("Desconhecido"));
    // Tags are split at a semicolon followed by a blank and empty pieces are dropped, so "a; b; ;
    // c" gives three labels. The other item's "a;b" has no blank and stays one label.
    EXPECT_EQ(issues->at(0).labels, (QStringList{s("a"), s("b"), s("c")}));
    // The state is compared with case: "closed" in small letters is not the service's "Closed" and
    // counts as open.
    EXPECT_EQ(issues->at(0).state, IssueState::open);
    EXPECT_EQ(issues->at(1).labels, (QStringList{s("a;b")}));
    EXPECT_EQ(issues->at(1).state, IssueState::closed);
    EXPECT_EQ(issues->at(1).url, server.baseUrl().toString() + s("/org1/_workitems/edit/1"));

    // An empty query result sends no second request.
    server.enqueue(HttpReply::json(200, R"({"workItems":[]})"));
    EXPECT_TRUE(azure.issues(QString(), IssueState::open)->isEmpty());
    // Two requests came from the first call and one from this one, so the second step was left out
    // for an empty id list.
    EXPECT_EQ(server.requestCount(), 3);

    // A rejected token or a sign-in page is not "no work items".
    for (int status : {401, 203}) {
        SCOPED_TRACE(status);
        // Status 203 lies in the success range, yet it has to be treated like 401; otherwise the
        // HTML page would be parsed as an answer.
        server.enqueue(HttpReply::text(status, "<html>login</html>"));
        const auto refused = azure.issues(QString(), IssueState::open);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, RemoteGitError::Kind::notAuthenticated);
    }
}

TEST_F(RemoteHttpTest, DeviceCodeReadsJsonOrFormRepliesAndExplainsFailures)
{
    struct Case {
        const char *name;
        HttpReply reply;
        int interval;           // when it succeeds
        QString error;          // description when it fails
    };
    // The interval is used only when it is a JSON number; the text "10" of a form reply falls back
    // to 5. Status 200 is not enough for success: a reply with an "error" key fails too, and a
    // reply without a user code is repeated in the message.
    const QList<Case> cases{
        {"json_interval_number", HttpReply::json(200, R"({"device_code":"d","user_code":"U-1","verification_uri":"https://github.com/login/device","interval":10})"), 10, {}},
        {"form_interval_text_counts_as_five",
         HttpReply::text(200, "device_code=d&user_code=U%2D1&verification_uri=https%3A%2F%2Fgithub.com%2Flogin%2Fdevice&interval=10"), 5, {}},
        {"error_without_description", HttpReply::json(200, R"({"error":"unsupported"})"), 0,
         s("API retornou erro 200: GitHub OAuth: unsupported")},
        {"missing_user_code", HttpReply::json(200, R"({"device_code":"d","verification_uri":"https://x"})"), 0,
         s("Falha ao decodificar resposta: Device code response inválida. Verifique o Client ID OAuth. Resposta: "
           R"({"device_code":"d","verification_uri":"https://x"})")},
        {"bad_status", HttpReply::text(404, "Not Found"), 0,
         s("API retornou erro 404: GitHub retornou status 404. Verifique se o OAuth Client ID é válido. Not Found")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        const auto code = OAuthService::requestDeviceCode(s("client"));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(code) << code.error().description().toStdString();
            EXPECT_EQ(code->interval, c.interval);
            // Both successful cases expect the same code, which for the form reply also proves
            // that %2D was decoded to a hyphen.
            EXPECT_EQ(code->userCode, s("U-1"));
        } else {
            EXPECT_EQ(code.error().description(), c.error);
        }
    }
    EXPECT_EQ(server.requests().first().path(), "/login/device/code");
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().first().body).object().value(s("scope")).toString(),
              s("repo read:org read:user"));
}

TEST_F(RemoteHttpTest, PollWaitsBeforeEachRequestAndGivesUpAfterSixty)
{
    QList<int> waits;
    OAuthService::PollOptions options;
    // The replaced wait returns at once and notes the gap in whole seconds, so the test can check
    // the timing without spending it.
    options.wait = [&](std::chrono::milliseconds gap) { waits.append(int(gap.count() / 1000)); };
    // The pending answer comes with status 400 here and the slow_down answers with 200: the error
    // text in the body decides, not the status.
    server.enqueue(HttpReply::json(400, R"({"error":"authorization_pending"})"));
    server.enqueue(HttpReply::json(200, R"({"error":"slow_down"})"));
    server.enqueue(HttpReply::json(200, R"({"error":"slow_down"})"));
    server.enqueue(HttpReply::json(200, R"({"access_token":"gho_1"})"));
    // Traced with interval 3: wait 3, pending; wait 3, slow_down; wait 5 and 3, slow_down; wait 5
    // and 3, token. The extra 5 seconds are a wait of their own, which is why the list below has
    // six entries for four requests.
    const auto token = OAuthService::pollForToken(s("client"), s("dev"), 3, options);
    ASSERT_TRUE(token) << token.error().description().toStdString();
    EXPECT_EQ(*token, s("gho_1"));
    // Each request waits the interval first; a slow_down adds 5 s to the next gap only.
    EXPECT_EQ(waits, (QList<int>{3, 3, 5, 3, 5, 3}));

    // The four queued replies are used up, so from here the handler answers each poll, and the
    // sign-in never completes.
    server.setHandler([](const HttpRequest &) { return HttpReply::json(200, R"({"error":"authorization_pending"})"); });
    const int before = server.requestCount();
    EXPECT_EQ(OAuthService::pollForToken(s("client"), s("dev"), 0, options).error().kind,
              RemoteGitError::Kind::notAuthenticated);
    EXPECT_EQ(server.requestCount() - before, 60);

    // A reply that is neither a token nor a known error must end as a failure and not be taken for
    // a token.
    server.setHandler([](const HttpRequest &) { return HttpReply::text(200, "<html>"); });
    EXPECT_FALSE(OAuthService::pollForToken(s("client"), s("dev"), 0, options));
}

TEST_F(RemoteHttpTest, SignInChecksNeedALoginOrAWorkingOrganisation)
{
    server.enqueue(HttpReply::json(200, R"({"login":"octo"})"));
    EXPECT_EQ(OAuthService::fetchGitHubUsername(s("t")).value(), s("octo"));
    // The login is looked for in a JSON object only; the same object wrapped in a list is refused.
    server.enqueue(HttpReply::json(200, R"([{"login":"octo"}])"));
    EXPECT_EQ(OAuthService::fetchGitHubUsername(s("t")).error().description(),
              s("Falha ao decodificar resposta: Não foi possível obter username"));

    // A full project address with spaces around it tests only the organisation; a
    // preview refusal moves to the next version.
    server.enqueue(HttpReply::text(400, "API version is under preview"));
    // This second reply is used only because the first one, a 400 that mentions the preview, makes
    // the client try again with another version number.
    server.enqueue(HttpReply::json(200, R"({"authenticatedUser":{"properties":{"Account":{"$value":"ana@x"}}}})"));
    EXPECT_EQ(OAuthService::validateAzureToken(s("  https://dev.azure.com/org1/Proj/_git/r  "), s("p")).value(),
              s("ana@x"));
    const QList<HttpRequest> sent = server.requests();
    // The log also holds the two GitHub requests from above, so the pair of Azure requests is
    // counted from the end.
    EXPECT_EQ(sent[sent.size() - 2].target, "/org1/_apis/connectionData?api-version=7.1-preview.1");
    EXPECT_EQ(sent.last().target, "/org1/_apis/connectionData?api-version=7.2-preview.1");

    struct Case {
        const char *name;
        HttpReply reply;
        QString message;
    };
    // The helper makes a text reply, so its headers are replaced. The charset after the type is
    // there because servers usually send one, and the check for HTML has to cope with it.
    HttpReply html = HttpReply::text(404, "<html/>");
    html.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    // The two 404 cases get different advice by the kind of reply: an HTML page suggests a wrong
    // organisation or a browser sign-in, JSON an unknown endpoint. An empty body is named in words
    // so that the message does not just stop.
    const QList<Case> cases{
        {"no_user_in_reply_gives_org", HttpReply::json(200, "{}"), {}},
        {"html_404", html,
         s("404 — organização 'org1' não existe ou exige login pelo navegador. Confirme em ")
             + server.baseUrl().toString() + s("/org1")},
        {"json_404", HttpReply::json(404, "{}"),
         s("404 — endpoint não encontrado para org 'org1'. Verifique o nome da organização.")},
        {"empty_500", HttpReply::text(500, ""), s("HTTP 500. Resposta: (corpo vazio)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        // The slash at the end must be removed before the name goes into the address and the
        // messages, which all say "org1".
        const auto result = OAuthService::validateAzureToken(s("org1/"), s("p"));
        if (c.message.isEmpty())
            EXPECT_EQ(result.value(), s("org1"));
        else
            EXPECT_EQ(result.error().payload, c.message);
    }
}
