/*
 * Checks what the four assist stores accept, how they tidy it and what ends up on disk. Each test
 * works in its own temporary directory with one shared writer: it may plant a JSON file, build a
 * store on it, change it, flush and then read the file or open a second store. The flush matters
 * because changes go through the writer and need not be on disk before it. Where age counts, a
 * clock held by the test replaces the real one, so expiry is tested to the second.
 */
#include "config/StoreWriter.h"
#include "platform/DateCoding.h"
#include "quickassist/QuickAssistMetricsStore.h"
#include "quickassist/QuickAssistOutcomeStore.h"
#include "quickassist/QuickAssistProfileStore.h"
#include "quickassist/QuickAssistRecentsStore.h"
#include "quickassist/QuickAssistTypes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orv {
namespace {

// A file that cannot be opened reads as empty bytes, just like an empty one; tests that care about
// the difference ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier content. The file is closed when the function returns, so a store built on
// the next line sees all the bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The directory is declared before the writer and therefore outlives it, so the folder is still
// there while the writer is torn down.
struct StoreDir {
    QTemporaryDir tmp;
    StoreWriter writer;
    QString path(const char *name) const { return tmp.path() + u'/' + QLatin1StringView(name); }
};

// Every store that keeps an unreadable file: nothing it does afterwards touches it.
TEST(QuickAssistStores, UnreadableFilesAreKeptThroughChangesAndClear)
{
    StoreDir dir;
    // All three planted files are valid JSON, so it is the shape of the entries that is rejected
    // and not the syntax. The outcome entry, for one, is complete but for a grade the store does
    // not know.
    const QByteArray badProfile = R"({"appProfiles":[{"bundleID":"a","displayName":"A"}]})";
    const QByteArray badOutcomes = R"([{"action":"x","appName":"y","createdAt":"2025-03-01T14:05:09Z","grade":"great",
        "id":"6B29FC40-CA47-1067-B31D-00DD010662DA","original":"o","proposal":"p"}])";
    const QByteArray badRecents = R"([{"createdAt":1,"id":"6B29FC40-CA47-1067-B31D-00DD010662DA","operation":"o",
        "originalText":"a","resultText":"b"}])";
    writeFile(dir.path("quick-assist-profile.json"), badProfile);
    writeFile(dir.path("quick-assist-outcomes.json"), badOutcomes);
    writeFile(dir.path("quick-assist-recents.json"), badRecents);
    {
        QuickAssistProfileStore profiles(dir.tmp.path(), dir.writer);
        QuickAssistOutcomeStore outcomes(dir.tmp.path(), dir.writer);
        QuickAssistRecentsStore recents(dir.tmp.path(), dir.writer);
        EXPECT_TRUE(profiles.fileIsUnreadable());
        EXPECT_TRUE(profiles.appProfiles().isEmpty());
        EXPECT_TRUE(outcomes.fileIsUnreadable());
        EXPECT_TRUE(recents.fileIsUnreadable());
        // The notices gather in the shared writer, one for each store built above.
        EXPECT_EQ(dir.writer.keptNotices().size(), 3); // the user is told about each
        profiles.setPersonalStyle(QStringLiteral("curto"));
        outcomes.record(QuickAssistSuggestionGrade::good, QStringLiteral("Corrigir"), {}, QStringLiteral("a"),
                        QStringLiteral("b"), std::nullopt);
        recents.record(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Corrigir"), QStringLiteral("Gedit"));
        EXPECT_EQ(outcomes.examples().size(), 1); // in memory only
        // Clearing normally deletes the file, so it is the harshest of the changes tried against
        // the kept ones.
        outcomes.clear();
        recents.clear();
    }
    // Comparing bytes and not parsed content also catches a file rewritten with an equal meaning.
    EXPECT_EQ(readAll(dir.path("quick-assist-profile.json")), badProfile);
    EXPECT_EQ(readAll(dir.path("quick-assist-outcomes.json")), badOutcomes);
    EXPECT_EQ(readAll(dir.path("quick-assist-recents.json")), badRecents);
}

TEST(QuickAssistProfileStore, ProfilesActionsInstructionsAndChips)
{
    StoreDir dir;
    // A file holding one key only is still readable, and the sections it lacks start empty.
    writeFile(dir.path("quick-assist-profile.json"), R"({"personalStyle":"direto"})");
    QuickAssistProfileStore store(dir.tmp.path(), dir.writer);
    EXPECT_EQ(store.personalStyle(), QStringLiteral("direto"));

    store.setProfile({QStringLiteral("org.gnome.gedit"), QStringLiteral("Zeta"), QStringLiteral(" g1 ")});
    store.setProfile({QStringLiteral("b.app"), QStringLiteral("alfa"), QString(1001, u'x')});
    // Application ids are compared without regard to case, so this replaces the first profile and
    // two remain. The new spelling of the id is kept along with the new name and guidance.
    store.setProfile({QStringLiteral("ORG.GNOME.GEDIT"), QStringLiteral("Beta"), QStringLiteral("g2")});
    ASSERT_EQ(store.appProfiles().size(), 2);
    // Profiles are sorted by display name regardless of case, which puts "alfa" before "Beta". Its
    // guidance of 1001 characters is cut to 1000.
    EXPECT_EQ(store.appProfiles()[0].displayName, QStringLiteral("alfa"));
    EXPECT_EQ(store.appProfiles()[0].guidance.size(), 1000);
    EXPECT_EQ(store.appProfiles()[1], (QuickAssistAppProfile{QStringLiteral("ORG.GNOME.GEDIT"), QStringLiteral("Beta"),
                                                             QStringLiteral("g2")}));
    // The general style comes first and the application's guidance after it. The heading uses the
    // name passed in, "Editor", and not the stored "Beta".
    EXPECT_EQ(store.promptBlock(QStringLiteral("org.gnome.gedit"), QStringLiteral("Editor")),
              QStringLiteral("Como o usuário gosta que você escreva:\ndireto\n\nPreferências para Editor (têm "
                             "precedência sobre a preferência geral):\ng2"));
    // Guidance that is blank after trimming removes the profile instead of storing an empty one;
    // the id again matches in spite of its case.
    store.setProfile({QStringLiteral("b.APP"), QStringLiteral("x"), QStringLiteral(" \n ")});
    EXPECT_EQ(store.appProfiles().size(), 1);

    const QuickAssistCustomAction blank{QUuid::createUuid(), QStringLiteral("  "), QStringLiteral("obj"), {}, false};
    // An action whose name is only spaces is ignored.
    store.upsert(blank);
    EXPECT_TRUE(store.customActions().isEmpty());
    store.upsert({QUuid::createUuid(), QStringLiteral("Beta"), QStringLiteral("o"), {}, false});
    store.upsert({QUuid::createUuid(), QStringLiteral("alpha"), QStringLiteral("o"), {}, false});
    store.upsert({QUuid::createUuid(), QStringLiteral("zed"), QStringLiteral("o"), {}, true});
    // The name of 61 characters will be cut to 60. The listed application limits where the action
    // is offered.
    store.upsert({QUuid::createUuid(), QString(61, u'n'), QStringLiteral("o"), {QStringLiteral("Only.App")}, false});
    QStringList names;
    for (const auto &a : store.actions(std::nullopt))
        names.append(a.name);
    // The action with the flag set leads, and the others follow by name without regard to case.
    // The restricted one is missing because no application was given; asking for "only.app" adds
    // it as the fourth.
    EXPECT_EQ(names, QStringList({"zed", "alpha", "Beta"}));
    EXPECT_EQ(store.actions(QStringLiteral("only.app")).size(), 4);
    EXPECT_EQ(store.actions(QStringLiteral("only.app")).back().name.size(), 60);

    // Saving the built-in wording does not count as a customisation, so no override is kept for
    // it.
    store.setInstruction(instruction(QuickAssistAction::fix), QuickAssistAction::fix);
    EXPECT_FALSE(store.hasCustomInstruction(QuickAssistAction::fix));
    store.setInstruction(QStringLiteral(" Só vírgulas. "), QuickAssistAction::fix);
    EXPECT_EQ(store.resolvedInstruction(QuickAssistAction::fix), QStringLiteral("Só vírgulas."));

    const QuickAssistFollowUp shorter = *QuickAssistFollowUp::byId(QStringLiteral("shorter"));
    // The two halves are resolved separately: a blank label falls back to the built-in one while
    // the changed instruction is used.
    store.setFollowUp(shorter.id, QStringLiteral("  "), QStringLiteral("Bem curto"), shorter);
    EXPECT_EQ(store.resolved(shorter).label, shorter.label);
    EXPECT_EQ(store.resolved(shorter).instruction, QStringLiteral("Bem curto"));
    // With the built-in label and an empty instruction nothing differs any more, and the override
    // is dropped.
    store.setFollowUp(shorter.id, shorter.label, QString(), shorter);
    EXPECT_FALSE(store.hasCustomFollowUp(shorter.id));

    dir.writer.flush();
    const QJsonObject saved = QJsonDocument::fromJson(readAll(store.filePath())).object();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. The section for
    // chips is written even though its only override has just been removed.
    EXPECT_EQ(saved.keys(), QStringList({"actionInstructionOverrides", "appProfiles", "customActions",
                                         "followUpOverrides", "personalStyle"}));
    QuickAssistProfileStore reloaded(dir.tmp.path(), dir.writer);
    EXPECT_EQ(reloaded.customActions(), store.customActions());
    EXPECT_EQ(reloaded.appProfiles(), store.appProfiles());
}

TEST(QuickAssistOutcomeStore, RecordsCleanedExamplesAndBuildsTheFewShotBlock)
{
    StoreDir dir;
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-10T12:00:00Z"), Qt::ISODate);
    // The clock lambda captures now by reference, so moving the variable forward ages the examples
    // already stored.
    QuickAssistOutcomeStore store(dir.tmp.path(), dir.writer, [&] { return now; });

    store.record(QuickAssistSuggestionGrade::good, QStringLiteral("Corrigir"), {}, QStringLiteral("x"),
                 QStringLiteral("  \n "), std::nullopt);
    EXPECT_TRUE(store.examples().isEmpty());
    // Flushing first makes the missing file meaningful: a queued write would have been carried out
    // by now.
    dir.writer.flush();
    EXPECT_FALSE(QFile::exists(store.filePath()));

    store.record(QuickAssistSuggestionGrade::good, QStringLiteral("Corrigir"), {},
                 QStringLiteral("chave sk-abcdefghijklmnopqrstuvwx1234"), QString(2500, u'p'), QStringLiteral("f"));
    ASSERT_EQ(store.examples().size(), 1);
    const QuickAssistOutcomeExample &e = store.examples()[0];
    EXPECT_EQ(e.appName, QStringLiteral("—"));
    EXPECT_FALSE(e.original.contains(QStringLiteral("sk-abc")));
    EXPECT_EQ(e.proposal.size(), 2000);
    // With a good grade the final text is not kept, even though "f" differs from the proposal. The
    // same record shows a dash for the missing application, the key masked in the original and
    // 2500 characters cut to 2000.
    EXPECT_EQ(e.final, std::nullopt);

    now = now.addSecs(10);
    store.record(QuickAssistSuggestionGrade::okay, QStringLiteral("Melhorar"), QStringLiteral("Gedit"),
                 QStringLiteral("o"), QStringLiteral("p"), QStringLiteral(" p "));
    // The newest example is at index 0. Its final text equals the proposal once trimmed, so it
    // tells nothing new and is left out.
    EXPECT_EQ(store.examples()[0].final, std::nullopt);
    now = now.addSecs(10);
    store.record(QuickAssistSuggestionGrade::bad, QStringLiteral("Melhorar"), QStringLiteral("Gedit"),
                 QStringLiteral("o"), QStringLiteral("ruim"), std::nullopt);

    // Melhorar has no good example: the newest good one of any action stands in.
    const QString block = store.promptBlock(QuickAssistAction::improve);
    EXPECT_TRUE(block.startsWith(QStringLiteral("Exemplos que o usuário ACEITOU")));
    // The block shortens the stored 2000 characters further, to 400 and an ellipsis, which limits
    // what one example adds to the prompt.
    EXPECT_TRUE(block.contains(QString(400, u'p') + QStringLiteral("…")));
    EXPECT_FALSE(block.contains(QStringLiteral("AJUSTOU")));
    EXPECT_TRUE(block.contains(QStringLiteral("\n<<<FIM_EXEMPLO_BOM>>>\n\nExemplos que o usuário MARCOU COMO RUIM")));
    // One good example out of three: okay and bad ones both count in the total.
    EXPECT_EQ(store.goodRate(), std::optional<double>(1.0 / 3.0));

    // Thirty days to the second is too old.
    now = store.examples().back().createdAt.addSecs(QuickAssistOutcomeStore::kLifetimeSeconds);
    store.record(QuickAssistSuggestionGrade::bad, QStringLiteral("Corrigir"), {}, QStringLiteral("o"),
                 QStringLiteral("q"), std::nullopt);
    // Four were recorded, but the first has now reached exactly the lifetime and is dropped. The
    // next two are 10 and 20 seconds younger and stay.
    EXPECT_EQ(store.examples().size(), 3);

    dir.writer.flush();
    // The second store gets the same clock, since its examples are judged by age and the real time
    // would give other answers.
    QuickAssistOutcomeStore reloaded(dir.tmp.path(), dir.writer, [&] { return now; });
    EXPECT_EQ(reloaded.examples(), store.examples());
    reloaded.clear();
    dir.writer.flush();
    EXPECT_FALSE(QFile::exists(store.filePath()));

    // The first argument must be true for a good grade; equal texts alone are not enough.
    // Surrounding whitespace does not count as a difference, and an empty text is never good.
    EXPECT_EQ(gradeForApply(false, QStringLiteral("a"), QStringLiteral("a")), QuickAssistSuggestionGrade::okay);
    EXPECT_EQ(gradeForApply(true, QStringLiteral(" a\n"), QStringLiteral("a")), QuickAssistSuggestionGrade::good);
    EXPECT_EQ(gradeForApply(true, QString(), QString()), QuickAssistSuggestionGrade::okay);
}

TEST(QuickAssistRecentsStore, KeepsTenOfTheLastDay)
{
    StoreDir dir;
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-01-10T12:00:00Z"), Qt::ISODate);
    QuickAssistRecentsStore store(dir.tmp.path(), dir.writer, [&] { return now; });
    // Neither of these is stored: the first has a blank result, and the second an original of 8001
    // characters, which is refused and not shortened.
    store.record(QStringLiteral("o"), QStringLiteral(" \n"), QStringLiteral("Corrigir"), QStringLiteral("A"));
    store.record(QString(8001, u'o'), QStringLiteral("r"), QStringLiteral("Corrigir"), QStringLiteral("A"));
    EXPECT_TRUE(store.entries().isEmpty());
    // Eleven entries, one second apart, overflow the limit by one. The oldest, r0, falls out,
    // leaving r10 at the front and r1 at the back, with the spaces around each result trimmed.
    for (int i = 0; i < 11; ++i) {
        store.record(QStringLiteral("o"), QStringLiteral(" r%1 ").arg(i), QStringLiteral("Corrigir"), QStringLiteral("A"));
        now = now.addSecs(1);
    }
    ASSERT_EQ(store.entries().size(), 10);
    EXPECT_EQ(store.entries().front().resultText, QStringLiteral("r10"));
    EXPECT_EQ(store.entries().back().resultText, QStringLiteral("r1"));
    dir.writer.flush();
    const QJsonArray saved = QJsonDocument::fromJson(readAll(store.filePath())).array();
    ASSERT_EQ(saved.size(), 10);
    // In this file the creation time is stored as a number, not as text.
    EXPECT_TRUE(saved[0].toObject().value(u"createdAt").isDouble());

    // A day after the newest entry was made, it is gone at the next load.
    const QDateTime newest = store.entries().front().createdAt;
    now = newest.addSecs(86399);
    // At 86399 seconds r10 is the only one left: r9 was made a second earlier and is exactly a day
    // old.
    EXPECT_EQ(QuickAssistRecentsStore(dir.tmp.path(), dir.writer, [&] { return now; }).entries().size(), 1);
    now = newest.addSecs(86400);
    EXPECT_TRUE(QuickAssistRecentsStore(dir.tmp.path(), dir.writer, [&] { return now; }).entries().isEmpty());
}

TEST(QuickAssistMetricsStore, CountsOnlyWhileOnAndReadsLeniently)
{
    StoreDir dir;
    writeFile(dir.path("quick-assist-metrics.json"), R"({"sessionsOpened":4,"actionCounts":{"fix":2}})");
    bool enabled = false;
    QuickAssistMetricsStore store(dir.tmp.path(), dir.writer, [&] { return enabled; });
    // Counters missing from the file start at zero, so a partial file is enough to carry on from.
    EXPECT_EQ(store.metrics().sessionsOpened, 4);
    EXPECT_EQ(store.metrics().acceptedAsIs, 0);
    // The file was read although metrics are off, but nothing is counted, so the 4 stays.
    store.recordSessionOpened();
    EXPECT_EQ(store.metrics().sessionsOpened, 4);

    enabled = true;
    store.recordRequest(QuickAssistAction::fix, true);
    // Both requests add to the action's count, taking it from 2 to 4, while only the one passed
    // true counts as a session with a request.
    store.recordRequest(QuickAssistAction::fix, false);
    // A time of 0 seconds is no sample, so the total stays 12.5 from one sample. The flag decides
    // between the counts for a first result accepted and a result reached by follow-up.
    store.recordResultUsed(0, false);
    store.recordResultUsed(12.5, true);
    store.recordOutcome(QuickAssistSuggestionGrade::bad);
    const QuickAssistMetrics &m = store.metrics();
    EXPECT_EQ(m.sessionsWithRequest, 1);
    EXPECT_EQ(m.actionCounts.value(QStringLiteral("fix")), 4);
    EXPECT_EQ(m.sessionsWithResultUsed, 2);
    EXPECT_EQ(m.firstResultAccepted, 1);
    EXPECT_EQ(m.resultsWithFollowUp, 1);
    EXPECT_EQ(m.usefulResultSamples, 1);
    EXPECT_DOUBLE_EQ(m.secondsToUsefulResult, 12.5);
    EXPECT_EQ(m.rejected, 1);
    dir.writer.flush();
    // Reading back works with the callback answering false, because the switch governs counting
    // and not loading.
    EXPECT_EQ(QuickAssistMetricsStore(dir.tmp.path(), dir.writer, [] { return false; }).metrics(), m);

    enabled = false;
    // Resetting works while metrics are off, and the file is gone without a flush.
    store.reset();
    EXPECT_EQ(store.metrics(), QuickAssistMetrics{});
    EXPECT_FALSE(QFile::exists(store.filePath()));

    writeFile(dir.path("quick-assist-metrics.json"), R"({"undos":"two"})");
    // A value of the wrong type gives empty metrics, unlike a missing key, which costs only that
    // counter.
    EXPECT_EQ(QuickAssistMetricsStore(dir.tmp.path(), dir.writer, [] { return true; }).metrics(), QuickAssistMetrics{});
}

} // namespace
} // namespace orv
