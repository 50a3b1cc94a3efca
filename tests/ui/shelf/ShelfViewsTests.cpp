// The shelf panel, its rename sheet and the folder automations panel, offscreen: what
// the actions take, the drop, the attach signal, the unsaved notice and a rule added
// and saved through its row.
#include "app/AppStateFixture.h"
#include "app/FolderAutomationWiring.h"
#include "app/PanelState.h"
#include "config/FolderAutomationStore.h"
#include "config/ShelfStore.h"
#include "config/StoreWriter.h"
#include "files/FileOperationCenter.h"
#include "files/FolderAutomationCenter.h"
#include "support/RecordingTabOperations.h"
#include "ui/explorer/FolderAutomationsView.h"
#include "ui/shelf/ShelfPanel.h"
#include "ui/shelf/ShelfPanelLists.h"
#include "ui/shelf/ShelfRenameSheet.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// The panel's own drop handling, without a drag session behind it.
struct DropPanel : ShelfPanel {
    using ShelfPanel::ShelfPanel;
    // The event handler is protected in QWidget, so a derived type has to pass the event on.
    void drop(QDropEvent *event) { dropEvent(event); }
};

class ShelfViewTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        // The base fixture is set up first because the lines below use its start(), base and
        // persistence.
        AppStateTest::SetUp();
        state = start();
        store = std::make_unique<ShelfStore>(base + u"/shelfdir"_s, writer);
        // The center writes its journal through the application's own writer, while the shelf
        // store uses the fixture's. The empty handler and the null pointer leave it without those
        // two collaborators.
        center = std::make_unique<FileOperationCenter>(base + u"/journal.json"_s, nullptr, FileOperationCenter::RelocationHandler{},
                                                       persistence->writer());
    }
    void TearDown() override
    {
        // The panel goes first, since it was built on the store, the center and the state. The
        // base fixture is torn down last, once the state made from it is gone.
        panel.reset();
        store.reset();
        center.reset();
        state.reset();
        AppStateTest::TearDown();
    }
    // Opening for writing is enough to create an empty file, and the QFile closes it on return.
    // The file has to exist on disk because actionPaths() leaves out missing ones.
    QString file(const QString &name)
    {
        const QString p = folder(u"files"_s) + u'/' + name;
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        return p;
    }
    // Built anew on each call, so a test that replaces the store and then calls open() gets a
    // panel on the new store.
    ShelfPanel::Models models()
    {
        return {state->tabOperations(), state->panels(), state->workspaces(), state->filePicker(), *store, *center};
    }
    void open(ShelfPanel::Services services = {})
    {
        panel = std::make_unique<ShelfPanel>(models(), std::move(services));
        // Shown because isVisible(), used for the unsaved notice, is false for children of a
        // window that was never shown.
        panel->show();
    }

    // Declared before the store that is given it. Members are destroyed in reverse order, so the
    // writer outlives the store even without TearDown.
    StoreWriter writer;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ShelfStore> store;
    std::unique_ptr<FileOperationCenter> center;
    std::unique_ptr<ShelfPanel> panel;
};

TEST_F(ShelfViewTest, ActionsTakeExistingSelectedFilesOnce)
{
    const QString a = file(u"a.txt"_s);
    // One path exists and one does not. The shelf keeps both as items; the missing one is dropped
    // only when an action asks for paths.
    store->add({a, root.filePath(u"gone.txt"_s)}, std::nullopt);
    open();
    EXPECT_FALSE(panel->itemsList()->showsEmptyState());
    EXPECT_TRUE(panel->actionPaths().isEmpty());
    EXPECT_FALSE(panel->reserveButton()->isEnabled());
    QSet<QUuid> all;
    for (const ShelfItem &i : store->items())
        all.insert(i.id);
    panel->setSelectedItemIDs(all);
    EXPECT_EQ(panel->actionPaths(), QStringList{a});
    // The summary counts selected items, not usable files: 2 here, though actionPaths() has just
    // given a single path.
    EXPECT_EQ(panel->summaryLabel()->text(), u"2 selecionado(s)"_s);

    // The toggle works on items, so the missing file is reserved too and the count is 2. With both
    // reserved, clearing is disabled; the second toggle releases them.
    panel->toggleReserveSelection();
    EXPECT_EQ(store->reservedCount(), 2);
    EXPECT_FALSE(panel->clearButton()->isEnabled());
    panel->toggleReserveSelection();
    EXPECT_EQ(store->reservedCount(), 0);

    QSignalSpy attached(store.get(), &ShelfStore::attachRequested);
    panel->attach(panel->actionPaths());
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(attached[0][0].toStringList(), QStringList{a});

    // Two collections holding the same file give it once, under the default name.
    store->promoteToCollection(u"um"_s);
    store->promoteToCollection(u"dois"_s);
    // In this mode the paths come from the selected collections instead of the selected items.
    panel->setMode(ShelfPanel::Mode::collections);
    panel->collectionsList()->list()->selectAll();
    EXPECT_EQ(panel->actionPaths(), QStringList{a});
    EXPECT_EQ(panel->outputBaseName(), u"Prateleira"_s);
}

// The picker opens in the selected tab's folder, read from the tabs the panel was given;
// the chosen file joins the shelf selected.
TEST_F(ShelfViewTest, AddingStartsInTheSelectedTabsFolder)
{
    // A tab list filled by hand, which also records the operations called on it.
    test::RecordingTabOperations tabs;
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.currentDirectory = folder(u"work"_s);
    tabs.tabList = {tab};
    tabs.selected = tab.id;
    const QString a = file(u"a.txt"_s);
    QString startedIn;
    ShelfPanel::Services services;
    // Stands in for the file dialog and notes the folder it was asked to start in. It captures
    // locals by reference, so they are declared before the panel that may call it.
    services.chooseFiles = [&](QWidget *, const QString &, const QString &, const QString &start) {
        startedIn = start;
        return QStringList{a};
    };
    // Built directly rather than through open(), because models() would pass the application's
    // tabs instead of the recorded ones.
    ShelfPanel view({tabs, state->panels(), state->workspaces(), state->filePicker(), *store, *center}, services);
    view.addFromPicker();
    EXPECT_EQ(startedIn, tab.currentDirectory);
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_EQ(view.selectedItemIDs(), QSet<QUuid>{store->items().first().id});
    // Finding the start folder only reads the tabs. A recorded call would mean that adding a file
    // had acted on one, and the failure message lists which.
    EXPECT_TRUE(tabs.calls.isEmpty()) << tabs.calls.join(u", "_s).toStdString();
}

TEST_F(ShelfViewTest, DropsAddLocalFilesAndRemovalAsksFirst)
{
    const QString a = file(u"a.txt"_s);
    DropPanel dropTarget(models());
    EXPECT_TRUE(dropTarget.itemsList()->showsEmptyState());
    QMimeData data;
    // One local file and one web address are dropped together; a single item must come out of the
    // two.
    data.setUrls({QUrl::fromLocalFile(a), QUrl(u"https://example.com/x"_s)});
    // The drag offers both copy and move. In Qt a drag that ends as a move leaves the source to
    // delete its original, so the accepted action has to be copy.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    dropTarget.drop(&drop);
    ASSERT_EQ(store->items().size(), 1);
    EXPECT_TRUE(QFile::exists(a)); // a drop never moves the file
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    int asked = 0;
    bool answer = false;
    panel.reset();
    ShelfPanel::Services services;
    // The answer is captured by reference, so setting it to true later changes what the panel's
    // copy of this function returns.
    services.confirmRemoval = [&](QWidget *, int count) {
        asked = count;
        return answer;
    };
    open(services);
    panel->setSelectedItemIDs({store->items()[0].id});
    panel->removeSelection();
    // The user is asked about one item and refuses, so it stays. It also stays selected, which
    // lets the second removeSelection() work without selecting again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(store->items().size(), 1);
    answer = true;
    panel->removeSelection();
    EXPECT_TRUE(store->items().isEmpty());
}

TEST_F(ShelfViewTest, UnreadableFileIsAnnouncedAndRenameSheetPlansLive)
{
    // The folder may not exist yet, and opening a file for writing does not create its parents.
    QDir().mkpath(base + u"/shelfdir"_s);
    QFile broken(base + u"/shelfdir/shelf.json"_s);
    broken.open(QIODevice::WriteOnly);
    broken.write("not json");
    // Closing flushes the text to disk before the next store looks for it.
    broken.close();
    // The store from SetUp was made before the broken file was written, so a new one is made on
    // the same folder to meet it.
    store = std::make_unique<ShelfStore>(base + u"/shelfdir"_s, writer);
    open();
    EXPECT_TRUE(panel->unsavedNotice()->isVisible());

    const QString a = file(u"a.txt"_s);
    // Takes the name that the prefix "x_" would give a.txt, so that plan collides.
    file(u"x_a.txt"_s);
    QList<ShelfRenameMapping> applied;
    ShelfRenameSheet sheet({a}, [&](const QList<ShelfRenameMapping> &m) { applied = m; });
    // The sheet is never shown, so isVisible() would be false whatever its state. isVisibleTo()
    // tells whether the note would appear if the sheet did.
    EXPECT_TRUE(sheet.noChangesNote()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    // Setting the text is enough to make a new plan; no Enter or focus change is needed. The
    // prefix "y_" then gives y_a.txt, which is free, and the button turns on.
    sheet.prefixField()->setText(u"x_"_s);
    EXPECT_FALSE(sheet.applyButton()->isEnabled()); // x_a.txt exists
    sheet.prefixField()->setText(u"y_"_s);
    EXPECT_FALSE(sheet.startBox()->isEnabled());
    // Clicking a disabled button does nothing, so the test stops here rather than fail later on an
    // empty list.
    ASSERT_TRUE(sheet.applyButton()->isEnabled());
    sheet.applyButton()->click();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_TRUE(applied[0].destination.endsWith(u"/y_a.txt"_s));
}

TEST_F(ShelfViewTest, AutomationsPanelAddsAndSavesARule)
{
    FolderAutomationCenter &automations = folderAutomations(*state);
    const QString watched = folder(u"Downloads"_s);
    FolderAutomationsView view({automations, state->filePicker(), state->tabOperations(), state->panels()});
    // Replaces the folder dialog with a fixed choice.
    view.setChooseFolder([&](QWidget *) { return std::optional<QString>(watched); });
    EXPECT_FALSE(view.pauseSwitch()->isVisibleTo(&view));
    view.addRule();
    ASSERT_EQ(automations.store().automations().size(), 1);
    // A copy of the rule as it was added. Later edits do not reach it, so the check on the
    // extensions reads the store again.
    const FolderAutomation rule = automations.store().automations()[0];
    // The default name is built from the last part of the folder's path, here Downloads.
    EXPECT_EQ(rule.name, u"Chegou algo em Downloads"_s);
    EXPECT_EQ(rule.folderPath, watched);
    EXPECT_TRUE(rule.isEnabled);

    // Work the view has queued runs here, before its rows are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.rows().size(), 1);
    AutomationRow *row = view.rows()[0];
    // Entries are split at commas and trimmed, the leading dot is removed and blanks are dropped,
    // while case is kept: " .pdf, ,PNG " gives pdf and PNG. The result reaches the store through
    // save().
    row->extensionsField()->setText(u" .pdf, ,PNG "_s);
    row->save();
    EXPECT_EQ(automations.store().automations()[0].extensions, (QStringList{u"pdf"_s, u"PNG"_s}));

    // Watching needs the main switch on and the pause switch off. The pause switch appears only
    // once the main one is on, and pausing stops the watching without turning it off.
    view.enabledSwitch()->setChecked(true);
    EXPECT_TRUE(automations.isWatching());
    EXPECT_TRUE(view.pauseSwitch()->isVisibleTo(&view));
    view.pauseSwitch()->setChecked(true);
    EXPECT_FALSE(automations.isWatching());
    // Dots are removed at both ends, so ".b. " gives b, and the empty entry between the two commas
    // disappears.
    EXPECT_EQ(AutomationRow::parsedExtensions(u"a,,.b. , c"_s), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
}

} // namespace
