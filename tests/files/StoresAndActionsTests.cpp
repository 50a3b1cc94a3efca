/*
 * Runs the stores, file information, clipboard forms, operations panel and batch file actions,
 * most of it against real files in a temporary tree. The Stores fixture supplies that tree and a
 * StoreWriter. Persistence is checked by building a second store over the same path and comparing
 * it with the first, with no flush in between, so saved data has to be readable at once. Batch
 * results are read back with QImage, qpdf and unzip instead of with the code that wrote them.
 */
#include "config/StoreWriter.h"
#include "files/BatchFileActions.h"
#include "files/ExplorerFolderViewStore.h"
#include "files/FavoritesStore.h"
#include "files/FileInfo.h"
#include "files/FileOperationCenter.h"
#include "files/FileOperationsPanelLogic.h"
#include "files/FilePasteboard.h"
#include "files/FilesTestSupport.h"
#include "files/SidebarLocationsStore.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QMimeData>
#include <QTest>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Gives each test its own temporary tree and its own writer, so neither files nor notices carry
// over from one test to the next.
class Stores : public test::TempTree {
protected:
    StoreWriter writer;
};

// Every store keeps a file it could not read exactly as it was, for the whole run.
TEST_F(Stores, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // Valid JSON in a shape the store does not accept, so it is the decoding that fails. The bytes
    // are kept for the comparison at the end.
    const QByteArray views = R"({"folders": {"/a": {"settings": {"viewMode": "grid"}}}})";
    put(u"views.json"_s, views);
    // Has to exist before the store, whose constructor already reads the file and logs the
    // failure.
    test::LogCapture log;
    // One writer serves both stores below, so its notices add up: one after the first store, two
    // after the second.
    StoreWriter notices;
    ExplorerFolderViewStore viewStore(path(u"views.json"_s), notices);
    EXPECT_TRUE(viewStore.fileIsUnreadable());
    EXPECT_TRUE(log.contains(u"config"_s, u"ExplorerFolderView: arquivo ilegível, preservado sem reescrita"_s));
    ASSERT_EQ(notices.keptNotices().size(), 1); // the window says so, as for every store
    EXPECT_EQ(notices.keptNotices().first().message,
              u"views.json não pôde ser lido (os dados não estão no formato esperado) e foi mantido como está. Até "
              "fechar o OrvaneTerm, alterações de exibição das pastas não serão salvas."_s);
    // This store drops the change altogether: the lookup that follows finds nothing for /b. The
    // favourites store further down keeps its change in memory instead.
    viewStore.save(ExplorerFolderViewSettings{}, u"/b"_s);
    EXPECT_FALSE(viewStore.settings(u"/b"_s));
    EXPECT_EQ(read(u"views.json"_s), views);

    // The notice has to name the missing field and the index of its element, here '0'.
    const QByteArray favorites = R"([{"id": "6F1C2E4A-0000-4000-8000-000000000001", "path": "/x", "name": "x",
                                     "icon": "doc.fill", "order": 0}])"; // no "isDirectory"
    put(u"favorites.json"_s, favorites);
    FavoritesStore favoriteStore(path(u"favorites.json"_s), path(u"home"_s), notices);
    EXPECT_TRUE(favoriteStore.fileIsUnreadable());
    ASSERT_EQ(notices.keptNotices().size(), 2);
    EXPECT_TRUE(notices.keptNotices().last().message.startsWith(
        u"favorites.json não pôde ser lido (falta o campo obrigatório 'isDirectory' em '0')"_s))
        << notices.keptNotices().last().message.toStdString();
    favoriteStore.add(path(u"views.json"_s));
    EXPECT_TRUE(favoriteStore.isFavorite(path(u"views.json"_s))); // in memory only
    EXPECT_EQ(read(u"favorites.json"_s), favorites);
}

TEST_F(Stores, FolderViewsAreKeyedByTheNormalisedFolderAndEvictTheOldest)
{
    // The limit of two folders makes the third save push one out.
    ExplorerFolderViewStore store(path(u"views.json"_s), writer, 2);
    ExplorerFolderViewSettings gallery;
    gallery.viewMode = ExplorerViewMode::gallery;
    gallery.thumbnailSize = 300; // stored as given, read back clamped
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The key is trimmed, "." and ".." are resolved and the final slash goes, so this text and
    // /Users/me/Projects are one folder.
    store.save(gallery, u"  /Users/me/./Projects/../Projects/ \n"_s, t0);
    EXPECT_EQ(store.settings(u"/Users/me/Projects"_s), gallery);
    // A folder inside an archive is keyed by the archive's path, not by the first argument; what
    // follows "#" is the inner path, empty here.
    EXPECT_EQ(ExplorerFolderViewStore::folderKey(u"/x"_s, u"/d/fotos.zip/"_s, std::nullopt), u"archive:/d/fotos.zip#"_s);
    // The explicit times, one second apart, decide who is oldest without depending on the clock.
    store.save({}, u"/b"_s, t0.addSecs(1));
    store.save({}, u"/c"_s, t0.addSecs(2)); // the oldest, /Users/me/Projects, goes
    EXPECT_FALSE(store.settings(u"/Users/me/Projects"_s));
    EXPECT_EQ(store.count(), 2);

    // /c is already stored, so this save replaces its entry.
    store.save(gallery, u"/c"_s, t0.addSecs(3));
    ExplorerFolderViewStore reread(path(u"views.json"_s), writer, 2);
    EXPECT_EQ(reread.settings(u"/c"_s)->thumbnailSize, 240);
}

TEST_F(Stores, FavouritesStartWithTheFoldersThatExist)
{
    // Only two of the default folders are made; the others have to be left out of the list.
    folder(u"home/Documents"_s);
    folder(u"home/Developer"_s);
    FavoritesStore store(path(u"favorites.json"_s), path(u"home"_s), writer);
    QStringList names;
    QList<int> orders;
    for (const FavoriteItem &f : store.favorites()) {
        names.append(f.name);
        orders.append(f.order);
    }
    EXPECT_EQ(names, (QStringList{u"Home"_s, u"Documentos"_s, u"Developer"_s}));
    EXPECT_EQ(orders, (QList<int>{0, 2, 4})); // a missing default leaves its gap
    folder(u"home/proj"_s);
    // The new entry goes to the end: the highest order so far is 4, so it gets 5.
    store.toggleFavorite(path(u"home/proj"_s));
    EXPECT_EQ(store.favorites().last().order, 5);
    EXPECT_EQ(store.favorites().last().icon, u"folder.fill"_s);
    store.rename(store.favorites().last().id, u"   "_s);
    // Blanks around the name are removed before it is stored.
    store.rename(store.favorites().last().id, u"  Docs "_s);
    EXPECT_EQ(store.favorites().last().name, u"Docs"_s);
    FavoritesStore reread(path(u"favorites.json"_s), path(u"home"_s), writer);
    EXPECT_EQ(reread.favorites(), store.favorites());
}

TEST(SidebarLocations, BrowsableMountsComeFromMountInfo)
{
    // In mountinfo the mount point is the fifth field and the file system type follows the lone
    // dash. The kernel writes a space in a path as the octal escape \040.
    const QString text = u"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         u"23 22 0:5 / /proc rw - proc proc rw\n"
                         u"24 22 8:17 / /run/media/me/My\\040Disk rw - vfat /dev/sdb1 rw\n"
                         u"25 22 0:30 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                         u"26 22 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"_s;
    const QList<MountEntry> mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 5);
    EXPECT_EQ(mounts.at(2).mountPoint, u"/run/media/me/My Disk"_s);
    QStringList browsable;
    // Parsing keeps all five mounts; the choice is made here. The type alone does not decide,
    // since the vfat disk under /run/media stays and the vfat at /boot/efi goes.
    for (const MountEntry &m : mounts) {
        if (isBrowsableMount(m))
            browsable.append(m.mountPoint);
    }
    EXPECT_EQ(browsable, (QStringList{u"/"_s, u"/run/media/me/My Disk"_s}));
}

TEST_F(Stores, FileInformationReadsWhatIsThere)
{
    put(u"a/b/x.txt"_s, "12345");
    put(u"a/.hidden/big"_s, QByteArray(100000, 'x'));
    // A relative target whose file does not exist. It has to be resolved from the link's own
    // folder, so ../lib/x seen from a/b becomes a/lib/x.
    ASSERT_TRUE(QFile::link(u"../lib/x"_s, path(u"a/b/link"_s)));
    const FileInfo file = FileInfo::read(path(u"a/b/x.txt"_s));
    EXPECT_EQ(file.byteSize, 5);
    EXPECT_EQ(file.kind, u"Documento de Texto"_s) << "the type in the interface's language, whatever the desktop's";
    EXPECT_TRUE(file.isWritable);
    EXPECT_EQ(FileInfo::read(path(u"a/b/link"_s)).symlinkDestination, path(u"a/lib/x"_s));
    const FileInfo folderInfo = FileInfo::read(path(u"a"_s));
    // The direct children b and .hidden make two; the files further down do not count.
    EXPECT_EQ(folderInfo.itemCount, 2); // hidden ones counted
    EXPECT_FALSE(folderInfo.byteSize);
    const FileInfo missing = FileInfo::read(path(u"nothing"_s));
    EXPECT_EQ(missing.kind, u"Documento"_s);
    // A missing path has size 0, while a folder has no size at all, so the two can be told apart.
    EXPECT_EQ(missing.byteSize, 0);
    EXPECT_FALSE(missing.posixPermissions);
    EXPECT_EQ(FileInfo::symbolicPermissions(0755), u"rwxr-xr-x"_s);
    // The set-user-ID bit is left out of the text, so 04755 reads like 0755.
    EXPECT_EQ(FileInfo::symbolicPermissions(04755), u"rwxr-xr-x"_s);
    EXPECT_EQ(FileInfo::symbolicPermissions(0), u"---------"_s);
    EXPECT_LT(FileInfo::directorySize(path(u"a"_s), {}), 100000); // the hidden folder is not counted
    // The callback asks to stop from the start, so nothing is added up.
    EXPECT_EQ(FileInfo::directorySize(path(u"a"_s), [] { return true; }), 0);
}

TEST(Pasteboards, FilesAndPathsInTheirClipboardForms)
{
    // The second path is the first one once "." is resolved, so three paths give two URLs.
    std::unique_ptr<QMimeData> data(FilePasteboard::mimeData({u"/a/x.txt"_s, u"/a/./x.txt"_s, u"/a/y z.txt"_s}));
    EXPECT_EQ(data->urls().size(), 2);
    // GNOME's format puts the operation on the first line and then one percent-encoded file URL
    // per line.
    EXPECT_EQ(data->data(u"x-special/gnome-copied-files"_s), QByteArray("copy\nfile:///a/x.txt\nfile:///a/y%20z.txt"));
    using F = PathPasteboard::Format;
    const QString home = u"/home/me"_s;
    EXPECT_EQ(PathPasteboard::string(home, F::homeRelativePath, home), u"~"_s);
    EXPECT_EQ(PathPasteboard::string(u"/home/me/a.txt"_s, F::homeRelativePath, home), u"~/a.txt"_s);
    // /home/meta begins with the same letters as /home/me but lies outside it, so the match has to
    // end at a path separator.
    EXPECT_EQ(PathPasteboard::string(u"/home/meta/a.txt"_s, F::homeRelativePath, home), u"/home/meta/a.txt"_s);
    EXPECT_EQ(PathPasteboard::string(u"/tmp/a b.txt"_s, F::fileURL, home), u"file:///tmp/a%20b.txt"_s);
}

TEST_F(Stores, ThePanelShowsWhatTheCentreIsDoing)
{
    FileOperationCenter center(path(u"journal.json"_s), nullptr, {}, writer);
    FileOperationsPanelLogic panel;
    EXPECT_TRUE(panel.state(center).isEmpty());
    put(u"src/a.txt"_s);
    folder(u"dst"_s);
    // A missing source does not stop the batch from being accepted; it turns up later as a failure
    // in the report.
    ASSERT_TRUE(center.enqueue(FileOperationKind::copy, {path(u"src/a.txt"_s), path(u"src/gone.txt"_s)}, path(u"dst"_s)));
    auto state = panel.state(center);
    // The state is read before the event loop runs again, so the batch is still active. Its title
    // counts both sources, the missing one included.
    ASSERT_TRUE(state.active);
    EXPECT_EQ(state.active->title, u"Copiar 2 item(ns) para dst"_s);
    EXPECT_FALSE(state.active->queueText);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !center.activeBatch(); }, 10000));
    state = panel.state(center);
    ASSERT_TRUE(state.report);
    // One of the two items failed, which is enough to offer the errors.
    EXPECT_FALSE(state.report->allGood);
    EXPECT_EQ(state.report->failuresButton, u"Ver erros"_s);
    // The panel only remembers whether the list is open; the lines appear in the next state that
    // is built.
    panel.toggleFailures();
    EXPECT_EQ(panel.state(center).report->failureLines, QStringList{u"\u2022 gone.txt: origem não existe mais"_s});
    // Closing drops the report and also folds the error list, so the next report starts closed.
    panel.closeReport(center);
    EXPECT_TRUE(panel.state(center).isEmpty());
    EXPECT_FALSE(panel.showsFailures());
}

TEST_F(Stores, BatchActionsWriteNewFilesBesideTheOldOnes)
{
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path(u"a.png"_s)));
    QImage blue(300, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path(u"b.png"_s)));

    // Stacking takes the wider image and adds the heights: 300 by 50 + 20 = 70. The red image is
    // centred, covering columns 100 to 199, so the corner is white background and (150, 25) is
    // red. notes.txt is not an image on disk and is passed over without failing the call.
    const auto stacked = BatchFileActions::combineImages({path(u"a.png"_s), path(u"b.png"_s), path(u"notes.txt"_s)},
                                                         BatchFileActions::CombineLayout::vertical, path(u"."_s),
                                                         u"combined"_s);
    ASSERT_TRUE(stacked.has_value());
    const QImage picture(*stacked);
    EXPECT_EQ(picture.size(), QSize(300, 70));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(150, 25), QColor(Qt::red));

    const auto converted = BatchFileActions::convertImages({path(u"a.png"_s)}, u"PNG"_s, path(u"."_s));
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->first(), path(u"a 2.png"_s)); // never over the input
    EXPECT_EQ(BatchFileActions::rotateImages({path(u"a.png"_s)}, 45, path(u"."_s)).error().description(),
              u"Informe graus múltiplos de 90."_s);
    // A quarter turn swaps the sides, from 100 x 50 to 50 x 100.
    const auto rotated = BatchFileActions::rotateImages({path(u"a.png"_s)}, -90, path(u"."_s));
    ASSERT_TRUE(rotated.has_value());
    EXPECT_EQ(QImage(rotated->first()).size(), QSize(50, 100));
    EXPECT_EQ(BatchFileActions::convertImages({path(u"a.png"_s)}, u"heic"_s, path(u"."_s)).error().description(),
              u"Formato não suportado: heic"_s);

    // Two hundred lines do not fit on one page, so the text has to run on to another.
    const auto text = BatchFileActions::generatePDF(QString(u"linha\n"_s).repeated(200), path(u"."_s), u"notas"_s);
    ASSERT_TRUE(text.has_value());
    const auto merged = BatchFileActions::mergeToPDF({*text, path(u"a.png"_s), path(u"notes.txt"_s)}, path(u"."_s),
                                                     u"merged"_s);
    ASSERT_TRUE(merged.has_value()) << merged.error().description().toStdString();
    QProcess pages;
    pages.start(u"qpdf"_s, {u"--show-npages"_s, *merged});
    ASSERT_TRUE(pages.waitForFinished());
    EXPECT_GE(pages.readAllStandardOutput().trimmed().toInt(), 3); // at least two text pages and the image

    // Equal names from two folders, which have to become two entries in one archive.
    put(u"x/a.txt"_s, "1");
    put(u"y/a.txt"_s, "2");
    const auto archive =
        BatchFileActions::compressToTemporaryZip({path(u"x/a.txt"_s), path(u"y/a.txt"_s)}, u"a/b"_s, path(u"tmp"_s));
    ASSERT_TRUE(archive.has_value());
    // The slash in the requested name "a/b" becomes an underscore, so the archive does not land in
    // a subfolder.
    EXPECT_TRUE(archive->filePath.endsWith(u"/a_b.zip"_s));
    folder(u"out"_s);
    const auto saved = BatchFileActions::saveTemporaryArchive(*archive, path(u"out"_s));
    ASSERT_TRUE(saved.has_value());
    // Saving also removes the temporary workspace. The mid() call cuts the tree's root and the
    // slash after it, because exists() takes a path relative to the tree.
    EXPECT_FALSE(exists(archive->workspacePath.mid(tmp.path().size() + 1)));
    QProcess list;
    list.start(u"unzip"_s, {u"-Z1"_s, *saved});
    ASSERT_TRUE(list.waitForFinished());
    // Compared unsorted: entries keep the order of the input, and the second a.txt is the one
    // renamed.
    EXPECT_EQ(list.readAllStandardOutput(), QByteArray("a.txt\na (2).txt\n"));
    // Hidden entries are listed too, so a partial file left behind by the save would show up.
    EXPECT_EQ(QDir(path(u"out"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"a_b.zip"_s});
    EXPECT_EQ(BatchFileActions::compressToTemporaryZip({}, u"x"_s, path(u"tmp"_s)).error().description(),
              u"Nada para comprimir."_s);
}

} // namespace
