/*
 * Checks that a folder listing has the right entries, order and details, and that sorting, file
 * actions and name rules hold. Most cases build a small tree with put() and folder(), give a
 * FileItemProvider one of its folders, start a load and wait for loadFinished, then compare
 * items() with a literal list or with entries read one by one through FileItem::fromPath. The sort
 * cases need no disk and hold sortFileItems against std::stable_sort. Loads and folder notices
 * finish through the Qt event loop, so a test has to let the loop run before it looks at the
 * result.
 */
#include "files/FileItemProvider.h"
#include "files/FileNames.h"
#include "files/FileSort.h"
#include "files/FileTags.h"
#include "support/EventDrain.h"
#include "support/ManualTimerSource.h"
#include "support/QtPrinters.h"
#include "files/FilesTestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <random>
#include <sys/xattr.h>
#include <unistd.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Keeps the list's order, so comparing two results checks which names are there and how they are
// sorted in one step.
QStringList namesOf(const QList<FileItem> &items)
{
    QStringList out;
    for (const FileItem &item : items)
        out.append(item.name);
    return out;
}

class Listing : public test::TempTree {
protected:
    // Lists and waits for the result.
    static void loadAndWait(FileItemProvider &p)
    {
        // The spy has to be connected before load(). Its wait() counts signals that arrive while
        // it runs, so this relies on the load finishing through the event loop and not inside the
        // call. A failed ASSERT ends this helper, not the test that called it.
        QSignalSpy done(&p, &FileItemProvider::loadFinished);
        p.load();
        ASSERT_TRUE(done.wait(10000));
    }
};

TEST_F(Listing, FoldersComeFirstAndNamesIgnoreCaseButNotNumbers)
{
    put(u"dir/A.txt"_s);
    folder(u"dir/b"_s);
    put(u"dir/item10"_s);
    put(u"dir/Item2"_s);
    put(u"dir/item1"_s);
    FileItemProvider provider(path(u"dir"_s));
    loadAndWait(provider);
    // The folder b leads although A.txt sorts before it by name. Digits compare one at a time, so
    // item10 comes before Item2 because 1 is less than 2; a comparison that minded case would put
    // Item2 ahead of item1.
    EXPECT_EQ(namesOf(provider.items()), (QStringList{u"b"_s, u"A.txt"_s, u"item1"_s, u"item10"_s, u"Item2"_s}));

    provider.sortOrder = FileSortOrder::descending;
    EXPECT_EQ(namesOf(provider.items()).first(), u"b"_s); // unchanged until sortItems()
    provider.sortItems();
    // Descending turns round the files but not the rule that folders lead, so b keeps the first
    // row.
    EXPECT_EQ(namesOf(provider.items()), (QStringList{u"b"_s, u"Item2"_s, u"item10"_s, u"item1"_s, u"A.txt"_s}));
}

// A big folder lists its names first and reads sizes, dates and tags afterwards; what
// it ends with must be what reading every entry by path gives, in the same order.
class BigListing : public Listing {
protected:
    // Makes 50 files more than kDetailsLaterFrom, so that the load takes the route that shows
    // names before details. The folder, the launcher and the link to a folder add kinds whose type
    // and directory flag a name alone does not settle.
    void SetUp() override
    {
        Listing::SetUp();
        folder(u"big/sub"_s);
        for (qsizetype i = 0; i < FileItemProvider::kDetailsLaterFrom + 50; ++i) {
            const QByteArray name = QFile::encodeName(path(u"big/Item %1.txt"_s.arg(i)));
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            // Gives sizes from 0 to 600 without writing data: i = 6 gives 600 and i = 7 starts
            // again at 0. Many files therefore share a size, which the sort by size has to cope
            // with.
            ASSERT_EQ(::ftruncate(fd, i % 7 * 100), 0);
            ::close(fd);
        }
        put(u"big/launcher.desktop"_s, "[Desktop Entry]");
        ASSERT_TRUE(QFile::link(path(u"big/sub"_s), path(u"big/to-sub"_s)));
        ASSERT_TRUE(FileTags::setTags(path(u"big/Item 7.txt"_s), {u"Azul"_s}).has_value());
    }

    // Lists, keeping the items of the first change (the names) beside the final ones.
    QList<FileItem> listNamesFirst(FileItemProvider &provider, const std::function<void()> &onNames = {})
    {
        // Filled at the first itemsChanged that finds rows in the provider and left alone after
        // that, so it holds the listing as it stood before the details came.
        QList<FileItem> names;
        bool wasFilling = false;
        // Ends the connection when this function returns. The lambda refers to locals of this
        // call, so it must not outlive them if the provider reports another change later.
        QObject context;
        QObject::connect(&provider, &FileItemProvider::itemsChanged, &context, [&] {
            // As names is filled before onNames runs, an itemsChanged caused by onNames itself,
            // for instance by a new sort, returns here and does not run the callback again.
            if (!names.isEmpty())
                return;
            names = provider.items();
            wasFilling = provider.isFillingDetails();
            if (onNames)
                onNames();
        });
        loadAndWait(provider);
        // The two flags together fix the order of events: details were still being read when the
        // names appeared, and were complete by the time loadFinished came.
        EXPECT_TRUE(wasFilling);
        EXPECT_FALSE(provider.isFillingDetails());
        return names;
    }
};

TEST_F(BigListing, NamesComeFirstAndTheDetailsMatchAReadOfEachPath)
{
    FileItemProvider provider(path(u"big"_s));
    const QList<FileItem> names = listNamesFirst(provider);
    const QList<FileItem> items = provider.items();
    // The 53 are the 50 files above the threshold plus sub, launcher.desktop and to-sub.
    ASSERT_EQ(items.size(), FileItemProvider::kDetailsLaterFrom + 53);
    ASSERT_EQ(namesOf(names), namesOf(items)) << "the details never move a row";
    EXPECT_EQ(names.at(1).size, 0) << "sizes are not read before the names show";
    EXPECT_EQ(items.first().name, u"sub"_s);

    QList<FileItem> byPath;
    for (const FileItem &item : items)
        byPath.append(FileItem::fromPath(item.path));
    // byPath was filled in the provider's row order, and a stable sort leaves a list alone that is
    // already in order. If the names still agree after this, the provider's rows were sorted by
    // the same rule, and row i of both lists is the same entry.
    sortFileItems(byPath, FileSortField::name, FileSortOrder::ascending);
    EXPECT_EQ(namesOf(items), namesOf(byPath));
    // Compares field by field because == on FileItem does not look at all of them: two items that
    // differ in size still count as equal, as ItemsDescribeWhatTheyAre shows.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const FileItem &got = items.at(i);
        const FileItem &want = byPath.at(i);
        SCOPED_TRACE(got.name.toStdString());
        EXPECT_EQ(got.path, want.path);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.modifiedDate, want.modifiedDate);
        EXPECT_EQ(got.createdDate, want.createdDate);
        EXPECT_EQ(got.fileType, want.fileType);
        EXPECT_EQ(got.isDirectory, want.isDirectory);
        EXPECT_EQ(got.tags, want.tags);
        EXPECT_EQ(got.fileExtension, want.fileExtension);
    }
}

// Sorting by size while only the names are there used to leave the rows in the order
// of sizes not yet read.
TEST_F(BigListing, ASortBySizeChosenBeforeTheDetailsHoldsOnceTheyArrive)
{
    FileItemProvider provider(path(u"big"_s));
    // The callback runs inside the first itemsChanged, when the sizes are still to come. The
    // provider has to sort again by the chosen field once they are read, or the rows would keep an
    // order made without them.
    listNamesFirst(provider, [&] {
        provider.sortField = FileSortField::size;
        provider.sortOrder = FileSortOrder::descending;
        provider.sortItems();
    });
    const QList<FileItem> items = provider.items();
    EXPECT_EQ(items.first().fileType, FileItemType::folder);
    // Starts at 2 so that the first pair compared is rows 1 and 2. Row 0 is the folder, which
    // leads whatever its size.
    for (qsizetype i = 2; i < items.size(); ++i)
        ASSERT_GE(items.at(i - 1).size, items.at(i).size) << "row " << i;
}

// Names are decoded in chunks while the folder is still being read, into buffers sized
// from the folder's own size; a folder whose names outgrow them (long names on tmpfs,
// which counts 20 bytes an entry) finishes reading first. Either way the rows must be
// what a read of each path gives, in the same order.
TEST_F(Listing, ChunksDecodedWhileReadingGiveTheRowsOfAReadByPath)
{
    // The directory is removed with this object at the end of the test. Where none can be made
    // under /dev/shm, the long names go into the test tree, so both cases run either way.
    QTemporaryDir shm(u"/dev/shm/orv-listing-XXXXXX"_s);
    const struct {
        const char *name;
        QString folder;
        QString pattern;
    } cases[] = {
        {"short names", path(u"short"_s), u"%1"_s},
        {"long names", shm.isValid() ? shm.path() : path(u"long"_s), u"a rather long name for entry %1.TXT"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(c.folder);
        for (int i = 0; i < 9001; ++i) {
            // Every third name gets a second ending: i = 2 gives "2.Md" in the short case and "a
            // rather long name for entry 2.TXT.Md" in the long one. The rows thus mix names with
            // no extension, with one and with two, in mixed case.
            const QString name = i % 3 == 2 ? c.pattern.arg(i) + u".Md"_s : c.pattern.arg(i);
            const int fd = ::open(QFile::encodeName(c.folder + u'/' + name).constData(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        FileItemProvider provider(c.folder);
        loadAndWait(provider);
        const QList<FileItem> items = provider.items();
        QList<FileItem> byPath;
        for (const FileItem &item : items)
            byPath.append(FileItem::fromPath(item.path));
        sortFileItems(byPath, FileSortField::name, FileSortOrder::ascending);
        // An ASSERT, since the loop below reads both lists by the same index and needs them to be
        // equally long and in the same order.
        ASSERT_EQ(namesOf(items), namesOf(byPath));
        for (qsizetype i = 0; i < items.size(); ++i) {
            ASSERT_EQ(items.at(i).fileExtension, byPath.at(i).fileExtension) << items.at(i).name.toStdString();
            ASSERT_EQ(items.at(i).fileType, byPath.at(i).fileType) << items.at(i).name.toStdString();
        }
    }
}

// Sorts `items` by `field` and compares the order of ids with a stable sort that puts
// folders first and orders the rest by `less`.
template <typename Less>
void expectOrderLikeStableSort(const QList<FileItem> &items, FileSortField field, FileSortOrder order, Less less)
{
    QList<FileItem> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [&](const FileItem &a, const FileItem &b) {
        // Worked out apart from `less`, so folders lead in both directions and `order` acts within
        // the folders and within the rest.
        const bool af = a.fileType == FileItemType::folder, bf = b.fileType == FileItemType::folder;
        if (af != bf)
            return af;
        // Descending swaps the arguments instead of negating the result. Negating would make two
        // equal keys each come before the other, which std::stable_sort does not allow; swapping
        // leaves them equal, so they keep the order of the input.
        return order == FileSortOrder::ascending ? less(a, b) : less(b, a);
    });
    QList<FileItem> sorted = items;
    sortFileItems(sorted, field, order);
    // Compares ids and not sort keys: rows with equal keys look alike by key, and the id is what
    // shows that two of them changed places.
    QStringList got, want;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        got.append(sorted.at(i).id);
        want.append(expected.at(i).id);
    }
    EXPECT_EQ(got, want);
}

// The order of a big list is worked out in chunks side by side and merged; it must be
// the stable order, equal keys keeping the listing's order across chunk boundaries.
TEST(FileSort, ABigListSortsStablyAcrossItsChunks)
{
    // A fixed seed gives the same list on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const QStringList extensions{u"txt"_s, u"md"_s, u"c"_s, u""_s, u"zip"_s};
    QList<FileItem> items;
    for (int i = 0; i < 40000; ++i) {
        FileItem item;
        // The id is the item's place in the unsorted list. Within a run of equal keys the ids must
        // therefore rise, in descending order too.
        item.id = QString::number(i);
        // Five extensions over 40000 items leave thousands of equal keys each, enough for runs of
        // ties to reach across chunks.
        item.fileExtension = extensions.at(int(rng() % 5));
        item.fileType = rng() % 9 == 0 ? FileItemType::folder : FileItemType::file;
        items.append(item);
    }
    for (const FileSortOrder order : {FileSortOrder::ascending, FileSortOrder::descending})
        expectOrderLikeStableSort(items, FileSortField::type, order,
                                  [](const FileItem &a, const FileItem &b) { return a.fileExtension < b.fileExtension; });
}

// Without a collating locale, names are ordered by their case-folded units through
// packed keys of the units after the prefix all names share; names that tie there,
// share more than that prefix, end inside it or differ only by case must still come
// out as the plain case-folded comparison orders them.
TEST(FileSort, NamesInTheCLocaleOrderAsTheirCaseFoldedUnits)
{
    // The default locale belongs to the whole process, so it is saved here and put back at the
    // end. The checks in between are EXPECTs, which do not return early and skip that step.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    std::mt19937 rng(11);
    // Holds letters in both cases, digits, punctuation and characters beyond ASCII, one of which,
    // U+4E2D, does not fit in a single byte.
    const QString alphabet = u"aAbB.-19\u00e9\u00c9\u00df\u4e2d"_s;
    // Folded, all four begin with "fil", and "fil" with nothing added ends right where the shared
    // part does. "file-" and "File-" followed by the same letters tie and must keep the order of
    // the input.
    const QStringList prefixes{u"file-"_s, u"File-"_s, u"file-12345678"_s, u"fil"_s};
    for (const int count : {50, 30000}) {
        SCOPED_TRACE(count);
        QList<FileItem> items;
        for (int i = 0; i < count; ++i) {
            FileItem item;
            item.name = prefixes.at(int(rng() % 4));
            // Adds 0 to 12 characters, so some names are a bare prefix and others differ only far
            // to the right.
            for (int n = int(rng() % 13); n > 0; --n)
                item.name += alphabet.at(int(rng() % alphabet.size()));
            item.id = QString::number(i);
            item.fileType = rng() % 11 == 0 ? FileItemType::folder : FileItemType::file;
            items.append(item);
        }
        for (const FileSortOrder order : {FileSortOrder::ascending, FileSortOrder::descending})
            expectOrderLikeStableSort(items, FileSortField::name, order, [](const FileItem &a, const FileItem &b) {
                return a.name.toCaseFolded() < b.name.toCaseFolded();
            });
    }
    QLocale::setDefault(previous);
}

TEST_F(Listing, HiddenEntriesShowOnlyWhenAskedFor)
{
    put(u"dir/visible.txt"_s);
    put(u"dir/.profile"_s);
    folder(u"dir/.git"_s);
    FileItemProvider provider(path(u"dir"_s));
    loadAndWait(provider);
    EXPECT_EQ(namesOf(provider.items()), QStringList{u"visible.txt"_s});
    // Changing the flag is followed by a new load, which is what brings the hidden entries into
    // items().
    provider.showHidden = true;
    loadAndWait(provider);
    EXPECT_EQ(namesOf(provider.items()), (QStringList{u".git"_s, u".profile"_s, u"visible.txt"_s}));
    EXPECT_TRUE(provider.items().first().isHidden);
}

TEST_F(Listing, AChangeMadeByAnotherProgramShowsUp)
{
    put(u"dir/a.txt"_s);
    test::ManualTimerSource timers;
    const std::chrono::milliseconds debounce(FileItemProvider::kReloadDebounceMs);
    // The provider takes its time from `timers`, so the debounce ends when the test calls
    // advance() and not after a real delay.
    FileItemProvider provider(path(u"dir"_s), nullptr, &timers);
    loadAndWait(provider);
    ASSERT_TRUE(provider.isWatching());
    // The kernel queues the notice as the file is written; one turn of the loop reads it.
    put(u"dir/new.txt"_s);
    QCoreApplication::processEvents();
    // Ends the debounce, which starts a reload. The listing itself still runs on its own, so the
    // next line waits for the rows.
    timers.advance(debounce);
    EXPECT_TRUE(QTest::qWaitFor([&] { return provider.items().size() == 2; }, 5000));
    EXPECT_EQ(namesOf(provider.items()), (QStringList{u"a.txt"_s, u"new.txt"_s}));

    // A burst of changes ends in one listing after the last of them.
    QSignalSpy listings(&provider, &FileItemProvider::loadFinished);
    for (int i = 0; i < 10; ++i)
        put(u"dir/burst%1"_s.arg(i));
    QCoreApplication::processEvents();
    timers.advance(debounce);
    // Two files from before and ten from the burst make 12.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.items().size() == 12; }, 5000));
    // Moves well past another debounce so that a late reload would be counted as well. One listing
    // per change would give ten; the check allows two.
    timers.advance(debounce * 2);
    test::drainPostedEvents();
    EXPECT_LE(listings.size(), 2);
}

// The C library's English message used to reach the window.
TEST_F(Listing, AFolderThatCannotBeListedSaysWhyInPortuguese)
{
    FileItemProvider provider(path(u"dir"_s));
    folder(u"dir"_s);
    put(u"dir/a"_s);
    QSignalSpy done(&provider, &FileItemProvider::loadFinished);
    // navigate() starts a listing by itself, and a failed one reports loadFinished too, so waiting
    // on the signal works in both cases.
    provider.navigate(path(u"missing"_s));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(provider.items().isEmpty());
    EXPECT_EQ(provider.error(), u"Arquivo ou pasta inexistente"_s);
    EXPECT_FALSE(provider.isLoading());
    EXPECT_FALSE(provider.isWatching());
}

TEST_F(Listing, ItemsDescribeWhatTheyAre)
{
    folder(u"repo/.git"_s);
    put(u"Archive.TAR.GZ"_s);
    put(u"notes"_s);
    put(u"app.desktop"_s);
    ASSERT_TRUE(QFile::link(path(u"repo"_s), path(u"link"_s)));
    ASSERT_TRUE(FileTags::setTags(path(u"notes"_s), {u"Vermelho"_s, u"Azul"_s}).has_value());

    const FileItem link = FileItem::fromPath(path(u"link"_s));
    // A link keeps its own type while isDirectory follows its target, here the folder repo.
    EXPECT_EQ(link.fileType, FileItemType::symlink);
    EXPECT_TRUE(link.isDirectory);
    EXPECT_EQ(link.typeDescription(), u"Atalho"_s);
    EXPECT_NE(link.formattedSize(), u"--"_s);
    const FileItem gz = FileItem::fromPath(path(u"Archive.TAR.GZ"_s));
    // The extension is what follows the last dot, in lower case: "Archive.TAR.GZ" gives "gz". The
    // description puts it back in capitals.
    EXPECT_EQ(gz.fileExtension, u"gz"_s);
    EXPECT_EQ(gz.sfSymbol(), u"doc.zipper"_s);
    EXPECT_EQ(gz.typeDescription(), u"GZ"_s);
    const FileItem notes = FileItem::fromPath(path(u"notes"_s));
    EXPECT_EQ(notes.typeDescription(), u"Arquivo"_s);
    EXPECT_EQ(notes.sfSymbol(), u"doc.fill"_s);
    // Tags come back in the order they were set, not sorted.
    EXPECT_EQ(notes.tags, (QStringList{u"Vermelho"_s, u"Azul"_s}));
    EXPECT_EQ(FileItem::fromPath(path(u"repo"_s)).sfSymbol(), u"arrow.triangle.branch"_s);
    EXPECT_EQ(FileItem::fromPath(path(u"app.desktop"_s)).fileType, FileItemType::app);

    const FileItem member = FileItem::fromArchiveEntry(ArchiveEntry{u"docs/x.txt"_s, false, 5, {}, {}}, u"/a/b.zip"_s);
    // The id joins the archive's path and the entry's name with "#", while the path treats the
    // archive as if it were a folder.
    EXPECT_EQ(member.id, u"archive:///a/b.zip#docs/x.txt"_s);
    EXPECT_EQ(member.path, u"/a/b.zip/docs/x.txt"_s);
    EXPECT_FALSE(member.createdDate);
    FileItem other = member;
    other.size = 99;
    EXPECT_EQ(other, member);

    EXPECT_EQ(formattedByteCount(0), u"0 bytes"_s) << "an empty file, not \"Zero KB\"";
    EXPECT_EQ(formattedByteCount(532), u"532 bytes"_s);
    // Units are steps of 1000, so 1500000 bytes make 1.5 MB, written with a decimal comma; steps
    // of 1024 would give about 1.43.
    EXPECT_EQ(formattedByteCount(1'500'000), u"1,5 MB"_s);
}

TEST_F(Listing, FileActionsNeverReplaceAndValidateTypedNames)
{
    put(u"dir/a.txt"_s, "a");
    put(u"dir/b.txt"_s, "b");
    FileItemProvider provider(path(u"dir"_s));
    loadAndWait(provider);
    const FileItem a = FileItem::fromPath(path(u"dir/a.txt"_s));
    // A taken name is refused outright, with no number added, and the file that holds it keeps its
    // content.
    EXPECT_FALSE(provider.rename(a, u"b.txt"_s).has_value());
    EXPECT_EQ(read(u"dir/b.txt"_s), "b");
    for (const QString &bad : {u""_s, u"  "_s, u"."_s, u".."_s, u"x/y"_s})
        EXPECT_FALSE(provider.createFolder(bad).has_value()) << bad.toStdString();
    // Spaces around the name are cut off, so the folder is called "Nova" and a second "Nova"
    // collides with it.
    ASSERT_TRUE(provider.createFolder(u"  Nova  "_s).has_value());
    EXPECT_TRUE(exists(u"dir/Nova"_s));
    EXPECT_FALSE(provider.createFolder(u"Nova"_s).has_value());

    ASSERT_TRUE(provider.duplicateItem(a).has_value());
    EXPECT_EQ(read(u"dir/a copy.txt"_s), "a");
    EXPECT_FALSE(provider.duplicateItem(a).has_value()); // "a copy.txt" is taken

    ASSERT_TRUE(provider.deleteItems({a}).has_value());
    EXPECT_FALSE(exists(u"dir/a.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files/a.txt"_s));
}

TEST(FileNameRules, CompareWholeComponentsAndNumberFreeNames)
{
    // Paths are compared by whole components: "/home/u2" begins with the text "/home/u" but names
    // a sibling. A trailing slash makes no difference.
    EXPECT_TRUE(FileNames::isSameOrUnder(u"/home/u/x"_s, u"/home/u"_s));
    EXPECT_TRUE(FileNames::isSameOrUnder(u"/home/u/"_s, u"/home/u"_s));
    EXPECT_FALSE(FileNames::isSameOrUnder(u"/home/u2"_s, u"/home/u"_s));
    EXPECT_FALSE(FileNames::isSameOrUnder(u"/a/bc"_s, u"/a/b"_s));

    QSet<QString> taken{u"report.pdf"_s, u"report (2).pdf"_s, u"Notes"_s};
    // Numbering starts at 2 and goes before the last extension; as "report (2).pdf" is in the set,
    // 3 is the first free one.
    EXPECT_EQ(FileNames::collisionFreeName(u"report.pdf"_s, taken), u"report (3).pdf"_s);
    EXPECT_EQ(FileNames::collisionFreeName(u"Notes"_s, taken), u"Notes (2)"_s);
    // The answer is added to `taken`, which is why the same call on the next line gets
    // "archive.tar (2).gz". The order of these calls matters.
    EXPECT_EQ(FileNames::collisionFreeName(u"archive.tar.gz"_s, taken), u"archive.tar.gz"_s);
    EXPECT_EQ(FileNames::collisionFreeName(u"archive.tar.gz"_s, taken), u"archive.tar (2).gz"_s);
    EXPECT_EQ(FileNames::sanitized(u"   "_s), u"Nova pasta"_s);
    EXPECT_EQ(FileNames::sanitized(u"a/b"_s), u"a_b"_s);

    QTemporaryDir dir;
    const QString wanted = dir.filePath(u"r.pdf"_s);
    ASSERT_TRUE(writeFileAtomically(wanted, "x").has_value());
    EXPECT_EQ(FileNames::uniqueDestination(wanted), dir.filePath(u"r 2.pdf"_s));
    // Takes "r 2.pdf" to "r 100.pdf". "r 101.pdf" is still free, so getting no answer below also
    // shows that the search stops by then.
    for (int n = 2; n <= 100; ++n)
        ASSERT_TRUE(writeFileAtomically(dir.filePath(u"r %1.pdf"_s.arg(n)), "x").has_value());
    EXPECT_FALSE(FileNames::uniqueDestination(wanted)); // every candidate taken: no answer, never the original
}

} // namespace
