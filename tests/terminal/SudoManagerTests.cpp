/*
 * The tests drive a SudoManager over an in-memory store and check which password it offers after
 * saves, clears and store failures. Two copies are in play, one held by the manager for the
 * session and one in the store, and the session copy is answered first. A test seeds the store
 * through items, forces errors by putting the key in failingWrites or failingReads, and then looks
 * at the manager, the store and the "config" log.
 */
#include "terminal/SudoManager.h"

#include <gtest/gtest.h>

#include "support/InMemorySecretStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;

namespace {

// Must equal the key the manager uses, or seeded passwords and forced failures would miss it.
const QString kKey = QStringLiteral("sudoPassword");

class SudoPassword : public ::testing::Test {
protected:
    // Members are built in this order, so the store exists before the manager that is constructed
    // with it and is destroyed after it.
    test::InMemorySecretStore store;
    SudoManager manager{store};
    test::LogCapture log;
};

TEST_F(SudoPassword, PasswordFromAnEarlierLaunchIsOffered)
{
    EXPECT_FALSE(manager.hasSavedPassword());
    // The item arrives after a lookup that found nothing, so the manager must not hold on to that
    // negative answer.
    store.items.insert(kKey, QStringLiteral("old"));
    EXPECT_EQ(manager.savedPassword(), QStringLiteral("old"));
    EXPECT_TRUE(manager.hasSavedPassword());
}

// A trimmed copy in the store used to fail at sudo after the next start.
TEST_F(SudoPassword, SavedPasswordIsStoredExactlyAsTyped)
{
    ASSERT_TRUE(manager.savePassword(QStringLiteral(" pw with blanks  ")).has_value());
    EXPECT_EQ(store.items.value(kKey), QStringLiteral(" pw with blanks  "));
    // A new manager has no session copy, so this answer can come from the store alone, blanks
    // included.
    EXPECT_EQ(SudoManager(store).savedPassword(), QStringLiteral(" pw with blanks  "));
    EXPECT_TRUE(log.contains(QStringLiteral("config"), QStringLiteral("Sudo password saved to keychain")));
    for (const test::LogLine &line : log.lines())
        EXPECT_FALSE(line.message.contains(QStringLiteral("pw with"))) << line.message.toStdString();
}

TEST_F(SudoPassword, PasswordServesTheSessionWhenTheStoreFails)
{
    store.failingWrites.insert(kKey);
    const SecretResult result = manager.savePassword(QStringLiteral("s3cret"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().key, kKey);
    EXPECT_EQ(manager.savedPassword(), QStringLiteral("s3cret"));
    EXPECT_TRUE(manager.hasSavedPassword());
    EXPECT_TRUE(log.contains(QStringLiteral("config"), QStringLiteral("Sudo password not persisted: ")));
}

TEST_F(SudoPassword, SessionPasswordComesBeforeTheStoredOne)
{
    store.items.insert(kKey, QStringLiteral("stored"));
    // The failed write leaves "stored" in place, so the two copies differ and the answer shows
    // which one was taken.
    store.failingWrites.insert(kKey);
    (void)manager.savePassword(QStringLiteral("typed"));
    EXPECT_EQ(manager.savedPassword(), QStringLiteral("typed"));
}

TEST_F(SudoPassword, ClearForgetsBothCopies)
{
    ASSERT_TRUE(manager.savePassword(QStringLiteral("s3cret")).has_value());
    ASSERT_TRUE(manager.clear().has_value());
    EXPECT_FALSE(store.items.contains(kKey));
    EXPECT_EQ(manager.savedPassword(), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("config"), QStringLiteral("Sudo password cleared")));
}

TEST_F(SudoPassword, FailedClearLeavesTheStoredPasswordInUse)
{
    store.items.insert(kKey, QStringLiteral("stored"));
    store.failingWrites.insert(kKey);
    (void)manager.savePassword(QStringLiteral("typed"));
    // The failing key blocks the removal too. The session copy is dropped all the same, which is
    // why "stored" shows up next instead of "typed".
    EXPECT_FALSE(manager.clear().has_value());
    EXPECT_EQ(manager.savedPassword(), QStringLiteral("stored"));
    EXPECT_TRUE(log.contains(QStringLiteral("config"), QStringLiteral("Sudo password not cleared: ")));
}

TEST_F(SudoPassword, UnreadableStoreOffersNoPassword)
{
    store.items.insert(kKey, QStringLiteral("stored"));
    // The item exists but cannot be read, and the manager answers as if there were none.
    store.failingReads.insert(kKey);
    EXPECT_EQ(manager.savedPassword(), std::nullopt);
    EXPECT_FALSE(manager.hasSavedPassword());
}

TEST_F(SudoPassword, SavingAnEmptyPasswordRemovesTheStoredOne)
{
    store.items.insert(kKey, QStringLiteral("stored"));
    // A null QString counts as empty: the call succeeds and removes the key instead of storing an
    // empty value.
    ASSERT_TRUE(manager.savePassword(QString()).has_value());
    EXPECT_FALSE(store.items.contains(kKey));
}

} // namespace
