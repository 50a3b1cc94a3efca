// Local identity discovery on a temporary home folder.
#include "git/remote/GitConfigScanner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "GitTestRepo.h"
#include "RemoteTestSupport.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace orv::test;

namespace {

using Source = DetectedGitAccount::Source;

// The compared part of an account. The token stays optional so that a missing token and an empty
// one are different results.
struct Seen {
    RemoteProviderType provider;
    QString username;
    std::optional<QString> token;
    Source source;
    bool operator==(const Seen &) const = default;
};

QList<Seen> seen(const QList<DetectedGitAccount> &accounts)
{
    QList<Seen> out;
    for (const DetectedGitAccount &a : accounts)
        out.append({a.provider, a.username, a.token, a.source});
    return out;
}

// Shares the namespace of Seen so that GoogleTest finds it by argument-dependent lookup; failures
// then show readable accounts instead of raw bytes.
void PrintTo(const Seen &s, std::ostream *os)
{
    *os << RemoteProvider::toRaw(s.provider).toStdString() << ':' << s.username.toStdString() << ':'
        << s.token.value_or(QStringLiteral("-")).toStdString() << ':' << int(s.source);
}

} // namespace

TEST(GitConfigScanner, AWholeHomeGivesEachIdentityOnceTokensFirst)
{
    QTemporaryDir home;
    const QString h = home.path();
    writeFile(h + s("/.config/gh/hosts.yml"), "github.com:\n"
                                               "    oauth_token: gho_one\n"
                                               "    user: Octo\n"
                                               "ghe.corp:\n"
                                               "    user: nobody-without-token\n"
                                               "enterprise.local:\n"
                                               "    git_protocol: https\n");
    // Not read, because hosts.yml already gave accounts; this second name is a fallback, as the
    // next test shows.
    writeFile(h + s("/.config/gh/hosts.yaml"), "github.com:\n    user: never-read\n");
    // Has no user section, so the search goes on to .config/git/config, where the empty name
    // leaves the email as username.
    writeFile(h + s("/.gitconfig"), "[core]\n\teditor = vim\n");
    writeFile(h + s("/.config/git/config"), "[user]\n\temail = ana@devops.example\n\tname =\n");
    // Only the url under the remote section counts; the one under branch must not yield
    // not-a-remote.
    writeFile(h + s("/Developer/app/.git/config"), "[remote \"origin\"]\n"
                                                    "\turl = git@github.com:octo/app.git\n"
                                                    "[branch \"main\"]\n"
                                                    "\turl = https://github.com/not-a-remote/x\n");
    writeFile(h + s("/Developer/web/.git/config"),
              "[remote \"origin\"]\n\turl = https://org1@dev.azure.com/org1/Proj/_git/web\n");
    // Two levels down: not looked at.
    writeFile(h + s("/Developer/group/deep/.git/config"), "[remote \"origin\"]\n\turl = https://github.com/deep/x\n");

    const auto found = seen(GitConfigScanner(h).scanAll());
    // Order is part of the check: CLI accounts, then the global config, then local repositories.
    // ghe.corp is reported as azureDevOps even without a token, while enterprise.local is left out
    // because it names no user.
    const QList<Seen> expected{
        {RemoteProviderType::github, s("Octo"), s("gho_one"), Source::ghCLI},
        {RemoteProviderType::azureDevOps, s("nobody-without-token"), std::nullopt, Source::ghCLI},
        {RemoteProviderType::azureDevOps, s("ana@devops.example"), std::nullopt, Source::gitConfig},
        {RemoteProviderType::azureDevOps, s("org1"), std::nullopt, Source::localRepo},
    };
    // The repository owner "octo" is the CLI's "Octo" (letter case aside) and goes.
    EXPECT_EQ(found, expected);
}

TEST(GitConfigScanner, OnlySmallRegularFilesAndCleanValuesAreRead)
{
    QTemporaryDir home;
    const QString h = home.path();
    // Over 1 MiB: skipped whole.
    writeFile(h + s("/.config/gh/hosts.yml"), "github.com:\n    user: big\n" + QByteArray(1 << 20, '#'));
    // Reached only because the oversized hosts.yml is passed over.
    writeFile(h + s("/.config/gh/hosts.yaml"), "github.com:\n    user: small\n    oauth_token: tok\r\n");
    // A folder where a file is expected.
    QDir().mkpath(h + s("/.gitconfig"));
    // The name ends in a carriage return and the email does not; the email is what becomes the
    // username.
    writeFile(h + s("/.config/git/config"), "[user]\n\tname = Ana\r\n\temail = ana@example.com\n");

    const GitConfigScanner scanner(h);
    const auto cli = seen(scanner.scanGitHubCLI());
    // The token line ends in a carriage return: the token is dropped, the user kept.
    EXPECT_EQ(cli, (QList<Seen>{{RemoteProviderType::github, s("small"), std::nullopt, Source::ghCLI}}));
    // The folder called .gitconfig is skipped, so the file under .config/git answers.
    const auto global = scanner.scanGlobalGitConfig();
    ASSERT_EQ(global.size(), 1);
    EXPECT_EQ(global[0].username, s("ana@example.com"));
}

TEST(GitConfigScanner, RemoteAddressesNameOwnersAndOrganisations)
{
    struct Case {
        const char *url;
        QString key; // empty: nothing
    };
    // Keys join provider and owner with a colon. For dev.azure.com the organisation is the first
    // path segment, not the login before the @; in the SSH form v3 is skipped, giving org2. A
    // GitHub address without an owner and the gitlab.com address give nothing.
    const QList<Case> cases{
        {"git@github.com:octo/app.git", s("github:octo")},
        {"https://github.com/octo/app", s("github:octo")},
        {"https://github.com/", {}},
        {"https://ana@dev.azure.com/org1/Proj/_git/r", s("azure:org1")},
        {"git@ssh.dev.azure.com:v3/org2/Proj/r", s("azure:org2")},
        {"https://gitlab.com/a/b", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const auto parsed = GitConfigScanner::parseRemoteURL(s(c.url));
        // A missing result is compared as an empty string, which equals the null key of the cases
        // that expect nothing.
        EXPECT_EQ(parsed ? parsed->first : QString(), c.key);
    }
}
