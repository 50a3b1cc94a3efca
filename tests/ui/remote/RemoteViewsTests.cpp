// The remote explorer on screen (offscreen) over its real model, the account registry
// in the Secret Service of scripts/test's private D-Bus session (a service name per
// test) and a loopback fake of the GitHub API: the list with its search and select-all,
// the add-account sheet's open and close rules, the detail sheet's files and the
// addresses it opens, the clone sheet's folder rules, and the inbox's empty states.
#include "config/KeychainStore.h"
#include "git/remote/OAuthService.h"
#include "git/remote/PRInboxService.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteCloneModel.h"
#include "git/remote/RemoteRepoDetailModel.h"
#include "git/remote/RemoteRepoListModel.h"
#include "git/remote/RepoTechDetector.h"
#include "ui/git/GitToastView.h"
#include "support/ScriptedFilePicker.h"
#include "ui/remote/AddAccountSheet.h"
#include "ui/remote/PRInboxView.h"
#include "ui/remote/RemoteCloneSheet.h"
#include "ui/remote/RemoteExplorerView.h"
#include "ui/remote/RemoteRepoDetailView.h"
#include "ui/remote/RemoteRepoRow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/AppStateFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// The one token the fake server accepts; a request with another token, or none, gets a 401.
constexpr char kGoodToken[] = "good-token";

// Even ids are private, odd ones public. The model prefixes the id with the provider, so id 1 is
// "github-1" in the tests below. Each concatenation is wrapped in QString so that the JSON value
// gets a finished string.
QJsonObject fakeRepo(int id, const QString &name)
{
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, name},
                       {u"full_name"_s, QString(u"ana/"_s + name)},
                       {u"description"_s, QString(u"about "_s + name)},
                       {u"language"_s, u"Swift"_s},
                       {u"stargazers_count"_s, 2},
                       {u"forks_count"_s, 0},
                       {u"default_branch"_s, u"main"_s},
                       {u"clone_url"_s, QString(u"https://example.test/ana/"_s + name + u".git"_s)},
                       {u"html_url"_s, QString(u"https://example.test/ana/"_s + name)},
                       {u"private"_s, id % 2 == 0},
                       {u"updated_at"_s, u"2026-12-01T10:00:00Z"_s}};
}

// The id doubles as the number and as part of the title, so 7 gives "PR 7". The address is a
// parameter because one test needs a pull request whose address must not open.
QJsonObject fakePull(int id, const QString &url)
{
    return QJsonObject{{u"id"_s, id},
                       {u"number"_s, id},
                       {u"title"_s, QString(u"PR "_s + QString::number(id))},
                       {u"user"_s, QJsonObject{{u"login"_s, QJsonValue(u"bia"_s)}}},
                       {u"state"_s, u"open"_s},
                       {u"created_at"_s, u"2026-12-10T10:00:00Z"_s},
                       {u"head"_s, QJsonObject{{u"ref"_s, QJsonValue(u"feature"_s)}}},
                       {u"base"_s, QJsonObject{{u"ref"_s, QJsonValue(u"main"_s)}}},
                       {u"html_url"_s, url}};
}

// The GitHub API as far as these views reach it.
test::HttpReply answerGitHub(const test::HttpRequest &request)
{
    const QByteArray path = request.path();
    // Checked before the path, so a wrong token fails the same way on each endpoint, unknown ones
    // included.
    if (request.header("Authorization") != QByteArray("Bearer ") + kGoodToken)
        return test::HttpReply::json(401, R"({"message":"Bad credentials"})");
    if (path == "/user")
        return test::HttpReply::json(200, R"({"login":"ana"})");
    if (path == "/user/repos") {
        QJsonArray repos;
        // Only the first page has content; a later page gets an empty array, which tells a paging
        // client that the list has ended. The trailing "&" keeps page 10 and above from matching.
        if (request.query().contains("page=1&")) {
            // Ids follow this order: api-one is 1, api-two 2, api-three 3 and web 4. The
            // select-all test relies on these numbers.
            int id = 1;
            for (const QString &name : {u"api-one"_s, u"api-two"_s, u"api-three"_s, u"web"_s})
                repos.append(fakeRepo(id++, name));
        }
        return test::HttpReply::json(200, QJsonDocument(repos).toJson());
    }
    if (path == "/repos/ana/api-one/contents") {
        // One folder and one file, so the detail sheet's first level has two rows. The file's 1536
        // bytes check the size label.
        const QJsonArray entries{
            QJsonObject{{u"name"_s, u"src"_s}, {u"path"_s, u"src"_s}, {u"sha"_s, u"d1"_s}, {u"type"_s, u"dir"_s}},
            QJsonObject{{u"name"_s, u"README.md"_s}, {u"path"_s, u"README.md"_s}, {u"sha"_s, u"f1"_s},
                        {u"type"_s, u"file"_s}, {u"size"_s, 1536}}};
        return test::HttpReply::json(200, QJsonDocument(entries).toJson());
    }
    // An empty folder: entering it must leave no rows.
    if (path == "/repos/ana/api-one/contents/src")
        return test::HttpReply::json(200, "[]");
    if (path == "/repos/ana/api-one/pulls") {
        // The second address is one the views must refuse to open.
        const QJsonArray pulls{fakePull(7, u"https://example.test/ana/api-one/pull/7"_s),
                               fakePull(8, u"javascript:alert(1)"_s)};
        return test::HttpReply::json(200, QJsonDocument(pulls).toJson());
    }
    if (path.endsWith("/issues"))
        return test::HttpReply::json(200, "[]");
    // An endpoint not listed above fails visibly with a 404 instead of passing as empty data.
    return test::HttpReply::json(404, R"({"message":"Not Found"})");
}

// Gives each test its own server, temporary folder and account registry. The view made by makeView
// keeps references to these members, so it must not outlive the fixture; the tests hold it in a
// local variable, which is destroyed first.
class RemoteViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing session shows as
        // this message and not as a series of failed account checks.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_FAIL() << "needs the Secret Service of scripts/test's private D-Bus session";
        // All three addresses point to the loopback server before a test makes its view.
        for (const char *name : {"ORV_GITHUB_API_URL", "ORV_GITHUB_WEB_URL", "ORV_AZURE_DEVOPS_URL"})
            qputenv(name, server.baseUrl().toString().toUtf8());
        server.setHandler(answerGitHub);
        ASSERT_TRUE(temp.isValid());
    }
    void TearDown() override
    {
        // The environment belongs to the whole process; left set, these would send later tests to
        // a server that no longer exists.
        for (const char *name : {"ORV_GITHUB_API_URL", "ORV_GITHUB_WEB_URL", "ORV_AZURE_DEVOPS_URL"})
            qunsetenv(name);
    }

    // Call it before makeView when the test needs the view to start with an account. The ASSERT
    // inside returns only from this helper, so the caller goes on even if storing fails.
    void storeAccount()
    {
        const RemoteAccount account{QUuid::createUuid(), RemoteProviderType::github, u"GitHub - ana"_s, u"ana"_s,
                                    std::nullopt, true};
        ASSERT_TRUE(oauth.addAccount(account, QString::fromLatin1(kGoodToken)));
    }

    // Builds the shown view with its outside effects replaced: opened addresses are recorded,
    // copied text is dropped, and the home folder is the temporary one.
    std::unique_ptr<RemoteExplorerView> makeView()
    {
        RemoteExplorerServices services;
        services.oauth = &oauth;
        services.detector = &detector;
        services.homeFolder = temp.path();
        // No identities are detected, so the Git accounts of the machine running the tests cannot
        // change the result.
        services.scanIdentities = [] { return QList<DetectedGitAccount>(); };
        services.openUrl = [this](const QUrl &url) { opened.append(url); };
        services.copyText = [](const QString &) {};
        auto view = std::make_unique<RemoteExplorerView>(services, temp.path(), [] {}, filePicker);
        view->resize(1100, 700);
        view->show();
        return view;
    }

    // Waits until the list shows `count` rows.
    static bool listed(RemoteExplorerView &view, int count)
    {
        // Both conditions are needed, since the column may still show its loading or error page.
        // The wait runs the event loop, which the loopback replies need, and returns false after
        // five seconds; callers must assert the result.
        return QTest::qWaitFor([&] {
            return view.repoColumnPage() == view.repoList() && view.repoList()->repositories().size() == count;
        }, 5000);
    }

    test::LoopbackHttpServer server;
    QTemporaryDir temp;
    // A random service name per test keeps accounts stored by one test, or left by an aborted run,
    // out of the others. It stands before oauth, which is constructed from it.
    KeychainStore keychain{u"com.vorda.orvoperator.test."_s + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    OAuthService oauth{keychain};
    RepoTechDetector detector;
    // Filled by the openUrl callback, in the order of the calls.
    QList<QUrl> opened;
    test::ScriptedFilePicker filePicker;
};

TEST_F(RemoteViews, SearchAndSelectAllWorkOnTheListedIds)
{
    storeAccount();
    auto view = makeView();
    ASSERT_TRUE(listed(*view, 4));
    // With nothing ticked there is nothing to clone, so the button is hidden, not just disabled.
    EXPECT_FALSE(view->cloneSelectedButton()->isVisible());
    EXPECT_EQ(view->counterLabel()->text(), u"4 repos"_s);

    // Tick one row through its box: the header offers to clone it.
    RemoteRepoListView *list = view->repoList();
    // The row is looked up by name, so this step does not depend on how the list is sorted.
    const int web = int(std::find_if(list->repositories().begin(), list->repositories().end(),
                                     [](const RemoteRepository &r) { return r.name == u"web"_s; }) -
                        list->repositories().begin());
    // The rows are parts of one list widget and not widgets of their own, so the click goes to the
    // viewport at the centre of the box's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->partRect(web, RemoteRepoListView::Part::select).center());
    EXPECT_TRUE(view->cloneSelectedButton()->isVisible());
    EXPECT_EQ(view->cloneSelectedButton()->text(), u"Clonar 1 selecionados"_s);

    // Three ticks, but not the three listed: select-all still selects.
    RemoteCloneModel &clone = view->viewModel().clone();
    // These are api-one, api-two and web. The search below lists ids 1, 2 and 3, so both sides
    // count three while web is ticked but unlisted and api-three is listed but unticked.
    clone.setSelectedForClone({u"github-1"_s, u"github-2"_s, u"github-4"_s});
    // Typed in capitals against lower-case names: the search ignores case.
    QTest::keyClicks(view->searchField(), u"API"_s);
    ASSERT_TRUE(listed(*view, 3));
    EXPECT_EQ(view->counterLabel()->text(), u"3 de 4"_s);
    EXPECT_EQ(view->selectAllButton()->text(), u"Selecionar Todos"_s);
    view->selectAllButton()->click();
    // Selecting all replaces the set instead of adding to it: github-4, ticked but hidden by the
    // search, is gone.
    EXPECT_EQ(clone.selectedForClone(), (QSet<QString>{u"github-1"_s, u"github-2"_s, u"github-3"_s}));
    EXPECT_EQ(view->selectAllButton()->text(), u"Deselecionar"_s);
    view->selectAllButton()->click();
    EXPECT_TRUE(clone.selectedForClone().isEmpty());

    // The keys are added to the text already there, so the query becomes "APIzzz", as the label
    // below quotes it.
    QTest::keyClicks(view->searchField(), u"zzz"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->repoColumnPage() != view->repoList(); }, 3000));
    EXPECT_EQ(view->emptyReposLabel()->text(), u"Nenhum resultado para \"APIzzz\""_s);
    // With no listed ids, select-all has nothing to act on.
    EXPECT_FALSE(view->selectAllButton()->isEnabled());
}

TEST_F(RemoteViews, AFailedConnectKeepsTheSheetAndClosingItClearsTheToken)
{
    storeAccount();
    auto view = makeView();
    ASSERT_TRUE(listed(*view, 4));
    view->findChild<QToolButton *>(u"addAccountColumn"_s)->click();
    AddAccountSheet *sheet = view->addAccountSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->size(), QSize(440, 380));
    // Method 1 is the token form, method 0 the browser.
    sheet->methodButton(1)->click();
    EXPECT_EQ(sheet->shownPanel(), sheet->tokenPanel());
    EXPECT_EQ(sheet->patTokenField()->echoMode(), QLineEdit::Password);
    // An empty token cannot be submitted.
    EXPECT_FALSE(sheet->patConnectButton()->isEnabled());

    RemoteAccountsModel &accounts = view->viewModel().accounts();
    QTest::keyClicks(sheet->patTokenField(), u"wrong"_s);
    ASSERT_TRUE(sheet->patConnectButton()->isEnabled());
    sheet->patConnectButton()->click();
    // The toast is part of the condition because the authenticating flag alone would also be false
    // before the attempt has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !accounts.isAuthenticating() && view->toast(); }, 5000));
    // Other accounts exist, yet the sheet stays with what was typed.
    EXPECT_TRUE(view->toast()->isError());
    EXPECT_EQ(view->addAccountSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(accounts.newAccountToken(), u"wrong"_s);

    // Closed without success: the token is gone from the form and from the field.
    sheet->findChild<QToolButton *>(u"closeSheet"_s)->click();
    // The old sheet pointer must not be used from here on; the sheet is fetched again after
    // reopening.
    EXPECT_EQ(view->addAccountSheet(), nullptr);
    EXPECT_TRUE(accounts.newAccountToken().isEmpty());
    view->findChild<QToolButton *>(u"addAccountColumn"_s)->click();
    sheet = view->addAccountSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->shownPanel(), sheet->tokenPanel()); // the method chosen last
    EXPECT_TRUE(sheet->patTokenField()->text().isEmpty());

    QTest::keyClicks(sheet->patTokenField(), QString::fromLatin1(kGoodToken));
    sheet->patConnectButton()->click();
    // Success closes the sheet without a click, so its disappearance is the signal to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->addAccountSheet() == nullptr; }, 5000));
    // The server answers "ana" for this token too, the login of the stored account. Both rows
    // remain: accounts are not merged by login.
    EXPECT_EQ(view->accountRows().size(), 2);
    // The new account goes to the end and becomes the selected one.
    EXPECT_TRUE(view->accountRows().last()->isSelected());
    // A successful connect clears the token from the form as well, not only a close.
    EXPECT_TRUE(accounts.newAccountToken().isEmpty());
}

TEST_F(RemoteViews, DetailBrowsesFilesAndOpensOnlyWebAddresses)
{
    storeAccount();
    auto view = makeView();
    ASSERT_TRUE(listed(*view, 4));
    RemoteRepoListView *list = view->repoList();
    ASSERT_EQ(list->repositories().first().name, u"api-one"_s); // name order
    // The click lands on the part of row 0 that opens the detail, not on its tick box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->partRect(0, RemoteRepoListView::Part::open).center());
    RemoteRepoDetailView *detail = view->detailSheet();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->fileRows().size() == 2; }, 5000));
    // The folder comes first, so row 1 is README.md. Its 1536 bytes are cut to whole kilobytes: "1
    // KB".
    EXPECT_EQ(detail->fileRows()[1]->findChild<QLabel *>(u"fileSize"_s)->text(), u"1 KB"_s);
    // At the repository's root there is no level to go back to, so the button does not exist at
    // all.
    EXPECT_EQ(detail->backButton(), nullptr);

    QTest::mouseClick(detail->fileRows()[0], Qt::LeftButton);
    // The rows go from two to none because "src" is empty on the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->fileRows().isEmpty(); }, 5000));
    EXPECT_NE(detail->backButton(), nullptr);
    EXPECT_EQ(detail->breadcrumb()->findChild<QLabel *>(u"crumb"_s)->text(), u"src"_s);

    detail->setSelectedTab(1);
    // Page 2 of the stack is the one with the list, so reaching it means the pull requests have
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->pullRequestPages()->currentIndex() == 2; }, 5000));
    const QList<QToolButton *> openButtons =
        detail->pullRequestPages()->widget(2)->findChildren<QToolButton *>(u"openItem"_s);
    ASSERT_EQ(openButtons.size(), 2);
    // Both buttons are clicked, but only the https address reaches openUrl; the javascript one is
    // dropped before it.
    for (QToolButton *button : openButtons)
        button->click();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(u"https://example.test/ana/api-one/pull/7"_s)}));

    detail->findChild<QToolButton *>(u"closeDetail"_s)->click();
    EXPECT_EQ(view->detailSheet(), nullptr);
    // Closing must reset the model too, not just remove the sheet.
    EXPECT_FALSE(view->viewModel().detail().isShowingDetail());
}

TEST_F(RemoteViews, CloneSheetTestsThePathAsTypedAndMakesFolders)
{
    storeAccount();
    auto view = makeView();
    ASSERT_TRUE(listed(*view, 4));
    // The id is ticked through the model, which is enough to make the header's clone button
    // usable.
    view->viewModel().clone().setSelectedForClone({u"github-1"_s});
    view->cloneSelectedButton()->click();
    RemoteCloneSheet *sheet = view->cloneSheet();
    ASSERT_NE(sheet, nullptr);
    // The label has one wording for all counts, so a single repository also reads as plural.
    EXPECT_EQ(sheet->countLabel()->text(), u"1 repositórios"_s);
    EXPECT_EQ(sheet->pathField()->text(), temp.path()); // the proposed folder exists
    EXPECT_EQ(sheet->existsLabel()->text(), u"Pasta existe"_s);

    struct Case {
        QString path;
        const char *shown;
    };
    QFile plain(temp.filePath(u"plain.txt"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // "~" is not expanded to the home folder, so it is reported as missing. A plain file counts as
    // present: the label tests existence, not whether the path is a folder.
    for (const Case &c : {Case{u"~"_s, "Pasta não encontrada"}, Case{plain.fileName(), "Pasta existe"}}) {
        sheet->pathField()->clear();
        QTest::keyClicks(sheet->pathField(), c.path);
        EXPECT_EQ(sheet->existsLabel()->text(), QString::fromUtf8(c.shown)) << c.path.toStdString();
    }
    // Puts the path back to a known folder, so the cancel check below has a value to compare with.
    sheet->pathField()->clear();
    QTest::keyClicks(sheet->pathField(), temp.path());

    // The picker: a cancel keeps the path, a choice replaces it.
    filePicker.answer = [](const OrvFilePickerRequest &request) -> std::optional<QStringList> {
        EXPECT_EQ(request.purpose, OrvFilePickerRequest::Purpose::openDirectories);
        return std::nullopt;
    };
    sheet->selectFolder();
    EXPECT_EQ(view->viewModel().clone().cloneBasePath(), temp.path());

    sheet->showNewFolderForm();
    // A folder without a name cannot be created.
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    // Neither "work" nor "deep" exists yet, so creating the folder must also make its parent.
    QTest::keyClicks(sheet->newFolderField(), u"work/deep"_s);
    ASSERT_TRUE(sheet->createButton()->isEnabled());
    sheet->createButton()->click();
    // The new folder becomes the clone target at once, in the model and in the path field below.
    EXPECT_EQ(view->viewModel().clone().cloneBasePath(), temp.path() + u"/work/deep"_s);
    EXPECT_TRUE(QDir(temp.path() + u"/work/deep"_s).exists());
    EXPECT_FALSE(sheet->newFolderForm()->isVisible());
    EXPECT_EQ(sheet->pathField()->text(), temp.path() + u"/work/deep"_s);

    sheet->findChild<QPushButton *>(u"cancelClone"_s)->click();
    EXPECT_EQ(view->cloneSheet(), nullptr);
    EXPECT_FALSE(view->viewModel().clone().isShowingCloneSheet());
}

// In the first window (900 × 619) the tab leaves the explorer about 500 points: its
// toast used to sit below the window's edge, as the explorer kept a height of 600.
TEST_F(RemoteViews, TheToastStaysInViewInTheFirstWindow)
{
    // The view made below is its child and is deleted with it, which is why that one is a plain
    // pointer.
    QWidget window;
    window.resize(900, 500);
    RemoteExplorerServices services;
    services.oauth = &oauth;
    services.detector = &detector;
    services.homeFolder = temp.path();
    services.scanIdentities = [] { return QList<DetectedGitAccount>(); };
    auto *view = new RemoteExplorerView(services, temp.path(), [] {}, filePicker, {}, &window);
    // Qt does not size a widget below its minimum, so a minimum height above 500 would leave the
    // view taller than the window, and the check below would catch it.
    view->setGeometry(window.rect());
    window.show();
    // Raised directly through the model; no account or request is needed to get a toast.
    view->viewModel().showToast(u"Conta não autenticada. Configure o token de acesso."_s, true);
    ASSERT_TRUE(view->toast());
    // The toast's own position is relative to its parent, so it is mapped to the window before the
    // two rectangles are compared.
    const QRect toast(view->toast()->mapTo(&window, QPoint(0, 0)), view->toast()->size());
    EXPECT_TRUE(window.rect().contains(toast)) << "toast bottom " << toast.bottom() << ", window " << window.height();
}

// Every panel's own button shows whole without scrolling; Azure DevOps with a token used
// to cut "Conectar" in half at the sheet's bottom edge.
TEST_F(RemoteViews, EachPanelOfTheAddAccountSheetShowsItsButtonWhole)
{
    auto view = makeView();
    view->findChild<QPushButton *>(u"addAccount"_s)->click();
    AddAccountSheet *sheet = view->addAccountSheet();
    ASSERT_NE(sheet, nullptr);
    struct PanelCase {
        const char *name;
        int provider;
        int method;
        // A function and not a pointer to the button, since the lookup has to wait until the
        // case's provider and method are chosen. The lambdas capture nothing, so they convert to
        // plain function pointers.
        QWidget *(*button)(AddAccountSheet &);
    };
    const PanelCase cases[] = {
        {"GitHub, browser", 0, 0, [](AddAccountSheet &s) -> QWidget * { return s.findChild<QPushButton *>(u"openGitHub"_s); }},
        {"GitHub, token", 0, 1, [](AddAccountSheet &s) -> QWidget * { return s.patConnectButton(); }},
        {"Azure DevOps, browser", 1, 0, [](AddAccountSheet &s) -> QWidget * { return s.azureConnectButton(); }},
        {"Azure DevOps, token", 1, 1, [](AddAccountSheet &s) -> QWidget * { return s.patConnectButton(); }},
    };
    // One sheet serves all the cases in turn, so each switch starts from the height the previous
    // panel left.
    for (const PanelCase &c : cases) {
        // The provider is chosen first, then the method.
        sheet->providerButton(c.provider)->click();
        sheet->methodButton(c.method)->click();
        QWidget *button = c.button(*sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->height() > 0; })) << c.name;
        QApplication::processEvents(); // the sheet takes its new height
        QWidget *viewport = sheet->contentScroll()->viewport();
        // Mapped to the viewport, the visible part of the scroll area: a button that needs
        // scrolling falls partly outside and fails the check.
        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport->rect().contains(shown))
            << c.name << ": button " << shown.top() << "-" << shown.bottom() << ", viewport " << viewport->height();
        // The width is fixed, while the height may grow above its base of 380 to fit a taller
        // panel.
        EXPECT_EQ(sheet->width(), 440);
        EXPECT_GE(sheet->height(), 380);
    }
}

TEST_F(RemoteViews, WithoutAccountsTheEmptyViewAddsOne)
{
    auto view = makeView();
    EXPECT_TRUE(view->emptyAccountsView()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->detectButton()->isEnabled(); }, 5000)); // the first scan ended
    EXPECT_TRUE(view->findChild<QWidget *>(u"quickSetupCard"_s)->isVisible());
    view->findChild<QPushButton *>(u"addAccount"_s)->click();
    ASSERT_NE(view->addAccountSheet(), nullptr);
    AddAccountSheet *sheet = view->addAccountSheet();
    sheet->methodButton(1)->click();
    QTest::keyClicks(sheet->patTokenField(), u"wrong"_s);
    sheet->patConnectButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->viewModel().accounts().isAuthenticating() && view->toast(); }, 5000));
    // The sheet also stays open after a failure when no other account exists, not only beside
    // stored ones as in the earlier test.
    EXPECT_EQ(view->addAccountSheet(), sheet);
    QTest::keyClicks(sheet->patTokenField(), QString()); // nothing typed
    // The rejected token is still in the field; without clearing it the good one would be typed
    // after "wrong".
    sheet->patTokenField()->clear();
    QTest::keyClicks(sheet->patTokenField(), QString::fromLatin1(kGoodToken));
    sheet->patConnectButton()->click();
    // The first account replaces the empty view with the main content.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->mainContent()->isVisible(); }, 5000));
    EXPECT_EQ(view->accountRows().size(), 1);
}

// "Remover Conta" used to delete the account and its token at once; it asks first, and
// a cancelled question keeps both.
TEST_F(RemoteViews, RemovingAnAccountAsksFirstAndCancelKeepsIt)
{
    storeAccount();
    auto view = makeView();
    ASSERT_EQ(view->accountRows().size(), 1);
    // A copy, because the token is looked up once more after the account has left the registry.
    const RemoteAccount account = oauth.accounts().constFirst();
    // Waits for the question, checks its text and clicks the button labelled with the choice. A
    // failed ASSERT leaves only this lambda, not the test.
    const auto answer = [&](const QString &choice) {
        QMessageBox *box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            box = view->findChild<QMessageBox *>(u"removeAccountConfirmation"_s);
            return box && box->isVisible();
        }));
        EXPECT_TRUE(box->text().startsWith(u"Remover a conta “GitHub - ana”?"_s));
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == choice)
                b->click();
        }
        // Deletes the answered box now if its deletion is pending. Otherwise the second call could
        // find the first box by the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The call returns while the question is still open, so the next line sees the state before an
    // answer.
    view->accountRows().constFirst()->remove();
    EXPECT_EQ(oauth.accounts().size(), 1) << "nothing goes while the question is open";
    answer(u"Cancelar"_s);
    EXPECT_EQ(oauth.accounts().size(), 1);
    EXPECT_EQ(oauth.token(account), QString::fromLatin1(kGoodToken));
    EXPECT_TRUE(view->mainContent()->isVisible());

    view->accountRows().constFirst()->remove();
    answer(u"Remover"_s);
    EXPECT_TRUE(oauth.accounts().isEmpty());
    // The token must go with the account; otherwise it would stay behind in the keychain.
    EXPECT_FALSE(oauth.token(account));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->emptyAccountsView()->isVisible(); }));
}

// The inbox needs an application state as well as the registry, so this fixture builds on the one
// that supplies it.
class RemoteInbox : public test::AppStateTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_FAIL() << "needs the Secret Service of scripts/test's private D-Bus session";
        // The base has to be set up before start() can make the state.
        AppStateTest::SetUp();
        app = start();
    }
    std::unique_ptr<AppState> app;
    KeychainStore keychain{u"com.vorda.orvoperator.test."_s + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    OAuthService oauth{keychain};
};

TEST_F(RemoteInbox, TellsWhyItIsEmpty)
{
    // The inbox reads this list through a callback that captures it by reference, so the test can
    // change it while the view lives.
    QList<PRInboxService::Repository> projects;
    PRInboxService service(oauth);
    const QString notes = folder(u"notes"_s);
    PRInboxView inbox({}, service, [&] { return projects; }, [](const QUrl &) {});
    inbox.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox.isLoading(); }, 5000));
    EXPECT_EQ(inbox.emptyHeading()->text(), u"Sem PRs abertos"_s);
    EXPECT_EQ(inbox.emptyLine()->text(), u"Adicione repos no Cockpit primeiro."_s);
    // With no projects there is nothing to list in the footer.
    EXPECT_FALSE(inbox.footer()->isVisible());

    projects.append({notes, u"notes"_s}); // a plain folder: no remote
    // Changing the list alone tells the view nothing; this call makes it read the projects again.
    inbox.projectsChanged();
    EXPECT_EQ(inbox.countLabel()->text(), u"0 PRs · 1 repos"_s);
    // A new state filter starts another load, so the test waits again before it reads the texts.
    inbox.setStateFilter(PRStatus::merged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox.isLoading(); }, 5000));
    EXPECT_EQ(inbox.emptyHeading()->text(), u"Sem PRs "_s);
    // The registry of this test is empty, so the reason given is now the missing account and no
    // longer the missing projects.
    EXPECT_TRUE(inbox.emptyLine()->text().startsWith(u"Nenhum repo no Cockpit tem conta OAuth conectada,\n"_s));
    ASSERT_TRUE(inbox.footer()->isVisible());
    const QWidget *item = inbox.footer()->findChild<QWidget *>(u"footerItem"_s);
    ASSERT_NE(item, nullptr);
    // The project without a usable account is named in the footer item's tooltip.
    EXPECT_EQ(item->toolTip(), u"notes"_s);
}

} // namespace
