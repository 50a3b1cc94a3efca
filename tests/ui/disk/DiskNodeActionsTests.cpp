// The node menu on real files in temporary folders: what it offers, the move to the
// Trash and the permanent delete (a link goes, its target stays; a folder holding a
// mount is refused before anything is removed), and the order of the callbacks.
#include "DiskTestTrees.h"

#include "support/QtPrinters.h"
#include "support/RecordingTabOperations.h"
#include "ui/disk/DiskNodeContextMenu.h"
#include "disk/VolumeInfo.h"
#include "ui/disk/DiskNodeRemoval.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace orv {
namespace {

using test::fileNode;
using test::folderNode;

// Creates the missing parent folders first, so one call can set up a nested path such as
// scan/victim/own.txt. The file is closed when `file` goes out of scope, so the bytes are on disk
// when the call returns. A failed ASSERT here leaves only this helper, not the test that called
// it.
void put(const QString &path, const QByteArray &bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// QFileInfo::exists() follows a link and is false when its target is missing. The second test
// counts such a link as present too, so a link left behind by a delete can't pass as gone.
bool present(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

TEST(DiskNodeMenuTest, OffersWhatTheNodeAllows)
{
    // The index given to `outline` below is the position in this list: 0 full, 1 empty, 2
    // Shot.PNG, 3 a.zip.
    const DiskNodePtr root = test::rootNode(
        QStringLiteral("/m"), {folderNode(QStringLiteral("full"), {fileNode(QStringLiteral("x"), 1)}),
                               folderNode(QStringLiteral("empty"), {}), fileNode(QStringLiteral("Shot.PNG"), 2048),
                               fileNode(QStringLiteral("a.zip"), 5)});
    DiskNodeContextMenu::Context context;
    // The callback does nothing; its being set is enough for the menu to offer the item that
    // enters a folder.
    context.onNavigate = [](const DiskNodePtr &) {};
    // Captures `context` and `root` by reference, so later changes to the callback or to a node
    // show in the next call. It also leaves `context.node` at the last child asked for.
    const auto outline = [&](int child) {
        context.node = root->children()[size_t(child)];
        return ExplorerMenu::outline(DiskNodeContextMenu::entries(context));
    };
    const QStringList folder = outline(0);
    EXPECT_EQ(folder.mid(0, 3), (QStringList{"Entrar em full", "Analisar em Nova Aba", "---"}));
    EXPECT_TRUE(folder.contains(QStringLiteral("Abrir no Explorer")));
    EXPECT_TRUE(folder.contains(QStringLiteral("Abrir no Git")));
    // The callback is set here as well, but a folder without children gets no item to enter it, so
    // the new tab comes first.
    EXPECT_EQ(outline(1).first(), u"Analisar em Nova Aba");
    const QStringList picture = outline(2);
    EXPECT_EQ(picture.mid(0, 3), (QStringList{"Abrir", "Quick Look", "---"}));
    EXPECT_FALSE(picture.contains(QStringLiteral("Abrir no Explorer")));
    EXPECT_TRUE(picture.contains(QStringLiteral("Mover para Lixeira  (2 KB)")));
    EXPECT_TRUE(picture.contains(QStringLiteral("Copiar Tamanho (2 KB)")));
    EXPECT_FALSE(outline(3).contains(QStringLiteral("Quick Look")));
    // A later name of a file with several says first where the file's bytes count.
    root->children()[3]->setHardLinkOf(QStringLiteral("/m/Shot.PNG"));
    // The link line goes before the usual items and has its own separator. Shot.PNG, the name that
    // keeps the bytes, gets no such line.
    EXPECT_EQ(outline(3).mid(0, 3), (QStringList{"Link físico de /m/Shot.PNG", "---", "Abrir"}));
    EXPECT_EQ(outline(2).first(), u"Abrir");
    // Without a navigation callback (the top-files list) no folder can be entered.
    context.onNavigate = nullptr;
    EXPECT_FALSE(outline(0).contains(QStringLiteral("Entrar em full")));

    QStringList messages;
    // The last `outline` call left the node at the folder, so it has to be set again before the
    // copy item is looked up.
    context.node = root->children()[2];
    context.onMessage = [&](const QString &m) { messages << m; };
    // The title holds the formatted size, so the lookup depends on 2048 being shown as "2 KB". The
    // action has finished when it returns, and the clipboard and the message can be read at once.
    ExplorerMenu::find(DiskNodeContextMenu::entries(context), QStringLiteral("Copiar Tamanho (2 KB)"))->action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"2 KB");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Tamanho copiado: 2 KB")});
}

TEST(DiskNodeMenuTest, ItemsHandTheirFolderToTheTabOperations)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The text is 11 bytes long, the size given to the node below. The folder "full" exists only
    // in the tree, not on disk.
    put(dir.filePath(QStringLiteral("notes.txt")), "plain text\n");
    const DiskNodePtr root = test::rootNode(
        dir.path(), {folderNode(QStringLiteral("full"), {fileNode(QStringLiteral("x"), 1)}), fileNode(QStringLiteral("notes.txt"), 11)});
    const QString full = dir.filePath(QStringLiteral("full"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    // `call` is the recorder's text for one request: the operation, its arguments and, for some, a
    // closing "new".
    struct Case {
        int child;
        QString item;
        QString call;
    };
    for (const Case &c : QList<Case>{
             {0, QStringLiteral("Analisar em Nova Aba"), u"openTab diskAnalyzer " + full},
             {0, QStringLiteral("Abrir no Terminal"), u"openTab terminal " + full + u" new"},
             {0, QStringLiteral("Abrir no Explorer"), u"openTab explorer " + full + u" new"},
             {0, QStringLiteral("Abrir no Git"), u"openTab git " + full + u" new"},
             {1, QStringLiteral("Abrir"), u"openFileInEditor " + notes},
             // A file's terminal opens in the folder that holds it.
             {1, QStringLiteral("Abrir no Terminal"), u"openTab terminal " + dir.path() + u" new"},
         }) {
        // A fresh recorder for each case, so the comparison below also fails when an item makes a
        // second call.
        test::RecordingTabOperations tabs;
        DiskNodeContextMenu::Context context;
        context.services.tabs = &tabs;
        context.node = root->children()[size_t(c.child)];
        // Kept in a variable because `entry` is a pointer found in this list and is still used
        // after the lookup.
        const auto entries = DiskNodeContextMenu::entries(context);
        const ExplorerMenuEntry *entry = ExplorerMenu::find(entries, c.item);
        ASSERT_TRUE(entry) << c.item.toStdString();
        entry->action();
        EXPECT_EQ(tabs.calls, QStringList{c.call}) << c.item.toStdString();
    }
}

// Points XDG_DATA_HOME into the temporary folder, so that the Trash used by these tests lies there
// and not in the user's home. The callbacks write to `events` in the order they run, and the tests
// compare that list.
class DiskNodeDeletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Must be read before the next line overwrites it, since TearDown puts this value back.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg")).toUtf8());
        // Lies beside "xdg", not above it, so a file moved to the Trash really leaves the scanned
        // folder.
        scan = dir.filePath(QStringLiteral("scan"));
        QDir().mkpath(scan);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so later tests would otherwise inherit a
        // path that is deleted with `dir`. A variable that was unset comes back empty, which the
        // XDG rules treat alike.
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // Runs one action and waits for its report.
    DiskNodeContextMenu::Context context(const DiskNodePtr &node)
    {
        DiskNodeContextMenu::Context c;
        c.node = node;
        c.guard = &guard;
        // Records whether the node still has a parent at the moment of the message, which shows if
        // the tree was changed before the report. The lambda holds its own pointer to the node, so
        // a detached node can still be asked.
        c.onMessage = [this, node](const QString &m) {
            events << QStringLiteral("message:") + m;
            events << (node->parent() ? QStringLiteral("attached") : QStringLiteral("detached"));
        };
        c.onMutated = [this] { events << QStringLiteral("mutated"); };
        // Copied when the context is made, so a test has to assign `confirm` before it calls this.
        c.confirm = confirm;
        return c;
    }
    void waitForMessage()
    {
        // Returns at the first event, for at most five seconds. The list must therefore be empty
        // before a second action starts, or the wait ends at once. The processEvents call after it
        // lets callbacks that are still queued run before the test compares the list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 5000));
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QByteArray savedDataHome;
    QString scan;
    QObject guard;
    QStringList events;
    DiskNodeContextMenu::Confirm confirm; // the permanent deletion's answer
};

TEST_F(DiskNodeDeletionTest, MoveToTrashDetachesThenReportsThenMutates)
{
    put(scan + QStringLiteral("/big.bin"), QByteArray(5000, 'x'));
    // The node says 8192 bytes while the file has 5000. The expected "8 KB" shows that the freed
    // size is taken from the tree, not from the disk.
    const DiskNodePtr root = DiskNode::make(scan, {.isDirectory = true}, {fileNode(QStringLiteral("big.bin"), 8192)});
    root->propagateSizes();
    // This pointer keeps the node alive once it has been taken out of the root's children.
    const DiskNodePtr file = root->children()[0];
    DiskNodeContextMenu::moveToTrash(context(file));
    waitForMessage();
    EXPECT_EQ(events, (QStringList{"message:Movido para lixeira: big.bin (8 KB liberados)", "detached", "mutated"}));
    EXPECT_FALSE(present(scan + QStringLiteral("/big.bin")));
    EXPECT_TRUE(present(dir.filePath(QStringLiteral("xdg/Trash/files/big.bin"))));
    // The detached node's 8192 bytes are gone from the parent's total as well.
    EXPECT_EQ(root->size, 0);

    // Gone already: the failure text, the tree untouched, no mutation.
    events.clear();
    // Has a place in the tree but no file on disk, so the move has to fail.
    const DiskNodePtr ghost = fileNode(QStringLiteral("ghost"), 1);
    root->appendChild(ghost);
    DiskNodeContextMenu::moveToTrash(context(ghost));
    waitForMessage();
    // Two entries mean a message and its parent state, with no "mutated" after them. It is an
    // ASSERT because the next lines index the list.
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("message:Falha ao mover para lixeira: "))) << events[0].toStdString();
    EXPECT_EQ(events[1], u"attached");
}

TEST_F(DiskNodeDeletionTest, PermanentDeleteRemovesLinksNeverTheirTargets)
{
    const QString outside = dir.filePath(QStringLiteral("outside"));
    put(outside + QStringLiteral("/keep.txt"));
    // The folder holds a plain file, a link to a folder and a link to a file. The links are not in
    // the tree below, yet the delete has to remove them along with the folder.
    put(scan + QStringLiteral("/victim/own.txt"));
    ASSERT_TRUE(QFile::link(outside, scan + QStringLiteral("/victim/dirlink")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), scan + QStringLiteral("/victim/filelink")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), scan + QStringLiteral("/toplink")));
    const DiskNodePtr root = DiskNode::make(
        scan, {.isDirectory = true},
        {folderNode(QStringLiteral("victim"), {fileNode(QStringLiteral("own.txt"), 4096)}),
         fileNode(QStringLiteral("toplink"), 0, true)});
    root->propagateSizes();

    QStringList asked;
    confirm = [&](const QString &text, const QString &informative) {
        asked << text << informative;
        // Each question adds two strings. After the first there are 2, so the answer is no; after
        // the second 4, so it is yes, as for every later one.
        return asked.size() > 2; // the first answer is "Cancelar"
    };
    DiskNodeContextMenu::confirmAndPermanentlyDelete(context(root->children()[0]));
    // Gives a report that should not come the chance to arrive before the list is checked for
    // being empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked.value(0), u"Excluir permanentemente victim?");
    EXPECT_EQ(asked.value(1), u"A pasta e todo o seu conteúdo (4 KB) serão removidos sem passar pela Lixeira. Esta ação "
                              u"não pode ser desfeita.");
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(present(scan + QStringLiteral("/victim/own.txt")));

    DiskNodeContextMenu::confirmAndPermanentlyDelete(context(root->children()[0]));
    waitForMessage();
    EXPECT_EQ(events, (QStringList{"message:Excluído permanentemente: victim (4 KB liberados)", "detached", "mutated"}));
    EXPECT_FALSE(present(scan + QStringLiteral("/victim")));
    EXPECT_TRUE(present(outside + QStringLiteral("/keep.txt")));

    events.clear();
    // The victim has been detached, so index 0 is now the link.
    DiskNodeContextMenu::confirmAndPermanentlyDelete(context(root->children()[0])); // toplink
    waitForMessage();
    EXPECT_FALSE(present(scan + QStringLiteral("/toplink")));
    EXPECT_TRUE(present(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(root->children().empty());
}

TEST_F(DiskNodeDeletionTest, AFolderHoldingAMountIsRefusedWholeBeforeAnythingGoes)
{
    put(scan + QStringLiteral("/tree/a.txt"));
    put(scan + QStringLiteral("/tree/mnt/inside.txt"));
    // Canonical, because the temporary folder may itself be reached through a link, while a mount
    // table names the real path.
    const QString mountPoint = QFileInfo(scan + QStringLiteral("/tree/mnt")).canonicalFilePath();
    // A mount point with a blank in its name, escaped as the kernel writes it.
    put(scan + QStringLiteral("/other/with space/x"));
    const QString spaced = QFileInfo(scan + QStringLiteral("/other/with space")).canonicalFilePath();
    // A made-up table in the kernel's mountinfo form, with the mount point as the fifth field.
    // Nothing is really mounted, so the test needs no special rights.
    const QByteArray table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "90 22 0:50 / " + mountPoint.toUtf8() + " rw - tmpfs tmpfs rw\n"
                             "91 22 0:51 / " + QByteArray(spaced.toUtf8()).replace(" ", "\\040") + " rw - tmpfs t rw\n";
    // The escaped \040 must come back as a blank, or the path would not match the folder on disk.
    EXPECT_TRUE(VolumeInfo::mountPoints(table).contains(spaced));

    // In turn: a folder with a mount below it, the mount point itself, and a folder whose mount
    // has a blank in its name.
    for (const QString &folder : QStringList{scan + QStringLiteral("/tree"), scan + QStringLiteral("/tree/mnt"),
                                             scan + QStringLiteral("/other")}) {
        const auto removed = DiskNodeRemoval::removePermanently(folder, table);
        ASSERT_FALSE(removed.has_value()) << folder.toStdString();
        EXPECT_TRUE(removed.error().contains(QStringLiteral("sistema de arquivos"))) << removed.error().toStdString();
    }
    // a.txt is an ordinary file beside the mount. That it survives shows the refusal came before
    // the first removal.
    EXPECT_TRUE(present(scan + QStringLiteral("/tree/a.txt")));
    EXPECT_TRUE(present(scan + QStringLiteral("/tree/mnt/inside.txt")));
    EXPECT_TRUE(present(scan + QStringLiteral("/other/with space/x")));
    // The machine's own mount table: /proc is a mount of its own.
    EXPECT_FALSE(DiskNodeRemoval::removePermanently(QStringLiteral("/proc")).has_value());
    // Without a mount below it the same folder goes.
    EXPECT_TRUE(DiskNodeRemoval::removePermanently(scan + QStringLiteral("/tree"), QByteArray()).has_value());
    // With the empty table "mnt" is a plain folder, and it goes with the rest.
    EXPECT_FALSE(present(scan + QStringLiteral("/tree")));
}

} // namespace
} // namespace orv
