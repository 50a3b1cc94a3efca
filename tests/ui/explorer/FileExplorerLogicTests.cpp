// The explorer pane's rules over a real application state, real folders, a real
// folder-view store and a real file-operation centre in a temporary base folder:
// history, the tab's folder and title, per-folder settings, the selection published to
// the agent, the keyboard, rename, dialogs, drops, archives and the agent's marks.
#include "app/AgentSessions.h"
#include "app/AppStateFixture.h"
#include "support/AgentSessionTestAccess.h"
#include "support/ManualTimerSource.h"
#include "config/RecentDirectoriesStore.h"
#include "files/ExplorerFolderViewStore.h"
#include "files/FileOperationCenter.h"
#include "files/FileSearchEngine.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/ExplorerPaths.h"
#include "ui/explorer/ExplorerTabKind.h"
#include "ui/explorer/FileExplorerLogic.h"
#include "utils/ExecutionLogStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

using namespace orv;
using namespace std::chrono_literals;

namespace {

// Builds a whole pane for a test: real stores and a small folder tree under the base fixture's
// temporary root, with only the desktop calls and the clock replaced. A test calls open(), which
// waits for the first listing, then drives the pane's public methods and reads back its state, the
// stores or the disk. Listing and file operations finish on the event loop, so waitListed() and
// waitCenterIdle() must run before their results are checked. Delayed effects move only when a
// test advances the manual timers. The pane holds plain pointers into the fixture and is therefore
// torn down first.
class PaneTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        // The base set-up has to come first, because root, persistence and recents, used from here
        // on, belong to it.
        AppStateTest::SetUp();
        savedDataHome = qgetenv("XDG_DATA_HOME");
        // Set before the state and the stores are created, so that code following the XDG data
        // folder convention stays inside the temporary root instead of the user's own data folder.
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("xdg")).toUtf8());
        state = start();
        views = std::make_unique<ExplorerFolderViewStore>(root.filePath(QStringLiteral("views.json")), persistence->writer());
        timeline = std::make_unique<ExecutionLogStore>(root.filePath(QStringLiteral("log")), persistence->writer());
        center = std::make_unique<FileOperationCenter>(root.filePath(QStringLiteral("journal.json")), timeline.get(),
                                                       FileOperationCenter::RelocationHandler{}, persistence->writer());
        tree = folder(QStringLiteral("tree"));
        // mkpath creates the parents too, so three entries give five folders, of which only A and
        // E lie directly in the tree.
        for (const char *name : {"A/B/C", "A/B/D", "E"})
            QDir(tree).mkpath(QString::fromLatin1(name));
        for (const char *name : {"Readme.md", "report.pdf", "src.txt"})
            put(QStringLiteral("tree/") + QString::fromLatin1(name));
    }

    void TearDown() override
    {
        // Order matters: the pane was given raw pointers to the centre and the stores, so it goes
        // before them, and the centre goes before the application state. The environment is
        // restored only after all three are gone.
        pane.reset();
        center.reset();
        state.reset();
        qputenv("XDG_DATA_HOME", savedDataHome);
        AppStateTest::TearDown();
    }

    // Creates the parent folders as needed and truncates a file that already exists. The default
    // content is exactly one byte, a size the selection test expects to read in the agent's
    // context.
    void put(const QString &relative, const QByteArray &bytes = "x")
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A fatal assertion in a helper returns from the helper only. The calling test is marked
        // as failed but goes on running.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    FileExplorerLogic &open(const QString &directory) { return open(directory, paneServices()); }

    // Replaces the fixture's pane, so a reference returned by an earlier call dangles after the
    // next one. The new pane is constructed before the old one is destroyed, and it is announced
    // as shown only once the old one is gone.
    FileExplorerLogic &open(const QString &directory, const FileExplorerLogic::Services &services)
    {
        pane = std::make_unique<FileExplorerLogic>(explorerServices(*state), directory, services);
        pane->appeared();
        waitListed();
        return *pane;
    }

    // Everything handed over here is borrowed from the fixture. A test that needs another set of
    // services takes this one, changes a field and passes it to the second open().
    FileExplorerLogic::Services paneServices()
    {
        FileExplorerLogic::Services services;
        services.folderViews = views.get();
        services.recents = recents.get();
        services.center = center.get();
        // Records the path instead of starting a program, so a test can tell both what was opened
        // and that nothing was.
        services.openWithDefaultApplication = [this](const QString &path) { opened.append(path); };
        services.reveal = [](const QStringList &) {};
        // The tab id is ignored and the fixture's own value is returned. It stays empty unless a
        // test fills it, so a pane normally has no earlier change to replay when it appears.
        services.latestFileMutation = [this](const QUuid &) { return latest; };
        services.timers = &timers;
        return services;
    }

    // Spins the event loop until loading ends, for at most five seconds. It must follow whatever
    // starts a listing if the test then looks up items by name.
    void waitListed()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->provider().isLoading(); }, 5000));
    }

    // Searches the provider's full listing, not the filtered one, so a name is found even while
    // the typed query hides it. Tests dereference the result directly, which requires the name to
    // be in the current listing.
    std::optional<FileItem> named(const QString &name) const
    {
        for (const FileItem &item : pane->provider().items()) {
            if (item.name == name)
                return item;
        }
        return std::nullopt;
    }

    // Names in display order after filtering, which is what the keyboard tests compare against.
    QStringList shownNames() const
    {
        QStringList names;
        for (const FileItem &item : pane->displayedItems())
            names << item.name;
        return names;
    }

    // Both conditions are needed: a batch may still be waiting in the queue while none is active.
    // The journal is flushed afterwards so that its pending writes do not trail into the next
    // step.
    void waitCenterIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !center->activeBatch() && center->queuedCount() == 0; }, 20000));
        center->flushJournal();
    }

    std::unique_ptr<AppState> state;
    std::unique_ptr<ExplorerFolderViewStore> views;
    std::unique_ptr<ExecutionLogStore> timeline;
    std::unique_ptr<FileOperationCenter> center;
    std::unique_ptr<FileExplorerLogic> pane;
    std::optional<AgentFileMutation> latest;
    test::ManualTimerSource timers;
    QStringList opened;
    QString tree;
    QByteArray savedDataHome;
};

} // namespace

TEST_F(PaneTest, HistoryMovesBackAndForwardAndANewFolderDropsTheForwardStack)
{
    FileExplorerLogic &p = open(tree);
    const QString a = tree + QStringLiteral("/A"), b = a + QStringLiteral("/B"), c = b + QStringLiteral("/C");
    p.navigateTo(a);
    p.navigateTo(b);
    p.navigateTo(c);
    // Before this the history is tree, A, B with C shown. Two steps back show A and leave C and B
    // ahead; one step forward shows B again, leaving tree and A behind and only C ahead.
    p.goBack();
    p.goBack();
    p.goForward();
    EXPECT_EQ(p.provider().currentPath(), b);
    EXPECT_EQ(p.navigationHistory(), QStringList({tree, a}));
    EXPECT_EQ(p.forwardHistory(), QStringList({c}));
    // A fresh move from B to D makes the remembered C unreachable by going forward, so the forward
    // stack must end up empty.
    p.navigateTo(b + QStringLiteral("/D"));
    EXPECT_TRUE(p.forwardHistory().isEmpty());
    p.navigateTo(p.provider().currentPath());
    EXPECT_EQ(p.navigationHistory().last(), p.provider().currentPath()) << "the folder shown is pushed again";
}

TEST_F(PaneTest, MovesKeepTheExplorerTabsFolderAndTitleAndTheRecentFolders)
{
    FileExplorerLogic &p = open(tree);
    p.navigateTo(tree + QStringLiteral("/E"));
    EXPECT_EQ(state->activeTab()->currentDirectory, tree + QStringLiteral("/E"));
    EXPECT_EQ(state->activeTab()->title, QStringLiteral("E"));
    EXPECT_EQ(recents->recents().first().path, tree + QStringLiteral("/E"));
    p.goUp();
    EXPECT_EQ(p.provider().currentPath(), tree);

    // A new folder from the tab moves the pane without touching the tab or the recents.
    const qsizetype recentCount = recents->recents().size();
    // The detour through the parent names folder A, hence the comparison on the standardized path.
    // Unlike navigateTo(), setDirectory() starts over: the entries left by the earlier moves are
    // gone.
    p.setDirectory(tree + QStringLiteral("/A/../A"));
    EXPECT_EQ(ExplorerPaths::standardized(p.provider().currentPath()), tree + QStringLiteral("/A"));
    EXPECT_TRUE(p.navigationHistory().isEmpty());
    EXPECT_EQ(recents->recents().size(), recentCount);
    p.navigateTo(tree + QStringLiteral("/E"));
    // Going back from E to A puts E on the forward stack. That entry is the witness: if the next
    // call treated the differently written path as a new folder, the stack would be emptied.
    p.goBack();
    p.setDirectory(tree + QStringLiteral("/A/."));
    EXPECT_FALSE(p.forwardHistory().isEmpty()) << "the same folder written otherwise changes nothing";
}

TEST_F(PaneTest, UpAtTheRootDoesNothing)
{
    FileExplorerLogic &p = open(QStringLiteral("/"));
    // The root is its own parent, so going up must neither move nor push a history entry for a
    // move that did not happen.
    p.goUp();
    EXPECT_EQ(p.provider().currentPath(), QStringLiteral("/"));
    EXPECT_TRUE(p.navigationHistory().isEmpty());
}

TEST_F(PaneTest, EveryFolderRemembersItsViewAndAHiddenChangeListsAgain)
{
    put(QStringLiteral("tree/E/.dot"));
    put(QStringLiteral("tree/E/visible"));
    ExplorerFolderViewSettings gallery;
    gallery.viewMode = ExplorerViewMode::gallery;
    gallery.showHidden = true;
    gallery.thumbnailSize = 300;
    // Saved before the pane opens, so the values can only reach it through the store when it
    // enters E.
    views->save(gallery, tree + QStringLiteral("/E"));
    FileExplorerLogic &p = open(tree);
    p.navigateTo(tree + QStringLiteral("/E"));
    // The settings of E switch hidden entries on, which needs another listing. Counting before it
    // ends could miss the dot file: the expected two entries are .dot and visible.
    waitListed();
    EXPECT_EQ(p.viewMode(), ExplorerViewMode::gallery);
    EXPECT_DOUBLE_EQ(p.thumbnailSize(), 300) << "a stored value is applied as stored";
    EXPECT_EQ(p.provider().items().size(), 2) << "hidden entries listed again";
    EXPECT_EQ(views->settings(tree)->viewMode, ExplorerViewMode::list) << "the folder left kept its own";
    // The same setting reads differently in two places: the pane shows thumbnails at 300 while the
    // store gives back 240.
    EXPECT_DOUBLE_EQ(views->settings(tree + QStringLiteral("/E"))->thumbnailSize, 240) << "stored clamped";

    // Changing the mode must be remembered for E alone. Going back then restores the list mode of
    // the tree, and E still reads columns from the store.
    p.setViewMode(ExplorerViewMode::columns);
    p.goBack();
    EXPECT_EQ(p.viewMode(), ExplorerViewMode::list);
    EXPECT_EQ(views->settings(tree + QStringLiteral("/E"))->viewMode, ExplorerViewMode::columns);
}

TEST_F(PaneTest, SortingFromTheHeaderFlipsTheSameFieldAndStartsAnotherAscending)
{
    FileExplorerLogic &p = open(tree);
    p.chooseSortField(FileSortField::size);
    EXPECT_EQ(p.provider().sortOrder, FileSortOrder::ascending);
    p.chooseSortField(FileSortField::size);
    EXPECT_EQ(p.provider().sortOrder, FileSortOrder::descending);
    // The previous field was left descending, so this shows that the direction is not carried over
    // to a newly chosen field.
    p.chooseSortField(FileSortField::name);
    EXPECT_EQ(p.provider().sortField, FileSortField::name);
    EXPECT_EQ(p.provider().sortOrder, FileSortOrder::ascending);
}

TEST_F(PaneTest, TheSelectionIsPublishedForTheActiveTabsAgent)
{
    FileExplorerLogic &p = open(tree);
    const auto tabId = *state->activeTabId();
    // find() only looks, while the first selection brings the tab's session into being. Opening a
    // pane therefore leaves no session behind for a tab whose agent was never used.
    EXPECT_FALSE(state->agents().find(tabId)) << "showing the pane publishes nothing";
    p.handleTap(*named(QStringLiteral("report.pdf")), Qt::NoModifier);
    p.handleTap(*named(QStringLiteral("Readme.md")), Qt::ControlModifier);
    ASSERT_TRUE(state->agents().find(tabId));
    // The files were tapped in the opposite order, so the published paths follow the list and not
    // the order of selection.
    EXPECT_EQ(state->agents().find(tabId)->state().explorerSelectionPaths,
              QStringList({tree + QStringLiteral("/Readme.md"), tree + QStringLiteral("/report.pdf")}));
    // The request's context carries the folder's listing, then the selection.
    const QString context = state->agents().services().requestContext(*state->activeTab(), QStringLiteral("x"));
    const qsizetype listing = context.indexOf(QStringLiteral("=== CONTEXTO EXPLORER ===\nDiretório: "));
    const qsizetype selection = context.indexOf(QStringLiteral("=== SELEÇÃO ATIVA DO EXPLORER (2 de 2) ===\n- [arquivo, 1 byte] ") +
                                                tree + QStringLiteral("/Readme.md"));
    EXPECT_GE(listing, 0) << context.toStdString();
    // indexOf gives -1 for missing text, so being greater than a found listing position proves
    // both that the selection is present and that it comes second.
    EXPECT_GT(selection, listing) << context.toStdString();
    p.navigateTo(tree + QStringLiteral("/E"));
    EXPECT_TRUE(state->agents().find(tabId)->state().explorerSelectionPaths.isEmpty()) << "a move empties the selection";
}

TEST_F(PaneTest, TypingNarrowsTheListSelectsTheFirstMatchAndEscapeUndoesStepByStep)
{
    FileExplorerLogic &p = open(tree);
    using A = FileExplorerLogic::KeyAnswer;
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_R, QStringLiteral("r"), Qt::NoModifier), A::handled);
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_E, QStringLiteral("e"), Qt::NoModifier), A::handled);
    // The query is now "re". It matches Readme.md despite the capital letter, and report.pdf, but
    // not src.txt or the folders.
    EXPECT_EQ(shownNames(), QStringList({"Readme.md", "report.pdf"}));
    EXPECT_EQ(p.selectedItems(), QSet<QString>{named(QStringLiteral("Readme.md"))->id});
    // "rez" matches nothing. The key is still handled and the query still grows, but the earlier
    // selection survives although its row is hidden.
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Z, QStringLiteral("z"), Qt::NoModifier), A::handled);
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_EQ(p.selectedItems().size(), 1) << "no match keeps the selection";
    p.handleListKeyPress(Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
    EXPECT_EQ(p.typeAheadFilter().query, QStringLiteral("rez")) << "a space never enters the query";
    // A letter with Ctrl is a shortcut, so it must be passed on and not typed into the query.
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_R, QStringLiteral("r"), Qt::ControlModifier), A::ignored);
    // Escape undoes one layer per press: first the query, then the selection together with its
    // anchor. With nothing left to undo, the third press is ignored so that others can use it.
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Escape, {}, Qt::NoModifier), A::handled);
    EXPECT_TRUE(p.typeAheadFilter().query.isEmpty());
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Escape, {}, Qt::NoModifier), A::handled);
    EXPECT_TRUE(p.selectedItems().isEmpty());
    EXPECT_FALSE(p.selection().anchor());
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Escape, {}, Qt::NoModifier), A::ignored);
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Backspace, {}, Qt::NoModifier), A::ignored)
        << "with no query Backspace goes on to the Delete command";
}

TEST_F(PaneTest, ReturnAndRightOpenTheSelectedFolderAndLeftGoesBack)
{
    FileExplorerLogic &p = open(tree);
    using A = FileExplorerLogic::KeyAnswer;
    // Without a selection Return has nothing to open and must be passed on, not swallowed.
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Return, {}, Qt::NoModifier), A::ignored);
    p.handleTap(*named(QStringLiteral("A")), Qt::NoModifier);
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Return, {}, Qt::NoModifier), A::handled);
    EXPECT_EQ(p.provider().currentPath(), tree + QStringLiteral("/A"));
    // Left follows the history here, which returns to the tree because that is where A was entered
    // from.
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Left, {}, Qt::NoModifier), A::handled);
    EXPECT_EQ(p.provider().currentPath(), tree);
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_F2, {}, Qt::NoModifier), A::handled) << "also when nothing starts";
    EXPECT_FALSE(p.rename().isOpen());
}

TEST_F(PaneTest, HomeAndEndSelectTheEndsOfTheListAndShiftSelectsUpToThem)
{
    FileExplorerLogic &p = open(tree);
    using A = FileExplorerLogic::KeyAnswer;
    const QStringList names = shownNames();
    // Keeps the order in which the pane returns its selection. The comparisons below are between
    // ordered lists, so they also require that order to match the one shown.
    auto selectedNames = [&] {
        QStringList out;
        for (const FileItem &item : p.selectionAsFileItems())
            out << item.name;
        return out;
    };
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_End, {}, Qt::NoModifier), A::handled);
    EXPECT_EQ(selectedNames(), QStringList{names.last()});
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_Home, {}, Qt::NoModifier), A::handled);
    EXPECT_EQ(selectedNames(), QStringList{names.first()});
    // The preceding plain Home left the anchor on the first row, so extending to the end takes in
    // the whole list.
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_End, {}, Qt::ShiftModifier), A::handled);
    EXPECT_EQ(selectedNames(), names);
    p.handleTap(*named(QStringLiteral("report.pdf")), Qt::NoModifier);
    p.handleListKeyPress(Qt::Key_Home, {}, Qt::ShiftModifier);
    // A plain tap moves the anchor to report.pdf. Extending to the start includes the anchor's own
    // row, hence the index plus one as the length.
    EXPECT_EQ(selectedNames(), names.mid(0, names.indexOf(QStringLiteral("report.pdf")) + 1));
}

// A text file used to get nothing from Space, unlike pictures and PDFs.
TEST_F(PaneTest, SpacePreviewsOneFileThatCanBeShownAndNothingElse)
{
    // The length is given explicitly because the data starts with a zero byte; read as a C string
    // it would be empty, and the file would no longer stand for binary content.
    put(QStringLiteral("tree/blob.bin"), QByteArray("\x00\x01\x02", 3));
    FileExplorerLogic &p = open(tree);
    QSignalSpy previewed(&p, &FileExplorerLogic::quickLookRequested);
    // The last case pairs two files that each preview alone, so its refusal can only come from the
    // number selected.
    const struct {
        QStringList selected;
        bool previews;
    } cases[] = {
        {{"report.pdf"}, true},
        {{"src.txt"}, true},
        {{"Readme.md"}, true},
        {{"blob.bin"}, false},
        {{"A"}, false},
        {{"src.txt", "report.pdf"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected.join(u',').toStdString());
        QSet<QString> ids;
        for (const QString &name : c.selected)
            ids.insert(named(name)->id);
        p.setSelectedItems(ids);
        // The spy gathers signals across all cases, so each case is judged by the difference and
        // not by the total.
        const int before = int(previewed.count());
        // No query has been typed, so Space is free to act as the preview key. When there is
        // nothing to preview it must be passed on.
        const auto answer = p.handleListKeyPress(Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier);
        EXPECT_EQ(answer == FileExplorerLogic::KeyAnswer::handled, c.previews);
        EXPECT_EQ(previewed.count() - before, c.previews ? 1 : 0);
        if (c.previews) {
            EXPECT_EQ(previewed.last().at(0).toString(), tree + u'/' + c.selected.first());
        }
    }
}

TEST_F(PaneTest, CtrlIOpensTheInformationSheetOfTheSelection)
{
    FileExplorerLogic &p = open(tree);
    p.showInfoForSelection();
    EXPECT_FALSE(p.dialogs().infoTarget) << "nothing selected, nothing shown";
    p.handleTap(*named(QStringLiteral("src.txt")), Qt::NoModifier);
    p.showInfoForSelection();
    EXPECT_EQ(p.dialogs().infoTarget, tree + QStringLiteral("/src.txt"));
}

TEST_F(PaneTest, DoubleClickingAFileOpensItOrRefusesAProgram)
{
    put(QStringLiteral("tree/tool.sh"), "#!/bin/sh\n");
    // The owner's execute permission makes the script a program as far as the file system is
    // concerned; a freshly written file would not have it.
    QFile::setPermissions(tree + QStringLiteral("/tool.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
    FileExplorerLogic &p = open(tree);
    QSignalSpy refused(&p, &FileExplorerLogic::openRefused);
    p.handleDoubleTap(*named(QStringLiteral("src.txt")));
    EXPECT_EQ(opened, QStringList({tree + QStringLiteral("/src.txt")}));
    p.handleDoubleTap(*named(QStringLiteral("tool.sh")));
    EXPECT_EQ(opened.size(), 1) << "never launched";
    EXPECT_EQ(refused.count(), 1);

    // A dangling link used to go to the desktop's opener, which failed in the log only.
    QFile::link(tree + QStringLiteral("/gone.txt"), tree + QStringLiteral("/link.txt"));
    // The link was made after the folder was listed, so without a new listing named() would not
    // find it.
    p.refresh();
    waitListed();
    p.handleDoubleTap(*named(QStringLiteral("link.txt")));
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(refused.count(), 2);
    // The second signal argument carries the reason. Together with the path it is enough to build
    // the message, which names the link's target and not just the link.
    const auto kind = refused.last().at(1).value<ExplorerOpener::OpenKind>();
    EXPECT_EQ(kind, ExplorerOpener::OpenKind::brokenLink);
    EXPECT_EQ(ExplorerOpener::refusalText(tree + QStringLiteral("/link.txt"), kind),
              QStringLiteral("“link.txt” é um atalho para “%1/gone.txt”, que não existe mais.").arg(tree));
}

TEST_F(PaneTest, RenameRefusesATakenNameAndAppliesAFreeOne)
{
    FileExplorerLogic &p = open(tree);
    // Kept as a copy, because the same item is committed twice and the list may change in between.
    const FileItem target = *named(QStringLiteral("src.txt"));
    p.handleTap(target, Qt::NoModifier);
    p.triggerRenameForSelection();
    ASSERT_TRUE(p.rename().isOpen());
    EXPECT_EQ(p.handleListKeyPress(Qt::Key_A, QStringLiteral("a"), Qt::NoModifier), FileExplorerLogic::KeyAnswer::ignored)
        << "keys belong to the field while it is open";
    p.editRenameText(QStringLiteral("Readme.md"));
    // A refusal leaves the field open with its error, so the user can correct the name and commit
    // again without restarting the rename.
    p.commitRename(target);
    EXPECT_TRUE(p.rename().isOpen());
    EXPECT_EQ(p.rename().error(), QStringLiteral("Já existe um item chamado 'Readme.md'"));
    // Surrounding spaces are trimmed before the name is used: the file on disk becomes
    // "fresh.txt".
    p.editRenameText(QStringLiteral("  fresh.txt "));
    p.commitRename(target);
    EXPECT_FALSE(p.rename().isOpen());
    EXPECT_TRUE(QFile::exists(tree + QStringLiteral("/fresh.txt")));
    EXPECT_FALSE(QFile::exists(tree + QStringLiteral("/src.txt")));
}

TEST_F(PaneTest, TheDeleteCommandAsksFirstAndTheTrashGoesThroughTheCentreWithUndo)
{
    FileExplorerLogic &p = open(tree);
    p.deleteCommand(false);
    EXPECT_FALSE(p.dialogs().showDeleteConfirm) << "nothing selected: no question";
    p.handleTap(*named(QStringLiteral("report.pdf")), Qt::NoModifier);
    p.handleTap(*named(QStringLiteral("src.txt")), Qt::ControlModifier);
    // The argument selects which of two questions is asked: true for permanent deletion, false for
    // the trash. Neither touches a file until it is confirmed.
    p.deleteCommand(true);
    EXPECT_TRUE(p.dialogs().showPermanentDeleteConfirm);
    p.cancelDelete();
    EXPECT_TRUE(p.dialogs().itemsToDelete.isEmpty());
    EXPECT_TRUE(QFile::exists(tree + QStringLiteral("/src.txt")));

    p.deleteCommand(false);
    ASSERT_TRUE(p.dialogs().showDeleteConfirm);
    EXPECT_EQ(p.dialogs().itemsToDelete.size(), 2);
    p.confirmTrash();
    // The selection is emptied at once, while the files go later in the centre's batch. That is
    // why the disk is checked only after the wait.
    EXPECT_TRUE(p.selectedItems().isEmpty());
    waitCenterIdle();
    EXPECT_FALSE(QFile::exists(tree + QStringLiteral("/src.txt")));
    const auto report = center->lastReport();
    ASSERT_TRUE(report);
    // Both files are counted in the last report, so they travelled as one batch and not as one
    // batch each.
    EXPECT_EQ(report->succeeded, 2);
}

TEST_F(PaneTest, ANewFolderWithANameThatCannotBeMadeIsReported)
{
    FileExplorerLogic &p = open(tree);
    p.requestNewFolder();
    // E already exists in the tree, so creating it again must fail.
    p.confirmNewFolder(QStringLiteral("E"));
    EXPECT_TRUE(p.dialogs().showBatchProgress) << "a failure is shown, never dropped";
    // Dismissed so that the check after the next attempt reflects that attempt and not the message
    // still showing from this one.
    p.dismissBatchMessage();
    p.confirmNewFolder(QStringLiteral("Nova"));
    EXPECT_FALSE(p.dialogs().showBatchProgress);
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/Nova")).isDir());
}

TEST_F(PaneTest, DropsMoveInsideThisApplicationCopyFromOutsideAndSkipWhatIsThere)
{
    put(QStringLiteral("outside/from-another-app.txt"));
    put(QStringLiteral("tree/inner.txt"));
    FileExplorerLogic &p = open(tree);
    const QString e = tree + QStringLiteral("/E");
    // The list also holds the destination itself, once plainly and once with a trailing slash.
    // Neither may be moved into itself, and neither may stop inner.txt from being moved.
    p.handleDrop({tree + QStringLiteral("/inner.txt"), e, e + QStringLiteral("/")}, e, true);
    waitCenterIdle();
    EXPECT_TRUE(QFile::exists(e + QStringLiteral("/inner.txt")));
    EXPECT_FALSE(QFile::exists(tree + QStringLiteral("/inner.txt"))) << "moved: dragged inside this application";

    // The last argument tells whether the drag began in this application. False turns the same
    // drop into a copy.
    p.handleDrop({root.filePath(QStringLiteral("outside/from-another-app.txt"))}, e, false);
    waitCenterIdle();
    EXPECT_TRUE(QFile::exists(e + QStringLiteral("/from-another-app.txt")));
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("outside/from-another-app.txt"))))
        << "a drop from another application never removes the original";
}

TEST_F(PaneTest, ArchivesOpenLikeFoldersAndAFailureLeavesTheHistoryAsItWas)
{
    put(QStringLiteral("tree/docs/img/a.png"));
    put(QStringLiteral("tree/docs/readme.txt"));
    QProcess zip;
    zip.setWorkingDirectory(tree);
    // This test needs the zip command on the machine. Running it inside the tree with a relative
    // name makes the entries start at docs/, which the sub-path checks below rely on.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("pack.zip"), QStringLiteral("docs")});
    ASSERT_TRUE(zip.waitForFinished(20000));
    put(QStringLiteral("tree/broken.zip"), "not a zip");
    FileExplorerLogic &p = open(tree);

    p.enterArchive(*named(QStringLiteral("broken.zip")));
    // An archive is read asynchronously, so the failure shows up later as the provider's error.
    // Only then does it mean anything that the history is still empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.provider().error().has_value(); }, 10000));
    EXPECT_TRUE(p.navigationHistory().isEmpty());
    EXPECT_FALSE(p.provider().isInsideArchive());

    p.refresh();
    waitListed();
    // "pa" leaves a query in place that fits the outer folder. Carried into the archive it would
    // hide docs, the entry opened next.
    p.setTypeAheadQuery(QStringLiteral("pa"));
    p.handleDoubleTap(*named(QStringLiteral("pack.zip")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.provider().isInsideArchive(); }, 10000));
    EXPECT_TRUE(p.typeAheadFilter().query.isEmpty()) << "entering an archive clears the filter";
    // The folder that held the archive is pushed on entry. Moving between docs and docs/img adds
    // nothing more, as the last check of this test shows.
    EXPECT_EQ(p.navigationHistory(), QStringList({tree}));
    p.handleDoubleTap(*named(QStringLiteral("docs")));
    p.handleDoubleTap(*named(QStringLiteral("img")));
    EXPECT_EQ(p.provider().archiveLocation()->subPath, QStringLiteral("docs/img"));
    p.goUp();
    EXPECT_EQ(p.provider().archiveLocation()->subPath, QStringLiteral("docs"));
    p.startRename(*named(QStringLiteral("readme.txt")));
    EXPECT_FALSE(p.rename().isOpen());
    EXPECT_EQ(p.dialogs().batchMessage, QStringLiteral("Renomear não é suportado dentro de archives"));
    p.handleDrop({tree + QStringLiteral("/Readme.md")}, tree + QStringLiteral("/E"), true);
    EXPECT_FALSE(center->activeBatch()) << "nothing is dropped while an archive is browsed";
    // One step back leaves the archive altogether, even from inside docs, and returns to the real
    // folder. The history entry is not consumed.
    p.goBack();
    EXPECT_FALSE(p.provider().isInsideArchive());
    EXPECT_EQ(p.provider().currentPath(), tree);
    EXPECT_EQ(p.navigationHistory(), QStringList({tree})) << "leaving an archive touches no history";
}

TEST_F(PaneTest, TheActiveTabsAgentChangesAreMarkedSelectedAndClearedInTwoSeconds)
{
    FileExplorerLogic &p = open(tree);
    // These files appear after the listing, so the pane does not know them yet. Selecting them
    // later depends on a new listing picking them up.
    put(QStringLiteral("tree/new-a.txt"));
    put(QStringLiteral("tree/new-b.txt"));
    p.handleTap(*named(QStringLiteral("src.txt")), Qt::NoModifier);
    AgentFileMutation change;
    change.id = QUuid::createUuid();
    // The third path lies two levels down and must not be marked, which is why two marks are
    // expected for three paths.
    change.paths = {tree + QStringLiteral("/new-a.txt"), tree + QStringLiteral("/new-b.txt"),
                    tree + QStringLiteral("/A/B/deep.txt")};
    change.status = ExecutionStepStatus::failed;

    AgentSessions &runs = state->agents();
    Q_EMIT runs.agentFileMutated(change, QUuid::createUuid());
    EXPECT_TRUE(p.agentHighlightedPaths().isEmpty()) << "another tab's change is ignored";
    Q_EMIT runs.agentFileMutated(change, QUuid());
    EXPECT_TRUE(p.agentHighlightedPaths().isEmpty()) << "no tab id: ignored";

    Q_EMIT runs.agentFileMutated(change, *state->activeTabId());
    EXPECT_EQ(p.agentHighlightedPaths().size(), 2) << "only the folder's direct children";
    EXPECT_EQ(p.agentMutationStatus(), ExecutionStepStatus::failed);
    timers.advance(149ms);
    EXPECT_EQ(p.selectedItems().size(), 1) << "not before 0.15 s";
    // This completes 150 ms on the manual clock and starts the delayed step. The listing it waits
    // for runs in real time, so the selection needs an event loop wait: src.txt plus the two new
    // files make three.
    timers.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.selectedItems().size() == 3; }, 3000))
        << "the changed files join the selection once the listing has ended";
    // 150 ms have passed, so this brings the clock to 1999 ms, and the final millisecond reaches
    // the two seconds exactly. The real waiting above does not count.
    timers.advance(1849ms);
    EXPECT_EQ(p.agentHighlightedPaths().size(), 2) << "the marks stay two seconds";
    timers.advance(1ms);
    EXPECT_TRUE(p.agentHighlightedPaths().isEmpty());
    EXPECT_EQ(p.selectedItems().size(), 3) << "the selection stays";
}

// A run's file steps used to reach no explorer pane: nothing relayed the session's
// notice, and the replay on showing a pane had no source.
TEST_F(PaneTest, TheActiveTabsRunMarksItsFileStepsAndAPaneShownLaterReplaysThem)
{
    FileExplorerLogic &p = open(tree);
    put(QStringLiteral("tree/novo.txt"));
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.kind = ExecutionStepKind::fileWrite;
    step.status = ExecutionStepStatus::completed;
    step.affectedPaths = {tree + QStringLiteral("/novo.txt")};
    const QSet<QString> marked{tree + QStringLiteral("/novo.txt")};
    // Enters through the tab's session and not through the pane, so the whole relay is exercised:
    // session, the sessions' signal, then the pane's marks.
    AgentSessionTestAccess::applyStep(*state->agents().ensure(*state->activeTabId()), step);
    EXPECT_EQ(p.agentHighlightedPaths(), marked);

    // The step now names a different file. If shell steps were announced, src.txt would replace
    // novo.txt among the marks.
    step.kind = ExecutionStepKind::shellCommand;
    step.affectedPaths = {tree + QStringLiteral("/src.txt")};
    AgentSessionTestAccess::applyStep(*state->agents().ensure(*state->activeTabId()), step);
    EXPECT_EQ(p.agentHighlightedPaths(), marked) << "a shell step announces nothing";

    FileExplorerLogic::Services services = paneServices();
    // With this callback empty, the only source left for the replay is the tab's own session.
    services.latestFileMutation = {};
    // This destroys the first pane, so p must not be used from here on.
    FileExplorerLogic &later = open(tree, services);
    EXPECT_EQ(later.agentHighlightedPaths(), marked) << "the tab's session keeps its last change";
}

TEST_F(PaneTest, ANewerAgentChangeOutlivesTheClearingOfTheOlderOne)
{
    FileExplorerLogic &p = open(tree);
    AgentFileMutation first;
    first.id = QUuid::createUuid();
    first.paths = {tree + QStringLiteral("/src.txt")};
    p.handleAgentFileMutation(first);
    timers.advance(1000ms);
    AgentFileMutation second = first;
    second.id = QUuid::createUuid();
    second.paths = {tree + QStringLiteral("/report.pdf"), tree + QStringLiteral("/Readme.md")};
    p.handleAgentFileMutation(second);
    // The first change was due to clear at 2000 ms and the clock now stands at 2300 ms. The second
    // arrived at 1000 ms, so its marks last until 3000 ms, which the next advance reaches.
    timers.advance(1300ms);
    EXPECT_EQ(p.agentHighlightedPaths().size(), 2) << "the first change's clearing finds a newer one";
    timers.advance(700ms);
    EXPECT_TRUE(p.agentHighlightedPaths().isEmpty()) << "the newer one clears at its own time";

    AgentFileMutation own;
    own.id = QUuid::createUuid();
    // The folder shown is not one of its own children, so there is no row to mark.
    own.paths = {tree};
    p.handleAgentFileMutation(own);
    EXPECT_TRUE(p.agentHighlightedPaths().isEmpty()) << "a change of the folder itself marks nothing";
}

TEST_F(PaneTest, SearchOpensFoldersInThePaneAndEndsAfterwards)
{
    FileExplorerLogic &p = open(tree);
    p.setSearching(true);
    p.searchEngine().setSearchText(QStringLiteral("D"));
    // The result is passed in directly, so the test does not depend on the search having found
    // anything yet.
    p.openSearchResult(tree + QStringLiteral("/A/B/D"));
    EXPECT_EQ(p.provider().currentPath(), tree + QStringLiteral("/A/B/D"));
    EXPECT_FALSE(p.isSearching());
    EXPECT_TRUE(p.searchEngine().searchText().isEmpty());
}

TEST_F(PaneTest, CopyAndCutFillTheExplorersListAndAPasteAfterACutEmptiesIt)
{
    FileExplorerLogic &p = open(tree);
    // The list is reached through the class and not through this pane, so entries left by earlier
    // work in the same process could still be in it.
    FileItemProvider::clipboardPaths().clear();
    p.copySelectionToClipboard(FileItemProvider::ClipboardOperation::copy);
    EXPECT_TRUE(FileItemProvider::clipboardPaths().isEmpty()) << "nothing selected: nothing changes";
    p.handleTap(*named(QStringLiteral("src.txt")), Qt::NoModifier);
    p.copySelectionToClipboard(FileItemProvider::ClipboardOperation::cut);
    // Moving empties the selection but must leave the cut list alone, because the paste acts on
    // the folder shown at that moment.
    p.navigateTo(tree + QStringLiteral("/E"));
    waitListed();
    p.handlePasteCommand();
    waitCenterIdle();
    EXPECT_TRUE(QFile::exists(tree + QStringLiteral("/E/src.txt")));
    EXPECT_FALSE(QFile::exists(tree + QStringLiteral("/src.txt")));
    // A cut can be pasted once only: the source has moved, so keeping its path would leave the
    // list pointing at a file that is gone.
    EXPECT_TRUE(FileItemProvider::clipboardPaths().isEmpty());
}
