// The remote explorer's models and the pull-request inbox, driven like the views drive
// them, against a loopback GitHub/Azure DevOps fake and the test keyring.
#include "config/KeychainStore.h"
#include "git/remote/OAuthService.h"
#include "git/remote/PRInboxService.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteCloneModel.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RemoteRepoDetailModel.h"
#include "git/remote/RemoteRepoListModel.h"
#include "git/remote/RemoteTask.h"
#include "git/remote/RepoTechDetector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "GitTestRepo.h"
#include "RemoteTestSupport.h"
#include "support/EventDrain.h"
#include "support/LoopbackHttpServer.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

namespace {

// Keeps the order of the input, so comparing the result with an expected list checks the sorting
// as well as the filtering.
QStringList names(const QList<RemoteRepository> &repos)
{
    QStringList out;
    for (const RemoteRepository &r : repos)
        out << r.name;
    return out;
}

// One entry of GitHub's repository listing, owned by "octo". The addresses are placeholders for
// the listing; the clone test overwrites full_name and clone_url with its own before anything is
// cloned.
QByteArray repoJson(int id, const QString &name, const char *updated)
{
    return QJsonDocument(QJsonObject{{s("id"), id},
                                     {s("name"), name},
                                     {s("full_name"), QString(s("octo/") + name)},
                                     {s("description"), QJsonValue::Null},
                                     {s("language"), s("Go")},
                                     {s("stargazers_count"), 0},
                                     {s("forks_count"), 0},
                                     {s("default_branch"), s("main")},
                                     {s("clone_url"), QString(s("https://github.com/octo/") + name)},
                                     {s("html_url"), QString(s("https://github.com/octo/") + name)},
                                     {s("private"), false},
                                     {s("updated_at"), QString::fromLatin1(updated)}})
        .toJson(QJsonDocument::Compact);
}

// The GitHub fake: three repositories, a root folder per repository, one big file.
HttpReply github(const HttpRequest &request)
{
    const QByteArray path = request.path();
    // The token "nologin" is answered with status 200 but an empty object, so a caller has to
    // notice the missing login itself; no HTTP error tells it.
    if (path == "/user")
        return HttpReply::json(200, request.header("Authorization") == "Bearer nologin" ? "{}" : R"({"login":"octo"})");
    // The answer order beta, Alpha, api differs from the order Alpha, api, beta that the list test
    // expects, so that test would notice a model which merely kept the load order.
    if (path == "/user/repos")
        return HttpReply::json(200, "[" + repoJson(1, s("beta"), "2024-01-01T00:00:00Z") + ","
                                        + repoJson(2, s("Alpha"), "2024-03-01T00:00:00Z") + ","
                                        + repoJson(3, s("api"), "2024-02-01T00:00:00Z") + "]");
    // Matches the root listing alone: a folder or file request goes on after "/contents", as in
    // "/contents/src", and falls through to the checks below.
    if (path.endsWith("/contents"))
        return HttpReply::json(200, R"([{"name":"src","path":"src","sha":"1","type":"dir"},
                                        {"name":"big.txt","path":"big.txt","sha":"2","type":"file"}])");
    if (path.endsWith("/contents/src"))
        return HttpReply::json(200, R"([{"name":"inner.txt","path":"src/inner.txt","sha":"3","type":"file"}])");
    // Ten characters over the cap, the smallest kind of overrun that still forces the detail model
    // to cut the text and add its notice.
    if (path.endsWith("/contents/big.txt"))
        return HttpReply::text(200, QByteArray(RemoteRepoDetailModel::kMaxContentChars + 10, 'x'));
    if (path.endsWith("/pulls"))
        return HttpReply::json(200, R"([{"id":9,"number":4,"title":"t","user":{"login":"a"},"state":"open",
            "created_at":"2024-05-01T10:00:00Z","merged_at":null,"head":{"ref":"f"},"base":{"ref":"main"},"html_url":"u"}])");
    // Fails while files and pull requests succeed, which lets the detail test check that one
    // failed list leaves the other two alone.
    if (path.endsWith("/issues"))
        return HttpReply::json(500, "down");
    // Whatever else is asked for does not exist. Tests that install their own handler often pass
    // their remaining requests on to this function, so they end here too.
    return HttpReply::json(404, "{}");
}

// Fixture for tests that need accounts or HTTP. A test first stores an account if it wants one,
// then builds a view model from services(); the model starts loading by itself, and the test waits
// for a visible state before it checks anything. The model is a local of the test body, so it is
// gone before the server, keyring and detector it points to.
class RemoteModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_FAIL returns from SetUp as a fatal failure, and GoogleTest then skips the test
        // body, so no test runs without a keyring to store tokens in.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_FAIL() << "needs the Secret Service of scripts/test's private D-Bus session";
        server.setHandler(github);
    }

    // Hands out plain pointers to fixture members and callbacks that capture the fixture, so the
    // result must not be used after the test ends.
    RemoteExplorerServices services()
    {
        RemoteExplorerServices out;
        out.oauth = &oauth;
        out.detector = &detector;
        // The temporary folder stands in for the user's home: the default clone folder becomes
        // home/Developer, and a typed "~/code" becomes home/code.
        out.homeFolder = home.path();
        out.scanIdentities = [] { return QList<DetectedGitAccount>{}; };
        // Opening a page or copying text is recorded instead of done, so a sign-in test can
        // compare the exact addresses and codes and no browser starts.
        out.openUrl = [this](const QUrl &url) { opened << url; };
        out.copyText = [this](const QString &text) { copied << text; };
        out.githubClientId = s("client");
        return out;
    }

    // Call this before building the view model, which picks its first account while it is being
    // constructed. The check is an EXPECT because GoogleTest's ASSERT macros work only in
    // functions returning void.
    RemoteAccount addGitHubAccount(const QString &token = s("tok"))
    {
        const RemoteAccount account{QUuid::createUuid(), RemoteProviderType::github, s("GitHub - octo"), s("octo"),
                                    std::nullopt, true};
        EXPECT_TRUE(oauth.addAccount(account, token));
        return account;
    }

    // The order of these members matters: hosts reads the server's address and oauth takes the
    // keychain, so each must be declared after what it uses. Destruction runs backwards, which
    // restores the environment variables before the server goes.
    LoopbackHttpServer server;
    LoopbackHosts hosts{server.baseUrl()};
    QTemporaryDir home;
    // A new UUID in the service name gives each test its own keyring entries, so tokens left by
    // one test cannot show up in another.
    KeychainStore keychain{s("com.vorda.orvoperator.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    OAuthService oauth{keychain};
    RepoTechDetector detector;
    QList<QUrl> opened;
    QStringList copied;
};

} // namespace

// Calls the static filter directly, without accounts, network or event loop, so each case depends
// on its arguments alone.
TEST(RemoteRepoList, FilterAndSortFollowTheQueryTechsAndOrder)
{
    RemoteRepository alpha = repo(s("alpha"));
    alpha.updatedAt = QDateTime::fromSecsSinceEpoch(100);
    RemoteRepository beta = repo(s("Beta"));
    beta.description = s("the web front");
    beta.updatedAt = QDateTime::fromSecsSinceEpoch(300);
    // Equal to the repository above when case is ignored, and with the same update time, so the
    // two tie under name and date sorting alike. The full name still differs, and that is the key
    // of the tech table.
    RemoteRepository beta2 = repo(s("beta"), s("other/beta"));
    beta2.updatedAt = QDateTime::fromSecsSinceEpoch(300);
    RemoteRepository gamma = repo(s("gamma"));
    gamma.language = s("Rust");
    gamma.updatedAt = QDateTime::fromSecsSinceEpoch(200);
    // The load order that ties must keep: "Beta" stands before "beta", and neither the names nor
    // the dates are sorted yet.
    const QList<RemoteRepository> all{gamma, beta, alpha, beta2};
    const QHash<QString, QSet<RepoTech>> techs{{alpha.fullName, {RepoTech::python, RepoTech::docker}},
                                               {beta.fullName, {RepoTech::python}}};
    struct Case {
        const char *name;
        QString query;
        QSet<RepoTech> filters;
        RepoSortOption sort;
        QStringList expected;
    };
    // Ties stay in load order in both directions, so a descending list is not simply the ascending
    // one reversed: "Beta" precedes "beta" in all four sorts. For the queries, "front" occurs in
    // Beta's description and "rust" in gamma's language, so "front rust" finds nothing. "gamma
    // owner/" is in neither "gamma" nor "owner/gamma" alone, and matches because the fields are
    // searched together.
    const QList<Case> cases{
        {"spaces_only_is_no_query", s("  \t "), {}, RepoSortOption::nameAsc,
         {s("alpha"), s("Beta"), s("beta"), s("gamma")}},
        {"name_desc_keeps_equal_names_in_load_order", {}, {}, RepoSortOption::nameDesc,
         {s("gamma"), s("Beta"), s("beta"), s("alpha")}},
        {"query_finds_a_detected_tech_label", s("PYTHON"), {}, RepoSortOption::nameAsc, {s("alpha"), s("Beta")}},
        {"query_spans_two_parts", s("front rust"), {}, RepoSortOption::nameAsc, {}},
        {"query_across_name_and_full_name", s("gamma owner/"), {}, RepoSortOption::nameAsc, {s("gamma")}},
        {"language_matches", s("rust"), {}, RepoSortOption::nameAsc, {s("gamma")}},
        {"every_filter_must_match", {}, {RepoTech::python, RepoTech::docker}, RepoSortOption::nameAsc, {s("alpha")}},
        {"newest_first_stable", {}, {}, RepoSortOption::updatedDesc, {s("Beta"), s("beta"), s("gamma"), s("alpha")}},
        {"oldest_first", {}, {}, RepoSortOption::updatedAsc, {s("alpha"), s("gamma"), s("Beta"), s("beta")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(RemoteRepoListModel::filterAndSort(all, c.query, c.filters, c.sort, techs)), c.expected);
    }
    // Counts UTF-8 bytes, not characters, so a non-ASCII character in the label weighs more than
    // one.
    EXPECT_EQ(RepoSortOptions::label(RepoSortOption::nameAsc).toUtf8().size(), 10);
}

TEST_F(RemoteModels, ANewModelLoadsTheFirstAccountFiltersAndCloneSelection)
{
    addGitHubAccount();
    RemoteExplorerViewModel model(services());
    RemoteRepoListModel &list = model.list();
    ASSERT_TRUE(model.selectedAccount());
    // The check for a non-empty list is needed besides the two flags: before a load has begun,
    // nothing is loading or detecting either, and the wait could end too early.
    ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && !list.isDetectingTechs() && !list.repositories().isEmpty(); }));
    EXPECT_EQ(names(list.filteredRepositories()), (QStringList{s("Alpha"), s("api"), s("beta")}));
    EXPECT_FALSE(list.errorMessage());

    list.setSearchQuery(s("A"));
    ASSERT_TRUE(waitUntil([&] { return list.filteredRepositories().size() == 3; }));
    // "be" occurs in beta but not in Alpha or api. The filtered list is waited for, since it need
    // not have changed yet when setSearchQuery returns.
    list.setSearchQuery(s("be"));
    ASSERT_TRUE(waitUntil([&] { return list.filteredRepositories().size() == 1; }));

    // Ticked but hidden by the search: no job, the tick stays.
    RemoteCloneModel &clone = model.clone();
    for (const RemoteRepository &r : list.repositories())
        clone.toggleCloneSelection(r.id);
    // Jobs are made from the ticked repositories that are also visible: three are ticked, the
    // search shows one, so one job results.
    clone.prepareClone();
    ASSERT_EQ(clone.cloneRequests().size(), 1);
    EXPECT_EQ(clone.cloneRequests()[0].repository.name, s("beta"));
    EXPECT_EQ(clone.cloneBasePath(), home.path() + s("/Developer"));
    EXPECT_EQ(clone.selectedForClone().size(), 3);
    // Replaces the selection instead of adding to it. The two hidden ticks are dropped and the
    // count goes from three to one.
    clone.selectAllForClone();
    EXPECT_EQ(clone.selectedForClone().size(), 1);

    clone.setSelectedForClone({});
    // With nothing selected the user gets an error toast asking for at least one repository.
    clone.prepareClone();
    EXPECT_EQ(model.toastMessage(), s("Selecione ao menos um repositório"));
    EXPECT_TRUE(model.toastIsError());
}

// A toast keeps its own time: a success 2.5 s and an error 60 s, counted from the turn
// after it was raised; an older timer never takes a newer toast away, not even one
// with the same text, and a success after an error shows for its full time.
TEST_F(RemoteModels, EachToastKeepsItsOwnTime)
{
    using namespace std::chrono_literals;
    // Time moves only through advance(), so a minute passes at once and the limits can be checked
    // to the millisecond. It is declared before the model, which holds a pointer to it and must be
    // destroyed first.
    ManualTimerSource timers;
    RemoteExplorerServices withTimers = services();
    withTimers.timers = &timers;
    RemoteExplorerViewModel model(withTimers);
    const QString error = s("Conta não autenticada. Configure o token de acesso.");

    model.showToast(error, true);
    // One millisecond short of the 60 s, then exactly on it: the pair of checks pins the limit
    // from both sides.
    timers.advance(59'999ms);
    EXPECT_EQ(model.toastMessage(), error);
    timers.advance(1ms);
    EXPECT_FALSE(model.toastMessage());

    // The same error again 30 s after the first: the first one's timer leaves it.
    model.showToast(error, true);
    timers.advance(30s);
    model.showToast(error, true);
    // Now 89 s after the first error and 59 s after the second. The first timer ran out at 60 s,
    // when the second toast was 30 s old, and must not have removed it although the text is the
    // same. The next second completes the second toast's own 60 s.
    timers.advance(59s);
    EXPECT_EQ(model.toastMessage(), error);
    timers.advance(1s);
    EXPECT_FALSE(model.toastMessage());

    // An error, then a success a second later: the success stays its 2.5 s.
    model.showToast(error, true);
    timers.advance(1s);
    model.showToast(s("Conta adicionada: GitHub - octo"), false);
    EXPECT_FALSE(model.toastIsError());
    // The success is judged by its own 2.5 s; the error's timer is still pending and would not run
    // out until 57.5 s after this toast ends.
    timers.advance(2'499ms);
    EXPECT_EQ(model.toastMessage(), s("Conta adicionada: GitHub - octo"));
    timers.advance(1ms);
    EXPECT_FALSE(model.toastMessage());
    timers.advance(120s); // the error's timer finds nothing of its own
    EXPECT_FALSE(model.toastMessage());

    // A long error stays until dismissed.
    model.showToast(QString(81, u'x'), true);
    // The error used above has 51 characters and goes after 60 s. This one has 81 and is still
    // there after ten times as long, so length decides whether an error expires.
    timers.advance(600s);
    EXPECT_TRUE(model.toastMessage());
    model.dismissToast();
    EXPECT_FALSE(model.toastMessage());
}

TEST_F(RemoteModels, TheDetailShowsFilesUpToTheCapAndKeepsListsOnFailure)
{
    addGitHubAccount();
    RemoteExplorerViewModel model(services());
    ASSERT_TRUE(waitUntil([&] { return !model.list().repositories().isEmpty(); }));
    RemoteRepoDetailModel &detail = model.detail();
    detail.openRepoDetail(model.list().repositories().first());
    EXPECT_TRUE(detail.isShowingDetail());
    // Opening a repository starts three independent loads: files, pull requests and issues. All
    // must have ended, the failing one included, before the lists are compared.
    ASSERT_TRUE(waitUntil([&] {
        return !detail.isLoadingContent() && !detail.isLoadingPRs() && !detail.isLoadingIssues()
               && !detail.fileTree().isEmpty();
    }));
    EXPECT_EQ(detail.fileTree().first().name, s("src"));
    EXPECT_EQ(detail.pullRequests().size(), 1);
    EXPECT_TRUE(detail.issues().isEmpty()); // the issue list failed: logged, nothing shown

    detail.loadFileContent(detail.fileTree().last());
    ASSERT_TRUE(waitUntil([&] { return !detail.isLoadingContent() && detail.fileContent(); }));
    // The server sent ten characters more than the cap. The model cuts the text and appends a
    // notice, and the allowance of 100 leaves room for that notice without fixing its length.
    EXPECT_LT(detail.fileContent()->size(), RemoteRepoDetailModel::kMaxContentChars + 100);
    EXPECT_TRUE(detail.fileContent()->endsWith(s("mostrado só o primeiro 1 MiB.")));

    // A folder asked for and then the root: the slow folder answer comes last and is dropped.
    const auto folderAnswer = std::make_shared<ReplyGate>();
    server.setHandler([folderAnswer](const HttpRequest &request) {
        HttpReply reply = github(request);
        if (request.path().endsWith("/contents/src"))
            reply.heldBy = folderAnswer;
        return reply;
    });
    const int before = server.requestCount();
    detail.navigateToDirectory(detail.fileTree().first());
    // Going back at once leaves two requests under way, one for the folder and one for the root.
    // The path changes immediately, before either answer arrives.
    detail.navigateBack();
    EXPECT_TRUE(detail.currentPath().isEmpty());
    // Two further requests must have reached the server and loading must be over. As the folder's
    // answer is still held, it is the root's answer that ended the loading.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= before + 2 && !detail.isLoadingContent(); }));
    folderAnswer->open();
    ASSERT_TRUE(remotePool().waitForDone(20000)); // the folder's answer is in
    // Waiting for the pool runs no events on this thread, so a late result may still be queued. It
    // has to be delivered before the checks, or they would pass without the stale answer ever
    // being seen.
    drainPostedEvents();
    // The root has two entries and the folder "src" has one, inner.txt, so the size shows which
    // answer won.
    ASSERT_EQ(detail.fileTree().size(), 2);
    EXPECT_EQ(detail.fileTree().first().name, s("src"));
}

TEST_F(RemoteModels, ATokenIsAddedOnlyWithALogin)
{
    RemoteExplorerViewModel model(services());
    RemoteAccountsModel &accounts = model.accounts();
    // The service accepts this token but names no login, and without a login there is no account
    // to store.
    accounts.setNewAccountToken(s("nologin"));
    accounts.addAccountWithToken();
    ASSERT_TRUE(waitUntil([&] { return !accounts.isAuthenticating(); }));
    EXPECT_TRUE(oauth.accounts().isEmpty());
    EXPECT_TRUE(model.toastIsError());

    accounts.setShowingAddAccount(true);
    accounts.setNewAccountToken(s("tok"));
    accounts.addAccountWithToken();
    ASSERT_TRUE(waitUntil([&] { return !accounts.isAuthenticating(); }));
    // Exactly one account also shows that the failed attempt before it left nothing behind.
    ASSERT_EQ(oauth.accounts().size(), 1);
    EXPECT_EQ(oauth.accounts()[0].displayName, s("GitHub - octo"));
    EXPECT_EQ(oauth.token(oauth.accounts()[0]), s("tok"));
    EXPECT_EQ(model.toastMessage(), s("Conta adicionada: GitHub - octo"));
    // A newly added account becomes the selected one, and success closes the sheet and clears the
    // typed token.
    EXPECT_EQ(model.selectedAccount(), oauth.accounts()[0]);
    EXPECT_FALSE(accounts.isShowingAddAccount());
    EXPECT_TRUE(accounts.newAccountToken().isEmpty());

    // A sheet closed without success forgets the typed token.
    accounts.setShowingAddAccount(true);
    accounts.setNewAccountToken(s("half-typed"));
    accounts.setShowingAddAccount(false);
    EXPECT_TRUE(accounts.newAccountToken().isEmpty());
}

TEST_F(RemoteModels, ACancelledBrowserSignInOpensCopiesAndAddsNothing)
{
    // Holds back the device code until the test has cancelled, so the cancellation falls between
    // the request and its answer on every run.
    const auto release = std::make_shared<ReplyGate>();
    server.setHandler([&](const HttpRequest &request) {
        if (request.path() == "/login/device/code") {
            // An interval of 0 lets the model ask for the access token without a pause between
            // tries, which keeps the second, completed sign-in quick.
            HttpReply code = HttpReply::json(200, R"({"device_code":"d","user_code":"ABCD-1234",
                "verification_uri":"https://github.com/login/device","interval":0})");
            code.heldBy = release;
            return code;
        }
        if (request.path() == "/login/oauth/access_token")
            return HttpReply::json(200, R"({"access_token":"gho_x"})");
        return github(request);
    });
    RemoteExplorerViewModel model(services());
    RemoteAccountsModel &accounts = model.accounts();
    accounts.startGitHubBrowserLogin();
    EXPECT_TRUE(accounts.isWaitingForOAuth());
    accounts.cancelBrowserLogin();
    release->open();
    // Proves that the sign-in really sent its request. Without this the checks below could pass
    // simply because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() >= 1; }));
    ASSERT_TRUE(remotePool().waitForDone(20000)); // the cancelled sign-in's answer is in
    drainPostedEvents();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_TRUE(oauth.accounts().isEmpty());
    EXPECT_FALSE(accounts.oauthUserCode());

    // Not cancelled: the page opens, the code is copied and the account is added.
    accounts.startGitHubBrowserLogin();
    // The gate is still open from the first run, so this time the device code is answered without
    // being held.
    ASSERT_TRUE(waitUntil([&] { return !accounts.isWaitingForOAuth(); }));
    // The comparison is with a list of one entry, so an address opened late by the cancelled run
    // would fail here as well.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(s("https://github.com/login/device"))}));
    EXPECT_EQ(copied, (QStringList{s("ABCD-1234")}));
    ASSERT_EQ(oauth.accounts().size(), 1);
    EXPECT_EQ(model.toastMessage(), s("Conta GitHub conectada: octo"));
}

TEST_F(RemoteModels, AModelDroppedMidLoadGetsNoCallback)
{
    addGitHubAccount();
    // Atomic because the handler counts while the test's own thread polls the value.
    std::atomic<int> served{0};
    const auto answers = std::make_shared<ReplyGate>();
    server.setHandler([&served, answers](const HttpRequest &request) {
        ++served;
        HttpReply reply = github(request);
        reply.heldBy = answers; // still on their way when the model goes
        return reply;
    });
    // Created with new so that the test chooses the moment of destruction: after loading has
    // started, while no answer can have arrived.
    auto *model = new RemoteExplorerViewModel(services());
    // A QPointer becomes null when its object is destroyed, which shows that the list model goes
    // together with the view model.
    QPointer<RemoteRepoListModel> list = &model->list();
    delete model;
    EXPECT_TRUE(list.isNull());
    // The request may reach the server only after the model is gone. Waiting for it ensures there
    // is an answer to release, and so a callback that could go astray.
    ASSERT_TRUE(waitUntil([&] { return served.load() >= 1; }));
    answers->open();
    ASSERT_TRUE(remotePool().waitForDone(20000));
    drainPostedEvents(); // a stray callback would touch freed memory here
}

TEST_F(RemoteModels, TheInboxGathersPullRequestsOfRegisteredRepositories)
{
    const RemoteAccount githubAccount = addGitHubAccount();
    const RemoteAccount azureNoToken{QUuid::createUuid(), RemoteProviderType::azureDevOps, s("a"), s("a"), s("Org2"),
                                     true};
    ASSERT_TRUE(oauth.addAccount(azureNoToken, s("t")));
    // The account stays registered but its token is gone from the keyring. The Azure repository
    // must then be reported as having no account, not as an error.
    ASSERT_TRUE(keychain.deleteItem(azureNoToken.tokenKey()));
    // The pull requests of app are dated January and June and lib's is from March, so the right
    // order mixes the repositories: joining the lists one after another would give the wrong
    // result.
    server.setHandler([](const HttpRequest &request) {
        if (request.path() == "/repos/octo/app/pulls")
            return HttpReply::json(200, R"([
                {"id":1,"number":1,"title":"old","user":{"login":"a"},"state":"open","created_at":"2024-01-01T00:00:00Z",
                 "merged_at":null,"head":{"ref":"f"},"base":{"ref":"main"},"html_url":"u1"},
                {"id":2,"number":2,"title":"new","user":{"login":"a"},"state":"open","created_at":"2024-06-01T00:00:00Z",
                 "merged_at":null,"head":{"ref":"g"},"base":{"ref":"main"},"html_url":"u2"}])");
        if (request.path() == "/repos/octo/lib/pulls")
            return HttpReply::json(200, R"([{"id":3,"number":3,"title":"mid","user":{"login":"a"},"state":"open",
                "created_at":"2024-03-01T00:00:00Z","merged_at":null,"head":{"ref":"h"},"base":{"ref":"main"},"html_url":"u3"}])");
        if (request.path() == "/repos/octo/empty/pulls")
            return HttpReply::json(200, "[]");
        return HttpReply::json(500, "boom");
    });
    // "git remote add" just writes the address to the repository's configuration, so nothing is
    // contacted and the addresses need not exist.
    const auto withOrigin = [](Repo &r, const char *origin) {
        git(r.path(), {s("remote"), s("add"), s("origin"), s(origin)});
    };
    Repo app, lib, broken, empty, azure, other, none;
    withOrigin(app, "git@github.com:octo/app.git");
    // The query part must not end up in the slug: the handler answers for "/repos/octo/lib/pulls"
    // and gives 500 for an unknown path.
    withOrigin(lib, "https://github.com/octo/lib?tab=readme");
    withOrigin(broken, "https://github.com/octo/broken.git");
    withOrigin(empty, "https://github.com/octo/empty");
    withOrigin(azure, "https://org2@dev.azure.com/org2/Proj/_git/r");
    withOrigin(other, "https://gitlab.com/a/b.git");
    // The lists of skipped projects are compared in this order, so moving an entry here changes
    // what the checks below must expect.
    const QList<PRInboxService::Repository> projects{
        {app.path(), s("app")},       {lib.path(), s("lib")},     {broken.path(), s("broken")},
        {empty.path(), s("empty")},   {azure.path(), s("azure")}, {other.path(), s("other")},
        {none.path(), s("none")},     {home.path(), s("not-a-repo")}};

    PRInboxService inbox(oauth);
    std::optional<PRInboxService::LoadResult> result;
    inbox.loadInbox(projects, PRStatus::open, 0, &inbox, [&](const PRInboxService::LoadResult &r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    QStringList titles;
    for (const auto &row : result->rows)
        titles << row.pr.title;
    // Newest first over all repositories: June from app, March from lib, January from app.
    EXPECT_EQ(titles, (QStringList{s("new"), s("mid"), s("old")}));
    EXPECT_EQ(result->rows[0].repoName, s("app"));
    EXPECT_EQ(result->rows[0].id(), app.path() + s("#github-pr-2"));
    // A failing repository costs its own rows and nothing else. The one named "empty" has no pull
    // requests, which is no error and adds no row.
    ASSERT_EQ(result->errors.size(), 1);
    EXPECT_EQ(result->errors[0].first, s("broken"));
    EXPECT_EQ(result->skippedNoAccount, (QStringList{s("azure")}));
    // A foreign host, a repository without a remote and a folder that is no repository at all end
    // up in the same list.
    EXPECT_EQ(result->skippedNoRemote, (QStringList{s("other"), s("none"), s("not-a-repo")}));
}

TEST(PRInboxAddresses, GitHubAndAzureOriginsGiveSlugs)
{
    struct Case {
        const char *url;
        QString github;
        QString azureSlug;
        QString azureOrg;
    };
    // GitHub slugs take the first two path segments, so "/tree/main" is ignored and an owner alone
    // gives nothing. A slash after ".git" keeps that suffix in the slug. Azure web addresses need
    // the "_git" segment, while the SSH form has "v3/org/project/repo" without it; both give the
    // project and repository as slug and the organisation separately.
    const QList<Case> cases{
        {"git@github.com:octo/app", s("octo/app"), {}, {}},
        {"https://github.com/octo/app/tree/main", s("octo/app"), {}, {}},
        {"https://github.com/octo", {}, {}, {}},
        {"https://github.com/octo/app.git/", s("octo/app.git"), {}, {}},
        {"https://org@dev.azure.com/org/Proj/_git/repo", {}, s("Proj/repo"), s("org")},
        {"https://dev.azure.com/org/Proj/repo", {}, {}, {}},
        {"git@ssh.dev.azure.com:v3/org/Proj/repo", {}, s("Proj/repo"), s("org")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // No result is turned into an empty string, so an empty expected value in the table means
        // that the parser must refuse the address.
        EXPECT_EQ(PRInboxService::parseGitHub(s(c.url)).value_or(QString()), c.github);
        const auto azure = PRInboxService::parseAzure(s(c.url));
        EXPECT_EQ(azure ? azure->first : QString(), c.azureSlug);
        EXPECT_EQ(azure ? azure->second : QString(), c.azureOrg);
    }
}

TEST_F(RemoteModels, ClonesRunOneAfterAnotherAndAFailureDoesNotStopTheRest)
{
    // Two repositories of one name from two owners, and one whose address is gone.
    Repo source;
    QTemporaryDir remotes;
    // Bare clones on the local disk serve as remotes, so real git clones run without a network.
    git(remotes.path(), {s("clone"), s("-q"), s("--bare"), source.path(), remotes.filePath(s("a.git"))});
    git(remotes.path(), {s("clone"), s("-q"), s("--bare"), source.path(), remotes.filePath(s("b.git"))});
    // Starts from the common repository JSON and replaces the two fields that matter here. The
    // owner goes into full_name while the name stays the same, which makes the two "app" entries
    // clash over one destination folder.
    const auto entry = [](int id, const char *name, const char *owner, const QString &clone) {
        QJsonObject repo = QJsonDocument::fromJson(repoJson(id, s(name), "2024-01-01T00:00:00Z")).object();
        repo.insert(s("full_name"), QString(s(owner) + u'/' + s(name)));
        repo.insert(s("clone_url"), clone);
        return repo;
    };
    const QByteArray list = QJsonDocument(QJsonArray{entry(1, "app", "ana", remotes.filePath(s("a.git"))),
                                                     entry(2, "app", "bia", remotes.filePath(s("b.git"))),
                                                     entry(3, "gone", "ana", remotes.filePath(s("none.git")))})
                                .toJson();
    // Replaces just the repository listing; account and content requests still go to the common
    // fake.
    server.setHandler([list](const HttpRequest &request) {
        return request.path() == "/user/repos" ? HttpReply::json(200, list) : github(request);
    });
    addGitHubAccount();
    RemoteExplorerViewModel model(services());
    ASSERT_TRUE(waitUntil([&] { return model.list().filteredRepositories().size() == 3; }));
    RemoteCloneModel &clone = model.clone();
    clone.selectAllForClone();
    clone.prepareClone();
    ASSERT_EQ(clone.cloneRequests().size(), 3);
    // The tilde is resolved against the fixture's home folder, so the clones land in home/code,
    // the folder created on the next line.
    clone.setCloneBasePath(s("~/code"));
    ASSERT_TRUE(clone.createDirectory(home.filePath(s("code"))));
    clone.startClone();
    EXPECT_TRUE(clone.isCloningInProgress());
    clone.startClone(); // a second run while one goes on is ignored
    clone.prepareClone(); // and the jobs are not replaced under it
    // Allows a minute, because three git processes run one after another.
    ASSERT_TRUE(waitUntil([&] { return !clone.isCloningInProgress(); }, 60'000));

    const QList<CloneRequest> &jobs = clone.cloneRequests();
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0].status, CloneStatus::completed());
    // The folder comes from the repository name without its owner, so both "app" jobs aim at
    // code/app. As jobs run in order, the first one fills it and the second fails.
    EXPECT_EQ(jobs[0].destinationPath, home.filePath(s("code/app")));
    EXPECT_EQ(jobs[1].status.kind, CloneStatus::Kind::failed); // same folder, already filled
    EXPECT_EQ(jobs[2].status.kind, CloneStatus::Kind::failed);
    EXPECT_TRUE(jobs[2].status.message.startsWith(s("API retornou erro ")));
    EXPECT_EQ(jobs[0].progress, 0.0);
    // One success and two failures give a single summary, and it counts as an error although a
    // clone succeeded.
    EXPECT_EQ(model.toastMessage(), s("1 clonados, 2 falharam"));
    EXPECT_TRUE(model.toastIsError());
}
