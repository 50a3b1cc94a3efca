/*
 * Drives the file picker window and the start-folder sheet through their public methods, with real
 * folders under a temporary directory and real configuration stores. In the picker tests a request
 * starts a session, the session lists the folder, and a view over that session and the shared
 * stores turns selections, clicks and keys into a result. Listing is asynchronous, so tests that
 * select entries or confirm first wait for the session's provider to settle. The modal tests queue
 * their answer before the blocking call, because the nested event loop has to deliver it. The
 * sheet tests at the end cover the recent-folders text format, then the whole path from stored
 * recents to the chosen folder.
 */
#include "config/OrvAuthorizedLocationStore.h"
#include "config/OrvWorkspaceStore.h"
#include "config/RecentDirectoriesStore.h"
#include "config/SharedDefaults.h"
#include "config/StoreWriter.h"
#include "files/FileItemProvider.h"
#include "files/OrvFilePickerSession.h"
#include "platform/AtomicFile.h"
#include "platform/ByteCount.h"
#include "platform/LocalizedStrings.h"
#include "support/ScriptedFilePicker.h"
#include "ui/picker/OrvFilePicker.h"
#include "ui/picker/OrvFilePickerView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;
using Purpose = OrvFilePickerRequest::Purpose;

namespace {

// Members are destroyed in reverse order, so the stores go before the writer and codec they were
// built with, and the temporary directory goes last. Keep new stores below whatever they are
// constructed from.
class PickerWindow : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    StoreWriter writer;
    InodeBookmarkCodec codec;
    QString base() const { return tmp.filePath(u"support"_s); }
    // An empty argument yields the folder path with a trailing slash; tests that compare against a
    // normalised path therefore chop one character.
    QString tree(const QString &relative) const { return tmp.filePath(u"tree/"_s + relative); }
    std::unique_ptr<SharedDefaults> defaults;
    std::unique_ptr<RecentDirectoriesStore> recents;
    std::unique_ptr<OrvAuthorizedLocationStore> authorized;
    std::unique_ptr<OrvWorkspaceStore> workspaces;

    // Runs before each test, so stores start from an empty support folder and nothing recorded by
    // one test reaches the next.
    void SetUp() override
    {
        QDir().mkpath(base());
        // Creates the parent "tree" as well, which must exist before a.txt can be written into it.
        // The listed folder then holds one folder and one file.
        QDir().mkpath(tree(u"sub"_s));
        ASSERT_TRUE(writeFileAtomically(tree(u"a.txt"_s), "a").has_value());
        defaults = std::make_unique<SharedDefaults>(base(), writer);
        // Takes the defaults object by reference, so that one has to be built first.
        recents = std::make_unique<RecentDirectoriesStore>(base(), *defaults, writer);
        authorized = std::make_unique<OrvAuthorizedLocationStore>(base() + u"/authorized-locations.json"_s, codec, writer);
        workspaces = std::make_unique<OrvWorkspaceStore>(base(), writer);
    }
    OrvFilePickerRequest request(Purpose purpose) const
    {
        // The values are matched to fields by position, so inserting or reordering a field in the
        // request shifts them. Tests that need another setting change a copy by field name
        // instead.
        return OrvFilePickerRequest{purpose, u"Escolha"_s, u"Uma linha"_s, u"Pronto"_s, tree(QString()), {}, false, true,
                                 std::nullopt};
    }
    OrvFilePickerView::Stores stores() { return {*authorized, *workspaces, *recents}; }
    // Both conditions are needed: a provider that is not loading may simply not have listed
    // anything yet. An empty folder would never satisfy this and would fail after five seconds, so
    // use it where at least one entry exists.
    static void waitListed(OrvFilePickerSession &s)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.provider().isLoading() && !s.provider().items().isEmpty(); }, 5000));
    }
};

TEST_F(PickerWindow, SidebarSections)
{
    OrvFilePickerSession session(request(Purpose::openFiles));
    // Adds r0 to r9 in order, so r9 is the newest. With seven shown, r9 down to r3 remain and r0
    // to r2 are left out.
    for (int i = 0; i < 10; ++i)
        recents->add(tmp.filePath(u"r%1"_s.arg(i)));
    ASSERT_TRUE(authorized->authorize(tree(u"sub"_s), QDateTime::currentDateTimeUtc()).has_value());
    OrvWorkspace w;
    w.id = QUuid::createUuid();
    w.name = u"W"_s;
    // One resource of each kind: the folder must appear in the sidebar and the file must not.
    w.resources = {OrvWorkspaceResource{QUuid::createUuid(), OrvWorkspaceResource::Kind::folder, u"Pasta"_s, tree(u"sub"_s)},
                   OrvWorkspaceResource{QUuid::createUuid(), OrvWorkspaceResource::Kind::file, u"Arquivo"_s, tree(u"a.txt"_s)}};
    workspaces->upsert(w);
    OrvFilePickerView window(session, stores(), {});
    const QStringList rows = window.sidebarTexts();
    EXPECT_EQ(rows.first(), u"# "_s + localized("picker.sidebar.locations"));
    const qsizetype recentAt = rows.indexOf(u"# "_s + localized("picker.sidebar.recent"));
    const qsizetype authorizedAt = rows.indexOf(u"# "_s + localized("picker.sidebar.authorized"));
    // A missing heading gives -1, and 0 belongs to the locations heading. Stopping here keeps the
    // index arithmetic below meaningful.
    ASSERT_GT(recentAt, 0);
    // Counts the rows strictly between the two headings: headings at 5 and 13 would give 13 - 5 -
    // 1 = 7.
    EXPECT_EQ(authorizedAt - recentAt - 1, 7); // the seven newest
    EXPECT_EQ(rows.at(recentAt + 1), u"r9"_s);
    EXPECT_EQ(rows.at(authorizedAt + 1), u"sub"_s);
    // Comparing everything from this heading to the end also proves that the section comes last
    // and that "Arquivo" is absent.
    EXPECT_EQ(rows.mid(rows.indexOf(u"# "_s + localized("picker.sidebar.workspaces"))), (QStringList{u"# Workspaces"_s, u"Pasta"_s}));

    // The window is already built and no events are processed in between, so the change must show
    // at the next read. An emptied section loses its heading too.
    authorized->remove(authorized->locations().constFirst().id);
    EXPECT_FALSE(window.sidebarTexts().contains(u"# "_s + localized("picker.sidebar.authorized")));
}

// A big folder shows its rows before their sizes are read; the sizes must then reach
// the rows already on screen (they used to be restyled only, keeping the empty sizes).
TEST_F(PickerWindow, ABigFolderFillsTheSizesOfRowsAlreadyShown)
{
    // Together with a.txt and sub, these files put the folder two entries above the threshold for
    // reading details later.
    for (qsizetype i = 0; i < FileItemProvider::kDetailsLaterFrom; ++i) {
        QFile file(tree(u"f%1.txt"_s.arg(i)));
        // Resizing gives each file its 1500 bytes without writing any content.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(1500));
    }
    OrvFilePickerSession session(request(Purpose::openFiles));
    // Attached before the view is built and before any waiting, so a finish that arrives while the
    // rows are awaited is still recorded.
    QSignalSpy finished(&session.provider(), &FileItemProvider::loadFinished);
    OrvFilePickerView window(session, stores(), {});
    window.show();
    auto *list = window.findChild<QTableView *>();
    // Waits for rows first and for the end of loading second, so the view already has its rows
    // when the final details are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() > FileItemProvider::kDetailsLaterFrom; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000));
    // Lets updates still queued after the finish signal reach the model before the cell is read.
    QCoreApplication::processEvents();
    // The last row has to be one of the 1500-byte files; a.txt has one byte and sub is a folder,
    // so a sort order that put either last would break the check.
    const QModelIndex size = list->model()->index(list->model()->rowCount() - 1, 1);
    EXPECT_EQ(size.data().toString(), formattedByteCount(1500));
}

// Space previews the one selected file; a folder to enter or two entries give nothing.
TEST_F(PickerWindow, SpacePreviewsOneSelectedFile)
{
    ASSERT_TRUE(writeFileAtomically(tree(u"b.txt"_s), "b").has_value());
    OrvFilePickerRequest several = request(Purpose::openFiles);
    // Without this the later additive selection could not hold two files at once.
    several.allowsMultipleSelection = true;
    OrvFilePickerSession session(several);
    waitListed(session);
    OrvFilePickerView window(session, stores(), {});
    QStringList previewed;
    // Records the path instead of opening a preview, so the key press can be checked by what was
    // asked for.
    window.setPreviewer([&](QWidget *, const QString &path) { previewed << path; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Returns a copy, so the item stays usable if the provider's list changes. An unknown name
    // gives a default item rather than a failure.
    const auto itemNamed = [&](const QString &name) {
        for (const FileItem &item : session.provider().items())
            if (item.name == name)
                return item;
        return FileItem();
    };
    session.select(itemNamed(u"sub"_s), false);
    EXPECT_FALSE(window.selectedPreviewPath().has_value());
    session.select(itemNamed(u"a.txt"_s), false);
    EXPECT_EQ(window.selectedPreviewPath(), tree(u"a.txt"_s));
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(previewed, QStringList{tree(u"a.txt"_s)});
    // The true flag adds to the selection where false replaced it, so a.txt and b.txt are now both
    // selected.
    session.select(itemNamed(u"b.txt"_s), true);
    EXPECT_FALSE(window.selectedPreviewPath().has_value());
    QTest::keyClick(&window, Qt::Key_Space);
    // Still the one entry from the first key press: the second press must not reach the previewer.
    EXPECT_EQ(previewed.size(), 1);
}

// Each purpose has its own rule with nothing selected: opening files needs a selection, while
// opening directories accepts the folder being shown. Saving depends on what the typed name
// already refers to.
TEST_F(PickerWindow, ConfirmRulesAndSaveOverFolder)
{
    OrvFilePickerSession open(request(Purpose::openFiles));
    waitListed(open);
    OrvFilePickerView openWindow(open, stores(), {});
    EXPECT_FALSE(openWindow.confirmEnabled());

    OrvFilePickerSession dirs(request(Purpose::openDirectories));
    waitListed(dirs);
    OrvFilePickerView dirWindow(dirs, stores(), {});
    EXPECT_TRUE(dirWindow.confirmEnabled());
    dirWindow.confirm();
    // The result is the listed folder without the trailing slash that the request carried.
    EXPECT_EQ(dirWindow.result(), QStringList{tree(QString()).chopped(1)});

    OrvFilePickerSession save(request(Purpose::saveFile));
    waitListed(save);
    OrvFilePickerView saveWindow(save, stores(), {});
    save.setFileName(u"sub"_s);
    EXPECT_FALSE(saveWindow.confirmEnabled());
    // Called directly although the button is disabled, because the method must refuse by itself
    // and explain why.
    saveWindow.confirm();
    EXPECT_EQ(saveWindow.errorText(), localized("picker.error.nameIsFolder"));
    EXPECT_FALSE(saveWindow.result().has_value());

    // Over a file: asked first; declining keeps the picker open.
    save.setFileName(u"a.txt"_s);
    // Queued before confirming, since the question box blocks that call; the box's own event loop
    // then runs this and declines. The assertion inside leaves just the lambda, not the test.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->reject();
    });
    saveWindow.confirm();
    EXPECT_FALSE(saveWindow.result().has_value());
}

// A click selects the folder and restyles its row in place, so the double click that
// follows still reaches the row and enters the folder.
TEST_F(PickerWindow, DoubleClickEntersAFolderAfterItsFirstClick)
{
    OrvFilePickerSession session(request(Purpose::openDirectories));
    waitListed(session);
    OrvFilePickerView window(session, stores(), {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<QTableView *>();
    ASSERT_NE(list, nullptr);
    // Stays invalid if no row matches, which the assertion after the loop catches before any click
    // is sent.
    QModelIndex row;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->model()->index(i, 0).data().toString().startsWith(u"sub"_s))
            row = list->model()->index(i, 0);
    ASSERT_TRUE(row.isValid());
    // The rectangle is in viewport coordinates, so the clicks must go to the viewport and not to
    // the table itself. The point is reused for the double click, which relies on the row staying
    // in place.
    const QPoint at = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(session.selection().size(), 1);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.currentPath() == tree(u"sub"_s); }));
    // Repeats the waited condition so that a failure prints both paths instead of a bare false.
    EXPECT_EQ(session.currentPath(), tree(u"sub"_s));
}

TEST_F(PickerWindow, SystemPanelAnswerEndsRunAndCancelKeepsIt)
{
    OrvFilePickerSession session(request(Purpose::openFiles));
    waitListed(session);
    std::optional<QStringList> answer;
    // The lambda captures the answer by reference, so assigning it later changes what the next
    // system panel call returns. An empty optional stands for a cancel.
    OrvFilePickerView window(session, stores(), [&] { return answer; });
    window.useSystemPanel(); // cancelled
    EXPECT_FALSE(window.result().has_value());
    answer = QStringList{tree(u"a.txt"_s)};
    window.useSystemPanel();
    EXPECT_EQ(window.result(), answer);
}

// Folders chosen through the system panel (a file's own folder) are authorised in the
// picker's own store.
TEST_F(PickerWindow, SystemPanelFoldersAreAuthorisedInThePickersStore)
{
    OrvFilePicker picker({*authorized, *workspaces, *recents});
    // The purpose decides what is remembered: the directory itself here, but the parent folder for
    // the file in the next call.
    EXPECT_TRUE(picker.rememberAccess({tree(u"sub"_s)}, Purpose::openDirectories).isEmpty());
    EXPECT_TRUE(picker.rememberAccess({tree(u"a.txt"_s)}, Purpose::openFiles).isEmpty());
    EXPECT_TRUE(authorized->resolvedPaths().contains(tree(u"sub"_s))) << authorized->resolvedPaths().join(u'|').toStdString();
    EXPECT_TRUE(authorized->resolvedPaths().contains(tree(QString()).chopped(1)))
        << authorized->resolvedPaths().join(u'|').toStdString();
}

// The run blocks until the window closes, so a repeating timer has to look for the window from
// inside that loop.
TEST_F(PickerWindow, ModalRunEndsWithCancel)
{
    // Answered once the window runs modally; the run's own loop serves the look.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&look] {
        auto *window = qobject_cast<OrvFilePickerView *>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Stopped before rejecting, so the callback cannot fire again while the window is closing.
        look.stop();
        EXPECT_EQ(window->windowTitle(), u"Escolha"_s);
        EXPECT_EQ(window->minimumSize(), QSize(720, 480));
        window->reject();
    });
    look.start(0);
    OrvFilePicker picker({*authorized, *workspaces, *recents});
    EXPECT_FALSE(picker.run(request(Purpose::openFiles)).has_value());
}

} // namespace

#include "config/ConfigStore.h"
#include "config/OrvPersistence.h"
#include "files/FilesSettings.h"
#include "support/InMemorySecretStore.h"
#include "ui/picker/DirectoryPickerView.h"

namespace {

// Parsing drops empty pieces and keeps the first five paths, so /f and /g are cut. Recording moves
// a known path to the front without duplicating it, and a new one pushes out the last. A path
// containing the separator gives no list at all. Abbreviation needs a whole path component, so a
// sibling whose name merely begins like the home folder stays as it is.
TEST(StartFolderSheet, RecentListRules)
{
    EXPECT_EQ(DirectoryPickerView::parseRecents(u"|/a||/b|/c|/d|/e|/f|/g|"_s),
              (QStringList{u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s, u"/e"_s}));
    const QStringList five{u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s, u"/e"_s};
    EXPECT_EQ(DirectoryPickerView::recordedRecents(five, u"/c"_s),
              (QStringList{u"/c"_s, u"/a"_s, u"/b"_s, u"/d"_s, u"/e"_s}));
    EXPECT_EQ(DirectoryPickerView::recordedRecents(five, u"/new"_s),
              (QStringList{u"/new"_s, u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s}));
    EXPECT_FALSE(DirectoryPickerView::recordedRecents(five, u"/x|y"_s).has_value());
    const QString home = u"/home/ana"_s;
    EXPECT_EQ(DirectoryPickerView::abbreviated(home, home), u"~"_s);
    EXPECT_EQ(DirectoryPickerView::abbreviated(u"/home/ana/src"_s, home), u"~/src"_s);
    EXPECT_EQ(DirectoryPickerView::abbreviated(u"/home/anabel"_s, home), u"/home/anabel"_s);
}

TEST(StartFolderSheet, OpensRecordsAndFallsBackFromAVanishedFolder)
{
    QTemporaryDir dir;
    StoreWriter writer;
    OrvPersistence persistence(dir.filePath(u"support"_s), writer);
    test::InMemorySecretStore secrets;
    ConfigStore config(persistence, secrets);
    const QString chosen = dir.filePath(u"work"_s);
    const QString odd = dir.filePath(u"a|b"_s);
    QDir().mkpath(chosen);
    QDir().mkpath(odd);
    // The first recent does not exist on disk, which sets up the fallback; the second does.
    config.set(Settings::recentDirectories, u"/gone|"_s + chosen);
    test::ScriptedFilePicker files;

    DirectoryPickerView sheet(config, files, dir.path());
    EXPECT_EQ(sheet.effectivePath(), dir.path());
    EXPECT_EQ(sheet.recentPaths(), (QStringList{u"/gone"_s, chosen}));
    sheet.select(u"/gone"_s);
    sheet.openSelected();
    // Opening a vanished folder chooses nothing, returns to the default folder and leaves a
    // notice, so the user can go on from there.
    EXPECT_FALSE(sheet.chosen().has_value());
    EXPECT_EQ(sheet.effectivePath(), dir.path());
    EXPECT_FALSE(sheet.notice().isEmpty());
    sheet.select(chosen);
    sheet.openSelected();
    EXPECT_EQ(sheet.chosen(), chosen);
    // The opened folder moves ahead of the vanished one, which stays in the stored list.
    EXPECT_EQ(config.get(Settings::recentDirectories), chosen + u"|/gone"_s);

    DirectoryPickerView second(config, files, dir.path());
    second.select(odd);
    second.openSelected();
    // The folder is still usable even though the recents stay unchanged.
    EXPECT_EQ(second.chosen(), odd);
    EXPECT_EQ(config.get(Settings::recentDirectories), chosen + u"|/gone"_s); // "|" cannot be stored

    DirectoryPickerView third(config, files, dir.path());
    third.select(chosen);
    third.useDefault();
    // The default wins over the folder selected just before.
    EXPECT_EQ(third.chosen(), dir.path());

    // "Escolher…" asks the sheet's picker, from the folder on screen; a cancel keeps it.
    DirectoryPickerView fourth(config, files, dir.path());
    // No answer has been scripted yet, so this call acts as a cancel, but the request is still
    // recorded for inspection.
    fourth.chooseWithPicker();
    ASSERT_EQ(files.asked.size(), 1);
    EXPECT_EQ(files.asked.constFirst().initialDirectory, dir.path());
    EXPECT_EQ(fourth.effectivePath(), dir.path());
    // The return type is spelled out because the lambda would otherwise return a plain list
    // instead of an optional one.
    files.answer = [&](const OrvFilePickerRequest &) -> std::optional<QStringList> { return QStringList{odd}; };
    fourth.chooseWithPicker();
    EXPECT_EQ(fourth.effectivePath(), odd);
}

} // namespace
