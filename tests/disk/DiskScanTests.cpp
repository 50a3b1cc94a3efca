// The scanner on real temporary trees, checked against find and du; the coalescer on a
// hand-moved clock; the tree operations on small built trees; the hard-link set raced.
#include "disk/DiskAllocatedSize.h"
#include "disk/DiskHardLinkSet.h"
#include "disk/DiskNode.h"
#include "disk/DiskScanService.h"
#include "disk/ScanProgressCoalescer.h"

#include "support/EventDrain.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <thread>
#include <vector>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Writes real bytes, so the file occupies blocks. That matters here, where the scanner's totals
// are compared with the blocks find and du report.
void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

// Returns standard output only and does not look at the exit code. A program that fails to start
// gives an empty string, which the callers turn into zero totals.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What find says of the tree: bytes of every non-folder, their count, the folders.
struct FindTotals {
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
};

// Counts per name: a file with two names adds its blocks twice. It is therefore a fair measure of
// bytes only for trees without hard links, while its counts of names and folders hold for both.
FindTotals findTotals(const QString &root)
{
    FindTotals t;
    // -P keeps symbolic links from being followed, and -mindepth 1 leaves out the root, which the
    // scanner does not count among its own folders either.
    const QString out = run(u"find"_s, {u"-P"_s, root, u"-mindepth"_s, u"1"_s, u"-printf"_s, u"%y %b\\n"_s});
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        if (parts[0] == u"d") {
            ++t.folders;
        } else {
            ++t.files;
            // find's %b is in units of 512 bytes whatever the file system's block size, so 8
            // blocks are 4096 bytes.
            t.bytes += parts[1].toLongLong() * 512;
        }
    }
    return t;
}

// The scan runs on other threads and reports through the event loop, which is why the wait has to
// keep processing events. The checks do not stop the test, so after a failed scan the returned
// root may be null.
DiskNodePtr scanned(DiskScanService &scanner, const QString &path)
{
    scanner.scan(path);
    const bool finished = QTest::qWaitFor([&] { return !scanner.state().isScanning(); }, 60000);
    EXPECT_TRUE(finished);
    EXPECT_EQ(scanner.state().kind, DiskScanState::Kind::done) << scanner.state().message.toStdString();
    return scanner.state().root;
}

DiskNode::Fields folderFields()
{
    DiskNode::Fields f;
    f.isDirectory = true;
    return f;
}

// Looks at direct children only and gives nullptr when the name is absent. Nested calls
// dereference the result, so each outer name must exist.
DiskNodePtr childNamed(const DiskNode &node, const QString &name)
{
    for (const DiskNodePtr &child : node.children()) {
        if (child->name() == name)
            return child;
    }
    return nullptr;
}

// Root passes every permission check; for the unreadable cases the scan runs without
// the capabilities that allow it (walker threads inherit them from their creator).
class WithoutFileCapabilities {
public:
    // Only the effective bits are cleared. The permitted set stays as it was, and that is what
    // allows the destructor to raise them again. Capabilities belong to a thread, so the scan has
    // to be started from the thread that made this object, and within its lifetime.
    WithoutFileCapabilities()
    {
        // The version must be set before capget runs: it tells the kernel the layout of the data,
        // which for version 3 is two structs of 32 bits each.
        header.version = _LINUX_CAPABILITY_VERSION_3;
        ::syscall(SYS_capget, &header, saved);
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        // Both capabilities have numbers below 32, so their bits lie in the first struct.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header, lowered);
    }
    ~WithoutFileCapabilities() { ::syscall(SYS_capset, &header, saved); }

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
};

// The scanner is declared after the folder and so is destroyed first, before the tree it may still
// be reading is removed.
class DiskScan : public ::testing::Test {
protected:
    QString path(const QString &relative) const { return dir.filePath(relative); }
    QTemporaryDir dir;
    DiskScanService scanner;
};

} // namespace

namespace {

// A tree with every kind of entry that makes a total go wrong: nested folders, sparse
// files, symbolic links (short and long), and files with several names, in one folder,
// across folders, deeper than a small depth limit, and a link to a symbolic link.
struct LinkedTree {
    // Every name of each file that has several, relative to the root.
    QList<QStringList> groups;
};

LinkedTree buildLinkedTree(const QString &root)
{
    // The stated return type makes each call yield a finished QString, whatever type the +
    // expression has.
    const auto at = [&root](const QString &relative) -> QString { return root + u'/' + relative; };
    const auto hardLink = [&](const QString &from, const QString &to) {
        // linkat without AT_SYMLINK_FOLLOW: a link to a symbolic link names the link itself.
        EXPECT_EQ(::linkat(AT_FDCWD, QFile::encodeName(at(from)).constData(), AT_FDCWD,
                           QFile::encodeName(at(to)).constData(), 0),
                  0)
            << to.toStdString();
    };
    writeFile(at(u"a/one.txt"_s), 10'000);
    writeFile(at(u"a/b/two.bin"_s), 70'000);
    // Lies four folders down, so a depth limit of 2 totals it without a node while its second
    // name, top-deep.bin, still gets one.
    writeFile(at(u"a/b/c/d/deep.bin"_s), 40'000);
    writeFile(at(u"big/data.dat"_s), 300'000);
    QDir().mkpath(at(u"empty"_s));
    // Sparse: one with no blocks at all, one with 8 KiB written half a gigabyte in.
    run(u"truncate"_s, {u"-s"_s, u"1G"_s, at(u"a/sparse.img"_s)});
    {
        // The inner scope closes the file, so its data is flushed before the file gets a second
        // name and is measured.
        QFile holey(at(u"a/holey.img"_s));
        EXPECT_TRUE(holey.open(QIODevice::WriteOnly));
        // Seeking past the end and writing there leaves a hole of 536,870,912 bytes that takes no
        // blocks; only the 8 KiB after it do.
        holey.seek(512LL << 20);
        holey.write(QByteArray(8192, 'h'));
    }
    // A link to a folder inside the same tree. Following it would count everything in big a second
    // time.
    QFile::link(at(u"big"_s), at(u"a/to-big"_s));
    // Too long to live in the inode: the link has a block of its own.
    QFile::link(QString(300, u'x'), at(u"a/long-link"_s));

    // data.dat gets four names: two in one folder, one in another folder and one below the small
    // depth limit, so whichever walker comes first may meet any of them.
    hardLink(u"big/data.dat"_s, u"big/data-copy.dat"_s);
    hardLink(u"big/data.dat"_s, u"a/again.dat"_s);
    hardLink(u"big/data.dat"_s, u"a/b/c/also.dat"_s);
    hardLink(u"a/b/c/d/deep.bin"_s, u"top-deep.bin"_s);
    hardLink(u"a/holey.img"_s, u"big/holey-again.img"_s);
    hardLink(u"a/long-link"_s, u"big/long-link-again"_s);
    return {{{u"big/data.dat"_s, u"big/data-copy.dat"_s, u"a/again.dat"_s, u"a/b/c/also.dat"_s},
             {u"a/b/c/d/deep.bin"_s, u"top-deep.bin"_s},
             {u"a/holey.img"_s, u"big/holey-again.img"_s},
             {u"a/long-link"_s, u"big/long-link-again"_s}}};
}

// What du says the tree occupies, each file once, without the folders' own blocks: the
// scanner counts only what lies in them.
qint64 duWithoutFolders(const QString &root)
{
    // du counts a file with several names once, which is the rule the scanner must follow, but it
    // adds the blocks of the folders themselves. Those are taken off below.
    const qint64 du = run(u"du"_s, {u"-s"_s, u"-B1"_s, root}).section(u'\t', 0, 0).toLongLong();
    qint64 folders = 0;
    // Includes the root, unlike findTotals, because du counts the root folder's own blocks too.
    // Names end in a zero byte, so one with a line break in it stays whole.
    const QString list = run(u"find"_s, {u"-P"_s, root, u"-type"_s, u"d"_s, u"-print0"_s});
    for (const QString &folder : list.split(QChar(0), Qt::SkipEmptyParts)) {
        struct ::stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        folders += qint64(st.st_blocks) * 512;
    }
    // Also catches a du that failed: its empty output reads as 0, which is not greater than the
    // folders' blocks.
    EXPECT_GT(du, folders);
    return du - folders;
}

// The reclaim walk's own measure: every regular file once, the larger of its length and
// its blocks.
qint64 uniqueLogicalBytes(const QString &root)
{
    // Inode numbers are enough as a key because the whole tree lies on one file system.
    QSet<QString> seen;
    qint64 bytes = 0;
    const QString out = run(u"find"_s, {u"-P"_s, root, u"-type"_s, u"f"_s, u"-printf"_s, u"%i %s %b\\n"_s});
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        if (!seen.contains(parts[0])) {
            seen.insert(parts[0]);
            // For the sparse gigabyte the length wins; for a small file the blocks do, since
            // 10,000 bytes in 4 KiB blocks occupy 12,288.
            bytes += std::max(parts[1].toLongLong(), parts[2].toLongLong() * 512);
        }
    }
    return bytes;
}

// Gives nullptr as soon as one part of the path has no node, which is the normal answer for a name
// inside a truncated folder.
DiskNodePtr nodeAt(const DiskNodePtr &root, const QString &relative)
{
    DiskNodePtr node = root;
    for (const QString &name : relative.split(u'/'))
        node = node ? childNamed(*node, name) : nullptr;
    return node;
}

struct LinkScanCase {
    const char *name;
    int maxDepth;
    int walkers;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const LinkScanCase &c, std::ostream *os) { *os << c.name; }

class DiskScanHardLinks : public ::testing::TestWithParam<LinkScanCase> {
protected:
    QTemporaryDir dir;
    DiskScanService scanner;
};

} // namespace

// A file with several names was counted once per name: /usr claimed 234 MB that
// exist once (one graphics driver under 13 names).
TEST_P(DiskScanHardLinks, TotalIsWhatDuCountsWithoutTheFoldersAndTheSameOnEveryScan)
{
    const LinkedTree tree = buildLinkedTree(dir.path());
    // du leaves no folder out, so the scanner must not either if the totals are to agree.
    scanner.setSkipDevDirectories(false);
    scanner.setMaxDepth(GetParam().maxDepth);
    scanner.setMaxConcurrency(GetParam().walkers);
    const qint64 expected = duWithoutFolders(dir.path());
    const FindTotals names = findTotals(dir.path());
    // Which name of a file is met first can change from scan to scan when several walkers run. The
    // total must not, and nothing remembered from one round may carry over into the next.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const DiskNodePtr root = scanned(scanner, dir.path());
        ASSERT_TRUE(root);
        EXPECT_EQ(root->size, expected);
        // Every name is still an entry of its folder.
        EXPECT_EQ(root->fileCount, names.files);
        EXPECT_EQ(root->folderCount, names.folders);
        // The data written comes to about 428 KB, each file once, while the lengths of the two
        // sparse files alone exceed 1.5 GB. Counting a length would overshoot the limit by far.
        EXPECT_LT(root->size, 2'000'000) << "a sparse file counts its blocks, not its length";
        const DiskNodePtr link = nodeAt(root, u"a/to-big"_s);
        EXPECT_TRUE(link->isSymlink);
        EXPECT_FALSE(link->isDirectory);
        const DiskNodePtr empty = childNamed(*root, u"empty"_s);
        EXPECT_EQ(empty->size, 0);
        EXPECT_EQ(empty->fileCount, 0);
        EXPECT_EQ(empty->folderCount, 0);
        // Reaching the depth limit does not count as skipping: the list stays empty in the case
        // with a limit of 2 as well.
        EXPECT_EQ(scanner.skippedPaths(), QStringList());
    }
    // The reclaim walk follows another rule, taking lengths where they exceed the blocks, so it is
    // checked against its own reference and not against du.
    EXPECT_EQ(DiskAllocatedSize::walkAllocated(dir.path()), uniqueLogicalBytes(dir.path()));
}

// Every folder is the sum of what lies in it, and of each file with several names one
// name carries the blocks while the others count 0 and name it.
TEST_P(DiskScanHardLinks, FoldersSumTheirChildrenAndLaterNamesPointAtTheFirst)
{
    const LinkedTree tree = buildLinkedTree(dir.path());
    scanner.setSkipDevDirectories(false);
    scanner.setMaxDepth(GetParam().maxDepth);
    scanner.setMaxConcurrency(GetParam().walkers);
    const DiskNodePtr root = scanned(scanner, dir.path());
    ASSERT_TRUE(root);

    // A list of folders still to visit takes the place of recursion. The plain pointers stay valid
    // because root keeps the whole tree alive.
    std::vector<const DiskNode *> folders{root.get()};
    while (!folders.empty()) {
        const DiskNode *folder = folders.back();
        folders.pop_back();
        // A truncated folder has a size but no child nodes, so there is nothing to add up.
        if (folder->truncated)
            continue;
        qint64 sum = 0;
        for (const DiskNodePtr &child : folder->children()) {
            sum += child->size;
            if (child->isDirectory)
                folders.push_back(child.get());
        }
        EXPECT_EQ(folder->size, sum) << folder->path().toStdString();
    }

    for (const QStringList &group : tree.groups) {
        SCOPED_TRACE(group.join(u", "_s).toStdString());
        QStringList paths;
        for (const QString &relative : group)
            paths << dir.filePath(relative);
        struct ::stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(paths.first()).constData(), &st), 0);
        const qint64 blocks = qint64(st.st_blocks) * 512;
        // carriers counts the names that hold the blocks, named those that have a node at all.
        // With a depth limit of 2, a/b is truncated, so data.dat shows three of its four names and
        // the one with the blocks may be the fourth.
        int carriers = 0;
        int named = 0;
        for (const QString &relative : group) {
            const DiskNodePtr node = nodeAt(root, relative);
            if (!node)
                continue; // inside a folder totalled without nodes
            ++named;
            if (node->hardLinkOf().isEmpty()) {
                ++carriers;
                EXPECT_EQ(node->size, blocks) << relative.toStdString();
                EXPECT_FALSE(node->isHardLinkCopy());
            } else {
                EXPECT_EQ(node->size, 0) << relative.toStdString();
                // The name pointed at may itself have no node, so it is compared with the group's
                // paths before any lookup in the tree.
                EXPECT_TRUE(paths.contains(node->hardLinkOf())) << node->hardLinkOf().toStdString();
                EXPECT_NE(node->hardLinkOf(), node->path());
                // The name it points at is the one that carries the blocks.
                if (const DiskNodePtr first = nodeAt(root, QDir(dir.path()).relativeFilePath(node->hardLinkOf()))) {
                    EXPECT_EQ(first->size, blocks);
                }
            }
        }
        // None is allowed as long as a name is out of sight in a truncated folder; exactly one is
        // required once every name has a node.
        EXPECT_LE(carriers, 1);
        if (named == group.size()) {
            EXPECT_EQ(carriers, 1);
        }
    }
    EXPECT_TRUE(nodeAt(root, u"a/one.txt"_s)->hardLinkOf().isEmpty()) << "a file with one name is no link";

    // The first name taken out of the tree (its file deleted) is still named by the others.
    const DiskNodePtr copy = nodeAt(root, u"big/data-copy.dat"_s);
    const DiskNodePtr again = nodeAt(root, u"a/again.dat"_s);
    // The walkers decide which name came first, so it is looked up here: either copy itself or the
    // one it points at. It can be null when that name lies in a truncated folder, and then this
    // step is left out.
    const DiskNodePtr first = copy->isHardLinkCopy() ? nodeAt(root, QDir(dir.path()).relativeFilePath(copy->hardLinkOf()))
                                                     : copy;
    // Has to be a name other than the one removed: again if copy came first, otherwise copy.
    const DiskNodePtr other = first == copy ? again : copy;
    if (first) {
        // Taken before the removal, to compare with what the remaining name still answers
        // afterwards.
        const QString firstPath = first->path();
        ASSERT_TRUE(first->removeFromTree());
        EXPECT_EQ(other->hardLinkOf(), firstPath);
    }
}

// The deepest folder of the tree is at level 4, so a limit of 12 keeps everything as nodes and a
// limit of 2 does not. One walker gives a fixed order, eight make the names race. The case names
// become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Disk, DiskScanHardLinks,
    ::testing::Values(LinkScanCase{"every_folder_as_nodes_one_walker", 12, 1},
                      LinkScanCase{"every_folder_as_nodes_eight_walkers", 12, 8},
                      LinkScanCase{"deeper_folders_totalled_without_nodes", 2, 8}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DiskScan, ChildrenKeepListingOrderWithManyWalkers)
{
    // Sizes go round from 4 to 20 KiB, so an order by size would differ from the listing.
    for (int i = 0; i < 60; ++i)
        writeFile(path(u"d%1/f"_s.arg(i)), 4096 * (i % 5 + 1));
    // Unsorted means the order in which the file system returns the entries, the one the scanner
    // must keep even when walkers finish the folders out of turn.
    QStringList listed = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                    QDir::Unsorted);
    scanner.setMaxConcurrency(8);
    const DiskNodePtr root = scanned(scanner, dir.path());
    QStringList order;
    for (const DiskNodePtr &child : root->children())
        order.append(child->name());
    EXPECT_EQ(order, listed);
}

// Folders are read in fixed-size chunks of directory records: one much larger than a
// chunk must come back whole and in listing order, as nodes and as a truncated total.
TEST_F(DiskScan, FoldersLargerThanOneDirectoryReadKeepEveryEntry)
{
    // 1500 names of over 200 characters make more than 300 KB of directory records.
    const QString longName = QString(200, u'n');
    for (int i = 0; i < 1500; ++i)
        writeFile(path(u"wide/%1-%2"_s.arg(longName).arg(i)), 100);
    QDir().mkpath(path(u"deep/inner"_s));
    // The folder is filled first and then moved as a whole. The listing used for comparison is
    // read only after the move.
    QDir().rename(path(u"wide"_s), path(u"deep/inner/wide"_s));
    const QStringList listed =
        QDir(path(u"deep/inner/wide"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    ASSERT_EQ(listed.size(), 1500);

    // deep, inner and wide lie at levels 1, 2 and 3, so a limit of 4 still gives the entries of
    // wide their nodes.
    scanner.setMaxDepth(4);
    DiskNodePtr root = scanned(scanner, dir.path());
    const DiskNodePtr wide = childNamed(*childNamed(*childNamed(*root, u"deep"_s), u"inner"_s), u"wide"_s);
    ASSERT_TRUE(wide);
    QStringList order;
    for (const DiskNodePtr &child : wide->children())
        order.append(child->name());
    EXPECT_EQ(order, listed);
    // No file here has a second name, so find's sum per name is the right total.
    EXPECT_EQ(root->size, findTotals(dir.path()).bytes);

    // At the depth limit the same folder is only counted.
    scanner.setMaxDepth(2);
    root = scanned(scanner, dir.path());
    const DiskNodePtr inner = childNamed(*childNamed(*root, u"deep"_s), u"inner"_s);
    ASSERT_TRUE(inner);
    EXPECT_TRUE(inner->truncated);
    EXPECT_EQ(inner->fileCount, 1500);
    EXPECT_EQ(root->size, findTotals(dir.path()).bytes);
}

TEST_F(DiskScan, SkipListFoldersAreLeftOutAndReported)
{
    writeFile(path(u"node_modules/pkg/index.js"_s), 50'000);
    writeFile(path(u".Trashes/old"_s), 50'000);
    // Differs from the next folder only in the case of its first letter: the skip list is
    // case-sensitive, and only build is left out.
    writeFile(path(u"Build/kept.o"_s), 8'000);
    writeFile(path(u"build/dropped.o"_s), 8'000);
    writeFile(path(u"src/build"_s), 4'000); // a file named like a skipped folder

    const DiskNodePtr root = scanned(scanner, dir.path());
    const DiskNodePtr modules = childNamed(*root, u"node_modules"_s);
    EXPECT_TRUE(modules->isSkipped());
    EXPECT_EQ(modules->skipReasonText(), u"Pasta ignorada"_s);
    // A skipped folder is not measured, so its 50,000 bytes appear nowhere in the totals.
    EXPECT_EQ(modules->size, 0);
    EXPECT_TRUE(childNamed(*root, u"build"_s)->isSkipped());
    EXPECT_FALSE(childNamed(*root, u"Build"_s)->isSkipped());
    // The file named build is kept, since the list applies to folders only. A file's own count is
    // 1.
    EXPECT_EQ(childNamed(*childNamed(*root, u"src"_s), u"build"_s)->fileCount, 1);
    QStringList skipped = scanner.skippedPaths();
    skipped.sort();
    EXPECT_EQ(skipped, QStringList({path(u".Trashes"_s), path(u"build"_s), path(u"node_modules"_s)}));

    // Off: the developer folders are walked again, the system ones never.
    scanner.setSkipDevDirectories(false);
    const DiskNodePtr again = scanned(scanner, dir.path());
    EXPECT_FALSE(childNamed(*again, u"node_modules"_s)->isSkipped());
    EXPECT_TRUE(childNamed(*again, u".Trashes"_s)->isSkipped());
    // The list holds this scan's folders alone; the two developer folders reported by the scan
    // before are gone.
    EXPECT_EQ(scanner.skippedPaths(), QStringList{path(u".Trashes"_s)});

    // A scanned folder on the list is one skipped root.
    scanner.setSkipDevDirectories(true);
    const DiskNodePtr single = scanned(scanner, path(u"build"_s));
    EXPECT_TRUE(single->isSkipped());
    EXPECT_TRUE(single->children().empty());
}

TEST_F(DiskScan, DepthLimitTotalsWithoutNodesAndUnreadableFolders)
{
    // d1/d2/d3/d4/f: with a limit of 3, d3 is truncated and carries d4 and f.
    writeFile(path(u"d1/d2/d3/d4/f"_s), 20'000);
    writeFile(path(u"d1/d2/d3/g"_s), 4'000);
    writeFile(path(u"d1/locked/secret"_s), 4'000);
    writeFile(path(u"d1/d2/d3/deep-locked/x"_s), 4'000);
    // With no permissions at all the folder can be neither listed nor entered, though its parent
    // still shows it.
    QFile::setPermissions(path(u"d1/locked"_s), QFileDevice::Permissions());
    QFile::setPermissions(path(u"d1/d2/d3/deep-locked"_s), QFileDevice::Permissions());
    scanner.setMaxDepth(3);
    DiskNodePtr root;
    {
        // The block limits the lowered capabilities to the scan. They are back before the
        // permissions are restored below.
        WithoutFileCapabilities plainUser;
        root = scanned(scanner, dir.path());
    }
    // Without this an ordinary user could not clear the folder, and the temporary tree would stay
    // behind.
    QFile::setPermissions(path(u"d1/locked"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path(u"d1/d2/d3/deep-locked"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const DiskNodePtr d1 = childNamed(*root, u"d1"_s);
    const DiskNodePtr d3 = childNamed(*childNamed(*d1, u"d2"_s), u"d3"_s);
    ASSERT_TRUE(d3);
    EXPECT_TRUE(d3->truncated);
    EXPECT_TRUE(d3->children().empty());
    // d3 takes over the counts of all that lies below it, as far as that could be read.
    // deep-locked adds itself as a folder but none of its contents.
    EXPECT_EQ(d3->fileCount, 2) << "f and g; the locked folder's file stays unknown";
    EXPECT_EQ(d3->folderCount, 2) << "d4 and the locked folder, counted but not entered";
    const DiskNodePtr locked = childNamed(*d1, u"locked"_s);
    EXPECT_EQ(locked->skipReasonText(), u"Sem permissão de leitura"_s);
    EXPECT_EQ(scanner.skippedPaths(), QStringList{path(u"d1/locked"_s)})
        << "only folders where nodes are kept are listed as unreadable";
    // d1 is the root's only child and the root adds nothing for itself, so the two sizes are
    // equal.
    EXPECT_EQ(root->size, d1->size);
}

TEST_F(DiskScan, DeepChainIsTotalledWithoutRunningOutOfStackOrFolders)
{
    // Deeper than a path can be spelt (PATH_MAX) and than the open-folder budget.
    constexpr int kDepth = 3000;
    int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "dd", 0700), 0);
        const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int file = ::openat(fd, "end", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(file, QByteArray(8192, 'y').constData(), 8192), 8192);
    ::close(file);
    ::close(fd);

    const DiskNodePtr root = scanned(scanner, dir.path());
    EXPECT_EQ(root->folderCount, kDepth);
    EXPECT_EQ(root->fileCount, 1);
    // The file's blocks must have been reached at the very bottom; the file system may round them
    // up, hence no exact figure.
    EXPECT_GE(root->size, 8192);
    // The kept nodes stop at the limit.
    int depth = 0;
    // Each folder has a single child, so following the first one walks the whole chain. The loop
    // ends at the truncated folder, which has none.
    for (DiskNodePtr node = root; !node->children().empty(); node = node->children().front())
        ++depth;
    EXPECT_EQ(depth, scanner.maxDepth());
    // Deeper than QDir's own removal reaches.
    run(u"rm"_s, {u"-rf"_s, dir.path()});
}

TEST_F(DiskScan, MountsBelowTheFolderAndBindLoopsAreNotEntered)
{
    // Mounting needs a namespace of its own: the test runs itself again in one.
    if (qEnvironmentVariableIsSet("ORV_DISK_SCAN_IN_NAMESPACE")) {
        // The tree is the folder of the process that started this one, not the fixture's own,
        // which stays empty here.
        const QString tree = qEnvironmentVariable("ORV_DISK_SCAN_IN_NAMESPACE");
        writeFile(tree + u"/a/file"_s, 12'000);
        QDir().mkpath(tree + u"/a/loop"_s);
        QDir().mkpath(tree + u"/tmp"_s);
        // Mounts the tree inside itself. Both sides have the same device number, so comparing
        // devices alone would not notice it, and entering the mount would lead round and round.
        ASSERT_EQ(QProcess::execute(u"mount"_s, {u"--bind"_s, tree, tree + u"/a/loop"_s}), 0);
        ASSERT_EQ(QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"none"_s, tree + u"/tmp"_s}), 0);
        // Written after the mount, so the file lies in the tmpfs and must not show up in the count
        // of 1 below.
        writeFile(tree + u"/tmp/elsewhere"_s, 50'000);
        const DiskNodePtr root = scanned(scanner, tree);
        const DiskNodePtr loop = childNamed(*childNamed(*root, u"a"_s), u"loop"_s);
        const DiskNodePtr other = childNamed(*root, u"tmp"_s);
        EXPECT_EQ(loop->skipReasonText(), u"Outro sistema de arquivos"_s);
        EXPECT_EQ(other->skipReasonText(), u"Outro sistema de arquivos"_s);
        EXPECT_EQ(root->fileCount, 1);
        QStringList skipped = scanner.skippedPaths();
        skipped.sort();
        EXPECT_EQ(skipped, QStringList({tree + u"/a/loop"_s, tree + u"/tmp"_s}));
        // Ends the inner run here; going on would start yet another copy of the test.
        return;
    }
    // A trial run: systems that do not let a user create such a namespace skip the test instead of
    // failing it.
    if (QProcess::execute(u"unshare"_s, {u"-rm"_s, u"true"_s}) != 0)
        GTEST_SKIP() << "no mount namespace here";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORV_DISK_SCAN_IN_NAMESPACE"_s, dir.path());
    child.setProcessEnvironment(env);
    // The filter limits the new process to this one test. Its mounts exist in its own namespace
    // and vanish with it, so this process can remove the folder normally.
    child.start(u"unshare"_s, {u"-rm"_s, QCoreApplication::applicationFilePath(),
                               u"--gtest_filter=DiskScan.MountsBelowTheFolderAndBindLoopsAreNotEntered"_s});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

TEST_F(DiskScan, CancelAndNewerScansDropWhatTheOldScanDelivers)
{
    // Each of the 200 folders holds a skipped one, so a scan that should have been dropped would
    // give itself away by its long list.
    for (int i = 0; i < 200; ++i)
        writeFile(path(u"n%1/node_modules/x"_s.arg(i)), 100);
    // Every scan thread has ended and what it delivered has come in.
    const auto drained = [&] {
        // The order matters: once no scan is running, no further delivery can be posted, so
        // draining after that leaves nothing to arrive later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scanner.runningScans() == 0; }, 60000));
        test::drainPostedEvents();
    };
    scanner.scan(dir.path());
    scanner.cancel();
    EXPECT_EQ(scanner.state().kind, DiskScanState::Kind::idle);
    drained();
    EXPECT_EQ(scanner.state().kind, DiskScanState::Kind::idle) << "a cancelled scan never publishes";

    scanner.scan(dir.path());
    // Starts while the scan of the whole tree is under way and takes its place. The state must
    // show this root, before and after the old scan's threads have ended.
    const DiskNodePtr root = scanned(scanner, path(u"n0"_s));
    drained();
    EXPECT_EQ(scanner.skippedPaths(), QStringList{path(u"n0/node_modules"_s)}) << "only the newest scan's folders";
    EXPECT_EQ(scanner.state().root, root);
}

TEST(ScanProgressCoalescer, DeliversFirstVisitThenAtMostEveryIntervalAndOnFlush)
{
    // The clock counts nanoseconds and moves only when the test moves it. It starts just above
    // zero, so the first delivery cannot come from an interval having passed.
    quint64 now = 5;
    QList<ScanDelivery> got;
    ScanProgressCoalescer c([&got](ScanDelivery d) { got.append(d); }, [&now] { return now; });
    // A skipped folder alone sends nothing; it waits for the visit that follows and goes out with
    // it.
    c.recordSkipped(u"/t/a"_s);
    c.recordVisit(100, u"one"_s);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].items, 1);
    EXPECT_EQ(got[0].skipped, QStringList{u"/t/a"_s});
    now += 50'000'000;
    c.recordSkipped(u"/t/b"_s);
    c.recordVisits(3, 30, u"four"_s);
    EXPECT_EQ(got.size(), 1) << "50 ms later: held back";
    // Now 200 ms after the first delivery, so the next visit is let through.
    now += 150'000'000;
    c.recordVisit(1, u"five"_s);
    ASSERT_EQ(got.size(), 2);
    // Items and bytes are running totals that include the visits held back: 1 + 3 + 1 items and
    // 100 + 30 + 1 bytes. Skipped folders are sent once only, so /t/a is not repeated.
    EXPECT_EQ(got[1].items, 5);
    EXPECT_EQ(got[1].bytes, 131);
    EXPECT_EQ(got[1].path, u"five"_s);
    EXPECT_EQ(got[1].skipped, QStringList{u"/t/b"_s});
    c.recordSkipped(u"/t/c"_s);
    // Sends what is waiting without regard to the interval, so folders skipped at the end of a
    // scan are not lost.
    c.flush();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[2].skipped, QStringList{u"/t/c"_s});
}

TEST(ScanDeliveries, CountOnlyWhileScanningAndSkippedPathsStopAtTheCap)
{
    QTemporaryDir dir;
    DiskScanService scanner;
    scanner.scan(dir.path());
    const int generation = scanner.scanGeneration();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanner.state().kind == DiskScanState::Kind::done; }));
    const DiskNodePtr root = scanner.state().root;

    QStringList many;
    for (int i = 0; i < 250; ++i)
        many.append(u"/p%1"_s.arg(i));
    // The generation is the current one, so the skipped folders are still taken, the first 200 of
    // 250, though the scan is already done and its result stays.
    scanner.applyDelivery(generation, {99, 9, u"late"_s, many});
    EXPECT_EQ(scanner.state().root, root) << "a late delivery never replaces the result";
    EXPECT_EQ(scanner.skippedPaths().size(), DiskScanService::kMaxSkippedPaths);
    EXPECT_EQ(scanner.skippedPaths().last(), u"/p199"_s);

    scanner.applyDelivery(generation - 1, {1, 1, u"old"_s, {u"/old"_s}});
    EXPECT_FALSE(scanner.skippedPaths().contains(u"/old"_s)) << "an older scan's delivery is dropped whole";
}

// Deliveries used to queue up behind a held-up GUI thread and arrive as a burst.
TEST(ScanDeliveries, OnesWaitingForTheGuiThreadArriveAsOneKeepingEverySkippedFolder)
{
    ScanDeliveryMailbox mailbox;
    // True means the mailbox was empty and the caller has to post a wake-up. False means one is
    // already on its way and will collect this delivery too.
    EXPECT_TRUE(mailbox.put({10, 100, u"a"_s, {u"/s1"_s}}));
    EXPECT_FALSE(mailbox.put({20, 200, u"b"_s, {}}));
    EXPECT_FALSE(mailbox.put({30, 300, u"c"_s, {u"/s2"_s, u"/s3"_s}}));
    const ScanDelivery got = mailbox.take();
    // The counts are running totals, so the newest replaces the older ones and nothing is added
    // up. The skipped folders are news each time and are joined in order.
    EXPECT_EQ(got.items, 30);
    EXPECT_EQ(got.bytes, 300);
    EXPECT_EQ(got.path, u"c"_s);
    EXPECT_EQ(got.skipped, (QStringList{u"/s1"_s, u"/s2"_s, u"/s3"_s}));
    EXPECT_TRUE(mailbox.put({40, 400, u"d"_s, {}})) << "taken: the next one is posted again";
    EXPECT_TRUE(mailbox.take().skipped.isEmpty());
}

TEST(DiskNodeTree, OrderingAggregatesAndRemoval)
{
    const auto file = [](const QString &name, qint64 size, bool link = false) {
        DiskNode::Fields f;
        f.size = size;
        f.isSymlink = link;
        return DiskNode::makeChild(name, f);
    };
    const auto folder = [](const QString &name) { return DiskNode::makeChild(name, folderFields()); };
    DiskNodePtr root = DiskNode::make(u"/r"_s, folderFields());
    DiskNodePtr sub = folder(u"Tools.app"_s);
    DiskNodePtr gone = folder(u"gone"_s);
    root->appendChild(file(u"Photo.JPG"_s, 30));
    root->appendChild(file(u"x.jpg"_s, 30));
    root->appendChild(sub);
    root->appendChild(gone);
    sub->appendChild(file(u"README"_s, 50));
    sub->appendChild(file(u".bashrc"_s, 5));
    DiskNodePtr link = file(u"notes.txt"_s, 4, true);
    sub->appendChild(link);
    for (int i = 0; i < 3; ++i)
        gone->appendChild(file(u"g%1"_s.arg(i), 10));
    gone->appendChild(folder(u"e1"_s));
    gone->appendChild(folder(u"e2"_s));
    root->propagateSizes();
    root->propagateCounts();

    // Photo.JPG and x.jpg give 30 each, Tools.app 50 + 5 + 4 and gone 3 × 10, in all 149. The
    // folders are the two at the top and the two empty ones in gone.
    EXPECT_EQ(root->size, 149);
    EXPECT_EQ(root->fileCount, 8);
    EXPECT_EQ(root->folderCount, 4);
    // Tools.app is a folder, and a folder has no extension even when its name contains a dot.
    EXPECT_EQ(sub->extensionKey(), QString());
    EXPECT_EQ(sub->children()[1]->extensionKey(), QString()) << "a leading dot is no extension";
    EXPECT_EQ(sub->path(), u"/r/Tools.app"_s);

    const auto sorted = root->sortedChildren();
    // Tools.app leads with 59. The other three tie at 30, so gone, appended last, comes last.
    EXPECT_EQ(sorted[0], sub);
    EXPECT_EQ(sorted[1]->name(), u"Photo.JPG"_s) << "equal sizes keep listing order";
    EXPECT_EQ(sorted[2]->name(), u"x.jpg"_s);
    EXPECT_EQ(sorted[3], gone);
    EXPECT_TRUE(root->sortedChildren(0).empty());
    EXPECT_EQ(root->sortedChildren(99).size(), 4u);
    EXPECT_EQ(root->collectLargestFiles(2)[0]->name(), u"README"_s);
    // Asked of a file instead of a folder, the list holds the file itself.
    EXPECT_EQ(link->collectLargestFiles(1).front(), link);

    const auto extensions = root->aggregateByExtension();
    ASSERT_EQ(extensions.size(), 2u);
    // Extensions are compared in lower case, so .JPG and .jpg form one group of 60 bytes. Files
    // without an extension are in no group.
    EXPECT_EQ(extensions[0], (ExtensionAggregate{u"jpg"_s, 60, 2}));
    EXPECT_EQ(extensions[1], (ExtensionAggregate{u"txt"_s, 4, 1}));

    EXPECT_TRUE(gone->removeFromTree());
    // All ancestors lose the removed branch: 30 bytes, 3 files, and 3 folders, since gone counts
    // along with the two inside it.
    EXPECT_EQ(root->size, 119);
    EXPECT_EQ(root->fileCount, 5);
    EXPECT_EQ(root->folderCount, 1);
    EXPECT_EQ(gone->path(), u"/r/gone"_s) << "a detached node keeps its path";
    EXPECT_EQ(gone->children().size(), 5u);
    // There is no parent to leave, either because the node was already taken out or because it is
    // the root.
    EXPECT_FALSE(gone->removeFromTree());
    EXPECT_FALSE(root->removeFromTree());
}

// The scan's thread keeps the root's summary ready for the GUI thread; every answer
// from it must be the walk's own, and a removal below must not leave it stale.
TEST(DiskNodeTree, CachedSummaryAnswersLikeAWalkAndRemovalDropsIt)
{
    const auto file = [](const QString &name, qint64 size) {
        DiskNode::Fields f;
        f.size = size;
        return DiskNode::makeChild(name, f);
    };
    DiskNodePtr root = DiskNode::make(u"/r"_s, folderFields());
    DiskNodePtr big = DiskNode::makeChild(u"big"_s, folderFields());
    root->appendChild(big);
    for (int i = 0; i < 30; ++i)
        root->appendChild(file(u"f%1.TXT"_s.arg(i), 100 + i % 4)); // ties kept in walk order
    big->appendChild(file(u"huge.iso"_s, 5000));
    root->propagateSizes();
    root->propagateCounts();

    const auto names = [](const std::vector<DiskNodePtr> &nodes) {
        QStringList out;
        for (const DiskNodePtr &n : nodes)
            out.append(n->name());
        return out;
    };
    // Collected before the cache exists, so these lists come from a real walk and can serve as the
    // reference.
    const QStringList walked10 = names(root->collectLargestFiles(10));
    const QStringList walked40 = names(root->collectLargestFiles(40));
    const auto walkedExtensions = root->aggregateByExtension();
    // Keeps 20 files. A request for 10 can be answered from them, while one for 40 cannot, as the
    // tree holds 31.
    root->cacheFileSummary(20);
    EXPECT_EQ(names(root->collectLargestFiles(10)), walked10);
    EXPECT_EQ(names(root->summarizeFiles(10).largest), walked10);
    EXPECT_EQ(names(root->collectLargestFiles(40)), walked40) << "a longer list than kept is walked";
    EXPECT_EQ(root->aggregateByExtension(), walkedExtensions);

    ASSERT_TRUE(big->removeFromTree());
    EXPECT_NE(root->collectLargestFiles(1).front()->name(), u"huge.iso"_s);
    // huge.iso must be gone from the groups too. The sizes left are 30 × 100 plus 43 from the
    // remainders: seven rounds of 0 + 1 + 2 + 3, then 0 + 1.
    EXPECT_EQ(root->aggregateByExtension(), (std::vector<ExtensionAggregate>{{u"txt"_s, 3043, 30}}));
}

TEST(DiskNodeTree, DeepChainFreesWithoutRecursion)
{
    DiskNodePtr root = DiskNode::make(u"/deep"_s, folderFields());
    // A plain pointer is enough to mark the end of the chain, because each node is owned by its
    // parent once appended.
    DiskNode *tip = root.get();
    for (int i = 0; i < 200'000; ++i) {
        DiskNodePtr next = DiskNode::makeChild(u"d"_s, folderFields());
        tip->appendChild(next);
        tip = next.get();
    }
    // The count has to cope with the same depth of 200,000 levels.
    root->propagateCounts();
    EXPECT_EQ(root->folderCount, 200'000);
    root.reset(); // would overflow the stack if each node freed its children recursively
}

// The walkers of a scan meet the names of one file in any order and at the same time:
// exactly one of them keeps the blocks, and every other learns which one.
TEST(DiskHardLinkSet, OneFirstNamePerFileWhateverTheWalkersRace)
{
    constexpr int kWalkers = 8;
    constexpr ino_t kFiles = 20'000;
    DiskHardLinkSet set;
    // Sized before the threads start, and each walker writes only to its own entry, so these
    // results need no lock. The set is the only thing they share.
    std::vector<std::vector<ino_t>> won(kWalkers);
    std::vector<std::vector<std::pair<ino_t, QByteArray>>> told(kWalkers);
    std::vector<std::thread> walkers;
    for (int w = 0; w < kWalkers; ++w) {
        walkers.emplace_back([&, w] {
            for (ino_t i = 0; i < kFiles; ++i) {
                // Each walker its own order; two devices that reuse inode numbers.
                const ino_t inode = (i * 7919 + ino_t(w) * 104'729) % kFiles;
                const dev_t device = inode % 2;
                DiskHardLinkSet::Name first;
                // A claim that succeeds makes this walker's name the first. One that fails fills
                // in the name that already holds the file, and that is kept for the comparison at
                // the end.
                if (set.claim(device, inode, {nullptr, u"/w"_s, QByteArray::number(w)}, &first))
                    won[std::size_t(w)].push_back(inode);
                else
                    told[std::size_t(w)].emplace_back(inode, first.name);
            }
        });
    }
    // The results may be read only after every thread has ended.
    for (std::thread &walker : walkers)
        walker.join();

    std::map<ino_t, QByteArray> winner;
    for (int w = 0; w < kWalkers; ++w) {
        // emplace refuses a key that is already there, so a second winner for the same file shows
        // up here.
        for (ino_t inode : won[std::size_t(w)])
            EXPECT_TRUE(winner.emplace(inode, QByteArray::number(w)).second) << "two first names of " << inode;
    }
    // Together with the check for double winners this means one first name for each of the 20,000
    // files, none left without.
    EXPECT_EQ(winner.size(), std::size_t(kFiles));
    EXPECT_EQ(set.size(), qsizetype(kFiles));
    for (const auto &names : told) {
        for (const auto &[inode, name] : names)
            ASSERT_EQ(name, winner[inode]) << inode;
    }
    // With no parent the path is put together from the folder's path and the name.
    EXPECT_EQ((DiskHardLinkSet::Name{nullptr, u"/w"_s, "3"}.path()), u"/w/3"_s);
}
