// The disk analyzer's history of locations on real files: the exact bytes written,
// eviction by age with keys that are spelt differently, and an unreadable file kept.
#include "config/DiskInsightStore.h"

#include "config/StoreWriter.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

class DiskInsights : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    QString path() const { return tmp.filePath(u"disk-insights.json"_s); }
    QByteArray onDisk()
    {
        writer.flush();
        // The placeholder tells a missing file from an empty one, which would read as no bytes at
        // all.
        return readWholeFile(path()).value_or("(none)");
    }
    void put(const QByteArray &bytes)
    {
        QFile f(path());
        // A fatal assertion in a helper leaves only the helper, so the test body would still go on
        // after a failed open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Only the path and the time vary between records; eviction goes by that time. The other
    // figures are fixed so that the expected file can be spelt out in full.
    static DiskInsightStore::PathInsight record(const QString &path, const QDateTime &seen)
    {
        DiskInsightStore::PathInsight r;
        r.signatureId = u"cache.yarn"_s;
        r.path = path;
        r.lastBytes = 123;
        r.lastFingerprint = u"d:1:2.5:3.0"_s;
        r.timesSeen = 2;
        r.cacheHits = 1;
        r.walks = 1;
        r.lastScanMs = 7;
        r.lastSeenAt = seen;
        return r;
    }
};

const QDateTime kSeen = QDateTime(QDate(2026, 5, 1), QTime(14, 3, 27), Qt::UTC);

} // namespace

TEST_F(DiskInsights, WritesSortedSpacedRecordsUnderStandardisedKeys)
{
    DiskInsightStore store(path(), 250, writer);
    // The key is standardised to /h/.cache/yarn, while the record keeps its path field exactly as
    // it was given, as the expected text shows.
    store.upsert(record(u"/h/.cache//yarn/./"_s, kSeen), u"/h/.cache//yarn/./"_s);
    EXPECT_TRUE(store.insight(u"/h/x/../.cache/yarn"_s)) << "one record for every spelling";
    // Cleaning sets lastBytes to 0, empties the fingerprint, counts one cleaning and stamps the
    // time, 14:03:27 plus 60 s. The path that has no record does not gain one.
    store.recordCleaned({u"/h/.cache/yarn"_s, u"/h/unknown"_s}, kSeen.addSecs(60));
    // The same form as workspace.json: two spaces, "key" : value, an escaped solidus.
    EXPECT_EQ(onDisk(), QByteArray(R"({
  "paths" : {
    "\/h\/.cache\/yarn" : {
      "cacheHits" : 1,
      "lastBytes" : 0,
      "lastCleanedAt" : "2026-05-01T14:04:27Z",
      "lastFingerprint" : "",
      "lastScanMs" : 7,
      "lastSeenAt" : "2026-05-01T14:03:27Z",
      "path" : "\/h\/.cache\/\/yarn\/.\/",
      "signatureId" : "cache.yarn",
      "timesCleaned" : 1,
      "timesIgnored" : 0,
      "timesSeen" : 2,
      "walks" : 1
    }
  },
  "version" : 1
})"));
    // One cache hit against one walk: 1 / (1 + 1).
    EXPECT_DOUBLE_EQ(store.cacheHitRate(), 0.5);
}

TEST_F(DiskInsights, EvictsTheOldestByKeyAndKeepsAFilesVersion)
{
    // 30 records on file, one without a path: the cap of 20 applies at the next upsert.
    QByteArray file = R"({"version": 2, "paths": {)";
    // The dates rise with the index, from 1 January for /p0 to 30 January for /p29, so the index
    // gives the order of eviction. Record 0 has an empty path and can be found only by its key.
    for (int i = 0; i < 30; ++i) {
        file += (i ? ",\n" : "") + u"\"/p%1\": {\"path\": \"%2\", \"lastSeenAt\": \"2026-01-%3T00:00:00Z\"}"_s
                                       .arg(i)
                                       .arg(i == 0 ? QString() : u"/p%1"_s.arg(i))
                                       .arg(i + 1, 2, 10, QChar(u'0'))
                                       .toUtf8();
    }
    file += "}}";
    put(file);
    // The requested limit of 5 is below the minimum and is raised to 20.
    DiskInsightStore store(path(), 5, writer);
    EXPECT_EQ(store.maxPaths(), 20);
    EXPECT_EQ(store.count(), 30);
    // The new record makes 31, so the 11 oldest are dropped: /p0 to /p10 go and /p11 is the oldest
    // one left.
    store.upsert(record(u"/new"_s, kSeen), u"/new"_s);
    EXPECT_EQ(store.count(), 20);
    EXPECT_FALSE(store.insight(u"/p0"_s)) << "the oldest goes even without a path of its own";
    EXPECT_FALSE(store.insight(u"/p10"_s));
    EXPECT_TRUE(store.insight(u"/p11"_s));
    EXPECT_TRUE(onDisk().contains("\"version\" : 2"));
    EXPECT_EQ(store.insight(u"/p11"_s)->signatureId, u"learned"_s) << "a missing key takes its default";
}

TEST_F(DiskInsights, UnreadableFileIsKeptByteForByte)
{
    // A count given as text, a time with fractions of a second, and text that is not JSON. One bad
    // field is enough to reject the whole file.
    const QList<QByteArray> unreadable{
        R"({"paths": {"/a": {"timesSeen": "three"}}})",
        R"({"paths": {"/a": {"lastSeenAt": "2026-05-01T14:03:27.500Z"}}})",
        "not json",
    };
    for (const QByteArray &bytes : unreadable) {
        put(bytes);
        DiskInsightStore store(path(), 250, writer);
        EXPECT_TRUE(store.fileIsUnreadable()) << bytes.toStdString();
        store.upsert(record(u"/b"_s, kSeen), u"/b"_s);
        EXPECT_TRUE(store.insight(u"/b"_s)) << "kept in memory";
        // The helper flushes first, so a save queued by the upsert would show up here.
        EXPECT_EQ(onDisk(), bytes);
    }
}

// A failed write used to pass in silence.
TEST_F(DiskInsights, AFailedWriteIsLogged)
{
    test::LogCapture log;
    put("");
    const QString blocked = path() + u"/disk-insights.json"_s; // its folder is a plain file
    DiskInsightStore store(blocked, 250, writer);
    store.upsert(record(u"/b"_s, kSeen), u"/b"_s);
    writer.flush();
    // The message may arrive after flush() has returned, so the wait keeps the event loop running
    // and looks again until it appears or the time runs out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(u"config"_s, u"Falha ao salvar disk insights: "_s); }));
}
