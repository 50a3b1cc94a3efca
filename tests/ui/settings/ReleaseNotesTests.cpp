/*
 * Tests how release notes are ordered, decoded, offered after an update and shown, and how the
 * updater judges a feed. One version comparison is checked first, and the expected order of
 * packages and the feed results agree with it. The running version is global to the process, so
 * tests set it through a guard that restores it. The configuration carries the state between
 * steps: the last version whose notes were seen, the date of the last check and the automatic
 * choice. Feed replies come from a local HTTP server and are queued one at a time.
 */
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "config/OrvPersistence.h"
#include "config/StoreWriter.h"
#include "integration/ReleaseNotesCatalog.h"
#include "integration/UpdaterService.h"
#include "support/LoopbackHttpServer.h"
#include "support/InMemorySecretStore.h"
#include "ui/settings/ReleaseNotesView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// The running version for one test.
struct RunningVersion {
    // Remembers the old application version before replacing it. The value belongs to the whole
    // process, so without the destructor it would leak into later tests. Guards must end in
    // reverse order, which block scope ensures.
    explicit RunningVersion(const QString &version) : before(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setApplicationVersion(version);
    }
    ~RunningVersion() { QCoreApplication::setApplicationVersion(before); }
    QString before;
};

TEST(ReleaseNotes, VersionOrder)
{
    struct Case {
        const char *a, *b;
        int order;
    };
    // Parts compare as numbers, so 10 beats 9, and missing parts count as zero. Text such as "v3"
    // or "0-beta" also counts as zero, and the empty part in "1..2" is skipped. The twenty-digit
    // number does not fit an integer and becomes zero as well, which puts it below "1".
    for (const Case &c : {Case{"1.10", "1.9", 1}, Case{"1.2", "1.2.0.0", 0}, Case{"1.2.1", "1.2", 1},
                          Case{"", "0", 0}, Case{"1.-1", "1", -1}, Case{"2.0-beta", "2.0", 0}, Case{"1..2", "1.2", 0},
                          Case{"v3", "0", 0}, Case{"99999999999999999999", "1", -1}})
        EXPECT_EQ(AppVersionOrder::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order) << c.a << " " << c.b;
}

TEST(ReleaseNotes, DecodingIsAllOrNothingAndNewestFirst)
{
    // The input is deliberately out of order. It also has an unreadable date, repeated items,
    // empty item lists and an unknown key, none of which may reject the catalogue.
    const auto decoded = ReleaseNotesCatalog::decode(R"({"packages":[
        {"version":"1.2","date":"2026-01-02","title":"a","items":["x"]},
        {"version":"1.10","date":"ontem","title":"b","items":[]},
        {"version":"1.2.0","date":"2026-01-03","title":"c","items":["y","y"]},
        {"version":"1.9","date":"2026-01-01","title":"d","items":[],"extra":1}]})");
    ASSERT_TRUE(decoded.has_value());
    QStringList order;
    for (const ReleasePackage &p : *decoded)
        order << p.version;
    // 1.10 comes before 1.9 by number. 1.2 and 1.2.0 compare equal, so they keep the order they
    // had in the input.
    EXPECT_EQ(order, (QStringList{u"1.10"_s, u"1.9"_s, u"1.2"_s, u"1.2.0"_s}));
    // A date that cannot be parsed is shown exactly as written.
    EXPECT_EQ(decoded->first().displayDate(), u"ontem"_s);
    EXPECT_EQ(decoded->at(2).displayDate(), u"2 de jan. de 2026"_s); // Portuguese in any locale

    // In turn: no items, a number as version, a number among the items, no packages at all, and
    // text that is not JSON. Each must make the whole decode fail and not return a partial list.
    for (const char *bad : {R"({"packages":[{"version":"1","date":"d","title":"t"}]})",
                            R"({"packages":[{"version":1,"date":"d","title":"t","items":[]}]})",
                            R"({"packages":[{"version":"1","date":"d","title":"t","items":[2]}]})", R"({})", "nonsense"})
        EXPECT_FALSE(ReleaseNotesCatalog::decode(bad).has_value()) << bad;

    QTemporaryDir dir;
    QFile empty(dir.filePath(u"empty.json"_s)), good(dir.filePath(u"good.json"_s));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly) && good.open(QIODevice::WriteOnly));
    empty.write(R"({"packages":[]})");
    good.write(R"({"packages":[{"version":"2","date":"d","title":"t","items":[]}]})");
    // Closing writes out the buffered text. The loader opens the files by name and could otherwise
    // find them empty.
    empty.close();
    good.close();
    // The missing file and the empty catalogue add nothing and do not stop the search, so the one
    // package of the last file is returned.
    EXPECT_EQ(ReleaseNotesCatalog::loadFrom({dir.filePath(u"missing"_s), empty.fileName(), good.fileName()}).size(), 1);
}

// Shown once per version until dismissed; a marker of any other version shows it again.
TEST(ReleaseNotes, PresentedOncePerVersion)
{
    ASSERT_FALSE(ReleaseNotesCatalog::packages().isEmpty()); // the shipped notes
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    test::InMemorySecretStore secrets;
    ConfigStore config(persistence, secrets);
    {
        // With no running version there is nothing to announce, and marking it as seen must not
        // store an empty marker. The inner block ends this guard before the next one saves the
        // version.
        RunningVersion none{QString()};
        EXPECT_FALSE(ReleaseNotesCatalog::shouldPresentOnLaunch(config));
        ReleaseNotesCatalog::markCurrentSeen(config);
        EXPECT_FALSE(config.get(Settings::lastSeenReleaseNotesVersion).has_value());
    }
    RunningVersion running(u"7.1"_s); // no package of its own: still shown
    EXPECT_TRUE(ReleaseNotesCatalog::shouldPresentOnLaunch(config));
    ReleaseNotesCatalog::markCurrentSeen(config);
    EXPECT_FALSE(ReleaseNotesCatalog::shouldPresentOnLaunch(config));
    // The marker 9.0 is higher than the running 7.1 and the notes still appear. The test is for a
    // different version, not for a newer one, so a downgrade shows them too.
    config.set(Settings::lastSeenReleaseNotesVersion, std::optional<QString>(u"9.0"_s));
    EXPECT_TRUE(ReleaseNotesCatalog::shouldPresentOnLaunch(config));
}

TEST(ReleaseNotes, ViewBadgesTheRunningVersionAndNamesItsButton)
{
    const QString newest = ReleaseNotesCatalog::packages().first().version;
    {
        RunningVersion running(newest);
        int dismissed = 0;
        // The running version is in the catalogue, so it is preselected, carries the badge and the
        // button says "Continuar".
        ReleaseNotesView overlay(newest, true, [&] { ++dismissed; });
        EXPECT_EQ(overlay.selectedVersion(), newest);
        EXPECT_EQ(overlay.dismissText(), u"Continuar"_s);
        EXPECT_NE(overlay.findChild<QLabel *>(u"currentBadge"_s), nullptr);
        overlay.findChild<QPushButton *>(u"releaseNotesDismiss"_s)->click();
        EXPECT_EQ(dismissed, 1);
        // As a settings pane the view gets no version and no callback. It falls back to the newest
        // entry and has no dismiss button.
        ReleaseNotesView pane(std::nullopt, false, {});
        EXPECT_EQ(pane.selectedVersion(), newest);
        EXPECT_EQ(pane.findChild<QPushButton *>(u"releaseNotesDismiss"_s), nullptr);
    }
    RunningVersion other(u"0.0.1"_s); // not in the catalogue
    // An unknown version also falls back to the newest entry. That entry is not the running one,
    // so no badge appears and the button only closes.
    ReleaseNotesView overlay(u"0.0.1"_s, true, {});
    EXPECT_EQ(overlay.dismissText(), u"Fechar"_s); // the newest is shown, not the running one
    EXPECT_EQ(overlay.findChild<QLabel *>(u"currentBadge"_s), nullptr);
}

// The feed decides newer or not; failures leave the last check's date alone; only web
// addresses are taken from the feed.
TEST(Updater, ChecksTheFeedAndKeepsTheUsersChoice)
{
    RunningVersion running(u"1.9"_s);
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.path(), writer);
    test::InMemorySecretStore secrets;
    ConfigStore config(persistence, secrets);
    test::LoopbackHttpServer server;
    UpdaterService updater(config, {server.url(u"/feed.json"_s), QUrl(u"https://example.org/baixar"_s), 0, 5000});
    ASSERT_TRUE(updater.hasFeed());
    QSignalSpy finished(&updater, &UpdaterService::checkFinished);
    // Queues the reply before asking, so the server has it ready when the request arrives. wait()
    // only sees signals sent after it starts, so the count taken beforehand also accepts a check
    // that finished inside checkNow(). The last signal holds the outcome of this call.
    const auto check = [&](test::HttpReply reply) {
        server.enqueue(std::move(reply));
        const int before = int(finished.size());
        updater.checkNow(true);
        EXPECT_TRUE(finished.wait(5000) || finished.size() > before);
        return finished.last().at(0).value<UpdaterService::Outcome>();
    };
    using Kind = UpdaterService::Outcome::Kind;

    // 1.10 is newer than the running 1.9 by number, though it sorts lower as text. The file
    // address is ignored and the configured page is kept as the download link.
    auto outcome = check(test::HttpReply::json(200, R"({"version":"1.10","url":"file:///etc/passwd"})"));
    EXPECT_EQ(outcome.kind, Kind::newer);
    EXPECT_EQ(updater.newerVersion(), u"1.10"_s);
    EXPECT_EQ(updater.downloadURL(), QUrl(u"https://example.org/baixar"_s)); // not the file address
    ASSERT_TRUE(updater.lastUpdateCheck().has_value());
    const QDateTime checked = *updater.lastUpdateCheck();

    // 1.9.0 equals 1.9, so the newer version found before must be cleared. The web address in this
    // reply does replace the configured page.
    outcome = check(test::HttpReply::json(200, R"({"version":"1.9.0","url":"https://example.org/v"})"));
    EXPECT_EQ(outcome.kind, Kind::upToDate);
    EXPECT_FALSE(updater.newerVersion().has_value());
    EXPECT_EQ(updater.downloadURL(), QUrl(u"https://example.org/v"_s));

    // Covers a server error, valid JSON without a version, and a body that is not JSON.
    for (const test::HttpReply &bad : {test::HttpReply::json(500, "{}"), test::HttpReply::json(200, R"({"nada":1})"),
                                       test::HttpReply::text(200, "<html>")}) {
        // Puts the date back to that of the first check, because the successful check in between
        // may have moved it. Any change made by the failed check then shows up in the comparison.
        config.set(Settings::updaterLastCheck, std::optional<QString>(checked.toString(Qt::ISODate)));
        outcome = check(bad);
        EXPECT_EQ(outcome.kind, Kind::failed);
        EXPECT_FALSE(outcome.error.isEmpty());
        EXPECT_EQ(updater.lastUpdateCheck(), checked);
    }

    EXPECT_TRUE(updater.automaticChecks());
    updater.setAutomaticChecks(false);
    // A second service over the same configuration acts as the restarted program, so the choice
    // can only come from the stored setting.
    UpdaterService restarted(config, {server.url(u"/feed.json"_s), {}, 0, 5000});
    EXPECT_FALSE(restarted.automaticChecks()); // the user's choice outlives a restart

    // Without a feed address there is nothing to ask, so both manual and automatic checks are
    // reported as off.
    UpdaterService noFeed(config, {});
    EXPECT_FALSE(noFeed.canCheckForUpdates());
    EXPECT_FALSE(noFeed.automaticChecks());
}

} // namespace
