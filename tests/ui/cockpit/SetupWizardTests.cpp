// The setup wizard: repository addresses as a table, and its flow over the real account
// registry (the desktop keyring of the test session) against a loopback GitHub fake:
// an account found for the address, a token sign-in, a token refused, a token reply
// without a login, and a clone folder that cannot be used.
#include "config/KeychainStore.h"
#include "git/remote/OAuthService.h"
#include "git/remote/RemoteAccountsModel.h"
#include "git/remote/RemoteExplorerViewModel.h"
#include "git/remote/RepoTechDetector.h"
#include "support/LoopbackHttpServer.h"
#include "ui/cockpit/ParsedRepoURL.h"
#include "ui/cockpit/QuickSetupWizardModel.h"
#include "ui/cockpit/QuickSetupWizard.h"
#include "files/OrvFilePickerRequest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// One row of the address table; an expected value of nullopt means that the text must be refused.
struct AddressCase {
    const char *name;
    QString text;
    std::optional<ParsedRepoURL> expected;
};

// The clone address is put together anew from owner and repository, so http, ssh and page
// addresses all expect the same https form ending in .git. This holds without the fixture's server
// variables: with them the address begins with the fake's, as the clone step test expects.
ParsedRepoURL github(const QString &owner, const QString &repo)
{
    return {RemoteProviderType::github, owner, repo, std::nullopt, u"https://github.com/"_s + owner + u'/' + repo + u".git"_s,
            std::nullopt};
}

// The organisation fills two fields, as the owner and as the organisation. The project has its own
// field and its place in the clone address, but displayName() leaves it out.
ParsedRepoURL azure(const QString &org, const QString &project, const QString &repo)
{
    return {RemoteProviderType::azureDevOps, org, repo, org,
            u"https://dev.azure.com/"_s + org + u'/' + project + u"/_git/"_s + repo, project};
}

} // namespace

TEST(RepositoryAddress, ParsesTheSupportedForms)
{
    // The older host form keeps its address as typed, user part included, and its project is not
    // recorded as a field.
    const ParsedRepoURL legacy{RemoteProviderType::azureDevOps,
                               u"acme"_s,
                               u"api"_s,
                               u"acme"_s,
                               u"https://acme@acme.visualstudio.com/Proj/_git/api"_s,
                               std::nullopt};
    // What follows the repository is dropped, and so are outer blanks, a final slash and .git.
    // Without _git the project doubles as the repository: acme/Proj/x expects repository Proj and
    // a clone address ending in acme/Proj/_git/Proj, with x ignored. The host must be in lower
    // case, while owner and repository keep the case they were typed in.
    const AddressCase cases[] = {
        {"empty", u" \n "_s, std::nullopt},
        {"https", u"https://github.com/Ana/My-Repo"_s, github(u"Ana"_s, u"My-Repo"_s)},
        {"with .git, slash and blanks", u"  https://github.com/ana/api.git/ \n"_s, github(u"ana"_s, u"api"_s)},
        {"http with a file path", u"http://github.com/ana/api/blob/main/README.md"_s, github(u"ana"_s, u"api"_s)},
        {"pull request path", u"https://github.com/ana/api/pull/7"_s, github(u"ana"_s, u"api"_s)},
        {"ssh", u"git@github.com:ana/api.git"_s, github(u"ana"_s, u"api"_s)},
        {"owner only", u"https://github.com/ana"_s, std::nullopt},
        {"host in upper case", u"https://GITHUB.COM/ana/api"_s, std::nullopt},
        {"azure host form", u"https://dev.azure.com/acme/Proj/_git/api"_s, azure(u"acme"_s, u"Proj"_s, u"api"_s)},
        {"azure with user and tail", u"https://me@dev.azure.com/acme/Proj/_git/api.git/pullrequest/3"_s,
         azure(u"acme"_s, u"Proj"_s, u"api"_s)},
        {"azure without _git takes the project", u"https://dev.azure.com/acme/Proj/x"_s,
         azure(u"acme"_s, u"Proj"_s, u"Proj"_s)},
        {"azure with two segments", u"https://dev.azure.com/acme/Proj"_s, std::nullopt},
        {"legacy with a user part", u"https://acme@acme.visualstudio.com/Proj/_git/api"_s, legacy},
        {"legacy without @", u"https://acme.visualstudio.com/Proj/_git/api"_s, std::nullopt},
        {"both hosts: GitHub wins", u"https://github.com/ana/dev.azure.com"_s, github(u"ana"_s, u"dev.azure.com"_s)},
        {"another host", u"https://gitlab.com/ana/api"_s, std::nullopt},
    };
    for (const AddressCase &c : cases)
        EXPECT_EQ(ParsedRepoURL::parse(c.text), c.expected) << c.name;
    EXPECT_EQ(github(u"ana"_s, u"api"_s).displayName(), u"ana/api"_s);
    EXPECT_EQ(azure(u"acme"_s, u"P"_s, u"api"_s).displayName(), u"acme/api"_s);
}

namespace {

// The one token the fake accepts at /user; the tests use other texts for a refused sign-in.
constexpr char kGoodToken[] = "ghp_good";

class SetupWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Environment variables belong to the whole process, so they are set before the explorer
        // and the wizards are made and taken away again in TearDown().
        for (const char *name : {"ORV_GITHUB_API_URL", "ORV_AZURE_DEVOPS_URL", "ORV_GITHUB_WEB_URL"})
            qputenv(name, server.baseUrl().toString().toUtf8());
        server.setHandler([this](const test::HttpRequest &request) {
            // The browser sign-in: a code at once, then the user never answers.
            if (request.path() == "/login/device/code")
                return test::HttpReply::json(200, R"({"device_code":"d","user_code":"WDJB-MJHT",)"
                                                  R"("verification_uri":"http://127.0.0.1/login/device","interval":1})");
            // In the device sign-in flow this error means "ask again after the interval", here 1
            // second, so the sign-in neither fails nor ends until it is stopped.
            if (request.path() == "/login/oauth/access_token")
                return test::HttpReply::json(200, R"({"error":"authorization_pending"})");
            if (request.path() == "/user") {
                // A token is judged by its bearer header alone. The reply is read from the fixture
                // when the request comes, so a test can change it after SetUp().
                if (request.header("Authorization") != QByteArray("Bearer ") + kGoodToken)
                    return test::HttpReply::json(401, R"({"message":"Bad credentials"})");
                return test::HttpReply::json(200, userReply);
            }
            // Any other path is refused, so an Azure token check and git's own requests for a
            // clone fail without leaving the machine.
            return test::HttpReply::json(401, R"({"message":"Bad credentials"})");
        });
        // These hooks keep the test off the desktop: the home folder is temporary, the scan finds
        // none of the machine's git identities, no browser is opened, and copied text goes to a
        // list instead of the clipboard.
        RemoteExplorerServices services;
        services.oauth = &oauth;
        services.detector = &detector;
        services.homeFolder = temp.path();
        services.scanIdentities = [] { return QList<DetectedGitAccount>(); };
        services.openUrl = [](const QUrl &) {};
        services.copyText = [this](const QString &text) { copied.append(text); };
        explorer = std::make_unique<RemoteExplorerViewModel>(services);
    }
    void TearDown() override
    {
        // Accounts are kept in the session's keyring, which outlives the fixture, so they are
        // removed one by one. The loop walks a copy of the list, because removing an account
        // changes the original.
        for (const RemoteAccount &a : QList<RemoteAccount>(oauth.accounts()))
            (void)oauth.removeAccount(a);
        for (const char *name : {"ORV_GITHUB_API_URL", "ORV_AZURE_DEVOPS_URL", "ORV_GITHUB_WEB_URL"})
            qunsetenv(name);
    }
    // A failed ASSERT in here leaves this helper and not the test that called it, so the lines
    // after the call still run.
    void toAuthenticate(QuickSetupWizardModel &wizard, const QString &address)
    {
        wizard.setRawURL(address);
        wizard.goNext();
        ASSERT_EQ(wizard.step(), QuickSetupStep::authenticate);
    }

    test::LoopbackHttpServer server;
    QByteArray userReply = R"({"login":"ana"})";
    QStringList copied;
    QTemporaryDir temp;
    // A fresh service name for each fixture keeps its entries apart from those of another run,
    // even one going on at the same time or one that left entries behind.
    KeychainStore keychain{u"com.vorda.orvoperator.test."_s + QUuid::createUuid().toString(QUuid::WithoutBraces)};
    OAuthService oauth{keychain};
    RepoTechDetector detector;
    // Built in SetUp() from pointers to the members above, and declared after them so that it is
    // destroyed before they are.
    std::unique_ptr<RemoteExplorerViewModel> explorer;
};

} // namespace

TEST_F(SetupWizard, TokenSignInAddsTheAccountWithItsToken)
{
    QuickSetupWizardModel wizard(*explorer);
    EXPECT_FALSE(wizard.canAdvance());
    // A well-formed address on an unsupported host: it is refused when the user goes on, and the
    // wizard stays on the first step.
    wizard.setRawURL(u"https://gitlab.com/x/y"_s);
    wizard.goNext();
    EXPECT_TRUE(wizard.parseError());
    EXPECT_EQ(wizard.step(), QuickSetupStep::pasteURL);

    toAuthenticate(wizard, u" https://github.com/ana/api \n"_s);
    EXPECT_EQ(wizard.nextButtonLabel(), u"Autenticar"_s);
    EXPECT_FALSE(wizard.canAdvance()); // the browser method has no next-button path
    wizard.setAuthMethod(QuickSetupWizardModel::AuthMethod::pat);
    wizard.setPatInput(u"wrong"_s);
    wizard.goNext();
    // The check has to count as running by the time goNext() returns; otherwise this wait would
    // end at once, with no error to look at yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isAuthenticating(); }, 10000));
    ASSERT_TRUE(wizard.authError());
    // Only the start is compared: the rest is the reason, which is worded elsewhere.
    EXPECT_TRUE(wizard.authError()->startsWith(u"Token inválido: "_s));
    EXPECT_TRUE(oauth.accounts().isEmpty());

    wizard.setPatInput(QString::fromLatin1(kGoodToken));
    wizard.goNext();
    // Waits for the step and not for the end of the check, so a refusal shows up as a timeout,
    // with the wizard's error printed beside it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.step() == QuickSetupStep::clone; }, 10000))
        << wizard.authError().value_or(QString()).toStdString();
    ASSERT_EQ(oauth.accounts().size(), 1);
    const RemoteAccount account = oauth.accounts().first();
    // The name joins the provider and the login from the fake's /user reply, "ana"; nobody typed
    // it.
    EXPECT_EQ(account.displayName, u"GitHub - ana"_s);
    EXPECT_EQ(oauth.token(account), QString::fromLatin1(kGoodToken));
    // The new account becomes the wizard's own and the explorer's selected one too, so both have
    // to follow a sign-in.
    EXPECT_EQ(wizard.existingAccount(), account);
    EXPECT_EQ(explorer->selectedAccount(), account);

    // A second wizard finds the account for any GitHub address.
    QuickSetupWizardModel again(*explorer);
    toAuthenticate(again, u"git@github.com:other/thing.git"_s);
    EXPECT_EQ(again.nextButtonLabel(), u"Pular para Clone"_s);
    again.goNext();
    // Read without a wait: with an account at hand the step changes inside goNext().
    EXPECT_EQ(again.step(), QuickSetupStep::clone);

    // A base folder that is not absolute is refused before git runs.
    again.setClonePath(u"relative/place"_s);
    again.goNext();
    // The error is there as soon as goNext() returns, so the refusal does not come from a git
    // process.
    ASSERT_TRUE(again.cloneError());
    EXPECT_TRUE(again.cloneError()->startsWith(u"Falha ao clonar: "_s));
    EXPECT_FALSE(again.isCloning());
}

TEST_F(SetupWizard, GitHubReplyWithoutLoginAddsNothing)
{
    // The token is right and the status is 200, but without a login there is no name to register,
    // so a successful reply alone must not count as a sign-in.
    userReply = R"({"id":1})";
    QuickSetupWizardModel wizard(*explorer);
    toAuthenticate(wizard, u"https://github.com/ana/api"_s);
    wizard.setAuthMethod(QuickSetupWizardModel::AuthMethod::pat);
    wizard.setPatInput(QString::fromLatin1(kGoodToken));
    wizard.goNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.isAuthenticating(); }, 10000));
    EXPECT_TRUE(wizard.authError());
    EXPECT_EQ(wizard.step(), QuickSetupStep::authenticate);
    EXPECT_TRUE(oauth.accounts().isEmpty());
}

TEST_F(SetupWizard, AzureNeedsAnOrganisationAndTheViewFollowsTheSteps)
{
    QuickSetupWizard view(*explorer);
    view.show();
    view.addressField()->setText(u"https://dev.azure.com/acme/Proj/_git/api"_s);
    // QLineEdit sends textEdited only for a user's edits and not for setText(), so the signal is
    // sent by hand for the model to learn the address.
    Q_EMIT view.addressField()->textEdited(view.addressField()->text());
    EXPECT_EQ(view.nextButton()->text(), u"Continuar"_s);
    view.model().goNext();
    ASSERT_EQ(view.model().step(), QuickSetupStep::authenticate);
    // The test does not choose the token method: for an Azure address the view switches to it,
    // possibly only once events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().authMethod() == QuickSetupWizardModel::AuthMethod::pat; }));
    EXPECT_TRUE(view.backButton()->isVisible());
    // The card fills in the address's organisation each time it comes up, over a typed one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().azureOrgInput() == u"acme"_s; }));
    view.model().goBack();
    view.model().setAzureOrgInput(u"outra"_s);
    view.model().goNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().azureOrgInput() == u"acme"_s; }));
    view.model().setAzureOrgInput({});
    view.model().setPatInput(u"pat"_s);
    // The parsed organisation stands in for an empty field; the fake refuses the token.
    view.nextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isAuthenticating(); }, 10000));
    ASSERT_TRUE(view.model().authError());
    EXPECT_TRUE(view.model().authError()->startsWith(u"Token inválido: "_s));

    // Closing the sheet clears the typed token.
    view.reject();
    EXPECT_TRUE(view.tokenField()->text().isEmpty());
}

// The sign-in step shows what it waits for: the browser button gives way to a spinner and
// the waiting line, then the code that is on the clipboard; a token check shows its own
// line while it runs.
TEST_F(SetupWizard, TheSignInStepShowsItsWaitingStates)
{
    QuickSetupWizard view(*explorer);
    view.show();
    view.addressField()->setText(u"https://github.com/ana/api"_s);
    Q_EMIT view.addressField()->textEdited(view.addressField()->text());
    view.model().goNext();
    ASSERT_EQ(view.model().step(), QuickSetupStep::authenticate);
    // Asks for real visibility, so a label in a hidden block does not count and the view has to be
    // shown first.
    const auto shown = [&](const QString &text) {
        for (QLabel *label : view.findChildren<QLabel *>())
            if (label->text() == text && label->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(shown(u"Método"_s));
    EXPECT_TRUE(view.browserLoginButton()->isVisible());
    EXPECT_FALSE(view.oauthWaitingBlock()->isVisible());

    view.browserLoginButton()->click();
    // No events are processed between the click and these checks, so the waiting state must be set
    // inside the click, and the fake's reply with the code cannot have been handled yet.
    EXPECT_FALSE(view.browserLoginButton()->isVisible()) << "hidden while the browser sign-in waits";
    EXPECT_TRUE(view.oauthWaitingBlock()->isVisible());
    EXPECT_TRUE(shown(u"Aguardando autorização no navegador..."_s));
    EXPECT_FALSE(shown(u"Código copiado para o clipboard"_s)) << "no code yet";
    EXPECT_EQ(view.nextButton()->text(), u"Autenticando..."_s);
    EXPECT_FALSE(view.nextButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(u"Código copiado para o clipboard"_s); }, 10000));
    EXPECT_TRUE(shown(u"WDJB-MJHT"_s));
    // Exactly one entry: the code is copied when it arrives and not again at every poll that finds
    // the sign-in pending.
    EXPECT_EQ(copied, QStringList{u"WDJB-MJHT"_s});
    view.reject(); // the user never answers: the waiting sign-in stops with the sheet

    // A second sheet for the token method. The first sign-in was never completed, so there is
    // still no account that would let this one skip the step.
    QuickSetupWizard token(*explorer);
    token.show();
    token.model().setRawURL(u"https://github.com/ana/api"_s);
    token.model().goNext();
    token.model().setAuthMethod(QuickSetupWizardModel::AuthMethod::pat);
    EXPECT_FALSE(token.validatingRow()->isVisible());
    token.model().setPatInput(u"wrong"_s);
    token.nextButton()->click();
    // Checked straight after the click, before the reply can be handled; the wait that follows
    // processes events and ends this state.
    EXPECT_TRUE(token.validatingRow()->isVisible()) << "while the token is checked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !token.model().isAuthenticating(); }, 10000));
    EXPECT_FALSE(token.validatingRow()->isVisible());
    EXPECT_TRUE(token.findChild<QLabel *>(u"setupWizardAuthError"_s)->isVisible());
}

// The clone step names the address git is given, edits the folder in place (the picker
// opens on it), and shows its spinner only while git runs.
TEST_F(SetupWizard, TheCloneStepShowsTheAddressAndAnEditableFolder)
{
    RemoteAccount account;
    account.id = QUuid::createUuid();
    account.provider = RemoteProviderType::github;
    account.displayName = u"GitHub - ana"_s;
    account.username = u"ana"_s;
    account.isAuthenticated = true;
    // The account goes straight into the registry without a sign-in, so the explorer's list has to
    // be refreshed by hand before a wizard can find it.
    ASSERT_TRUE(oauth.addAccount(account, QString::fromLatin1(kGoodToken)).has_value());
    explorer->accounts().refreshAccounts();

    QuickSetupWizard view(*explorer);
    view.show();
    view.model().setRawURL(u"https://github.com/ana/api"_s);
    view.model().goNext();
    view.nextButton()->click(); // "Pular para Clone"
    ASSERT_EQ(view.model().step(), QuickSetupStep::clone);
    const QString address = server.baseUrl().toString() + u"/ana/api.git"_s;
    EXPECT_EQ(view.model().parsed()->cloneURL, address);
    EXPECT_EQ(view.cloneAddressLabel()->toolTip(), address);
    EXPECT_TRUE(view.cloneAddressLabel()->isVisible());
    // The suggested folder is Developer under the home folder, here the temporary one; the
    // repository's name is added to it only in the target line.
    EXPECT_EQ(view.clonePathField()->text(), temp.path() + u"/Developer"_s);
    EXPECT_EQ(view.cloneTargetLabel()->text(), u"Será clonado em: "_s + temp.path() + u"/Developer/api"_s);

    QLineEdit *field = view.clonePathField();
    field->selectAll();
    // Typed keys replace the selection and count as a user's edit, so the model follows without a
    // signal sent by hand.
    QTest::keyClicks(field, u"~/Projects"_s);
    EXPECT_EQ(view.model().clonePath(), u"~/Projects"_s);
    EXPECT_EQ(view.cloneTargetLabel()->text(), u"Será clonado em: ~/Projects/api"_s) << "the tilde as typed";
    // The tilde is resolved for the picker, which needs a real folder: ~/Projects becomes Projects
    // under the temporary home, while the field and the target line keep it as typed.
    EXPECT_EQ(view.cloneFolderRequest().initialDirectory, temp.path() + u"/Projects"_s);
    EXPECT_EQ(view.cloneFolderRequest().purpose, OrvFilePickerRequest::Purpose::openDirectories);

    EXPECT_FALSE(view.cloneProgressBlock()->isVisible());
    view.nextButton()->click(); // "Clonar Repositório": the fake has no repository there
    EXPECT_TRUE(view.cloneProgressBlock()->isVisible());
    // The fake answers git with 401, so the clone ends in an error; the limit is longer here
    // because a real git process has to start and give up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isCloning(); }, 30000));
    ASSERT_TRUE(view.model().cloneError());
    EXPECT_FALSE(view.cloneProgressBlock()->isVisible()) << "the last progress line goes with the clone";
    EXPECT_TRUE(view.findChild<QLabel *>(u"setupWizardCloneError"_s)->isVisible());
}
