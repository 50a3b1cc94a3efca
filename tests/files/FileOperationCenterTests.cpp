/*
 * Runs copies, moves, renames and trashings through FileOperationCenter on real files and checks
 * what is left on disk, in the report, in the timeline and in the journal. A batch is queued by
 * enqueue() or enqueueRenames(), works through its items while the event loop turns, and ends in
 * lastReport(). Items that did not finish stay in the journal file, from which a newly built
 * center offers them for resuming. The fixture's waitIdle() must therefore run between queueing a
 * batch and looking at its effects.
 */
#include "files/FileItemProvider.h"
#include "files/FileOperationCenter.h"

#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "files/FilesTestSupport.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

using namespace orv;
using namespace Qt::StringLiterals;
using Outcome = FileOperationItem::Outcome;
using RelocationHandler = FileOperationCenter::RelocationHandler;

namespace {

class Operations : public test::TempTree {
protected:
    // Declared before the timeline and the center because both are built with it. Members are
    // destroyed in reverse order, so the center goes first, then the timeline it points to, then
    // the writer.
    StoreWriter writer;
    std::unique_ptr<ExecutionLogStore> timeline;
    std::unique_ptr<FileOperationCenter> center;
    // One map from old to new path for each call the center makes to its relocation handler.
    QList<QMap<QString, QString>> relocations;

    void SetUp() override
    {
        TempTree::SetUp();
        timeline = std::make_unique<ExecutionLogStore>(path(u"log"_s), writer);
        open();
    }
    void open()
    {
        // The old center has to be gone before the new one is built on the same journal. A plain
        // assignment would build the new one first and have both alive for a moment. Calling
        // open() again thus stands for a restart.
        center.reset();
        center = std::make_unique<FileOperationCenter>(journal(), timeline.get(),
                                                       [this](const QMap<QString, QString> &m) { relocations.append(m); },
                                                       writer);
    }
    QString journal() const { return path(u"journal.json"_s); }
    void waitIdle()
    {
        // Both conditions are needed: a batch that waits in the queue is not active yet, and one
        // that runs no longer counts as queued.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !center->activeBatch() && center->queuedCount() == 0; }, 20000));
        // Tests read the journal file right after this, so what the center still holds back has to
        // be on disk first.
        center->flushJournal();
        QCoreApplication::processEvents();
    }
    FileOperationReport runBatch(FileOperationKind kind, const QStringList &sources, std::optional<QString> to)
    {
        // An EXPECT, because gtest's ASSERT macros need a function that returns void. Trash
        // batches pass no destination.
        EXPECT_TRUE(center->enqueue(kind, sources, to).has_value());
        waitIdle();
        return center->lastReport().value_or(FileOperationReport{});
    }
};

TEST_F(Operations, CopiesNeverOverwriteAndTakeTheNextFreeName)
{
    put(u"src/report.pdf"_s, "new");
    put(u"other/a.txt"_s, "other a");
    put(u"src/a.txt"_s, "src a");
    put(u"dst/report.pdf"_s, "old");
    put(u"dst/report (2).pdf"_s, "older");
    const auto report = runBatch(FileOperationKind::copy,
                                 {path(u"src/report.pdf"_s), path(u"src/a.txt"_s), path(u"other/a.txt"_s)},
                                 path(u"dst"_s));
    // "report.pdf" and "report (2).pdf" are taken, so 3 is the first free number.
    EXPECT_EQ(read(u"dst/report (3).pdf"_s), "new");
    EXPECT_EQ(read(u"dst/report.pdf"_s), "old");
    EXPECT_EQ(read(u"dst/a.txt"_s), "src a");
    // This collision arises within the batch: src/a.txt took the plain name just before. Together
    // with the report that makes the two renames counted in the summary.
    EXPECT_EQ(read(u"dst/a (2).txt"_s), "other a");
    EXPECT_EQ(report.summary(), u"3/3 copiado(s) \u00B7 2 renomeado(s) por já existir no destino"_s);
    EXPECT_FALSE(QFile::exists(journal())); // nothing unfinished
}

// A sparse file's holes used to be written out as zeros, and a batch of one large file
// kept its bar empty until that file was done.
TEST_F(Operations, ACopyKeepsHolesAndTheBarMovesWithinALargeFile)
{
    const QString sparse = path(u"src/disk.img"_s);
    folder(u"src"_s);
    folder(u"dst"_s);
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only sets the length. The file then gets 64 KiB of data at 100 MiB and five bytes at the
        // very end, so nearly all of it is hole.
        ASSERT_TRUE(file.resize(qint64(256) << 20)); // 256 MiB of hole
        ASSERT_TRUE(file.seek(qint64(100) << 20));
        ASSERT_EQ(file.write(QByteArray(64 << 10, 'd')), 64 << 10);
        ASSERT_TRUE(file.seek((qint64(256) << 20) - 5));
        ASSERT_EQ(file.write("tail!"), 5);
    }
    put(u"src/big.bin"_s, QByteArray(24 << 20, 'b')); // data all through, copied in steps

    QList<double> pendingProgress;
    QObject::connect(center.get(), &FileOperationCenter::stateChanged, center.get(), [&] {
        const auto active = center->activeBatch();
        // Records progress only while the batch's one item is still pending. A value taken after
        // it is done would be above zero even if the bar had stood still during the copy.
        if (active && active->items.size() == 1 && active->items.first().outcome == Outcome::pending)
            pendingProgress.append(center->progress());
    });
    runBatch(FileOperationKind::copy, {path(u"src/big.bin"_s)}, path(u"dst"_s));
    ASSERT_FALSE(pendingProgress.isEmpty());
    // Takes the largest value, since the first ones may be 0 before any bytes are copied.
    EXPECT_GT(*std::max_element(pendingProgress.begin(), pendingProgress.end()), 0.0)
        << "the bar moves before the only file is done";

    runBatch(FileOperationKind::copy, {sparse}, path(u"dst"_s));
    const QString copy = path(u"dst/disk.img"_s);
    EXPECT_EQ(QFileInfo(copy).size(), qint64(256) << 20);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the file system's block size. The data is under
    // 1 MiB, so 8 MiB leaves room for rounding, while a copy with its holes written out would take
    // 256 MiB.
    EXPECT_LT(qint64(st.st_blocks) * 512, qint64(8) << 20) << "holes stay holes";
    QFile in(copy);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(in.seek(qint64(100) << 20));
    EXPECT_EQ(in.read(64 << 10), QByteArray(64 << 10, 'd'));
    // Reads on from the end of the data block into the hole, which must come back as zeros.
    EXPECT_EQ(in.read(16), QByteArray(16, '\0'));
    ASSERT_TRUE(in.seek((qint64(256) << 20) - 5));
    EXPECT_EQ(in.read(5), QByteArray("tail!"));
}

TEST_F(Operations, PlanningRefusesWhatCannotBeDoneAndGoesOn)
{
    folder(u"a/b"_s);
    folder(u"a/bc"_s);
    put(u"a/x.txt"_s);
    put(u"a/y.txt"_s);
    put(u"a/gone.txt"_s);
    // The batch is accepted although a/b/inner does not exist. Such problems show up per item when
    // the batch runs, which is also why a file removed after this call is reported as gone.
    const auto batch = center->enqueue(FileOperationKind::move,
                                       {path(u"a/b"_s), path(u"a/gone.txt"_s), path(u"a/x.txt"_s)}, path(u"a/b/inner"_s));
    QFile::remove(path(u"a/gone.txt"_s));
    waitIdle();
    auto report = *center->lastReport();
    EXPECT_EQ(report.failed, 3);
    // One failure does not stop the items after it. For gone.txt both source and destination are
    // missing, and the missing source is the reason given.
    EXPECT_EQ(report.failures,
              (QStringList{u"b: pasta de destino não existe"_s, u"gone.txt: origem não existe mais"_s,
                           u"x.txt: pasta de destino não existe"_s}));
    folder(u"a/b/inner"_s);
    report = runBatch(FileOperationKind::move, {path(u"a/b"_s), path(u"a/y.txt"_s)}, path(u"a/b/inner"_s));
    // y.txt goes through although b before it is refused: a/b/inner lies inside a/b.
    EXPECT_EQ(report.failures, QStringList{u"b: não dá para colocar uma pasta dentro dela mesma"_s});
    report = runBatch(FileOperationKind::move, {path(u"a/b"_s), path(u"a/x.txt"_s)}, path(u"a"_s));
    EXPECT_EQ(report.succeeded, 2); // already there: done, nothing moved
    EXPECT_TRUE(report.relocatedPaths.isEmpty());
    // "a/bc" starts with the text "a/b" but is a sibling of it, so the move is allowed.
    report = runBatch(FileOperationKind::move, {path(u"a/b"_s)}, path(u"a/bc"_s)); // /a/bc is not inside /a/b
    EXPECT_EQ(report.succeeded, 1);
    EXPECT_TRUE(exists(u"a/bc/b/inner"_s));
    // Of the four batches, the handler heard from the two that moved something: y.txt in the
    // second and b in the last. The failed batch and the one whose items were already in place
    // made no call.
    ASSERT_EQ(relocations.size(), 2);
    EXPECT_EQ(relocations.last().value(path(u"a/b"_s)), path(u"a/bc/b"_s));
}

TEST_F(Operations, RenamesStayInTheirFolderAndNeverReplace)
{
    put(u"d/a.txt"_s, "a");
    put(u"d/b.txt"_s, "b");
    put(u"d/c.txt"_s, "c");
    // Each pair is a source and its wanted path. The second entry for c.txt is dropped, which
    // leaves three items.
    const auto batch = center->enqueueRenames({{path(u"d/a.txt"_s), path(u"d/b.txt"_s)},
                                               {path(u"d/c.txt"_s), path(u"elsewhere/c.txt"_s)},
                                               {path(u"d/c.txt"_s), path(u"d/z.txt"_s)}, // same source: dropped
                                               {path(u"d/b.txt"_s), path(u"d/./b.txt"_s)}});
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->items.size(), 3);
    waitIdle();
    const auto report = *center->lastReport();
    EXPECT_EQ(report.failures, (QStringList{u"a.txt: já existe um item com o novo nome"_s,
                                            u"c.txt: renomear não pode trocar a pasta do item"_s}));
    // The success is b.txt: "d/./b.txt" is the same path in another spelling, so there is nothing
    // to do and it does not count as a collision with itself.
    EXPECT_EQ(report.succeeded, 1);
    EXPECT_EQ(read(u"d/b.txt"_s), "b");
    // Renames are taken only with their new paths, through enqueueRenames(), and a copy needs a
    // destination. Both calls are refused without queueing a batch.
    EXPECT_FALSE(center->enqueue(FileOperationKind::rename, {path(u"d/a.txt"_s)}, std::nullopt));
    EXPECT_FALSE(center->enqueue(FileOperationKind::copy, {path(u"d/a.txt"_s)}, std::nullopt));
}

TEST_F(Operations, EveryDoneItemIsInTheTimelineWithAnUndoThatWorks)
{
    put(u"src/m.txt"_s, "moved");
    put(u"src/c.txt"_s, "copied");
    put(u"src/t.txt"_s, "trashed");
    folder(u"dst"_s);
    runBatch(FileOperationKind::move, {path(u"src/m.txt"_s)}, path(u"dst"_s));
    runBatch(FileOperationKind::copy, {path(u"src/c.txt"_s)}, path(u"dst"_s));
    runBatch(FileOperationKind::trash, {path(u"src/t.txt"_s)}, std::nullopt);
    QCoreApplication::processEvents();
    const QList<ExecutionStep> steps = timeline->steps();
    ASSERT_EQ(steps.size(), 3);
    // The timeline lists the newest step first, so the trashing, which ran last, is at index 0.
    const ExecutionStep &trash = steps.at(0), &copy = steps.at(1), &move = steps.at(2);
    EXPECT_EQ(move.title, u"Mover: m.txt"_s);
    EXPECT_EQ(move.kind, ExecutionStepKind::fileMove);
    EXPECT_EQ(move.risk, RiskLevel::medium);
    EXPECT_EQ(move.affectedPaths, (QStringList{path(u"src/m.txt"_s), path(u"dst/m.txt"_s)}));
    EXPECT_EQ(copy.kind, ExecutionStepKind::fileWrite);
    EXPECT_EQ(trash.kind, ExecutionStepKind::fileDelete);
    EXPECT_EQ(trash.risk, RiskLevel::high);
    EXPECT_EQ(trash.detail, u"Pedido pela interface"_s);

    // A store of its own, unconnected to the center: what an undo needs has to be in the step
    // itself.
    RollbackStore rollback(path(u"backups"_s));
    for (const ExecutionStep &step : steps) {
        ASSERT_TRUE(step.canRollback());
        const auto undone = rollback.undo(*step.rollback);
        // gtest evaluates the streamed text only when the check fails, so error() is not touched
        // on a result that holds a value.
        EXPECT_TRUE(undone.has_value()) << step.title.toStdString() << ": " << undone.error().message.toStdString();
    }
    EXPECT_EQ(read(u"src/m.txt"_s), "moved");
    EXPECT_EQ(read(u"src/t.txt"_s), "trashed");
    // Undoing the copy removes the new file and leaves its source alone, whereas the move and the
    // trashing are put back at their old paths.
    EXPECT_FALSE(exists(u"dst/c.txt"_s));
    EXPECT_EQ(read(u"src/c.txt"_s), "copied");
}

TEST_F(Operations, ACancelledBatchIsKeptForRecoveryAndResumedWhereItStopped)
{
    QStringList sources;
    for (int i = 0; i < 5; ++i) {
        put(u"src/f%1.txt"_s.arg(i), QByteArray::number(i));
        sources.append(path(u"src/f%1.txt"_s.arg(i)));
    }
    folder(u"dst"_s);
    // Cancel as soon as the second item has finished.
    QMetaObject::Connection c = QObject::connect(center.get(), &FileOperationCenter::stateChanged, center.get(), [&] {
        const auto active = center->activeBatch();
        // The batch is still active when its second item is reported done, so cancelling here
        // leaves items 2 to 4 unstarted: two succeeded, three cancelled.
        if (active && active->items.size() == 5 && active->items.at(1).outcome == Outcome::done)
            center->cancelActiveBatch();
    });
    ASSERT_TRUE(center->enqueue(FileOperationKind::copy, sources, path(u"dst"_s)));
    waitIdle();
    QObject::disconnect(c);
    const auto report = *center->lastReport();
    EXPECT_EQ(report.succeeded, 2);
    EXPECT_EQ(report.cancelled, 3);
    ASSERT_EQ(center->recoverableBatches().size(), 1);
    // Cancelled items count as pending in the kept batch; that is what makes them run again on
    // resuming.
    EXPECT_EQ(center->recoverableBatches().first().pendingItems().size(), 3);
    const QJsonArray saved = readJsonFile(journal()).value().array();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first()[u"items"_s][4][u"outcome"_s].toString(), u"pending"_s); // stored as pending

    // After a restart the batch is offered again and runs only what is left.
    open();
    ASSERT_EQ(center->recoverableBatches().size(), 1);
    // Takes f2's name between the two runs. The resumed batch must look for a free name again and
    // not rely on what was free the first time, hence "f2 (2).txt" below.
    put(u"dst/f2.txt"_s, "made meanwhile");
    center->resumeRecovered(center->recoverableBatches().first().id);
    waitIdle();
    EXPECT_EQ(read(u"dst/f2.txt"_s), "made meanwhile");
    EXPECT_EQ(read(u"dst/f2 (2).txt"_s), "2");
    EXPECT_EQ(read(u"dst/f4.txt"_s), "4");
    EXPECT_FALSE(exists(u"dst/f0 (2).txt"_s)); // done items are not repeated
    EXPECT_TRUE(center->recoverableBatches().isEmpty());
    EXPECT_FALSE(QFile::exists(journal()));
}

// The application stopped between a move and the journal write that follows it.
TEST_F(Operations, OnResumeAnItemAlreadyMovedCountsAsDone)
{
    // There is no src/a.txt. With the destination in place and the journal still saying pending,
    // the disk looks as it does right after a move.
    put(u"dst/a.txt"_s, "already moved");
    const QJsonArray journalContent{QJsonObject{
        {u"id"_s, u"0D9C1E2A-0000-4000-8000-0000000000AA"_s},
        {u"kind"_s, u"move"_s},
        {u"destinationDirectory"_s, path(u"dst"_s)},
        {u"createdAt"_s, u"2026-01-31T14:05:09Z"_s},
        {u"items"_s, QJsonArray{QJsonObject{{u"sourcePath"_s, path(u"src/a.txt"_s)},
                                            {u"destinationPath"_s, path(u"dst/a.txt"_s)},
                                            {u"outcome"_s, u"pending"_s}}}}}};
    ASSERT_TRUE(writeJsonAtomically(journal(), QJsonDocument(journalContent)).has_value());
    // The center reads the journal when it is built, so the file has to be written before this.
    open();
    ASSERT_EQ(center->recoverableBatches().size(), 1);
    center->resumeRecovered(center->recoverableBatches().first().id);
    waitIdle();
    const auto report = *center->lastReport();
    EXPECT_EQ(report.succeeded, 1);
    // The item is reported as moved from its old path to the new one, just as if this run had
    // moved it, so anything that follows relocated paths still learns of it.
    EXPECT_EQ(report.relocatedPaths.value(path(u"src/a.txt"_s)), path(u"dst/a.txt"_s));
    EXPECT_FALSE(QFile::exists(journal()));
}

// An unreadable journal used to be kept without a word in the window; it now gives the
// stores' notice, once, and is still never written.
TEST_F(Operations, AnUnreadableJournalIsKeptNeverWrittenAndTheWindowIsTold)
{
    // Three ways to be unreadable: valid JSON with an unknown kind, JSON that breaks off, and an
    // object where the list of batches is expected.
    const QByteArray corrupt[] = {"[{\"kind\": \"shred\"}]", "[{\"id\": ", "{\"batches\": []}"};
    for (const QByteArray &bytes : corrupt) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_TRUE(writeFileAtomically(journal(), bytes).has_value());
        StoreWriter notices;
        // Must exist before the center is built, since the message is logged while the constructor
        // reads the journal.
        test::LogCapture log;
        center.reset();
        center = std::make_unique<FileOperationCenter>(journal(), timeline.get(), RelocationHandler{}, notices);
        EXPECT_TRUE(center->journalIsUnreadable());
        EXPECT_TRUE(log.contains(u"persistence"_s, u"Journal de operações ilegível, preservado sem reescrita"_s));
        ASSERT_EQ(notices.keptNotices().size(), 1);
        EXPECT_TRUE(notices.keptNotices().first().message.startsWith(u"journal.json não pôde ser lido ("_s));
        EXPECT_TRUE(notices.keptNotices().first().message.endsWith(
            u"e foi mantido como está. Até fechar o OrvaneTerm, alterações de operações de arquivo em andamento "
            "não serão salvas."_s));
        put(u"src/a.txt"_s);
        // Copies a.txt into its own folder, which gives "a (2).txt". It is removed at the end of
        // the round so that the next one starts the same.
        const auto report = runBatch(FileOperationKind::copy, {path(u"src/a.txt"_s)}, path(u"src"_s));
        EXPECT_EQ(report.succeeded, 1); // batches still run
        // runBatch() has flushed the journal by now, and the bytes are still the ones written
        // above.
        EXPECT_EQ(readWholeFile(journal()).value(), bytes);
        // `notices` is local to this round and was handed to the center, so the center has to go
        // first.
        center.reset();
        QFile::remove(path(u"src/a (2).txt"_s));
    }
}

TEST_F(Operations, BatchesRunOneAtATimeInArrivalOrder)
{
    put(u"a/1.txt"_s);
    put(u"a/2.txt"_s);
    folder(u"b"_s);
    QSignalSpy changed(center.get(), &FileOperationCenter::fileOperationsDidChange);
    // Both sources clean to a/1.txt.
    const auto first = center->enqueue(FileOperationKind::copy, {path(u"a/1.txt"_s), path(u"a/../a/1.txt"_s)},
                                       path(u"b"_s));
    const auto second = center->enqueue(FileOperationKind::copy, {path(u"a/2.txt"_s)}, path(u"b"_s));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->items.size(), 1); // one item for two spellings of one path
    // The event loop has not turned since the two calls, so the first batch is active but has done
    // nothing and the second still waits.
    EXPECT_EQ(center->activeBatch()->id, first->id);
    EXPECT_EQ(center->queuedCount(), 1);
    EXPECT_EQ(center->progress(), 0.0);
    waitIdle();
    // One signal for each batch, not for each item or state change.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(center->lastReport()->id, second->id);

    // A cut paste moves and empties the explorer's list; a copy paste keeps it.
    FileItemProvider::clipboardPaths() = {path(u"b/1.txt"_s)};
    // The clipboard is static and shared by all providers, not part of the fixture, so the test
    // sets both its paths and its operation.
    FileItemProvider::clipboardOperation() = FileItemProvider::ClipboardOperation::cut;
    ExplorerFileOperations::paste(path(u"a"_s), *center);
    waitIdle();
    EXPECT_TRUE(FileItemProvider::clipboardPaths().isEmpty());
    // The batch at the start copied a/1.txt, so the original still holds that name and the cut
    // file arrives with a number.
    EXPECT_TRUE(exists(u"a/1 (2).txt"_s));
}

} // namespace
