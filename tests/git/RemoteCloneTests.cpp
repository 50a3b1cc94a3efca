// The authenticated clone against git's own smart-HTTP server behind Basic auth on the
// loopback address: the token must reach that server and nothing else.
#include "git/remote/RemoteClone.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GitTestRepo.h"
#include "RemoteTestSupport.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

namespace {

// The server checks for this value and the tests search for it in files, progress text and
// variables. It is long and distinctive, so a match means a real leak and not chance.
constexpr char kToken[] = "ghp_SECRET_0123456789";

// One bare repository "octo/app.git" served by the Basic-auth server.
class CloneServer : public ::testing::Test {
protected:
    // Makes one commit in a working repository and clones it bare below the root folder, because a
    // server hands out bare repositories by path. The server is not started here: each test calls
    // start() with the user name it expects.
    void SetUp() override
    {
        Repo source;
        writeFile(source.file(s("a.txt")), "a\n");
        git(source.path(), {s("add"), s("a.txt")});
        git(source.path(), {s("commit"), s("-q"), s("-m"), s("a")});
        QDir().mkpath(root.filePath(s("octo")));
        git(root.path(), {s("clone"), s("-q"), s("--bare"), source.path(), root.filePath(s("octo/app.git"))});
    }
    // A test may end before it starts the server, so the state is asked first. Waiting after the
    // kill makes sure the process is gone before its QProcess object and the temporary folders are
    // destroyed.
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
    }
    // Starts the server for `user` and the token; its base address.
    QString start(const QString &user)
    {
        // The script gets the folder to serve, the only accepted user and token, and the file in
        // which it notes the users it sees.
        server.start(s("python3"), {s(ORV_TEST_FIXTURES "/git_basic_auth_server.py"), root.path(), user,
                                    s(kToken), logPath()});
        // The first output line carries the port, so waiting for it also waits until the server is
        // ready to name one. An ASSERT cannot be used in a function that returns a value, hence
        // EXPECT.
        EXPECT_TRUE(server.waitForReadyRead(60'000));
        return s("http://127.0.0.1:") + QString::fromUtf8(server.readLine()).trimmed();
    }
    // The log lies in the work folder, outside the folder being served and outside the clone
    // targets that are searched for the token.
    QString logPath() const { return work.filePath(s("users.log")); }
    // One entry for each line of the log; a missing file gives an empty list.
    QStringList usersSeen() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Every byte of every file below `folder`.
    static bool anyFileContains(const QString &folder, const QByteArray &needle)
    {
        // Hidden entries must be included, or the search would skip .git, where a token in the
        // remote address would be stored in the config file.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                return true;
        }
        return false;
    }

    // The served repositories live here and the clones and the log in the folder below. The
    // process is declared last and is therefore destroyed first.
    QTemporaryDir root;
    QTemporaryDir work;
    QProcess server;
};

} // namespace

TEST_F(CloneServer, TheTokenReachesOnlyTheServerAndNoFileOfTheClone)
{
    const QString base = start(s("x-access-token"));
    // Makes the loopback address count as GitHub's web host for this test; without it the token
    // would be held back and the clone refused.
    ScopedEnv web("ORV_GITHUB_WEB_URL", base.toUtf8());
    const QString url = base + s("/octo/app.git");
    const QString target = work.filePath(s("app"));
    QStringList progress;
    const auto cloned = RemoteClone::cloneRepository(url, target, s(kToken), RemoteProviderType::github,
                                                     [&](const QString &text) { progress << text; });
    ASSERT_TRUE(cloned) << cloned.error().description().toStdString() << progress.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(target + s("/a.txt")));
    // The stored address must be exactly the one given, with no user or token written into it.
    EXPECT_EQ(git(target, {s("remote"), s("get-url"), s("origin")}), url);
    EXPECT_FALSE(anyFileContains(target, kToken));
    // The list may hold other entries as well, since git first asks without credentials and sends
    // them only after the server demands them.
    EXPECT_TRUE(usersSeen().contains(s("x-access-token")));
    EXPECT_FALSE(progress.join(u'\n').contains(s(kToken)));
}

TEST_F(CloneServer, AzureUsesItsOwnUserAndAFailureCarriesGitsStatus)
{
    // Azure DevOps clones sign in as "pat" where GitHub uses "x-access-token"; the server accepts
    // only the name it was started with.
    const QString base = start(s("pat"));
    ScopedEnv azure("ORV_AZURE_DEVOPS_URL", base.toUtf8());
    // Started from the GUI thread: progress and outcome come back to it.
    QObject receiver;
    QStringList progress;
    bool progressOffThread = false;
    std::optional<RemoteResult<void>> outcome;
    // This call returns before the clone is finished. The callbacks write to local variables by
    // reference, so the test has to wait for the outcome before it reads them or leaves.
    RemoteClone::start(
        &receiver, base + s("/octo/app.git"), work.filePath(s("one")), s(kToken), RemoteProviderType::azureDevOps,
        [&](const QString &text) {
            progress << text;
            // The flag collects over all progress calls, so a single one on the wrong thread is
            // enough to fail the check.
            progressOffThread |= QThread::currentThread() != receiver.thread();
        },
        [&](const RemoteResult<void> &result) { outcome = result; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 60'000));
    EXPECT_TRUE(outcome->has_value());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_FALSE(progressOffThread);
    EXPECT_TRUE(usersSeen().contains(s("pat")));

    // Without a token git is refused; the error is git's status with the fixed text.
    const auto refused = RemoteClone::cloneRepository(base + s("/octo/app.git"), work.filePath(s("two")),
                                                      std::nullopt, RemoteProviderType::azureDevOps, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, RemoteGitError::Kind::apiFailed);
    // The exact exit status is git's own affair, so only a value other than zero is required.
    EXPECT_NE(refused.error().status, 0);
    EXPECT_EQ(refused.error().payload, s("git clone falhou"));
}

TEST_F(CloneServer, ATokenForAnotherServiceIsNotOffered)
{
    // The server is GitHub's stand-in; an Azure DevOps account's token must not go there.
    const QString base = start(s("pat"));
    // The loopback address now stands for GitHub, while the account passed below is an Azure
    // DevOps one, so host and provider do not match.
    ScopedEnv web("ORV_GITHUB_WEB_URL", base.toUtf8());
    const auto cloned = RemoteClone::cloneRepository(base + s("/octo/app.git"), work.filePath(s("x")), s(kToken),
                                                     RemoteProviderType::azureDevOps, {});
    EXPECT_FALSE(cloned);
    // A "-" in the log is a request that came without a user. The clone fails for lack of
    // credentials, but none of its requests may show a name.
    for (const QString &user : usersSeen())
        EXPECT_EQ(user, s("-"));
}

TEST(RemoteCloneCredentials, OnlyHttpsOnTheServiceHostGetsAHelper)
{
    struct Case {
        const char *name;
        QString url;
        RemoteProviderType provider;
        bool handedOver;
    };
    // Scheme, host and provider must all fit. A user in front of the host, as in the second
    // address, does not change the host, while the "git@" form is an SSH address and needs no
    // token.
    const QList<Case> cases{
        {"github_https", s("https://github.com/octo/app.git"), RemoteProviderType::github, true},
        {"azure_https_with_user", s("https://org@dev.azure.com/org/p/_git/r"), RemoteProviderType::azureDevOps, true},
        {"ssh_address", s("git@github.com:octo/app.git"), RemoteProviderType::github, false},
        {"plain_http_off_loopback", s("http://github.com/octo/app.git"), RemoteProviderType::github, false},
        {"another_host", s("https://evil.example/octo/app.git"), RemoteProviderType::github, false},
        {"other_service", s("https://github.com/octo/app.git"), RemoteProviderType::azureDevOps, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList env = RemoteClone::credentialEnvironment(c.url, s(kToken), c.provider);
        // An empty list means that git gets no credential helper at all, so the refusal is visible
        // in the number of variables.
        EXPECT_EQ(!env.isEmpty(), c.handedOver);
        // The token travels in one variable; the helper text only names it.
        for (const QString &pair : env)
            EXPECT_TRUE(!pair.contains(s(kToken)) || pair.startsWith(s("ORV_CLONE_TOKEN=")));
    }
}

TEST(RemoteCloneDestination, AnAbsoluteBasePlusASafeName)
{
    struct Case {
        const char *name;
        QString base;
        QString repo;
        QString expected; // empty: refused
    };
    // A tilde is replaced by the home folder given to the call and the result is cleaned, so
    // "/tmp//x/" plus "app" gives "/tmp/x/app". The name has to be a single path part: "..", a
    // slash or a line break would lead out of the base folder or make an unusable name.
    const QList<Case> cases{
        {"tilde_is_home", s("~/Developer"), s("app"), s("/home/ana/Developer/app")},
        {"bare_tilde", s("~"), s("app"), s("/home/ana/app")},
        {"relative_base_refused", s("Developer"), s("app"), {}},
        {"dot_dot_refused", s("/tmp"), s(".."), {}},
        {"slash_refused", s("/tmp"), s("a/b"), {}},
        {"control_character_refused", s("/tmp"), s("a\nb"), {}},
        {"extra_slashes_cleaned", s("/tmp//x/"), s("app"), s("/tmp/x/app")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The home folder is passed in, so the expected paths do not depend on who runs the test.
        const auto destination = RemoteClone::destination(c.base, c.repo, s("/home/ana"));
        if (c.expected.isEmpty())
            EXPECT_FALSE(destination.has_value());
        else
            EXPECT_EQ(destination.value_or(QString()), c.expected);
    }
}
