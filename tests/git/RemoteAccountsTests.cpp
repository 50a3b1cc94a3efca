// The account registry over the real Secret Service of scripts/test's private D-Bus
// session (each test its own service name), and the records it stores.
#include "config/KeychainStore.h"
#include "git/remote/OAuthService.h"
#include "git/remote/RemoteRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "RemoteTestSupport.h"
#include "support/QtPrinters.h"

using namespace orv;
using orv::test::s;

namespace {

RemoteAccount storedAccount(const char *name, RemoteProviderType provider = RemoteProviderType::github,
                      std::optional<QString> org = std::nullopt)
{
    // A fresh id on each call keeps two accounts with the same name apart, and their token keys
    // with them, since the key is built from the id.
    return {QUuid::createUuid(), provider, s(name), s(name), std::move(org), true};
}

// gtest builds a new fixture object for each test, so the service name is drawn anew and no item
// of another test can be found. A fatal failure in SetUp keeps the test body from running.
class RemoteAccounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_FAIL() << "needs the Secret Service of scripts/test's private D-Bus session";
    }
    KeychainStore keychain{s("com.vorda.orvoperator.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
};

} // namespace

TEST(RemoteRecords, AccountJsonKeepsTheStoredFormat)
{
    const RemoteAccount plain = storedAccount("ana");
    const QJsonObject json = plain.toJson();
    // A missing organization is left out of the JSON instead of being written as null.
    EXPECT_FALSE(json.contains(s("organization")));
    // QUuid prints lower case, while the stored id and the token key use upper case. A change of
    // case would leave stored tokens under keys that are no longer asked for.
    EXPECT_EQ(json.value(s("id")).toString(), plain.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(plain.tokenKey(), s("remote_token_") + plain.id.toString(QUuid::WithoutBraces).toUpper());

    // Reading is more lenient than writing: a null organization counts as missing and an unknown
    // key is ignored.
    QJsonObject withNull = json;
    withNull.insert(s("organization"), QJsonValue::Null);
    withNull.insert(s("extra"), 1);
    EXPECT_EQ(RemoteAccount::fromJson(withNull).value(), plain);

    QJsonObject unknown = json;
    unknown.insert(s("provider"), s("gitlab"));
    // The first entry is valid and the second names an unknown provider. The whole list is
    // refused, so no account is dropped silently.
    const QByteArray list = "[" + QJsonDocument(json).toJson() + "," + QJsonDocument(unknown).toJson() + "]";
    EXPECT_FALSE(decodeRemoteAccounts(list));

    RemoteAccount other = plain;
    other.isAuthenticated = false;
    EXPECT_NE(other, plain);
}

TEST(RemoteRecords, PresentationValuesFollowTheTables)
{
    RemoteRepository repo;
    // Languages are matched without regard to case; an unknown one and a missing one both get
    // gray.
    for (const auto &[language, colour] : QList<std::pair<std::optional<QString>, QString>>{
             {s("SWIFT"), s("orange")}, {s("Elixir"), s("gray")}, {std::nullopt, s("gray")}, {s("c++"), s("green")}}) {
        repo.language = language;
        EXPECT_EQ(repo.languageColor(), colour);
    }
    struct Case {
        const char *name;
        RemoteFileNodeType type;
        QString icon;
        QString colour;
    };
    // The node type comes before the extension, so a directory called shots.png is still a folder.
    // Extensions ignore case, as run.SH shows, and a name without one gets the plain document
    // icon.
    for (const Case &c : QList<Case>{{"shots.png", RemoteFileNodeType::directory, s("folder.fill"), s("blue")},
                                     {"Makefile", RemoteFileNodeType::file, s("doc"), s("secondary")},
                                     {"run.SH", RemoteFileNodeType::file, s("terminal"), s("secondary")},
                                     {"a.tar.gz", RemoteFileNodeType::file, s("doc"), s("secondary")},
                                     {"App.jsx", RemoteFileNodeType::file, s("doc.text"), s("secondary")}}) {
        SCOPED_TRACE(c.name);
        const RemoteFileNode node{s("1"), s(c.name), s(c.name), c.type, std::nullopt};
        EXPECT_EQ(node.icon(), c.icon);
        EXPECT_EQ(node.iconColor(), c.colour);
    }
    EXPECT_EQ(CloneStatus::failed(s("x")), CloneStatus::failed(s("x")));
    EXPECT_NE(CloneStatus::failed(s("x")), CloneStatus::failed(s("y")));
}

TEST_F(RemoteAccounts, AccountsComeBackInOrderEachWithItsToken)
{
    const RemoteAccount first = storedAccount("ana");
    const RemoteAccount second = storedAccount("org", RemoteProviderType::azureDevOps, s("org1"));
    {
        // The inner scope destroys this registry, so the next one can know the accounts only from
        // the keychain.
        OAuthService registry(keychain);
        ASSERT_TRUE(registry.addAccount(first, s("tok-1")));
        ASSERT_TRUE(registry.addAccount(second, s("tok-2")));
    }
    OAuthService reloaded(keychain);
    EXPECT_TRUE(reloaded.loadProblem().isEmpty());
    EXPECT_EQ(reloaded.accounts(), (QList<RemoteAccount>{first, second}));
    EXPECT_EQ(reloaded.token(second), s("tok-2"));

    ASSERT_TRUE(reloaded.removeAccount(first));
    // Two layers: the outer result says whether the read worked, the inner optional whether the
    // item exists. Here the token has to be gone.
    EXPECT_FALSE(keychain.getItem(first.tokenKey())->has_value());
    // A new registry reads the list again, which proves that the removal was saved and not only
    // made in memory.
    EXPECT_EQ(OAuthService(keychain).accounts(), (QList<RemoteAccount>{second}));
    // Removing again (its token already gone) is fine.
    EXPECT_TRUE(reloaded.removeAccount(first));
}

TEST_F(RemoteAccounts, AnUnreadableListIsKeptByteForByteAndNothingIsSaved)
{
    // Well-formed JSON whose id is no UUID, so it is the decoding of the account that fails.
    const QString broken = s(R"([{"id":"not-a-uuid","provider":"github"}])");
    ASSERT_TRUE(keychain.setItem(s("remote_accounts"), broken));
    OAuthService registry(keychain);
    EXPECT_TRUE(registry.accounts().isEmpty());
    EXPECT_FALSE(registry.loadProblem().isEmpty());

    const RemoteAccount added = storedAccount("ana");
    // Saving now would replace the unreadable list with one holding only the new account, and the
    // old entries would be lost. The call is refused with the load problem as its error.
    const auto refused = registry.addAccount(added, s("tok"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), registry.loadProblem());
    EXPECT_EQ(keychain.getItem(s("remote_accounts"))->value(), broken);
    // No token left behind for an account that does not exist.
    EXPECT_FALSE(keychain.getItem(added.tokenKey())->has_value());
}
