/*
 * Exercises a store that keeps execution steps in memory and mirrors each run to its own JSON
 * file. A test opens the store, records steps and settles it, then compares the memory with the
 * file. Loading and writing both finish later than the call that starts them, so open() waits for
 * the first and settle() for the second. The last test leaves the store aside and checks the JSON
 * form of a single step and of its undo.
 */
#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "platform/DateCoding.h"
#include "platform/Uuid.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "utils/ExecutionLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Builds a running step at a fixed time, moved on by whole minutes: minute 5 gives 14:05:00. Fixed
// times make the newest-first order and the dates in the file predictable.
ExecutionStep stepOf(const QUuid &session, const QUuid &id, const QString &title, int minute = 0)
{
    ExecutionStep s;
    s.id = id;
    s.sessionId = session;
    s.timestamp = *parseIso8601(u"2026-01-31T14:00:00Z"_s);
    s.timestamp = s.timestamp.addSecs(60 * minute);
    s.kind = ExecutionStepKind::fileWrite;
    s.title = title;
    s.status = ExecutionStepStatus::running;
    return s;
}

// The writer is a member, so it outlives the stores that the tests create as locals and hand it
// to.
class ExecutionLog : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString dir() const { return tmp.filePath(u"sessions"_s); }
    QString fileOf(const QUuid &session) const { return dir() + u'/' + uuidText(session) + u".json"_s; }

    // Returns only once the existing files are loaded, so steps added afterwards cannot mix with
    // the load. The test of that very overlap builds its store directly.
    std::unique_ptr<ExecutionLogStore> open()
    {
        auto store = std::make_unique<ExecutionLogStore>(dir(), writer);
        EXPECT_TRUE(QTest::qWaitFor([&] { return store->isLoaded(); }));
        return store;
    }
    // Applies the posted changes, then waits for the files.
    static void settle(ExecutionLogStore &store)
    {
        // The order matters: posted changes have to be applied before there is a file write to
        // wait for.
        QCoreApplication::processEvents();
        store.waitForFiles();
    }
    // A missing or unreadable file gives an empty array, so a size check fails cleanly.
    QJsonArray fileArray(const QUuid &session) const
    {
        return readJsonFile(fileOf(session)).value_or(QJsonDocument()).array();
    }
};

// Step ids are derived from a plan's content, so the same plan run twice repeats them.
TEST_F(ExecutionLog, IdenticalPlansRunTwiceKeepSeparateRecords)
{
    auto store = open();
    const QUuid step = QUuid::createUuid();
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    store->upsert(stepOf(first, step, u"Escrever a.txt"_s));
    store->upsert(stepOf(second, step, u"Escrever a.txt"_s));
    // Names both session and step, because the step id alone fits two records here. Only the
    // second run may turn to failed.
    store->updateStatus(second, step, ExecutionStepStatus::failed, std::nullopt, u"boom"_s);
    settle(*store);

    ASSERT_EQ(store->steps().size(), 2);
    EXPECT_EQ(store->step(first, step)->status, ExecutionStepStatus::running);
    EXPECT_EQ(store->step(second, step)->status, ExecutionStepStatus::failed);
    EXPECT_EQ(fileArray(first).size(), 1);
    EXPECT_EQ(fileArray(second).first()[u"errorMessage"_s].toString(), u"boom"_s);

    // The file's form: upper-case name, sorted keys, whole-second UTC dates.
    EXPECT_TRUE(QFile::exists(fileOf(first)));
    const QByteArray bytes = readWholeFile(fileOf(first)).value();
    EXPECT_TRUE(bytes.contains("\"timestamp\": \"2026-01-31T14:00:00Z\""));
    // Sorted keys put affectedPaths ahead of title. The undo key is absent altogether when the
    // step has none.
    EXPECT_LT(bytes.indexOf("\"affectedPaths\""), bytes.indexOf("\"title\""));
    EXPECT_FALSE(bytes.contains("\"rollback\""));
}

TEST_F(ExecutionLog, ALaterStatusKeepsTheUndoTheStepRecorded)
{
    auto store = open();
    const QUuid session = QUuid::createUuid(), id = QUuid::createUuid();
    ExecutionStep done = stepOf(session, id, u"Mover a.txt"_s);
    done.status = ExecutionStepStatus::completed;
    done.rollback = RollbackOperation::moveBack(u"/b/a.txt"_s, u"/a/a.txt"_s);
    store->upsert(done);
    // Carries no undo of its own, yet it replaces the status of a step that has one. The recorded
    // undo must survive this upsert and the status change after it.
    ExecutionStep verified = stepOf(session, id, u"Mover a.txt"_s);
    verified.status = ExecutionStepStatus::completedVerified;
    store->upsert(verified);
    store->updateStatus(session, id, ExecutionStepStatus::completedUnverified);
    settle(*store);

    const auto kept = store->step(session, id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, ExecutionStepStatus::completedUnverified);
    EXPECT_EQ(kept->rollback, done.rollback);
    EXPECT_TRUE(fileArray(session).first()[u"rollback"_s].toObject().contains(u"moveBack"_s));
}

TEST_F(ExecutionLog, ARunFileKeepsEveryStepAfterTheMemoryLimitDropsSome)
{
    const QUuid session = QUuid::createUuid();
    {
        auto store = open();
        QList<ExecutionStep> batch;
        // Each step is one minute later than the one before, so "Copiar 509" is the newest and the
        // oldest are the ones to drop.
        for (int i = 0; i < 510; ++i)
            batch.append(stepOf(session, QUuid::createUuid(), u"Copiar %1"_s.arg(i), i));
        // Two batches, 300 and then 210, so the steps do not all arrive in one call.
        store->append(batch.mid(0, 300));
        store->append(batch.mid(300));
        settle(*store);
        EXPECT_EQ(store->steps().size(), ExecutionLogStore::kMemoryLimit);
        // A change after the drop rewrites the run without losing the dropped steps.
        store->updateStatus(session, batch.last().id, ExecutionStepStatus::completed);
        settle(*store);
        EXPECT_EQ(fileArray(session).size(), 510);
    }
    // The first store is gone by the end of the block, so this one knows only what the file holds.
    // It reads 510 steps and keeps the newest up to the limit.
    auto reopened = open();
    ASSERT_EQ(reopened->steps().size(), ExecutionLogStore::kMemoryLimit);
    EXPECT_EQ(reopened->steps().first().title, u"Copiar 509"_s); // newest timestamp first
}

TEST_F(ExecutionLog, AnUnreadableRunFileIsNeverWrittenOver)
{
    const QUuid session = QUuid::createUuid();
    QDir().mkpath(dir());
    ASSERT_TRUE(writeFileAtomically(fileOf(session), "[{\"id\": broken").has_value());
    // Starts before the store opens, so messages from the load are captured as well.
    test::LogCapture log;
    auto store = open();
    store->upsert(stepOf(session, QUuid::createUuid(), u"Escrever"_s));
    settle(*store);
    EXPECT_EQ(readWholeFile(fileOf(session)).value(), QByteArray("[{\"id\": broken"));
    EXPECT_EQ(store->steps().size(), 1);
    EXPECT_TRUE(log.contains(u"ai"_s, u"Failed to persist execution log"_s));
}

// A run file that cannot be written reaches the window through the store's own writer.
TEST_F(ExecutionLog, AFailedWriteIsToldThroughTheGivenWriter)
{
    // A plain file takes the path of the folder, so no run file can be created below it.
    ASSERT_TRUE(writeFileAtomically(dir(), "a file where the folder belongs").has_value());
    auto store = open();
    // Connected before the step is recorded, so the failure cannot be missed.
    QSignalSpy failed(&writer, &StoreWriter::writeFailed);
    const QUuid session = QUuid::createUuid();
    store->upsert(stepOf(session, QUuid::createUuid(), u"Escrever a.txt"_s));
    settle(*store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 1; }));
    EXPECT_TRUE(failed.first().first().value<Error>().message.startsWith(
        u"Não foi possível salvar "_s + uuidText(session) + u".json: "_s));
    EXPECT_EQ(store->steps(session).size(), 1) << "the step stays in memory";
}

TEST_F(ExecutionLog, StepsRecordedDuringTheLoadSurviveIt)
{
    const QUuid old = QUuid::createUuid();
    {
        auto store = open();
        store->upsert(stepOf(old, QUuid::createUuid(), u"antigo"_s, 0));
        settle(*store);
    }
    // Built without open(), which would wait for the load and remove the overlap this test needs.
    ExecutionLogStore store(dir(), writer);
    const QUuid fresh = QUuid::createUuid();
    store.upsert(stepOf(fresh, QUuid::createUuid(), u"novo"_s, 5)); // before the load is applied
    // One step comes from the file and one from memory. Both conditions are needed, since the new
    // step is there before the load has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isLoaded() && store.steps().size() == 2; }));
    settle(store);
    const auto rows = store.sessions();
    ASSERT_EQ(rows.size(), 2);
    // The fresh run has a step at 14:05 and the old one at 14:00, so the newer run leads.
    EXPECT_EQ(rows.first().sessionId, fresh);
    EXPECT_EQ(fileArray(fresh).size(), 1);
}

TEST_F(ExecutionLog, ClearAllEmptiesTheFolderAndLaterStepsStartAfresh)
{
    auto store = open();
    const QUuid session = QUuid::createUuid();
    store->upsert(stepOf(session, QUuid::createUuid(), u"um"_s));
    settle(*store);
    ASSERT_TRUE(writeFileAtomically(dir() + u"/notes.txt"_s, "not mine").has_value());
    store->clearAll();
    const QUuid id = QUuid::createUuid();
    // Recorded right after clearAll(), with no wait between them, so the clearing must not take
    // this later step's file with it.
    store->upsert(stepOf(session, id, u"dois"_s));
    settle(*store);
    // The run's new file is the only one left: notes.txt, which the store did not write, is gone
    // too.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{uuidText(session) + u".json"_s});
    ASSERT_EQ(fileArray(session).size(), 1);
    EXPECT_EQ(fileArray(session).first()[u"title"_s].toString(), u"dois"_s);
}

} // namespace

namespace {

TEST(ExecutionStepRecord, ReadsLenientlyAndWritesOnlyPresentOptionalKeys)
{
    // The risk is absent and the status is null; both fall back to defaults, to low and planned.
    const QJsonObject minimal{{u"id"_s, u"6F1C2E4A-0000-4000-8000-000000000001"_s},
                              {u"sessionId"_s, u"6F1C2E4A-0000-4000-8000-000000000002"_s},
                              {u"timestamp"_s, u"2026-01-31T14:05:09Z"_s},
                              {u"kind"_s, u"fileWrite"_s},
                              {u"title"_s, u"Escrever"_s},
                              {u"status"_s, QJsonValue::Null}};
    const auto step = ExecutionStep::fromJson(minimal);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->risk, RiskLevel::low);
    EXPECT_EQ(step->status, ExecutionStepStatus::planned);
    // Six keys were read and twelve are written: fields with defaults are written out, while
    // optional ones without a value are left out.
    EXPECT_EQ(step->toJson().size(), 12);

    QJsonObject unknownStatus = minimal;
    // An unknown status text is refused, unlike a null one, so a record from elsewhere is not
    // quietly taken as planned.
    unknownStatus[u"status"_s] = u"done"_s;
    EXPECT_FALSE(ExecutionStep::fromJson(unknownStatus).has_value());

    // An undo is exactly one case under its own key. Two keys leave no way to tell which applies,
    // so reading fails.
    const QJsonObject twoCases{{u"moveBack"_s, QJsonObject{{u"currentPath"_s, u"/b"_s}, {u"originalPath"_s, u"/a"_s}}},
                               {u"deleteCreated"_s, QJsonObject{{u"path"_s, u"/c"_s}}}};
    const auto rollback = RollbackOperation::fromJson(twoCases);
    ASSERT_FALSE(rollback.has_value());
    EXPECT_EQ(rollback.error().detail, u"Invalid number of keys found, expected one."_s);
    EXPECT_EQ(RollbackOperation::restoreFromTrash(u"/Users/x/Desktop/notas.txt"_s).summary(),
              u"Restaurar notas.txt da Lixeira"_s);
}

} // namespace
