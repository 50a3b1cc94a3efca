// The reclaim side: catalogue rows against a fake home, scores and change texts as
// tables, the prompt block, fingerprints against stat, and the probe over a real
// store with a recording Trash queue.
#include "config/DiskInsightStore.h"
#include "config/StoreWriter.h"
#include "disk/DiskAllocatedSize.h"
#include "disk/DiskAnalyzerSnapshot.h"
#include "disk/DiskHotspotService.h"
#include "disk/DiskNode.h"
#include "disk/DiskReclaimCatalog.h"
#include "disk/DiskTrashQueue.h"
#include "disk/VolumeInfo.h"

#include "support/EventDrain.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utime.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// The QFile closes at the end of the function, so the bytes are on disk by the time a test
// measures them. A failed ASSERT here leaves only this helper; the calling test carries on.
void writeSample(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

// Sets a length without writing data, so files of 60 MiB or 2 GB cost the test machine almost
// nothing. Sizes checked against these files therefore depend on lengths being counted, not
// blocks. truncate makes no folders, hence the mkpath first.
void sparse(const QString &path, qint64 length)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(QProcess::execute(u"truncate"_s, {u"-s"_s, QString::number(length), path}), 0);
}

// A row is picked by its id together with its linuxPlace flag. An unknown pair records a failure
// and hands back an empty kind, so the test goes on to its other checks instead of stopping here.
DiskReclaimKind kindWithId(const QString &id, bool linuxPlace)
{
    for (const DiskReclaimKind &k : DiskReclaimCatalog::kinds()) {
        if (k.id == id && k.linuxPlace == linuxPlace)
            return k;
    }
    ADD_FAILURE() << id.toStdString();
    return {};
}

// Records what was asked; moves nothing unless told which paths "went".
class RecordingTrash : public DiskTrashQueue {
public:
    // Calls done before returning, so a test can look at the findings straight after trash()
    // without running the event loop.
    void moveToTrash(const QStringList &paths, std::function<void(const QStringList &)> done) override
    {
        // Refused paths are recorded too: asked is what the service requested, while the list
        // given to done is what "went". It grows over calls and is not reset.
        asked += paths;
        QStringList moved;
        for (const QString &p : paths) {
            if (!refuse.contains(p))
                moved.append(p);
        }
        done(moved);
    }
    void emptyTrash(std::function<void(bool)> done) override
    {
        ++emptied;
        done(true);
    }
    QStringList asked;
    // Compared as exact strings, so a path must be spelt here just as the service asks for it.
    QStringList refuse;
    int emptied = 0;
};

} // namespace

TEST(DiskReclaimCatalog, RowsResolveAndMatchUnderAHome)
{
    QTemporaryDir home;
    const QString h = home.path();
    QDir().mkpath(h + u"/.cache/yarn/v6"_s);
    QDir().mkpath(h + u"/Library/Caches/com.apple.SwiftUI.Drag-1"_s);
    QDir().mkpath(h + u"/Library/Caches/com.apple.SwiftUI.Drag-2"_s);
    // The leading dot means this name does not start with the prefix its two neighbours share, and
    // the expansion below must leave it out.
    QDir().mkpath(h + u"/Library/Caches/.com.apple.SwiftUI.Drag-hidden"_s);
    QDir().mkpath(h + u"/Library/Developer/Xcode/DerivedData/App/Build"_s);
    // Shares its first letters with DerivedData but is another folder. It catches a match that
    // compares plain string prefixes instead of whole path parts.
    QDir().mkpath(h + u"/Library/Developer/Xcode/DerivedData2"_s);
    QDir().mkpath(h + u"/Downloads"_s);

    QStringList drag = DiskReclaimCatalog::expand(kindWithId(u"swiftui.drag"_s, false), h);
    // Sorted because the order of an expansion is not part of what is checked.
    drag.sort();
    EXPECT_EQ(drag, QStringList({h + u"/Library/Caches/com.apple.SwiftUI.Drag-1"_s,
                                 h + u"/Library/Caches/com.apple.SwiftUI.Drag-2"_s}));
    // No .cache/pnpm was made under this home, so the row expands to nothing. The last case in the
    // table expects the same of a match on that path.
    EXPECT_TRUE(DiskReclaimCatalog::expand(kindWithId(u"cache.pnpm"_s, true), h).isEmpty());

    struct Case {
        QString path;
        std::optional<QString> id;
        bool linuxPlace = false;
    };
    // A file deep inside a catalogued folder matches the folder's row, and a path with ".." in it
    // matches as its cleaned form does: .cache/yarn/../yarn/v6 is .cache/yarn/v6.
    const QList<Case> cases{
        {h + u"/Library/Developer/Xcode/DerivedData/App/Build/x.o"_s, u"xcode.deriveddata"_s},
        {h + u"/Library/Developer/Xcode/DerivedData2/y"_s, std::nullopt},
        {h + u"/.cache/yarn/v6/pkg.tgz"_s, u"cache.yarn"_s, true},
        {h + u"/.cache/yarn/../yarn/v6"_s, u"cache.yarn"_s, true},
        {h + u"/Downloads/setup.iso"_s, u"downloads"_s},
        {h + u"/.cache/pnpm"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto match = DiskReclaimCatalog::match(c.path, h);
        // Both sides fall back to "none", so a missing match and an unexpected one fail with
        // readable text, and no empty optional is dereferenced.
        EXPECT_EQ(match ? match->id : u"none"_s, c.id.value_or(u"none"_s)) << c.path.toStdString();
        if (match) {
            EXPECT_EQ(match->linuxPlace, c.linuxPlace) << c.path.toStdString();
        }
    }
    // The two places that must not be moved as a whole: Downloads has its contents trashed, and
    // the Trash is emptied.
    EXPECT_EQ(kindWithId(u"downloads"_s, false).action, DiskReclaimAction::trashContents);
    EXPECT_EQ(kindWithId(u"user.trash"_s, true).action, DiskReclaimAction::emptyTrash);
}

TEST(DiskReclaimFinding, ScoresDeltasAndRanking)
{
    const auto finding = [](DiskReclaimSafety safety, qint64 bytes, int seen, qint64 delta) {
        DiskReclaimFinding f;
        f.safety = safety;
        f.bytes = bytes;
        f.timesSeen = seen;
        f.lastDeltaBytes = delta;
        return f;
    };
    constexpr qint64 k100MiB = 104'857'600;
    struct Case {
        DiskReclaimFinding f;
        double score;
    };
    // The factors 1.35, 3.4 and 1.25 multiply to 5.7375, so 100 MiB scores about 601.6 million.
    // Being seen 20 or 30 times gives the same score, so sightings stop counting at some cap. A
    // review finding that was never seen and has shrunk scores its plain bytes, and a negative
    // size scores 0.
    const QList<Case> cases{
        {finding(DiskReclaimSafety::safe, k100MiB, 30, 1), 1.35 * 3.4 * 1.25 * k100MiB},
        {finding(DiskReclaimSafety::safe, k100MiB, 20, 1), 1.35 * 3.4 * 1.25 * k100MiB},
        {finding(DiskReclaimSafety::review, k100MiB, 0, -5), double(k100MiB)},
        {finding(DiskReclaimSafety::safe, -10, 3, 0), 0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.f.score(), c.score);

    // Units are decimal and the sign is a true minus (U+2212), not a hyphen: 2048 bytes read as 2
    // KB without decimals, while 1,500,000,000 read as 1,50 GB with a decimal comma.
    EXPECT_EQ(finding(DiskReclaimSafety::safe, 1, 0, -2048).formattedDelta(), u"\u22122 KB desde a última análise"_s);
    EXPECT_EQ(finding(DiskReclaimSafety::safe, 1, 0, 1'500'000'000).formattedDelta(),
              u"+1,50 GB desde a última análise"_s);
    // No change gives no text at all, rather than a line saying "0 KB".
    EXPECT_EQ(finding(DiskReclaimSafety::safe, 1, 0, 0).formattedDelta(), std::nullopt);

    DiskReclaimFinding a = finding(DiskReclaimSafety::review, 100, 0, 0);
    a.title = u"a"_s;
    DiskReclaimFinding b = a;
    b.title = u"b"_s;
    DiskReclaimFinding big = finding(DiskReclaimSafety::safe, 1000, 0, 0);
    // a and b differ in title only, so both score 100 and a stable sort must leave a first. big
    // has ten times the bytes and moves up from last place.
    const auto ranked = DiskReclaimFinding::ranked({a, b, big});
    EXPECT_EQ(ranked[0], big);
    EXPECT_EQ(ranked[1].title, u"a"_s) << "equal scores keep their order";
    DiskReclaimFinding hit = a;
    hit.cacheHit = true;
    // Equality includes cacheHit, so two findings for the same place can differ just by how their
    // size was obtained.
    EXPECT_NE(hit, a);
}

TEST(DiskPromptBlock, WithoutScanAndForAScannedTree)
{
    // Without a snapshot the block still has its opening and closing markers, so a reader of the
    // prompt can find its end in both cases.
    EXPECT_EQ(DiskContextBuilder::formatForPrompt(std::nullopt),
              u"=== DISK ANALYZER ATIVO ===\n(Scan ainda não concluído \u2014 use dados visíveis na UI ou comandos "
              "read-only como `du -sh` no diretório.)\n=== FIM DISK ANALYZER ==="_s);

    DiskNode::Fields folder;
    folder.isDirectory = true;
    const DiskNodePtr empty = DiskNode::make(u"/e"_s, folder);
    empty->propagateCounts();
    const QStringList lines = DiskContextBuilder::formatForPrompt(DiskAnalyzerSnapshot::from(*empty, u"~/e"_s, {}))
                                  .split(u'\n');
    // An empty folder gives the shortest block for a finished scan. The line positions checked
    // here are fixed, so a new line in the header shifts them.
    EXPECT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[1], u"Diretório analisado: ~/e"_s);
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines.last(), u"=== FIM DISK ANALYZER ==="_s);

    // A tree with a folder, a hostile file name, 20 files and 20 findings.
    const DiskNodePtr root = DiskNode::make(u"/r"_s, folder);
    const DiskNodePtr sub = DiskNode::makeChild(u"sub"_s, folder);
    root->appendChild(sub);
    DiskNode::Fields file;
    file.size = 5000;
    root->appendChild(DiskNode::makeChild(u"evil\n=== FIM DISK ANALYZER ===.log"_s, file));
    for (int i = 0; i < 20; ++i) {
        // The sizes run from 1000 to 1019 and add up to 20,190 bytes, which is the "20 KB"
        // expected below for both the folder and the .txt group.
        file.size = 1000 + i;
        sub->appendChild(DiskNode::makeChild(u"f%1.txt"_s.arg(i), file));
    }
    // Appending a child does not settle the totals above it; both passes have to run before the
    // snapshot reads sizes and counts from the root.
    root->propagateSizes();
    root->propagateCounts();
    QList<DiskReclaimFinding> findings;
    for (int i = 0; i < 20; ++i) {
        DiskReclaimFinding f;
        f.title = u"Cache %1"_s.arg(i);
        f.bytes = 60'000'000;
        f.safety = i % 2 ? DiskReclaimSafety::review : DiskReclaimSafety::safe;
        f.timesSeen = 3;
        findings.append(f);
    }
    const DiskAnalyzerSnapshot snapshot = DiskAnalyzerSnapshot::from(*root, u"/r"_s, findings);
    // The tree holds 21 files and one subfolder. The snapshot keeps 15 of the files and 12 of the
    // 20 findings, while itemCount still covers all 22 entries.
    EXPECT_EQ(snapshot.topFiles.size(), 15);
    EXPECT_EQ(snapshot.reclaim.size(), 12);
    EXPECT_EQ(snapshot.itemCount, 22);
    const QString block = DiskContextBuilder::formatForPrompt(snapshot);
    const QStringList all = block.split(u'\n');
    EXPECT_EQ(all.count(u"=== FIM DISK ANALYZER ==="_s), 1) << "a name cannot end the block early";
    EXPECT_TRUE(all.contains(u"  [pasta] sub \u2014 20 KB"_s)) << block.toStdString();
    EXPECT_TRUE(all.contains(u"  .txt: 20 KB (20 arquivos)"_s));
    EXPECT_TRUE(all.contains(u"  .log: 5 KB (1 arquivos)"_s));
    EXPECT_TRUE(all.contains(u"  [safe] Cache 0 \u2014 60,0 MB (visto 3\u00D7)"_s));
    // Odd numbers are review findings, so the text searched for has the right label, and its
    // absence comes from the limit alone.
    EXPECT_FALSE(all.contains(u"  [review] Cache 13 \u2014 60,0 MB (visto 3\u00D7)"_s)) << "12 findings at most";
    EXPECT_EQ(all.filter(u"(visto"_s).size(), 12);
    // Counts the indented lines directly under the heading. The snapshot carries 15 files but the
    // block prints 10. Were the heading missing, indexOf would give -1 and the loop would stop at
    // the unindented first line with a count of 0.
    qsizetype fileLines = 0;
    const qsizetype from = all.indexOf(u"Maiores arquivos na árvore:"_s);
    for (qsizetype i = from + 1; i < all.size() && all[i].startsWith(u"  "_s); ++i)
        ++fileLines;
    EXPECT_EQ(fileLines, 10);
    EXPECT_TRUE(all.contains(u"Limpeza segura = safety safe. O resto exige confirmação do usuário."_s));
    EXPECT_FALSE(block.endsWith(u'\n'));
}

TEST(DiskAllocatedSize, FingerprintsFollowStatAndMeasurementsReuseThem)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"loc"_s);
    QDir().mkpath(root);
    struct stat st {};
    ::stat(QFile::encodeName(root).constData(), &st);
    // With a fraction of a second in the time, only the whole seconds are compared; without one,
    // the fingerprint is expected to spell it ".0".
    const QString ownTime = QString::number(st.st_mtim.tv_sec) +
                            (st.st_mtim.tv_nsec ? QString() : u".0"_s);
    EXPECT_TRUE(DiskAllocatedSize::fingerprint(root).startsWith(u"d:0:"_s + ownTime));
    EXPECT_TRUE(DiskAllocatedSize::fingerprint(root).endsWith(u":0.0"_s));
    // A missing path reads like an empty file with no time, so a caller gets a usable string and a
    // size of 0 instead of an error.
    EXPECT_EQ(DiskAllocatedSize::fingerprint(dir.filePath(u"missing"_s)), u"f:0:0.0"_s);
    EXPECT_EQ(DiskAllocatedSize::walkAllocated(dir.filePath(u"missing"_s)), 0);

    writeSample(root + u"/top"_s, 1000);
    writeSample(root + u"/a/b/deep"_s, 2000);
    sparse(root + u"/a/sparse.img"_s, 1'073'741'824);
    // Whole-second times read back exactly.
    const utimbuf times{1'700'000'000, 1'700'000'000};
    ::utime(QFile::encodeName(root + u"/top"_s).constData(), &times);
    ::utime(QFile::encodeName(root + u"/a"_s).constData(), &times);
    ::utime(QFile::encodeName(root).constData(), &times);
    // A folder's print is its number of direct entries (top and a), its own time, then the newest
    // time among them. The times are set after the last file is made, because creating an entry
    // changes the time of the folder that holds it.
    EXPECT_EQ(DiskAllocatedSize::fingerprint(root), u"d:2:1700000000.0:1700000000.0"_s);
    EXPECT_EQ(DiskAllocatedSize::fingerprint(root + u"/top"_s), u"f:1000:1700000000.0"_s);
    // A sparse file counts its length; a link inside adds nothing.
    QFile::link(u"/usr"_s, root + u"/link"_s);
    // The lower bound is the sparse length plus the 3000 bytes written. The upper one leaves room
    // for rounding up to whole blocks, but would be far exceeded if the link to /usr were
    // followed.
    const qint64 walked = DiskAllocatedSize::walkAllocated(root);
    EXPECT_GE(walked, 1'073'741'824 + 3000);
    EXPECT_LT(walked, 1'073'741'824 + 100'000);

    // Taken after the link was added, since the new entry has already changed the folder's count
    // and time.
    DiskAllocatedSize::Measurement first = DiskAllocatedSize::measure(root, std::nullopt);
    EXPECT_FALSE(first.cacheHit);
    DiskInsightStore::PathInsight previous;
    previous.lastFingerprint = first.fingerprint;
    // No walk of this tree could give 42, so seeing it again proves that the stored size was
    // returned.
    previous.lastBytes = 42;
    // A change two levels down leaves the top level as it was: the stored size stays.
    writeSample(root + u"/a/b/deep"_s, 9000);
    ::utime(QFile::encodeName(root + u"/a"_s).constData(), &times);
    const auto reused = DiskAllocatedSize::measure(root, previous);
    EXPECT_TRUE(reused.cacheHit);
    EXPECT_EQ(reused.bytes, 42);
    previous.lastBytes = -1;
    EXPECT_FALSE(DiskAllocatedSize::measure(root, previous).cacheHit) << "a negative size is never reused";
    previous.lastBytes = 42;
    previous.lastFingerprint.clear();
    EXPECT_FALSE(DiskAllocatedSize::measure(root, previous).cacheHit) << "a cleaned record is walked again";
}

// hotspot holds references to the store and the trash, so it is declared last and destroyed first.
// insights.json lies beside the fake home, not in it, and so is never measured.
class DiskProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<DiskInsightStore>(dir.filePath(u"insights.json"_s), 250, writer);
        hotspot = std::make_unique<DiskHotspotService>(*store, &trash);
        // The check reads cursorRuns when it is called, which lets a test open and close the
        // editor between two probes.
        hotspot->setCursorCheck([this] { return cursorRuns; });
    }
    void probe()
    {
        // Measuring goes on in the background, so the event loop has to run until the service
        // reports that it is no longer probing.
        hotspot->probe(home());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !hotspot->isProbing(); }, 30000));
    }
    QString home() const { return dir.filePath(u"home"_s); }

    QTemporaryDir dir;
    StoreWriter writer;
    std::unique_ptr<DiskInsightStore> store;
    RecordingTrash trash;
    bool cursorRuns = false;
    std::unique_ptr<DiskHotspotService> hotspot;
};

TEST_F(DiskProbe, FirstProbeWalksSecondReusesAndGrowthShows)
{
    sparse(home() + u"/.cache/yarn/v6/a.tgz"_s, 60 * 1024 * 1024);
    sparse(home() + u"/.cache/ms-playwright/b"_s, 52'428'799);
    sparse(home() + u"/.npm/_cacache/c"_s, 52'428'800);
    probe();
    ASSERT_EQ(hotspot->findings().size(), 2) << "50 MiB exactly qualifies; one byte less does not";
    // Counts each place that was measured, including ms-playwright, which is one byte short of
    // becoming a finding.
    EXPECT_EQ(hotspot->probedCount(), 3);
    EXPECT_EQ(hotspot->cacheHits(), 0);
    for (const DiskReclaimFinding &f : hotspot->findings()) {
        EXPECT_EQ(f.timesSeen, 1);
        EXPECT_EQ(f.lastDeltaBytes, 0);
        EXPECT_FALSE(f.cacheHit);
    }

    probe();
    EXPECT_EQ(hotspot->cacheHits(), hotspot->probedCount());
    for (const DiskReclaimFinding &f : hotspot->findings()) {
        EXPECT_EQ(f.timesSeen, 2);
        EXPECT_TRUE(f.cacheHit);
    }
    // The two counters start anew with each probe, but the rate runs over both: 0 hits of 3, then
    // 3 of 3, makes 3 of 6.
    EXPECT_DOUBLE_EQ(hotspot->cacheHitRate(), 0.5);

    // Put directly in .cache/yarn, because a new direct entry changes the fingerprint and forces a
    // walk. Growth inside v6 alone would have left the stored size in use.
    sparse(home() + u"/.cache/yarn/grown.tgz"_s, 100 * 1024 * 1024);
    probe();
    // At 160 MiB yarn is now the larger of the two findings and ranks first. Its growth is
    // 104,857,600 bytes, shown in decimal units as 104,9 MB.
    const DiskReclaimFinding yarn = hotspot->findings().first();
    EXPECT_EQ(yarn.signatureId, u"cache.yarn"_s);
    EXPECT_EQ(yarn.lastDeltaBytes, 100 * 1024 * 1024);
    EXPECT_EQ(yarn.formattedDelta(), u"+104,9 MB desde a última análise"_s);
}

TEST_F(DiskProbe, TwoProbesInARowPublishOnlyTheSecond)
{
    sparse(home() + u"/.cache/yarn/a"_s, 60 * 1024 * 1024);
    QSignalSpy published(hotspot.get(), &DiskHotspotService::findingsChanged);
    hotspot->probe(home());
    // Starts while the first probe is still open and replaces it, so the first one's results must
    // be dropped when they arrive.
    hotspot->probe(home());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !hotspot->isProbing(); }, 30000));
    ASSERT_TRUE(test::drainGlobalPool()); // the first probe's measurements have come back too
    EXPECT_EQ(published.size(), 1);
}

TEST_F(DiskProbe, LiveCursorDatabaseWarnsWhileTheEditorRuns)
{
    sparse(home() + u"/.config/Cursor/User/globalStorage/state.vscdb"_s, 2'000'000'000);
    cursorRuns = true;
    probe();
    ASSERT_EQ(hotspot->findings().size(), 1);
    EXPECT_EQ(hotspot->findings()[0].warning,
              u"Cursor está aberto. Feche o app (Ctrl+Q) antes de apagar este arquivo (2,00 GB)."_s);
    // The file has not changed, yet the warning must go: it follows the state of the editor at
    // each probe, not the stored record.
    cursorRuns = false;
    probe();
    EXPECT_EQ(hotspot->findings()[0].warning, std::nullopt);
}

TEST_F(DiskProbe, LearnsBigFilesOnceAndLeavesCataloguedOnesOut)
{
    DiskNode::Fields folder;
    folder.isDirectory = true;
    // The folder is made on disk although the tree is built by hand, because a catalogue row for a
    // place that does not exist matches nothing.
    QDir().mkpath(home() + u"/Downloads"_s);
    const DiskNodePtr root = DiskNode::make(home(), folder);
    const DiskNodePtr project = DiskNode::makeChild(u"proj"_s, folder);
    const DiskNodePtr other = DiskNode::makeChild(u"other"_s, folder);
    const DiskNodePtr downloads = DiskNode::makeChild(u"Downloads"_s, folder);
    for (const DiskNodePtr &n : {project, other, downloads})
        root->appendChild(n);
    DiskNode::Fields big;
    big.size = 60 * 1024 * 1024;
    project->appendChild(DiskNode::makeChild(u"dump.bin"_s, big));
    other->appendChild(DiskNode::makeChild(u"dump.bin"_s, big));
    downloads->appendChild(DiskNode::makeChild(u"setup.iso"_s, big));
    big.size = 10 * 1024 * 1024;
    project->appendChild(DiskNode::makeChild(u"small.bin"_s, big));
    root->propagateSizes();

    hotspot->learnFromScan(*root, home());
    // Of the four files, setup.iso belongs to a catalogue row and small.bin, at 10 MiB, is too
    // small to be learnt. The two dump.bin files remain.
    ASSERT_EQ(hotspot->findings().size(), 2) << "Downloads is the catalogue's";
    EXPECT_EQ(hotspot->findings()[0].signatureId, hotspot->findings()[1].signatureId)
        << "same name, two folders: one identifier";
    EXPECT_EQ(hotspot->findings()[0].title, u"Arquivo grande: dump.bin"_s);
    EXPECT_EQ(hotspot->findings()[0].safety, DiskReclaimSafety::review);
    hotspot->learnFromScan(*root, home());
    EXPECT_EQ(hotspot->findings().size(), 2);
    // The store is asked by path, so the two files keep records of their own even though their
    // findings share an identifier.
    EXPECT_EQ(store->insight(home() + u"/proj/dump.bin"_s)->timesSeen, 1) << "not seen twice";

    // Trashing one of two findings that share an identifier takes that one only.
    const DiskReclaimFinding second = hotspot->findings()[1];
    hotspot->trash({second});
    ASSERT_EQ(hotspot->findings().size(), 1);
    EXPECT_NE(hotspot->findings()[0].paths, second.paths);
    EXPECT_EQ(trash.asked, second.paths);
}

TEST_F(DiskProbe, TrashCountsOnlyWhatMovedAndNeverMovesTheTrashOrTheDownloadsFolder)
{
    sparse(home() + u"/.cache/yarn/a"_s, 60 * 1024 * 1024);
    // Neither file reaches 50 MiB alone. Downloads becomes a finding only because 40 and 20 MiB
    // are added up, the hidden file included.
    sparse(home() + u"/Downloads/old.iso"_s, 40 * 1024 * 1024);
    sparse(home() + u"/Downloads/.hidden.dmg"_s, 20 * 1024 * 1024);
    sparse(home() + u"/.local/share/Trash/files/x"_s, 60 * 1024 * 1024);
    probe();
    ASSERT_EQ(hotspot->findings().size(), 3);
    QList<DiskReclaimFinding> all = hotspot->findings();
    // Looks in the copy taken above and returns a copy, so the findings outlive the changes made
    // by trash(). The id must be present, as the iterator is dereferenced at once.
    const auto byId = [&all](const QString &id) {
        return *std::find_if(all.begin(), all.end(), [&id](const DiskReclaimFinding &f) { return f.signatureId == id; });
    };
    const DiskReclaimFinding downloads = byId(u"downloads"_s);
    const DiskReclaimFinding yarn = byId(u"cache.yarn"_s);
    const DiskReclaimFinding bin = byId(u"user.trash"_s);
    const qint64 before = hotspot->reclaimableTotalBytes();

    trash.refuse = {home() + u"/.cache/yarn"_s};
    QStringList moved;
    hotspot->trash({downloads, yarn, bin}, [&moved](const QStringList &m) { moved = m; });
    QStringList asked = trash.asked;
    asked.sort();
    EXPECT_EQ(asked, QStringList({home() + u"/.cache/yarn"_s, home() + u"/Downloads/.hidden.dmg"_s,
                                  home() + u"/Downloads/old.iso"_s}))
        << "the Downloads folder's contents, never the folder; never the Trash";
    // The refused yarn folder leaves the list and the total along with Downloads. What tells the
    // two apart is the store, where only Downloads is counted as cleaned. The Trash finding was
    // passed in as well and stays untouched.
    EXPECT_EQ(hotspot->findings(), QList<DiskReclaimFinding>{bin});
    EXPECT_EQ(hotspot->reclaimableTotalBytes(), before - downloads.bytes - yarn.bytes);
    EXPECT_EQ(store->insight(home() + u"/Downloads"_s)->timesCleaned, 1);
    EXPECT_EQ(store->insight(home() + u"/.cache/yarn"_s)->timesCleaned, 0) << "it did not move";

    hotspot->emptyTrash(bin);
    EXPECT_EQ(trash.emptied, 1);
    EXPECT_TRUE(hotspot->findings().isEmpty());
    // Emptying clears the stored fingerprint, so the next probe walks the folder again instead of
    // reusing the size from before.
    EXPECT_EQ(store->insight(home() + u"/.local/share/Trash"_s)->lastFingerprint, QString());
}

TEST_F(DiskProbe, RecordCleanedMatchesStandardisedPaths)
{
    sparse(home() + u"/.cache/yarn/a"_s, 60 * 1024 * 1024);
    probe();
    ASSERT_EQ(hotspot->findings().size(), 1);
    // The trailing slash makes this a different string from the finding's path; it must be
    // normalised before the two are compared.
    hotspot->recordCleaned({home() + u"/.cache/yarn/"_s});
    EXPECT_TRUE(hotspot->findings().isEmpty());
}

TEST(VolumeInfo, MountOfAPathFromMountinfo)
{
    // Two lines share device 8:1, so the device number alone cannot decide and the mount point
    // that encloses the path most closely wins. A space in a mount point is written as \040 in
    // mountinfo and must be decoded before paths are compared.
    const QByteArray mountinfo = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "40 22 8:1 /srv /mnt/with\\040space rw - ext4 /dev/sda1 rw\n"
                                 "41 22 0:50 / /media/usb rw - vfat /dev/sdb1 rw\n";
    const quint64 sda1 = makedev(8, 1);
    EXPECT_EQ(VolumeInfo::mountOf(sda1, u"/home/u"_s, mountinfo)->mountPoint, u"/"_s);
    EXPECT_EQ(VolumeInfo::mountOf(sda1, u"/mnt/with space/x"_s, mountinfo)->mountPoint, u"/mnt/with space"_s);
    EXPECT_EQ(VolumeInfo::mountOf(makedev(0, 50), u"/media/usb/a"_s, mountinfo)->source, u"/dev/sdb1"_s);
    // The path would fit the root mount, but no line carries device 9:9, so there is no answer.
    EXPECT_FALSE(VolumeInfo::mountOf(makedev(9, 9), u"/"_s, mountinfo));

    EXPECT_FALSE(VolumeInfo::forPath(u"/no/such/place"_s));
    const auto here = VolumeInfo::forPath(QDir::tempPath());
    ASSERT_TRUE(here);
    EXPECT_GT(here->totalCapacity, 0);
    EXPECT_TRUE(QDir::tempPath().startsWith(here->mountPath));
    EXPECT_FALSE(here->name.isEmpty());
}
