// The explorer's widgets on screen (offscreen), over a real application state and real
// folders: what a person sees in the pane, the operations strip, the comparison, the
// information sheet, the context menu and the sidebar.
#include "app/AppStateFixture.h"
#include "app/TabListState.h"
#include "support/RecordingTabOperations.h"
#include "support/ui/ScreenReaderChecks.h"
#include "ai/FileAnalysisSettings.h"
#include "config/RecentDirectoriesStore.h"
#include "config/StoreWriter.h"
#include "files/ExplorerFolderViewStore.h"
#include "files/FavoritesStore.h"
#include "files/FileOperationCenter.h"
#include "files/SidebarLocationsStore.h"
#include "ui/explorer/ExplorerBanners.h"
#include "ui/explorer/ExplorerColumnView.h"
#include "ui/explorer/ExplorerGalleryView.h"
#include "ui/explorer/ExplorerListAccessible.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/explorer/ExplorerMenu.h"
#include "ui/explorer/ExplorerSearchViews.h"
#include "ui/explorer/ExplorerTabKind.h"
#include "ui/explorer/FileBrowserSidebarView.h"
#include "ui/explorer/FileCompareView.h"
#include "ui/explorer/FileContextMenu.h"
#include "ui/explorer/FileExplorerPathBar.h"
#include "ui/explorer/FileExplorerToolbar.h"
#include "ui/explorer/FileExplorerView.h"
#include "ui/explorer/FileInfoPanel.h"
#include "ui/explorer/FileOperationsPanel.h"
#include "ui/explorer/FilePreviewView.h"
#include "ui/explorer/QuickLookPanel.h"
#include "ui/explorer/ThumbnailCache.h"
#include "ui/base/SystemShareMenu.h"
#include "ui/media/RecorderPanel.h"
#include "utils/ExecutionLogStore.h"
#include "utils/RollbackStore.h"

#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QStandardPaths>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

#include <functional>

using namespace orv;

namespace {

// Drives real explorer widgets with synthetic mouse, key and menu events and checks what they
// display against the files on disk. SetUp builds the application state, the stores and a small
// folder whose four entries most tests count on; show() opens a pane on a directory and waits for
// its listing. A test then acts on the widgets or the pane's logic and reads the result back
// through rows, banners, menu outlines or accessibility interfaces. Copying, searching, rendering
// and undoing finish later, so their results are awaited with a time limit before they are
// checked. The operation center is shared by the pane, the operations strip and the sidebar.
class ViewTest : public test::AppStateTest {
public:
    // The base fixture comes first because root and persistence are used from here on.
    // XDG_DATA_HOME is redirected before start(), so code that resolves the user's data directory
    // while the state is built already lands inside the test's own root.
    void SetUp() override
    {
        AppStateTest::SetUp();
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("xdg")).toUtf8());
        state = start();
        views = std::make_unique<ExplorerFolderViewStore>(root.filePath(QStringLiteral("views.json")), persistence->writer());
        timeline = std::make_unique<ExecutionLogStore>(root.filePath(QStringLiteral("log")), persistence->writer());
        rollback = std::make_unique<RollbackStore>(root.filePath(QStringLiteral("rollback")));
        // The center writes its batches to the same timeline that the operations strip is later
        // given. The relocation handler is passed empty, so nothing is called back when files
        // move.
        center = std::make_unique<FileOperationCenter>(root.filePath(QStringLiteral("journal.json")), timeline.get(),
                                                       FileOperationCenter::RelocationHandler{}, persistence->writer());
        tree = folder(QStringLiteral("tree"));
        // One mkpath makes both levels. "sub" is the single folder row of the tree, and "deeper"
        // lies one level further down, where the search tests have to find it.
        QDir(tree).mkpath(QStringLiteral("sub/deeper"));
        // The content is five bytes long, which is the "5 bytes" that the screen reader test
        // expects in the row's name and in its size cell.
        put(QStringLiteral("tree/alpha.txt"), "alpha");
        put(QStringLiteral("tree/beta.md"), "beta");
        // This QImage constructor leaves the pixels uninitialised. That does not matter here,
        // since the tests need a PNG that decodes and not a particular picture.
        QImage(64, 32, QImage::Format_RGB32).save(tree + QStringLiteral("/photo.png"));
    }

    // The pane goes first because it was given raw pointers to the center and the stores as well
    // as services made from the state. Resetting the state or the center before it would leave a
    // live widget pointing at destroyed objects.
    void TearDown() override
    {
        pane.reset();
        center.reset();
        state.reset();
        // qgetenv gives an empty array for a variable that was not set, so in that case it comes
        // back as an empty one, which the XDG base directory rules treat like unset.
        qputenv("XDG_DATA_HOME", savedDataHome);
        AppStateTest::TearDown();
    }

    // Writes a file under root, making its parent folders as needed and replacing any earlier
    // content. The QFile closes at the end of the function, so the bytes are on disk when the
    // caller goes on. A failed ASSERT leaves just this function: the failure is recorded, but the
    // calling test continues.
    void put(const QString &relative, const QByteArray &bytes = "x")
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Opens a fresh pane on the directory and returns once its first listing is in. The reference
    // stays valid until the next show() or TearDown, since the fixture owns the pane. The checks
    // are EXPECT because the ASSERT macros need a function that returns void.
    FileExplorerView &show(const QString &directory)
    {
        FileExplorerLogic::Services services;
        services.folderViews = views.get();
        services.recents = recents.get();
        services.center = center.get();
        // Opening with the default application is recorded and not carried out, so no outside
        // program starts and a test can prove that a key press opened nothing. Revealing is
        // likewise replaced with an empty function.
        services.openWithDefaultApplication = [this](const QString &path) { opened.append(path); };
        services.reveal = [](const QStringList &) {};
        pane = std::make_unique<FileExplorerView>(explorerServices(*state), thumbnails, directory, services);
        // The size is set before the window appears because it decides how many rows fit in view,
        // and the accessibility tests count those rows.
        pane->resize(900, 600);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        settle();
        return *pane;
    }

    // Waits up to five seconds for the provider to stop loading, then handles the events still
    // queued so that the widgets have caught up with it. It needs a pane, so show() must have run.
    // If no load is under way it simply processes events.
    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->logic().provider().isLoading(); }, 5000));
        QCoreApplication::processEvents();
    }

    // Reads the names from the list's current rows, in display order, so a type-ahead filter
    // shortens the answer. It tells what the list shows and not what the folder holds.
    QStringList rowNames() const
    {
        QStringList names;
        for (const FileItem &item : pane->listView()->rows())
            names << item.name;
        return names;
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<ExplorerFolderViewStore> views;
    std::unique_ptr<ExecutionLogStore> timeline;
    std::unique_ptr<RollbackStore> rollback;
    std::unique_ptr<FileOperationCenter> center;
    ThumbnailCache thumbnails; // before the pane, which draws from it
    std::unique_ptr<FileExplorerView> pane;
    // Paths the pane asked to open with the default application, in the order of the requests. An
    // empty list after Return means that the key did not leak from the rename field to the list.
    QStringList opened;
    QString tree;
    QByteArray savedDataHome;
};

} // namespace

TEST_F(ViewTest, TheListShowsTheFolderAndTypingNarrowsItWithABanner)
{
    FileExplorerView &view = show(tree);
    EXPECT_EQ(view.content(), FileExplorerView::Content::list);
    EXPECT_TRUE(view.listHeader()->isVisible());
    EXPECT_EQ(rowNames(), QStringList({"sub", "alpha.txt", "beta.md", "photo.png"}));
    EXPECT_EQ(view.pathBar()->segmentTitles().last(), QStringLiteral("tree"));
    EXPECT_FALSE(view.typeAheadBanner()->isVisible());

    view.listView()->setFocus();
    // Three letters are needed to tell the names apart: "ph" also occurs inside alpha.txt, while
    // "pho" fits photo.png alone.
    QTest::keyClicks(view.listView(), QStringLiteral("pho"));
    EXPECT_EQ(rowNames(), QStringList({"photo.png"}));
    EXPECT_TRUE(view.typeAheadBanner()->isVisible());
    EXPECT_EQ(view.typeAheadBanner()->queryText(), QStringLiteral("\"pho\""));
    // The first number counts the rows that match and the second the rows of the whole folder,
    // here one of the four entries.
    EXPECT_EQ(view.typeAheadBanner()->countText(), QStringLiteral("· 1 de 4"));
    EXPECT_TRUE(view.toolbar()->button(QStringLiteral("attach"))->isVisible()) << "the match was selected";
    // Escape drops the typed text, and with it the filter, so all four rows are back without the
    // folder being read by the test again.
    QTest::keyClick(view.listView(), Qt::Key_Escape);
    EXPECT_EQ(rowNames().size(), 4);
}

TEST_F(ViewTest, EmptyAndMissingFoldersShowTheirOwnScreensUnderTheHeader)
{
    FileExplorerView &view = show(folder(QStringLiteral("empty")));
    EXPECT_EQ(view.content(), FileExplorerView::Content::empty);
    EXPECT_TRUE(view.listHeader()->isVisible());
    // This path is not created anywhere, so the load ends in an error. The same pane goes from the
    // empty screen to the error screen, which shows that the content is chosen anew for each
    // navigation.
    view.logic().navigateTo(root.filePath(QStringLiteral("missing")));
    settle();
    EXPECT_EQ(view.content(), FileExplorerView::Content::error);
    EXPECT_FALSE(view.errorText().isEmpty());
}

// Goes through the recorder sheet first and the folder row second, both from one pane. Back starts
// disabled because the pane has no history yet, and becomes enabled after the first step into a
// folder.
TEST_F(ViewTest, DoubleClickingAFolderRowOpensItAndTheToolbarFollows)
{
    FileExplorerView &view = show(tree);
    EXPECT_FALSE(view.toolbar()->button(QStringLiteral("back"))->isEnabled());
    // The record button opens the recorder sheet on the folder on screen.
    QToolButton *record = view.toolbar()->button(QStringLiteral("record"));
    ASSERT_TRUE(record->isVisibleTo(&view));
    record->click();
    settle();
    auto *recorder = view.findChild<RecorderPanel *>();
    ASSERT_TRUE(recorder);
    // The sheet must suggest the folder on screen and must not ask for a destination afterwards,
    // since the pane already settles where the recording goes.
    EXPECT_EQ(recorder->logic().inputs().suggestedDirectory, tree);
    EXPECT_FALSE(recorder->logic().inputs().askDestinationAfterRecording);
    recorder->close();
    settle();
    ExplorerListView *list = view.listView();
    const QPoint firstRow = list->rowRect(0).center();
    // rowRect() is in viewport coordinates, so the event is sent to the viewport. Sent to the list
    // itself, the point would be off by the viewport's offset within it.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, firstRow);
    settle();
    EXPECT_EQ(view.logic().provider().currentPath(), tree + QStringLiteral("/sub"));
    EXPECT_TRUE(view.toolbar()->button(QStringLiteral("back"))->isEnabled());
    EXPECT_EQ(rowNames(), QStringList({"deeper"}));
    // The pane was built with services made from this state, so navigating in it also renames the
    // active tab to the last part of the new path.
    EXPECT_EQ(state->activeTab()->title, QStringLiteral("sub"));
}

// Return in the field used to reach the list after the rename closed and open the file;
// a refused "/" moved the cursor back one place ("ab/cd" gave "acdb").
TEST_F(ViewTest, TheRenameFieldDropsSlashesWhereTheyAreTypedAndReturnOpensNothing)
{
    FileExplorerView &view = show(tree);
    ExplorerListView *list = view.listView();
    // Row 1 is alpha.txt, because the folder "sub" takes row 0. F2 acts on the selection, so the
    // click has to come before it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
    QLineEdit *field = list->renameField();
    QLabel *message = list->renameError();
    ASSERT_TRUE(field && message);

    QTest::keyClick(list, Qt::Key_F2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("alpha.txt"));
    // The key goes straight to the field. The events processed next give a leaked Return the
    // chance to reach the list, so the check of the opened paths would catch it.
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(opened.isEmpty()) << "an unchanged name only closes the field";

    QTest::keyClick(list, Qt::Key_F2);
    QCoreApplication::processEvents();
    field->selectAll();
    // The slash is refused as it is typed, so "ab/" leaves "ab" and brings up the message. The
    // text is replaced as a whole, extension included.
    QTest::keyClicks(field, QStringLiteral("ab/"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Os caracteres / e : não são permitidos"));
    QTest::keyClicks(field, QStringLiteral("cd"));
    EXPECT_EQ(field->text(), QStringLiteral("abcd"));
    EXPECT_FALSE(message->isVisible()) << "the next allowed letter takes the message away";
    // With the cursor after the "a" of "abcd", the colon is refused and must leave the cursor in
    // place, so the x lands at position 1 and gives "axbcd". A cursor pushed back by the refusal
    // would give "xabcd".
    field->setCursorPosition(1);
    QTest::keyClicks(field, QStringLiteral(":x"));
    EXPECT_EQ(field->text(), QStringLiteral("axbcd"));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The old name was fully selected before typing, so the file is renamed to exactly what the
    // field held, with no ".txt" added back.
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/axbcd")));
    EXPECT_TRUE(opened.isEmpty());
}

// The message under the field was 9-point text laid over the next row, and a screen
// reader never met it: now the row makes room for it and the reader hears it.
TEST_F(ViewTest, TheRenameMessageTakesRoomInItsOwnRowAndIsRead)
{
    FileExplorerView &view = show(tree);
    ExplorerListView *list = view.listView();
    // Taken before the rename starts, because the row grows while the message is shown. It is the
    // measure used at the end to prove that the rows have closed up.
    const int rowHeight = list->rowHeight();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
    QTest::keyClick(list, Qt::Key_F2);
    QCoreApplication::processEvents();
    QLineEdit *field = list->renameField();
    QLabel *message = list->renameError();
    field->selectAll();
    // beta.md is a neighbour in the same folder, so Return is refused: the field stays open and
    // the message names the item that is in the way.
    QTest::keyClicks(field, QStringLiteral("beta.md"));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Já existe um item chamado 'beta.md'"));

    // Gives a widget's rectangle in viewport coordinates, the same ones rowRect() uses. It goes
    // through the window because mapTo and mapFrom need an ancestor, and the widget does not have
    // to be a descendant of the viewport for this to work.
    const auto inViewport = [&](QWidget *w) {
        return QRect(list->viewport()->mapFrom(list->window(), w->mapTo(list->window(), QPoint(0, 0))), w->size());
    };
    const QRect shown = inViewport(message);
    EXPECT_TRUE(list->rowRect(1).contains(shown)) << "inside the row being renamed";
    // QRect::bottom() is the last row of pixels inside the rectangle, so a strictly greater top
    // means that the message and the field do not share a single line.
    EXPECT_GT(shown.top(), inViewport(field).bottom()) << "under the field";
    EXPECT_FALSE(shown.intersects(list->rowRect(2))) << "over no other row";
    // Hit testing has to agree with the painted geometry. A point level with the message belongs
    // to row 1, the row that grew, and the centre of the shifted row 2 still answers 2.
    EXPECT_EQ(list->rowAt(list->rowRect(2).center()), 2);
    EXPECT_EQ(list->rowAt(QPoint(10, shown.center().y())), 1);

    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(message);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(said && table);
    EXPECT_EQ(said->text(QAccessible::Name), message->text());
    EXPECT_GE(table->indexOfChild(said), 0) << "reached from the list";
    EXPECT_EQ(said->parent(), table);
    // The field carries the message as its description, so a reader hears the reason while focus
    // is in the field, without having to find the label in the table.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), message->text());

    QTest::keyClick(field, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(message->isVisible());
    EXPECT_EQ(list->rowRect(2).top(), list->rowRect(1).top() + rowHeight) << "the rows close up again";
    // The description must go away with the message, or the next rename would be announced with an
    // error that no longer applies.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description).isEmpty());
}

// The painted list used to be one nameless widget to a screen reader, its context menu
// began with a nameless row, and the toolbar's buttons were icons without names.
TEST_F(ViewTest, ScreenReadersSeeTheListAsATableOfNamedCellsAndTheButtonsByName)
{
    FileExplorerView &view = show(tree);
    ExplorerListView *list = view.listView();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(table && table->tableInterface());
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Itens da pasta"));
    QAccessibleTableInterface *cells = table->tableInterface();
    EXPECT_EQ(cells->rowCount(), 4);
    EXPECT_EQ(cells->columnCount(), 5);
    EXPECT_EQ(cells->columnDescription(1), QStringLiteral("Tamanho"));
    // All four rows fit in the 600 pixel high pane, so here the children equal the whole folder.
    // In a larger folder the children are just the rows in view, while rowCount() still gives the
    // total.
    ASSERT_EQ(table->childCount(), 4) << "one child per row in view";
    QAccessibleInterface *row = table->child(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::Row);
    // Just the start is compared, since the rest of the name depends on the file's other columns.
    // The full text is printed if the check fails.
    EXPECT_TRUE(row->text(QAccessible::Name).startsWith(QStringLiteral("alpha.txt, 5 bytes, ")))
        << row->text(QAccessible::Name).toStdString();
    EXPECT_EQ(table->indexOfChild(row), 1);
    QAccessibleInterface *name = cells->cellAt(1, 0);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->role(), QAccessible::Cell);
    EXPECT_EQ(name->text(QAccessible::Name), QStringLiteral("alpha.txt"));
    EXPECT_EQ(cells->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("5 bytes"));
    ASSERT_EQ(row->childCount(), 5);
    // Pointers are compared, not texts: asking the row for its child and asking the table for the
    // cell must give the same interface object, so that a reader can walk up, down and sideways
    // without meeting copies.
    EXPECT_EQ(row->child(0), name) << "a row's children are its cells";
    EXPECT_EQ(row->indexOfChild(name), 0);
    EXPECT_EQ(name->parent(), row);
    EXPECT_EQ(row->parent(), table);
    EXPECT_FALSE(name->state().selected);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
    // The interface was fetched before the click and is not fetched again, so this also shows that
    // its state is read live from the list.
    EXPECT_TRUE(name->state().selected);
    EXPECT_EQ(cells->selectedRows(), QList<int>{1});
    // Accessible rectangles are in screen coordinates, hence mapToGlobal. The point lies 200
    // pixels left of the row's centre, which keeps it inside the first column, the one this cell
    // stands for.
    EXPECT_TRUE(name->rect().contains(list->viewport()->mapToGlobal(list->rowRect(1).center() - QPoint(200, 0))));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    // End moves to the last row, index 3, and the table reports that row's name cell as the
    // focused child.
    EXPECT_EQ(table->focusChild(), cells->cellAt(3, 0));
    // Selecting through the interface adds to the selection and does not replace it: one row was
    // selected before, so the pane's logic now holds two.
    EXPECT_TRUE(cells->selectRow(0));
    EXPECT_EQ(view.logic().selectedItems().size(), 2) << "assistive technology can select rows too";

    for (QToolButton *button : view.toolbar()->findChildren<QToolButton *>()) {
        // Hidden buttons are passed over, since a reader does not meet them. The object name is
        // printed on failure because the accessible name is the very thing that is missing.
        if (button->isVisibleTo(&view)) {
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty())
                << button->objectName().toStdString();
        }
    }

    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, list->rowRect(1).center(),
                                list->viewport()->mapToGlobal(list->rowRect(1).center()));
    // sendEvent returns after the event is handled and the menu is looked for right afterwards, so
    // the list has to show its menu without blocking in a nested event loop.
    QCoreApplication::sendEvent(list->viewport(), &menuEvent);
    QMenu *menu = nullptr;
    // Submenus belong to the menu and not to the list, so looking at direct children leaves them
    // out. The visibility check then passes over any menu that is not open.
    for (QMenu *candidate : list->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        menu = candidate->isVisible() ? candidate : menu;
    ASSERT_TRUE(menu);
    QAccessibleInterface *menuFace = QAccessible::queryAccessibleInterface(menu);
    // The menu announces the item it acts on, so a reader knows which file was clicked before
    // hearing the first entry.
    EXPECT_EQ(menuFace->text(QAccessible::Name), QStringLiteral("alpha.txt"));
    for (int i = 0; i < menuFace->childCount(); ++i) {
        QAccessibleInterface *entry = menuFace->child(i);
        if (entry->role() != QAccessible::Separator) {
            EXPECT_FALSE(entry->text(QAccessible::Name).isEmpty()) << "menu row " << i;
        }
    }
    menu->close();
}

// Every cell of the folder was a child of the table: one walk of the window's tree by a
// reader made 100 000 interfaces for 20 000 files and took it 39 s.
TEST_F(ViewTest, AReaderOfABigFolderWalksTheRowsInViewAndReachesAnyRowItAsksFor)
{
    const QString big = folder(QStringLiteral("big"));
    constexpr int files = 20000;
    for (int i = 0; i < files; ++i) {
        // The number is padded to five digits so that name order equals number order:
        // arquivo-00002 comes before arquivo-00010, and arquivo-19999 is certain to be the last
        // row.
        QFile file(big + QStringLiteral("/arquivo-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileExplorerView &view = show(big);
    ExplorerListView *list = view.listView();
    // Waits for the list's own row count and not just for the provider, with more time than
    // settle() allows, because the geometry and accessibility checks below need all the rows in
    // place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rows().size() == files; }, 20000));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    QAccessibleTableInterface *cells = table->tableInterface();
    EXPECT_EQ(cells->rowCount(), files);

    // Whole rows that fit. The division rounds down, so a row cut off at the bottom may add one:
    // with a viewport of 500 pixels and rows of 24, it gives 20 and the table may have 20 or 21
    // children.
    const int inView = list->viewport()->height() / list->rowHeight();
    EXPECT_GE(table->childCount(), inView);
    EXPECT_LE(table->childCount(), inView + 1);
    int walked = 0;
    // Visits a node and everything under it, asking for name and state as a reader would. It is a
    // std::function because the lambda has to call itself by name.
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        ++walked;
        (void)node->text(QAccessible::Name);
        (void)node->state();
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(table);
    // The table counts one, and each row in view counts six: itself and five cells. With 20 rows
    // that makes 121 interfaces, and the number does not depend on the 20000 files.
    EXPECT_EQ(walked, 1 + table->childCount() * 6) << "the rows in view and their five cells";

    // This row is far outside the view and is not among the table's children, yet asking for it by
    // index must give a full interface with a parent row, marked as offscreen.
    QAccessibleInterface *last = cells->cellAt(files - 1, 0);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("arquivo-19999.txt"));
    ASSERT_TRUE(last->parent());
    EXPECT_TRUE(last->parent()->text(QAccessible::Name).startsWith(QStringLiteral("arquivo-19999.txt, 0 bytes")));
    EXPECT_TRUE(last->state().offscreen);

    // A reader that goes through every row keeps a bounded number of interfaces alive
    // (256 rows and their cells), and a row asked for again reads the same.
    for (int row = 0; row < files; row += 3)
        EXPECT_EQ(cells->cellAt(row, 0)->text(QAccessible::Name), list->rows().at(row).name);
    // The loop above asks for 6667 different rows, far beyond the limit, so rows must have been
    // dropped along the way. What may remain is 256 rows of six interfaces each, 1536 in all.
    EXPECT_LE(ExplorerListAccessible::cachedInterfaceCount(list), 256 * 6);
    // The cell is asked for again and not read through the earlier pointer, because the cache may
    // have dropped that interface while the loop ran.
    EXPECT_EQ(cells->cellAt(files - 1, 0)->text(QAccessible::Name), QStringLiteral("arquivo-19999.txt"));
}

// First checks the question builder alone, then the path from the menu entry to the window. The
// builder gives either a question with its attachments or an error text, so a caller has to look
// at which one it got.
TEST_F(ViewTest, AskingTheAgentAboutImagesSendsTheReadableOnesFromThisPane)
{
    QImage(8, 8, QImage::Format_RGB32).save(tree + QStringLiteral("/second.png"));
    const QString photo = tree + QStringLiteral("/photo.png");
    const auto one = FileContextMenu::imageQuestion({photo});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->first,
              QStringLiteral("Analise esta imagem e descreva o conteúdo, detalhes técnicos e qualquer informação útil."));
    // The middle path does not exist and is left out, so the wording and the attachments both
    // speak of two images and not three.
    const auto two = FileContextMenu::imageQuestion({photo, tree + QStringLiteral("/gone.png"), tree + QStringLiteral("/second.png")});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->first, QStringLiteral("Analise estas 2 imagens. Descreva cada uma e indique semelhanças/diferenças relevantes."));
    EXPECT_EQ(two->second.size(), 2);
    // With no readable image left there is nothing to send, and the result holds an error in place
    // of a question.
    EXPECT_EQ(FileContextMenu::imageQuestion({tree + QStringLiteral("/gone.png")}).error(),
              QStringLiteral("Nenhuma imagem válida para analisar."));

    // The menu's entry reaches the window that holds the pane, with the picture attached.
    FileExplorerView &view = show(tree);
    ExplorerListView *list = view.listView();
    // Looked up by name and not written as a number, so the test keeps pointing at photo.png
    // however many other files are added to the folder.
    const int row = int(rowNames().indexOf(QStringLiteral("photo.png")));
    QSignalSpy asked(state.get(), &AppState::agentRequested);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, list->rowRect(row).center(),
                                list->viewport()->mapToGlobal(list->rowRect(row).center()));
    QCoreApplication::sendEvent(list->viewport(), &menuEvent);
    QAction *ask = nullptr;
    // The search goes through all levels below the list, so the entry is found even if it sits in
    // a submenu.
    for (QAction *action : list->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("Perguntar ao agente sobre a imagem"))
            ask = action;
    }
    ASSERT_TRUE(ask);
    ask->trigger();
    // wait() counts signals that arrive after it starts. The request must therefore come through
    // the event loop once trigger() has returned, and the pictures are prepared before it is sent.
    ASSERT_TRUE(asked.wait(5000));
    EXPECT_EQ(asked.first().at(0).toString(), QStringLiteral("Analise esta imagem e descreva o conteúdo, detalhes técnicos e qualquer informação útil."));
    EXPECT_EQ(asked.first().at(1).value<QList<FileAttachment>>().size(), 1);
}

TEST_F(ViewTest, ClickingEmptySpaceClearsTheSelectionAndTheRubberBandSelectsRows)
{
    FileExplorerView &view = show(tree);
    ExplorerListView *list = view.listView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
    EXPECT_EQ(view.logic().selectedItems().size(), 1);
    // A point 40 pixels under the last row, where the viewport has no item. It serves both as the
    // click that clears the selection and as the starting corner of the band.
    const QPoint below(list->viewport()->width() / 2, list->rowRect(3).bottom() + 40);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_TRUE(view.logic().selectedItems().isEmpty());

    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, below);
    // A move has no button of its own, so button is NoButton while buttons says that the left one
    // is held. Without the held button the list could not tell a drag from a passing pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(below.x() + 20, list->rowRect(2).center().y()),
                     list->viewport()->mapToGlobal(QPointF(below.x() + 20, list->rowRect(2).center().y())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    // The band runs from below row 3 up to the middle of row 2, so it touches those two rows and
    // stops short of row 1. Touching is enough; a row need not be covered completely.
    EXPECT_EQ(view.logic().selectedItems().size(), 2) << "the band touches the last two rows";
    EXPECT_TRUE(list->marqueeRect());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, below);
    EXPECT_FALSE(list->marqueeRect());
}

// Switches one pane between its modes without navigating, so the folder and its items must carry
// over from one view to the next.
TEST_F(ViewTest, TheGalleryAndTheColumnsShowTheSameFolder)
{
    FileExplorerView &view = show(tree);
    view.logic().setViewMode(ExplorerViewMode::gallery);
    EXPECT_EQ(view.content(), FileExplorerView::Content::gallery);
    EXPECT_FALSE(view.listHeader()->isVisible());
    // The header counts pictures against all entries. The gallery still holds a tile for each of
    // the four items, including the ones that are not images.
    EXPECT_EQ(view.galleryView()->countText(), QStringLiteral("1 imagens de 4 itens"));
    EXPECT_EQ(view.galleryView()->items().size(), 4);

    view.logic().setViewMode(ExplorerViewMode::columns);
    EXPECT_EQ(view.content(), FileExplorerView::Content::columns);
    ExplorerColumnView *columns = view.columnView();
    ASSERT_EQ(columns->logic().path(), QStringList({tree}));
    // Clicking a folder in column 0 appends it to the column path, so the path grows from one
    // directory to two.
    columns->clickEntry(0, tree + QStringLiteral("/sub"), false);
    EXPECT_EQ(columns->logic().path(), QStringList({tree, tree + QStringLiteral("/sub")}));
    // A file opens a preview where a folder would open a column. Its last line of metadata is the
    // type, taken here from the extension in capitals.
    columns->clickEntry(0, tree + QStringLiteral("/alpha.txt"), false);
    ASSERT_NE(columns->preview(), nullptr);
    EXPECT_EQ(columns->preview()->metadata().last(), (std::pair<QString, QString>{"Tipo", "TXT"}));
    EXPECT_EQ(view.logic().selectedItems(), QSet<QString>{tree + QStringLiteral("/alpha.txt")})
        << "the column's click reaches the pane";
}

TEST_F(ViewTest, TheSearchBarReplacesTheListWithResultsAndClosesWithEscape)
{
    FileExplorerView &view = show(tree);
    view.toolbar()->button(QStringLiteral("search"))->click();
    ASSERT_TRUE(view.searchBar()->isVisible());
    // "deeper" is not a row of this folder but lies inside sub, so finding it proves that the
    // search goes down into subfolders.
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("deep"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.content() == FileExplorerView::Content::searchResults; }, 5000));
    EXPECT_EQ(view.searchBar()->countText(), QStringLiteral("1"));
    // The letters are added to what is already in the field, so the query becomes "deepzzz" and
    // the pane has to go from results to the screen for none.
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("zzz"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.content() == FileExplorerView::Content::noResults; }, 5000));
    QTest::keyClick(view.searchBar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(view.searchBar()->isVisible());
    EXPECT_EQ(view.content(), FileExplorerView::Content::list);
}

// The search results, the gallery's tiles and the columns' entries were painted rows a
// screen reader could not reach, and some of the pane's icon buttons had no name.
TEST_F(ViewTest, ReadersHearTheSearchResultsTilesAndColumnEntriesAndEveryButtonsName)
{
    FileExplorerView &view = show(tree);
    // Checks that a widget is a named list of list items and returns what each item says. It uses
    // EXPECT because a lambda that returns a value cannot use ASSERT.
    const auto namedRows = [](QWidget *widget) {
        QStringList said;
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(widget);
        EXPECT_EQ(list->role(), QAccessible::List);
        EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
        for (int i = 0; i < list->childCount(); ++i) {
            EXPECT_EQ(list->child(i)->role(), QAccessible::ListItem);
            said << list->child(i)->text(QAccessible::Name);
        }
        return said;
    };
    // Gives the unnamed buttons as text, so that a failing check prints which ones they are. It is
    // called again for each view, since each brings its own buttons on screen.
    const auto nameless = [&] { return test::namelessButtons(&view).join(u'\n').toStdString(); };

    view.toolbar()->button(QStringLiteral("search"))->click();
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("deep"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.content() == FileExplorerView::Content::searchResults; }, 5000));
    auto *results = view.findChild<ExplorerSearchResultsView *>();
    ASSERT_TRUE(results);
    const QStringList found = namedRows(results);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first().startsWith(QStringLiteral("deeper, "))) << found.first().toStdString();
    EXPECT_TRUE(found.first().contains(QStringLiteral("sub"))) << "the folder under the name";
    EXPECT_TRUE(nameless().empty()) << nameless();
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(results)->child(0);
    // Activates the result as assistive technology would, without a mouse event. The result is a
    // folder, so the pane navigates into it.
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.logic().provider().currentPath(), tree + QStringLiteral("/sub/deeper")) << "a press opens it";
    // The press left the pane in sub/deeper, and the gallery and columns below are checked against
    // the four entries of the tree.
    view.logic().navigateTo(tree);
    settle();

    view.logic().setViewMode(ExplorerViewMode::gallery);
    const QStringList tiles = namedRows(view.galleryView()->grid());
    ASSERT_EQ(tiles.size(), 4);
    // A folder tile says just its name, while a file tile goes on after a comma, which is why the
    // last tile is compared by its beginning.
    EXPECT_EQ(tiles.first(), QStringLiteral("sub"));
    EXPECT_TRUE(tiles.last().startsWith(QStringLiteral("photo.png, "))) << tiles.last().toStdString();
    EXPECT_TRUE(nameless().empty()) << nameless();

    view.logic().setViewMode(ExplorerViewMode::columns);
    // The columns are read again on every poll, because the view may not have made its first one
    // yet, and each column loads by itself. The pointer is kept from the last, successful poll.
    ExplorerColumn *first = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto columns = view.columnView()->columns();
        first = columns.isEmpty() ? nullptr : columns.first();
        return first && first->isLoaded();
    }, 5000));
    EXPECT_EQ(namedRows(first), QStringList({"sub, pasta", "alpha.txt", "beta.md", "photo.png"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name), QStringLiteral("tree"));
    EXPECT_TRUE(nameless().empty()) << nameless();
}

TEST_F(ViewTest, TheOperationsStripReportsATrashAndUndoesIt)
{
    put(QStringLiteral("tree/gone.txt"), "keep me");
    QWidget window;
    // The panel is owned by the window, which is a local and so is destroyed before the fixture's
    // stores that the panel refers to.
    auto &panel = *new FileOperationsPanel(*center, *timeline, *rollback, &window);
    window.show();
    EXPECT_FALSE(panel.isVisible()) << "nothing to show, no room taken";
    // A trash batch has no destination folder, hence the empty optional. The call returns at once
    // and the work goes on behind it.
    center->enqueue(FileOperationKind::trash, {tree + QStringLiteral("/gone.txt")}, std::nullopt);
    // Waits for the report and for the center to be idle. With the report alone, the undo could be
    // clicked while the batch was still active.
    ASSERT_TRUE(QTest::qWaitFor([&] { return center->lastReport().has_value() && !center->activeBatch(); }, 10000));
    // The button is searched for by object name until it appears, because the strip does not have
    // it while there is nothing to undo.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.findChild<QPushButton *>(QStringLiteral("undoButton")); }, 5000));
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(QFile::exists(tree + QStringLiteral("/gone.txt")));
    panel.findChild<QPushButton *>(QStringLiteral("undoButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tree + QStringLiteral("/gone.txt")); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.undoMessage().isEmpty(); }, 5000));
    EXPECT_EQ(panel.undoMessage(), QStringLiteral("1 item(ns) desfeito(s)"));
}

// "Nova pasta" offered no undo: the strip kept offering the batch before it.
TEST_F(ViewTest, ANewFolderIsUndoneFromTheStripWhileItIsEmpty)
{
    FileExplorerView &view = show(tree);
    QWidget window;
    auto &panel = *new FileOperationsPanel(*center, *timeline, *rollback, &window);
    window.show();
    // Finds the button anew on each call, so the test does not hold a pointer to one that the
    // strip has since replaced.
    const auto undo = [&] { return panel.findChild<QPushButton *>(QStringLiteral("undoButton")); };
    // The summary is checked together with the button because a button alone proves little: it
    // could still belong to the batch before the one being tested.
    const auto offersUndoFor = [&](const QString &summary) {
        return panel.state().report && panel.state().report->summary == summary && undo();
    };
    // Puts an earlier batch in the strip on purpose. The new folder must then take its place, and
    // undoing the folder must leave this file in the trash.
    center->enqueue(FileOperationKind::trash, {tree + QStringLiteral("/alpha.txt")}, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return offersUndoFor(QStringLiteral("1/1 enviado(s) para a Lixeira")); }, 10000));

    const QString made = tree + QStringLiteral("/Relatórios");
    view.logic().confirmNewFolder(QStringLiteral("Relatórios"));
    // The folder is there as soon as the call returns; just the offer to undo it is awaited.
    EXPECT_TRUE(QFileInfo(made).isDir());
    ASSERT_TRUE(QTest::qWaitFor([&] { return offersUndoFor(QStringLiteral("Pasta criada: Relatórios")); }, 5000));
    undo()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.undoMessage().isEmpty(); }, 5000));
    EXPECT_EQ(panel.undoMessage(), QStringLiteral("1 item(ns) desfeito(s)"));
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/alpha.txt"))) << "the earlier batch stays done";

    // Something was put in it since: the undo says why and leaves it.
    view.logic().confirmNewFolder(QStringLiteral("Notas"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return offersUndoFor(QStringLiteral("Pasta criada: Notas")); }, 5000));
    // Written after the undo is offered and before it is clicked, so the folder is no longer empty
    // at the moment of the undo. The strip then reports 0 undone and 1 failed, and the file is
    // still there.
    put(QStringLiteral("tree/Notas/ideia.txt"), "keep");
    undo()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.undoMessage().isEmpty(); }, 5000));
    EXPECT_EQ(panel.undoMessage(),
              QStringLiteral("0 item(ns) desfeito(s) · 1 falhou: Notas: a pasta não está mais vazia e foi mantida"));
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/Notas/ideia.txt")));
}

// Compares two pairs of files. The first pair differs in its second line, which counts as one line
// added and one removed. The second pair has equal bytes under different names, so what matters is
// content and not path.
TEST_F(ViewTest, TheComparisonShowsHunksOrSaysTheSidesAreEqual)
{
    put(QStringLiteral("a.txt"), "one\ntwo\n");
    put(QStringLiteral("b.txt"), "one\nthree\n");
    put(QStringLiteral("c.txt"), "one\ntwo\n");
    FileCompareView differ(FileCompareRequest::files(root.filePath(QStringLiteral("a.txt")), root.filePath(QStringLiteral("b.txt"))));
    // The spy is connected before the view is shown, so that the end of the load, which comes
    // through the event loop, cannot be missed.
    QSignalSpy loaded(&differ, &FileCompareView::loaded);
    differ.show();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(differ.state(), FileCompareView::State::shown);
    EXPECT_EQ(differ.countsText(), QStringLiteral("+1 −1"));

    FileCompareView same(FileCompareRequest::files(root.filePath(QStringLiteral("a.txt")), root.filePath(QStringLiteral("c.txt"))));
    QSignalSpy sameLoaded(&same, &FileCompareView::loaded);
    same.show();
    ASSERT_TRUE(sameLoaded.wait(10000));
    EXPECT_EQ(same.state(), FileCompareView::State::identical);
    EXPECT_EQ(same.messageText(), QStringLiteral("Os dois lados são iguais."));
    // Equal sides leave the counts empty and do not show "+0 −0".
    EXPECT_TRUE(same.countsText().isEmpty());
}

TEST_F(ViewTest, TheInformationSheetOfAFolderCountsItsEntriesAndSumsItsSizeLater)
{
    FileInfoPanel panel(tree);
    // The sheet is usable before the size is known: the folder's total is summed in the background
    // and this signal marks its arrival.
    QSignalSpy sized(&panel, &FileInfoPanel::sizeComputed);
    panel.show();
    ASSERT_TRUE(sized.wait(10000));
    EXPECT_EQ(panel.groupTitles(), QStringList({"Geral", "Permissões"}));
    // Just the direct entries are counted: sub, alpha.txt, beta.md and photo.png. The folder
    // "deeper" inside sub is not among them.
    EXPECT_EQ(panel.rowValue(QStringLiteral("Itens")), QStringLiteral("4"));
    // The total depends on how the PNG was encoded, so the test checks that the placeholder has
    // been replaced and not which number took its place.
    EXPECT_NE(panel.rowValue(QStringLiteral("Tamanho")), QStringLiteral("Calculando…"));
    EXPECT_EQ(panel.rowValue(QStringLiteral("Onde")), root.path());
}

// Builds the menu's entries without showing a menu. One context is changed step by step, from a
// folder to a selection of two files to an entry inside an archive, and the menu is built anew
// each time.
TEST_F(ViewTest, TheContextMenuOffersWhatFitsTheItemAndTheSelection)
{
    FileItemProvider provider(tree);
    FileContextMenu::Context context;
    context.services.emplace(explorerServices(*state));
    context.provider = &provider;
    context.currentDirectory = tree;
    context.callbacks.onGetInfo = [](const FileItem &) {};

    context.item = FileItem::fromPath(tree + QStringLiteral("/sub"));
    // The outline flattens the menu to text: "---" is a separator, "Name >" a submenu and "Name >
    // Row" a row inside it. The tests below compare these strings.
    QStringList outline = ExplorerMenu::outline(FileContextMenu::entries(context));
    EXPECT_EQ(outline.mid(0, 3), QStringList({"Abrir", "Abrir no Gerenciador de Arquivos", "---"}));
    EXPECT_TRUE(outline.contains(QStringLiteral("Analisar Espaço em Disco")));
    EXPECT_FALSE(outline.contains(QStringLiteral("Copiar hash e metadados"))) << "not for a folder";

    context.item = FileItem::fromPath(tree + QStringLiteral("/photo.png"));
    // The clicked item is part of the selection, so the menu acts on both files. Two is also the
    // number that makes the comparison entry appear.
    context.selectedItems = {context.item, FileItem::fromPath(tree + QStringLiteral("/alpha.txt"))};
    outline = ExplorerMenu::outline(FileContextMenu::entries(context));
    EXPECT_TRUE(outline.contains(QStringLiteral("Em Lote (2 itens) >")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Em Lote (2 itens) > Comprimir em ZIP")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Comparar estes dois")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Anexar Selecionados ao Prompt")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Quick Look")));
    EXPECT_FALSE(outline.contains(QStringLiteral("Fixar no workspace"))) << "no active workspace";
    // "Compartilhar" is the shelf's share list, and sharing takes every selected file.
    SystemShareMenu shelfShare(QStringLiteral("Compartilhar"), FileContextMenu::targetPaths(context));
    // The rows get the prefix the outline uses, so the two lists can be compared as they are, in
    // order, without knowing which share targets this machine offers.
    QStringList shelfRows;
    for (const QAction *row : shelfShare.actions())
        shelfRows << QStringLiteral("Compartilhar > ") + row->text();
    EXPECT_EQ(outline.filter(QStringLiteral("Compartilhar > ")), shelfRows);
    const QList<ExplorerMenuEntry> withShare = FileContextMenu::entries(context);
    const ExplorerMenuEntry *copyPaths = ExplorerMenu::find(withShare, QStringLiteral("copiar caminho(s)"));
    ASSERT_TRUE(copyPaths && copyPaths->action);
    copyPaths->action();
    // The paths are separated by newlines and follow the order of the selection, photo.png first,
    // and not the order of the names in the folder.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), tree + QStringLiteral("/photo.png\n") + tree + QStringLiteral("/alpha.txt"));

    // x.zip does not exist, which shows that the menu is built from the entry alone. The two files
    // are still in selectedItems, yet an archive entry gets its own short menu with no batch rows.
    context.item = FileItem::fromArchiveEntry(ArchiveEntry{QStringLiteral("docs/a.txt"), false, 1, std::nullopt, std::nullopt},
                                              tree + QStringLiteral("/x.zip"));
    EXPECT_EQ(ExplorerMenu::outline(FileContextMenu::entries(context)),
              QStringList({"Abrir", "Extrair este arquivo...", "---", "Copiar nome", "Copiar caminho dentro do archive"}));
}

// Follows the document and analysis submenus through one PDF, a mixed selection, changed settings
// and a plain text file. The settings are read when the entries are built, so each change needs a
// new call.
TEST_F(ViewTest, DocumentAndAnalysisSubmenusFollowTheTargetsAndTheEnabledKinds)
{
    FileItemProvider provider(tree);
    FileContextMenu::Context context;
    context.services.emplace(explorerServices(*state));
    context.provider = &provider;
    context.currentDirectory = tree;
    // A few leading bytes are enough, since neither file has to be readable for its menu entries
    // to appear.
    put(QStringLiteral("tree/relatorio.pdf"), "%PDF");
    put(QStringLiteral("tree/notas.docx"), "PK");

    context.item = FileItem::fromPath(tree + QStringLiteral("/relatorio.pdf"));
    QStringList outline = ExplorerMenu::outline(FileContextMenu::entries(context));
    EXPECT_TRUE(outline.contains(QStringLiteral("Documento > Extrair texto (Markdown)")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Conteúdo com IA > Resumir cada página em Markdown")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Conteúdo com IA > Ollama · qwen2.5-coder:7b")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Conteúdo com IA > Processamento local")));

    // Three files are selected but both entries speak of two: alpha.txt is not a target for either
    // and is left out of the count.
    context.selectedItems = {context.item, FileItem::fromPath(tree + QStringLiteral("/notas.docx")),
                             FileItem::fromPath(tree + QStringLiteral("/alpha.txt"))};
    outline = ExplorerMenu::outline(FileContextMenu::entries(context));
    EXPECT_TRUE(outline.contains(QStringLiteral("Documento > Extrair texto de 2 arquivos")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Conteúdo com IA > Analisar 2 arquivos em Markdown")));

    // Every kind of the targets switched off: the entry says so and does nothing.
    config->set(Settings::fileAnalysisEnabledCategories, std::set<FileAnalysisCategory>{FileAnalysisCategory::image});
    config->set(Settings::fileAnalysisProvider, ProviderType::openAI);
    const QList<ExplorerMenuEntry> entries = FileContextMenu::entries(context);
    const ExplorerMenuEntry *off = ExplorerMenu::find(entries, QStringLiteral("Tipo desativado nas configurações"));
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->enabled);
    EXPECT_TRUE(ExplorerMenu::outline(entries).contains(QStringLiteral("Conteúdo com IA > O conteúdo será enviado para a nuvem")));

    context.selectedItems = {FileItem::fromPath(tree + QStringLiteral("/alpha.txt"))};
    context.item = context.selectedItems.first();
    outline = ExplorerMenu::outline(FileContextMenu::entries(context));
    EXPECT_FALSE(outline.contains(QStringLiteral("Documento >")));
    EXPECT_FALSE(outline.contains(QStringLiteral("Conteúdo com IA >")));
}

// "Extrair texto" used to show only "Extraindo texto de …" in an alert that needed OK,
// drop the failure that came while it was up, and hand every success to the desktop's
// file manager besides the editor.
TEST_F(ViewTest, DocumentTextExtractionReportsInThePaneAndOpensTheTextOnceInTheEditor)
{
    // One file has a zip signature but no package behind it, one is empty and one is good, so the
    // two failures come from different readers and the success from a third.
    put(QStringLiteral("tree/quebrado.docx"), "PK\x03\x04 not really a package");
    put(QStringLiteral("tree/vazio.pdf"), QByteArray());
    put(QStringLiteral("tree/pagina.html"), "<h1>Título</h1><p>Corpo do texto.</p>");
    FileExplorerView &view = show(tree);
    FileContextMenu::Context context;
    context.services.emplace(explorerServices(*state));
    context.provider = &view.logic().provider();
    context.currentDirectory = tree;
    // The callbacks come from the live pane, so whatever the entries report ends up in its own
    // banner, where the test can read it.
    context.callbacks = view.itemCallbacks();
    // Collects the text of each label visible within the pane. It is gathered again on each poll
    // because the message arrives after the extraction.
    const auto visibleTexts = [&] {
        QStringList texts;
        for (const QLabel *label : view.findChildren<QLabel *>()) {
            if (label->isVisibleTo(&view) && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    };
    // Counts the editor tabs that hold this file and does not just look for one, so a file opened
    // twice is noticed.
    const auto editorTabsFor = [&](const QString &path) {
        return std::count_if(state->tabList().tabs().cbegin(), state->tabList().tabs().cend(), [&](const TerminalTab &tab) {
            return tab.tabMode == TabMode::textEditor && tab.editorFilePath == path;
        });
    };
    // The order matters: the successful case stands last because the banner is checked for its
    // message after the loop.
    const struct {
        const char *file;
        QString shown;
    } cases[] = {
        {"quebrado.docx", QStringLiteral("Falha ao extrair quebrado.docx: Não foi possível abrir quebrado.docx como pacote zip.")},
        {"vazio.pdf", QStringLiteral("Falha ao extrair vazio.pdf: Não foi possível abrir o PDF.")},
        {"pagina.html", QStringLiteral("Texto salvo: pagina.md")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        context.item = FileItem::fromPath(tree + u'/' + QLatin1String(c.file));
        context.selectedItems = {context.item};
        const QList<ExplorerMenuEntry> entries = FileContextMenu::entries(context);
        const ExplorerMenuEntry *extract = ExplorerMenu::find(entries, QStringLiteral("Extrair texto (Markdown)"));
        ASSERT_TRUE(extract && extract->action);
        extract->action();
        EXPECT_TRUE(QTest::qWaitFor([&] { return visibleTexts().contains(c.shown); }, 10000)) << visibleTexts().join(u'|').toStdString();
        // The pane says it in its own strip: nothing waits for an OK.
        EXPECT_TRUE(view.findChildren<QMessageBox *>().isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(view.noticeBanner()->text(), QStringLiteral("Texto salvo: pagina.md"));
    view.noticeBanner()->closeButton()->click();
    EXPECT_FALSE(view.noticeBanner()->isVisibleTo(&view));
    // A failed extraction must not leave a Markdown file behind, neither empty nor partly written.
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/quebrado.md")));
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/vazio.md")));
    // First waits for a tab to appear, as it opens later than the message, and then checks that
    // there is exactly one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorTabsFor(tree + QStringLiteral("/pagina.md")) > 0; }, 5000));
    EXPECT_EQ(editorTabsFor(tree + QStringLiteral("/pagina.md")), 1);
}

// Separating the audio of a video showed "Extraindo áudio de …" in an alert that needed
// OK and dropped the failure that came while it was up.
TEST_F(ViewTest, AudioSeparationReportsItsFailureInThePane)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is missing";
    QProcess ffmpeg;
    // Makes a one-second test video, 64 by 48 pixels at 5 frames a second, from a picture source
    // alone. It is a valid MP4 without an audio track, so the separation has to fail for that
    // reason and no other.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=5:duration=1"),
                  QStringLiteral("-c:v"), QStringLiteral("mpeg4"), tree + QStringLiteral("/mudo.mp4")});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    FileExplorerView &view = show(tree);
    FileContextMenu::Context context;
    context.services.emplace(explorerServices(*state));
    context.provider = &view.logic().provider();
    context.currentDirectory = tree;
    context.callbacks = view.itemCallbacks();
    context.item = FileItem::fromPath(tree + QStringLiteral("/mudo.mp4"));
    context.selectedItems = {context.item};
    const QList<ExplorerMenuEntry> entries = FileContextMenu::entries(context);
    const ExplorerMenuEntry *separate = ExplorerMenu::find(entries, QStringLiteral("Separar áudio do vídeo"));
    ASSERT_TRUE(separate && separate->action);
    separate->action();
    const QString failure = QStringLiteral("Falha ao extrair áudio de mudo.mp4: Arquivo não contém faixa de áudio.");
    // Both the visibility and the exact text are polled, because the banner may first show the
    // progress message and be visible with the wrong words.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.noticeBanner()->isVisibleTo(&view) && view.noticeBanner()->text() == failure; },
                                20000))
        << view.noticeBanner()->text().toStdString();
    EXPECT_TRUE(view.findChildren<QMessageBox *>().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/mudo.m4a")));
}

TEST_F(ViewTest, PdfPreviewsShowTheirPagesThroughTheModuleAndABrokenOneItsIcon)
{
    const QString pdf = tree + QStringLiteral("/folheto.pdf");
    {
        // The inner block ends before the file is read: the painter is destroyed first and then
        // the writer, which completes the PDF on disk.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Página um"));
        writer.newPage();
        painter.drawText(QPointF(100, 100), QStringLiteral("Página dois"));
    }
    put(QStringLiteral("tree/quebrado.pdf"), "%PDF-1.4 truncated");

    const FilePreviewView::Rendered page = FilePreviewView::render(pdf, QStringLiteral("pdf"));
    ASSERT_FALSE(page.picture.isNull());
    // An A5 page stands upright, so a picture taller than wide shows that the page itself was
    // drawn and not some square icon.
    EXPECT_GT(page.picture.height(), page.picture.width()); // the portrait page, drawn
    EXPECT_TRUE(FilePreviewView::render(tree + QStringLiteral("/quebrado.pdf"), QStringLiteral("pdf")).picture.isNull());

    // A menu lays the view out before the page is drawn: its room is there from the start,
    // and a file that gives no page gives it back.
    FilePreviewView view(pdf, QStringLiteral("pdf"));
    EXPECT_GE(view.sizeHint().height(), 320);
    FilePreviewView broken(tree + QStringLiteral("/quebrado.pdf"), QStringLiteral("pdf"));
    // Connected after the view is constructed, so the test relies on the rendering being reported
    // later through the event loop. Once it has failed, the view's height shrinks from the
    // reserved 320 to below 200.
    QSignalSpy drawn(&broken, &FilePreviewView::rendered);
    ASSERT_TRUE(drawn.wait(5000));
    EXPECT_LT(broken.sizeHint().height(), 200);

    QuickLookPanel panel;
    const auto *pages = panel.findChild<QStackedWidget *>();
    ASSERT_TRUE(pages);
    panel.setFile(pdf);
    // The page is recognised by its class name, so the test does not need the PDF widget's header.
    EXPECT_STREQ(pages->currentWidget()->metaObject()->className(), "QPdfView");
    panel.setFile(tree + QStringLiteral("/quebrado.pdf"));
    // The icon page, with the file's name.
    QStringList texts;
    for (const QLabel *label : pages->currentWidget()->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("quebrado.pdf"))) << texts.join(u'|').toStdString();

    // The menus' preview is the window's own panel, reused; none without a window.
    QWidget window;
    auto *inner = new QWidget(&window);
    QuickLookPanel::showIn(nullptr, pdf);
    // The panel is put in the window of the widget it is given: the call with null makes none
    // here, the one with the inner widget makes it in the outer window, and the one with the
    // window itself reuses it with the new file.
    QuickLookPanel::showIn(inner, pdf);
    QuickLookPanel::showIn(&window, tree + QStringLiteral("/quebrado.pdf"));
    const auto panels = window.findChildren<QuickLookPanel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels.constFirst()->path(), tree + QStringLiteral("/quebrado.pdf"));
}

TEST_F(ViewTest, AudioSubmenuOffersSeparationForVideosAndBothTranscriptions)
{
    FileItemProvider provider(tree);
    FileContextMenu::Context context;
    context.services.emplace(explorerServices(*state));
    context.provider = &provider;
    context.currentDirectory = tree;
    // The extension is in capitals to show that case does not matter. The contents are not real
    // media, since the menu is built without reading them.
    put(QStringLiteral("tree/fala.MP3"), "ID3");
    put(QStringLiteral("tree/aula.mov"), "mov");
    put(QStringLiteral("tree/b.mkv"), "mkv");

    context.item = FileItem::fromPath(tree + QStringLiteral("/fala.MP3"));
    QStringList outline = ExplorerMenu::outline(FileContextMenu::entries(context));
    const qsizetype first = outline.indexOf(QStringLiteral("Áudio >"));
    ASSERT_GE(first, 0);
    // The four rows right after the submenu's title are compared as a block. An audio file has no
    // row for separating audio from video, so the transcriptions come first.
    EXPECT_EQ(outline.mid(first + 1, 4),
              QStringList({"Áudio > Transcrever online", "Áudio > Transcrever offline", "Áudio > ---",
                           "Áudio > Configurar transcrição…"}));
    const ExplorerMenuEntry *offline =
        ExplorerMenu::find(FileContextMenu::entries(context), QStringLiteral("Transcrever offline"));
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->help, QStringLiteral("Whisper neste computador. O áudio não sai da máquina."));

    // Each row counts its own targets out of the four files: two videos can be separated, those
    // two and the MP3 can be transcribed, which makes three, and the batch submenu counts all
    // four.
    context.selectedItems = {context.item, FileItem::fromPath(tree + QStringLiteral("/aula.mov")),
                             FileItem::fromPath(tree + QStringLiteral("/b.mkv")),
                             FileItem::fromPath(tree + QStringLiteral("/alpha.txt"))};
    outline = ExplorerMenu::outline(FileContextMenu::entries(context));
    EXPECT_TRUE(outline.contains(QStringLiteral("Áudio > Separar áudio de 2 vídeos")));
    EXPECT_TRUE(outline.contains(QStringLiteral("Áudio > Transcrever online (3 arquivos)")));
    // The submenu stands between the batch actions and the document ones.
    EXPECT_LT(outline.indexOf(QStringLiteral("Em Lote (4 itens) >")), outline.indexOf(QStringLiteral("Áudio >")));

    context.selectedItems = {FileItem::fromPath(tree + QStringLiteral("/alpha.txt"))};
    context.item = context.selectedItems.first();
    EXPECT_FALSE(ExplorerMenu::outline(FileContextMenu::entries(context)).contains(QStringLiteral("Áudio >")));
}

TEST_F(ViewTest, TheSidebarListsItsSectionsAndOpensTheTreeToTheActiveFolder)
{
    const QString deeper = home + QStringLiteral("/proj/a");
    QDir().mkpath(deeper);
    // The tab is opened before the sidebar exists, so the sidebar must find the active folder when
    // it is built and not just when a tab changes.
    state->openTab(TabMode::explorer, deeper, true);
    StoreWriter writer;
    OrvPersistence persistence(root.filePath(QStringLiteral("sidebar")), writer);
    FavoritesStore favorites(root.filePath(QStringLiteral("favorites.json")), home, writer);
    favorites.add(tree, QStringLiteral("Árvore"));
    // This file does not exist, so the store finds no mounts and the section for volumes stays
    // empty whatever is mounted on the machine.
    SidebarLocationsStore locations(root.filePath(QStringLiteral("no-mountinfo")));
    // The sidebar receives its stores from outside, and the local ones are declared above it so
    // that they outlive it.
    FileBrowserSidebarView sidebar({.tabs = state->tabOperations(),
                                    .tabList = state->tabList(),
                                    .panels = state->panels(),
                                    .persistence = persistence,
                                    .favorites = favorites,
                                    .recents = *recents,
                                    .locations = locations,
                                    .fileOperations = *center});
    sidebar.resize(260, 700);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    EXPECT_EQ(sidebar.activeTabDirectory(), deeper);
    EXPECT_TRUE(sidebar.activeFolderLine()->isVisible());
    EXPECT_TRUE(sidebar.sectionRows(QStringLiteral("Favoritos")).contains(QStringLiteral("Árvore")));
    EXPECT_EQ(sidebar.sectionRows(QStringLiteral("Tags")).size(), 7);
    EXPECT_TRUE(sidebar.sectionRows(QStringLiteral("Volumes")).isEmpty());
    EXPECT_EQ(sidebar.expandedFolders(), (QSet<QString>{home, home + QStringLiteral("/proj"), deeper}))
        << "the tree opens from the home folder down to the active tab's folder";

    sidebar.setSidebarWidth(300);
    // Read back through the persistence object straight after the change, so the width has to be
    // saved when it is set and not when the sidebar closes.
    const auto saved = persistence.loadSidebarState();
    ASSERT_TRUE(saved);
    EXPECT_DOUBLE_EQ(saved->sidebarWidth, 300);

    // The active tab is already an explorer, so it changes folder and title in place and no second
    // tab is needed.
    sidebar.navigateOrOpenExplorer(tree);
    EXPECT_EQ(state->activeTab()->currentDirectory, tree) << "the active explorer tab moves in place";
    EXPECT_EQ(state->activeTab()->title, QStringLiteral("tree"));
}

// Uses a tab list of its own with a shell and an explorer tab, and tab operations that are
// recorded and not carried out, so each change of a row can be made by hand and its effect on the
// sidebar seen alone.
TEST_F(ViewTest, TheSidebarFollowsOnlyTheSelectedTabsRowAndOpensThroughTheTabOperations)
{
    const QString first = home + QStringLiteral("/one"), second = home + QStringLiteral("/two");
    QDir().mkpath(first);
    QDir().mkpath(second);
    TabListState list;
    TerminalTab shell;
    shell.id = QUuid::createUuid();
    shell.currentDirectory = first;
    TerminalTab files;
    files.id = QUuid::createUuid();
    files.tabMode = TabMode::explorer;
    files.currentDirectory = tree;
    list.append(shell);
    list.append(files);
    list.select(shell.id);
    test::RecordingTabOperations tabs;
    StoreWriter writer;
    OrvPersistence persistence(root.filePath(QStringLiteral("sidebar")), writer);
    FavoritesStore favorites(root.filePath(QStringLiteral("favorites.json")), home, writer);
    SidebarLocationsStore locations(root.filePath(QStringLiteral("no-mountinfo")));
    FileBrowserSidebarView sidebar({.tabs = tabs,
                                    .tabList = list,
                                    .panels = state->panels(),
                                    .persistence = persistence,
                                    .favorites = favorites,
                                    .recents = *recents,
                                    .locations = locations,
                                    .fileOperations = *center});
    EXPECT_EQ(sidebar.activeTabDirectory(), first);

    // The unselected explorer tab moves first. A sidebar that took the folder from whichever row
    // changed last would jump here.
    list.update(files.id, [&](TerminalTab &tab) { tab.currentDirectory = second; });
    EXPECT_EQ(sidebar.activeTabDirectory(), first) << "another tab's row leaves the mark alone";
    list.update(shell.id, [&](TerminalTab &tab) { tab.currentDirectory = second; });
    EXPECT_EQ(sidebar.activeTabDirectory(), second) << "the selected tab's row moves it at once";

    // No explorer tab on the folder and a shell selected: a new explorer tab.
    tabs.tabList = list.tabs();
    // The recording double does not follow the tab list, so it is given the tabs and the selection
    // by hand before the sidebar consults it.
    tabs.selected = list.activeTabId();
    // Both tabs are now on the second folder and the selected one is a shell, so no tab can be
    // reused and a new explorer tab is requested for the first folder.
    sidebar.navigateOrOpenExplorer(first);
    EXPECT_EQ(tabs.calls, QStringList{QStringLiteral("openTab explorer ") + first});

    list.update(files.id, [&](TerminalTab &tab) { tab.currentDirectory = tree; });
    // The explorer tab was moved to the tree while the shell was still selected. Removing the
    // shell makes it the selected one, and the sidebar must pick up its folder though that row
    // does not change again.
    list.remove(shell.id);
    EXPECT_EQ(sidebar.activeTabDirectory(), tree) << "the neighbour selected after a close";
}
