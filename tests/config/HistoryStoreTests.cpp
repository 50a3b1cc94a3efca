/*
 * Runs HistoryStore against a real file in a temporary folder and checks what load() returns and
 * what save() and clear() leave on disk. Saves are queued, so a test flushes before it looks at
 * the file, and a second store on the same writer plays the part of the next run. The entries
 * carry numbered commands, which show which of them were kept and in what order. A file that fails
 * to decode must come through later saves and clears unchanged.
 */
#include "config/HistoryStore.h"
#include "config/StoreWriter.h"
#include "models/HistoryEntry.h"
#include "platform/AtomicFile.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class HistoryFile : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Declared after tmp, so it is destroyed first, while the folder still exists.
    StoreWriter writer;
    QString base() const { return tmp.filePath(u"OrvOperator"_s); }
    QString file() const { return base() + u"/history.json"_s; }
    void put(const QByteArray &bytes)
    {
        QDir().mkpath(base());
        ASSERT_TRUE(writeFileAtomically(file(), bytes).has_value());
    }
    QByteArray bytes()
    {
        writer.flush();
        return readWholeFile(file()).value_or(QByteArray());
    }
    // The numbers run from `from` to from + n - 1: lines(2) gives echo 1 and echo 2, lines(1, 7)
    // gives just echo 7.
    static QList<HistoryEntry> lines(int n, int from = 1)
    {
        QList<HistoryEntry> out;
        for (int i = from; i < from + n; ++i)
            out.append(HistoryEntry::terminalCommand(u"echo %1"_s.arg(i), std::nullopt, std::nullopt,
                                                     QDateTime::currentDateTimeUtc()));
        return out;
    }
    static QStringList inputs(const QList<HistoryEntry> &entries)
    {
        QStringList out;
        for (const HistoryEntry &e : entries)
            out.append(e.userInput);
        return out;
    }
};

TEST_F(HistoryFile, NoFileGivesAnEmptyHistoryWithoutALogLine)
{
    test::LogCapture log;
    HistoryStore store(base(), writer);
    EXPECT_TRUE(store.load().isEmpty());
    EXPECT_FALSE(store.fileIsUnreadable());
    store.clear(); // no file: nothing happens
    EXPECT_TRUE(log.messages(u"config"_s).isEmpty());
}

TEST_F(HistoryFile, SavesTheNewest500InOrderAndReadsThemBack)
{
    {
        HistoryStore store(base(), writer);
        // One entry over the limit, so echo 1 is dropped and echo 2 becomes the first. There is no
        // flush: destroying the store must not lose the queued save.
        store.save(lines(501));
    }
    HistoryStore again(base(), writer);
    const QList<HistoryEntry> loaded = again.load();
    ASSERT_EQ(loaded.size(), 500);
    EXPECT_EQ(loaded.first().userInput, u"echo 2"_s);
    EXPECT_EQ(loaded.last().userInput, u"echo 501"_s);

    // Exactly 500 entries fit, so echo 1 is kept this time.
    again.save(lines(500));
    again.flush();
    EXPECT_EQ(inputs(HistoryStore(base(), writer).load()).first(), u"echo 1"_s);
}

// The whole file is refused for one bad entry and must survive the rest of the run.
TEST_F(HistoryFile, AnUnreadableFileIsKeptUntouchedAndTheUserIsTold)
{
    const QList<HistoryEntry> good = lines(2);
    QJsonArray array{good.at(0).toJson(), good.at(1).toJson()};
    QJsonObject bad = good.at(1).toJson();
    bad.remove(u"userInput"_s);
    // The two good entries come first, so an empty result below shows that a partly read list is
    // not handed out.
    array.append(bad);
    const QByteArray original = QJsonDocument(array).toJson();
    put(original);

    test::LogCapture log;
    HistoryStore store(base(), writer);
    EXPECT_TRUE(store.load().isEmpty());
    EXPECT_TRUE(store.fileIsUnreadable());
    EXPECT_EQ(log.messages(u"config"_s).size(), 1);
    EXPECT_TRUE(log.contains(u"config"_s, u"Failed to load history: "_s));
    ASSERT_EQ(writer.keptNotices().size(), 1);
    EXPECT_TRUE(writer.keptNotices().first().message.contains(u"histórico"_s));

    store.save(lines(3));
    // Deleting must be refused like writing, and it must not open the way for the save that
    // follows.
    store.clear();
    store.save(lines(1));
    store.flush();
    EXPECT_EQ(bytes(), original);
}

TEST_F(HistoryFile, BurstsOfSavesCollapseAndTheLastOneWins)
{
    HistoryStore store(base(), writer);
    QList<HistoryEntry> history;
    for (int i = 1; i <= 200; ++i) {
        history.append(lines(1, i));
        store.save(history);
    }
    store.flush();
    // The bound is loose: one save skipped in favour of a newer one is enough to pass.
    EXPECT_LT(store.encodedCount(), 200);
    const QList<HistoryEntry> loaded = HistoryStore(base(), writer).load();
    ASSERT_EQ(loaded.size(), 200);
    EXPECT_EQ(loaded.last().userInput, u"echo 200"_s);
}

TEST_F(HistoryFile, ClearDeletesTheFileAndNoQueuedSaveBringsItBack)
{
    HistoryStore store(base(), writer);
    store.save(lines(300));
    store.clear();
    store.flush();
    EXPECT_FALSE(QFile::exists(file()));

    store.save(lines(1, 7));
    store.flush();
    EXPECT_EQ(inputs(HistoryStore(base(), writer).load()), QStringList{u"echo 7"_s});
}

TEST_F(HistoryFile, AFolderDeletedWhileRunningIsMadeAgain)
{
    HistoryStore store(base(), writer);
    store.save(lines(1));
    store.flush();
    ASSERT_TRUE(QDir(base()).removeRecursively());
    // The base folder is gone by now, so this save has to create it before the file can be
    // written.
    store.save(lines(2));
    store.flush();
    EXPECT_EQ(HistoryStore(base(), writer).load().size(), 2);
}

} // namespace
