// The keyring tests talk to the real Secret Service of the private D-Bus session that
// scripts/test starts; each run uses its own service name.
#include "config/KeychainSecretStore.h"
#include "config/KeychainStore.h"
#include "config/SecretMigrator.h"

#include "platform/AtomicFile.h"
#include "platform/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

// Each call gives a new name, so items left by one test are out of sight of the others.
QString testService()
{
    return QStringLiteral("com.vorda.orvoperator.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Counts through the secret-tool command and not through KeychainStore, so a duplicate item that
// the store would hide is still seen. Both output streams are searched, since the tool may split
// its report between them. If the tool cannot run, the count is 0.
int itemCount(const QString &service, const QString &account)
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), service,
             QStringLiteral("account"), account});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
        .count(QStringLiteral("\nlabel = "));
}

class Keychain : public ::testing::Test {
protected:
    // Fails and does not skip, so a run without the private session cannot pass for a good one. A
    // fatal failure in SetUp also keeps the test body from running.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_FAIL() << "needs the Secret Service of scripts/test's private D-Bus session";
    }
    KeychainStore store{testService()};
};

// First in its suite, before any test loads the keyring library. A missing key used
// to load it (with GIO, GObject and libgcrypt) only to learn that nothing was there.
TEST_F(Keychain, AMissingKeyIsAnsweredWithoutLoadingTheKeyringLibrary)
{
    // RTLD_NOLOAD only asks whether the library is already in the process and does not bring it
    // in. A successful call still takes a reference, which dlclose gives back.
    const auto loaded = [] {
        void *handle = ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            ::dlclose(handle);
        return handle != nullptr;
    };
    // Filtering or shuffling the tests can change what ran before; with the library already in,
    // the check below would prove nothing.
    if (loaded())
        GTEST_SKIP() << "an earlier test in this process loaded the keyring library";
    EXPECT_EQ(store.state(QStringLiteral("openAIAPIKey")).kind, SecretState::Kind::missing);
    EXPECT_FALSE(loaded());
    // An existing item is still read through the library.
    ASSERT_TRUE(store.set(QStringLiteral("sk-present"), QStringLiteral("geminiAPIKey")));
    EXPECT_EQ(store.value(QStringLiteral("geminiAPIKey")), QStringLiteral("sk-present"));
    ASSERT_TRUE(store.remove(QStringLiteral("geminiAPIKey")));
}

TEST_F(Keychain, RoundTripReplacesInPlaceAndRemovesCleanly)
{
    const QString key = QStringLiteral("openAIAPIKey");
    EXPECT_EQ(store.state(key).kind, SecretState::Kind::missing);
    ASSERT_TRUE(store.set(QStringLiteral("sk-first"), key));
    ASSERT_TRUE(store.set(QStringLiteral("sk-second çã"), key));
    EXPECT_EQ(store.value(key), QStringLiteral("sk-second çã"));
    // Reading the value back cannot show whether the second set() replaced the item or added
    // another beside it, so the items are counted.
    EXPECT_EQ(itemCount(store.service(), key), 1);

    ASSERT_TRUE(store.remove(key));
    EXPECT_EQ(store.state(key).kind, SecretState::Kind::missing);
    EXPECT_TRUE(store.remove(key)) << "removing a missing item succeeds";
}

TEST_F(Keychain, EmptyValueIsPresentButSetOrRemoveTrimsAndDeletes)
{
    const QString key = QStringLiteral("geminiAPIKey");
    // set() stores the empty text as a real item. Only setOrRemove() treats blank text as a wish
    // to delete.
    ASSERT_TRUE(store.set(QString(), key));
    const SecretState empty = store.state(key);
    EXPECT_EQ(empty.kind, SecretState::Kind::present);
    // value() returns an optional, and one without a value is not equal to any string, so this
    // also checks that something was found.
    EXPECT_EQ(store.value(key), QString());

    ASSERT_TRUE(store.setOrRemove(QStringLiteral("  key-with-blanks \n"), key));
    EXPECT_EQ(store.value(key), QStringLiteral("key-with-blanks"));
    ASSERT_TRUE(store.setOrRemove(QStringLiteral(" \n\t"), key));
    EXPECT_EQ(store.state(key).kind, SecretState::Kind::missing);
}

TEST_F(Keychain, DataThatIsNotUtf8IsUnreadableNotMissing)
{
    QProcess p;
    // Stored with secret-tool because set() takes a QString and could not be handed these raw
    // bytes. The service and account attributes must match those the store looks up.
    p.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=x"),
                                            QStringLiteral("service"), store.service(),
                                            QStringLiteral("account"), QStringLiteral("sudoPassword")});
    p.write("\xff\xfe\xfd");
    // Closing the input marks the end of the secret; without it the tool would go on waiting for
    // more and the wait below would time out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    const SecretState s = store.state(QStringLiteral("sudoPassword"));
    ASSERT_EQ(s.kind, SecretState::Kind::unreadable);
    EXPECT_EQ(s.error->kind, SecretStoreError::Kind::encoding);
    // value() gives nothing here, just as for a missing item, so a caller that must tell the two
    // apart has to ask state().
    EXPECT_FALSE(store.value(QStringLiteral("sudoPassword")));
    ASSERT_TRUE(store.remove(QStringLiteral("sudoPassword")));
}

TEST(SecretStoreError, ReasonTextsFollowTheStatus)
{
    EXPECT_EQ(SecretStoreError::keychain(-25308, QStringLiteral("k")).reason(), localized("secret.error.locked"));
    EXPECT_EQ(SecretStoreError::keychain(-128, QStringLiteral("k")).reason(), localized("secret.error.userCanceled"));
    // A status without a text of its own falls back to the detail message, when one was given.
    EXPECT_EQ(SecretStoreError::keychain(-1, QStringLiteral("k"), QStringLiteral("No such interface")).reason(),
              QStringLiteral("No such interface"));
    // With neither a known status nor a detail, the number and a closing bracket are appended to
    // the localized text, so each translation has to leave its bracket open.
    EXPECT_EQ(SecretStoreError::keychain(-99999, QStringLiteral("k")).reason(),
              localized("secret.error.keychainStatus") + QStringLiteral(" -99999)"));
    EXPECT_EQ(SecretStoreError::verification(QStringLiteral("k")).reason(), localized("secret.error.verification"));
}

// Uses the in-memory store, so these tests need no keyring or D-Bus session and can make chosen
// reads and writes fail.
class Migration : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return SecretMigrator::defaultFileURL(dir.path()); }
    // Scrambles with the same key that migrator() uses, as the migrator expects to undo it before
    // parsing.
    void writeLegacy(const QByteArray &plain)
    {
        ASSERT_TRUE(writeFileAtomically(file(), SecretMigrator::scramble(plain, SecretMigrator::defaultLegacyKey())));
    }
    SecretMigrator migrator() const { return SecretMigrator(file(), SecretMigrator::defaultLegacyKey()); }
    test::InMemorySecretStore store;
};

TEST_F(Migration, NoFileIsNothingToDo)
{
    EXPECT_EQ(migrator().migrate(store), SecretMigrator::Outcome::nothingToDo());
}

TEST_F(Migration, MovesTrimmedValuesInKeyOrderKeepsKeychainValuesAndRemovesTheFile)
{
    // One file covers four paths: "  pw \n" is trimmed to "pw", geminiAPIKey moves as it is,
    // openAIAPIKey loses to the value already in the store, and "blank" trims to nothing and is
    // dropped. Two keys move, listed in key order although the file has sudoPassword first.
    writeLegacy(R"({"sudoPassword":"  pw \n", "geminiAPIKey":"g-key", "openAIAPIKey":"legacy", "blank":"  "})");
    store.items.insert(QStringLiteral("openAIAPIKey"), QStringLiteral("from-keychain"));
    test::LogCapture log;
    const auto outcome = migrator().migrate(store);
    EXPECT_EQ(outcome, SecretMigrator::Outcome::migrated({QStringLiteral("geminiAPIKey"), QStringLiteral("sudoPassword")}));
    EXPECT_EQ(store.items.value(QStringLiteral("sudoPassword")), QStringLiteral("pw"));
    EXPECT_EQ(store.items.value(QStringLiteral("openAIAPIKey")), QStringLiteral("from-keychain"));
    EXPECT_FALSE(store.items.contains(QStringLiteral("blank")));
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(log.contains(QStringLiteral("config"),
                             QStringLiteral("Secret migration complete: 2 moved to keychain, legacy file removed")));
    for (const auto &line : log.lines())
        EXPECT_FALSE(line.message.contains(QStringLiteral("g-key"))) << "a secret reached the log";
}

TEST_F(Migration, AnyFailedKeyKeepsTheFile)
{
    // The entries are out of order on purpose; the outcome lists the failed keys sorted. A failed
    // read of "a" counts as a failure and not as a missing item, because an existing value might
    // otherwise be overwritten.
    writeLegacy(R"({"b":"2", "a":"1", "c":"3"})");
    store.failingWrites.insert(QStringLiteral("c"));
    store.failingReads.insert(QStringLiteral("a"));
    EXPECT_EQ(migrator().migrate(store), SecretMigrator::Outcome::incomplete({QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(Migration, UnreadableContentIsPreservedUntouched)
{
    // A number, a nested object and plain text: anything but an object of strings makes the whole
    // file unreadable.
    for (const QByteArray &plain : {QByteArray(R"({"a": 1})"), QByteArray(R"({"a": {"b":"c"}})"), QByteArray("no json")}) {
        writeLegacy(plain);
        const QByteArray before = *readWholeFile(file());
        EXPECT_EQ(migrator().migrate(store), SecretMigrator::Outcome::preservedUnreadable()) << plain.constData();
        EXPECT_EQ(*readWholeFile(file()), before);
    }
    // Checked after all three rounds: no value was written before the content was found to be
    // unreadable.
    EXPECT_EQ(store.writeCount, 0);
}

TEST_F(Migration, EmptyObjectRemovesTheFile)
{
    writeLegacy("{}");
    // An empty object is valid content with nothing to move, so the file goes and the outcome is
    // an empty migrated list. nothingToDo is the answer when there is no file.
    EXPECT_EQ(migrator().migrate(store), SecretMigrator::Outcome::migrated({}));
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(Migration, UndeletableFileIsReportedAsIncomplete)
{
    writeLegacy(R"({"a":"1"})");
    // Deleting a file needs write permission on its folder. Without it the file can still be read
    // and its value moved, and only the removal fails.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto outcome = migrator().migrate(store);
    // Restored before the skip and the check, since QTemporaryDir could not clear the folder
    // otherwise.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (geteuid() == 0)
        GTEST_SKIP() << "root can delete from a read-only folder";
    // The key "a" itself did move, so the list holds only the marker that stands for the failed
    // removal.
    EXPECT_EQ(outcome, SecretMigrator::Outcome::incomplete({QString::fromLatin1(SecretMigrator::kFileRemovalMarker)}));
}

TEST_F(Keychain, SharedStoreMigratesIntoTheRealKeyring)
{
    QTemporaryDir base;
    const QString legacy = SecretMigrator::defaultFileURL(base.path());
    ASSERT_TRUE(writeFileAtomically(legacy, SecretMigrator::scramble(R"({"openAIAPIKey":"sk-legacy"})",
                                                                        SecretMigrator::defaultLegacyKey())));
    const QString service = testService();
    // The migration has already run when the constructor returns, which is why the outcome and the
    // value can be read straight away.
    KeychainSecretStore secrets(service, SecretMigrator(legacy, SecretMigrator::defaultLegacyKey()));
    EXPECT_EQ(secrets.migrationOutcome(), SecretMigrator::Outcome::migrated({QStringLiteral("openAIAPIKey")}));
    EXPECT_EQ(secrets.value(QStringLiteral("openAIAPIKey")), QStringLiteral("sk-legacy"));
    ASSERT_TRUE(secrets.remove(QStringLiteral("openAIAPIKey")));
}

} // namespace
