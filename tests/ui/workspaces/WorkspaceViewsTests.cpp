// The workspace panel, detail view, resources section and continuity card on screen
// (offscreen), over a real application state and store in a temporary base folder.
#include "ui/base/ElidedLabel.h"
#include "ui/workspaces/WorkspaceContinuityCard.h"
#include "ui/workspaces/WorkspaceContinuitySection.h"
#include "ui/workspaces/WorkspaceDetailView.h"
#include "ui/workspaces/WorkspaceNoteField.h"
#include "ui/workspaces/WorkspacePanelView.h"
#include "ui/workspaces/WorkspaceResourcesSection.h"

#include "app/AppStateFixture.h"
#include "app/WorkspaceState.h"
#include "config/GeneralSettings.h"
#include "config/StoreWriter.h"
#include "platform/PathProbe.h"
#include "support/RecordingTabOperations.h"
#include "support/RisingClock.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace orv;
using Kind = OrvWorkspaceResource::Kind;

namespace {

// Searches the labels under root for one whose whole text equals the given string; a label that
// merely contains it does not count. Labels hidden by a parent inside root are skipped, so a
// notice that exists but is switched off reads as not shown.
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // isVisibleTo asks whether the label would show if root did, so the answer does not depend
        // on root being on screen.
        if (!label->isVisibleTo(root))
            continue;
        const auto *elided = qobject_cast<ElidedLabel *>(label);
        // An elided label may draw a shortened text when space is tight, so the comparison takes
        // its full text and does not vary with the widget's width.
        if ((elided ? elided->fullText() : label->text()) == text)
            return true;
    }
    return false;
}

// Runs the event loop until the condition holds or five seconds pass, and returns false on the
// timeout. The tests use it where a row or chip changes after the view is drawn, as with the marks
// for folders that are gone.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// Fixture that runs a real AppState over a store with controlled stamps and owns the one view
// under test. Tests keep a raw pointer to the view, while the widget member decides when it is
// destroyed.
class WorkspaceViewTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        AppStateTest::SetUp();
        // Distinct stamps: the newest-first order is unambiguous.
        workspaces = std::make_unique<OrvWorkspaceStore>(base, stampedWrites, test::risingUtcClock());
        // The store is replaced before start(), so the state never begins with one store while the
        // tests look into another.
        state = start();
        config->set(Settings::defaultDirectory, folder(QStringLiteral("default")));
    }

    // Teardown runs from the user to the used: the view calls into the state and the store, so it
    // goes first. The store must be reset here because its pointer belongs to the base fixture,
    // which is destroyed after this class and therefore after stampedWrites, the writer the store
    // was built with.
    void TearDown() override
    {
        widget.reset();
        state.reset();
        workspaces.reset();
        AppStateTest::TearDown();
    }

    // Takes ownership of the view and destroys the one shown before it. The assertion only leaves
    // this helper when it fails, so the calling test carries on and reports its own failures too.
    void show(QWidget *view, QSize size = {900, 560})
    {
        widget.reset(view);
        widget->resize(size);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }

    // Puts a workspace with a fresh id into the store and returns what upsert hands back. Equal
    // names never collide, and the order of the calls decides the order of the list: the last one
    // stored comes first.
    OrvWorkspace store(const QString &name, const QList<SavedTab> &tabs = {},
                       const QList<OrvWorkspaceResource> &resources = {})
    {
        OrvWorkspace w;
        w.id = QUuid::createUuid();
        w.name = name;
        w.icon = QString::fromLatin1(OrvWorkspace::kDefaultIcon);
        w.tabs = tabs;
        w.resources = resources;
        w.continuity.updatedAt = QDateTime::currentDateTimeUtc();
        return workspaces->upsert(w);
    }

    // The label comes from the kind and the target, as it would without a name typed by the user;
    // a folder whose path ends in r0 is later expected on a chip that reads "r0".
    static OrvWorkspaceResource resource(Kind kind, const QString &target)
    {
        return OrvWorkspaceResource{QUuid::createUuid(), kind, OrvWorkspaceResource::defaultLabel(kind, target),
                                    target};
    }

    QStringList tabTitles() const { return titles(*state); }
    // Callbacks for a resources section standing alone. They capture the fixture and look up state
    // at the moment of the click, so the state has to be alive whenever a button is pressed.
    WorkspaceResourcesSection::Services sectionServices()
    {
        return {state->pathProbe(), [this](const OrvWorkspaceResource &r) { state->openWorkspaceResource(r); },
                [this](const QUuid &id) {
                    // The id is that of the section's own workspace, which lets a pin land there
                    // even when another workspace is active.
                    WorkspaceResourcesLogic::pinCurrentTab(state->workspaces(), state->tabOperations(), id);
                }};
    }
    // Dereferences the current state and store, so a test that replaces either one must do so
    // before it calls this.
    WorkspaceDetailView::Services viewServices()
    {
        return {state->tabOperations(), state->workspaces(), *workspaces, state->pathProbe()};
    }
    WorkspaceContinuityCard::Services cardServices()
    {
        return {state->pathProbe(), [this](const OrvWorkspaceResource &r) { state->openWorkspaceResource(r); }};
    }

    // Used by the store made in SetUp. It is separate from the inherited writer, which the test of
    // the unreadable file hands to its own store.
    StoreWriter stampedWrites;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> widget;
};

// ---- Panel -----------------------------------------------------------------------

// Saving over a workspaces file that could not be read used to say "salvo" while the
// workspace was gone at the next start.
TEST_F(WorkspaceViewTest, SavingOverAnUnreadableWorkspacesFileSaysWhyInThePanel)
{
    // The running state is dropped before its store is replaced below, so nothing is left working
    // on the old one.
    state.reset();
    const QString file = base + QStringLiteral("/orv-workspaces.json");
    // Kept in a variable because the last check compares the file byte for byte with it.
    const QByteArray original = "isto não é JSON";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(original);
    }
    // Built only after the bad file is in place, so this store meets it on loading. It gets the
    // inherited writer, the one flushed further down.
    workspaces = std::make_unique<OrvWorkspaceStore>(base, writer);
    state = start();
    auto *panel = new WorkspacePanelView(viewServices(), [] {});
    show(panel);
    EXPECT_FALSE(panel->saveErrorLabel()->isVisibleTo(panel));

    QTest::keyClicks(panel->newNameField(), QStringLiteral("Projeto"));
    panel->saveButton()->click();
    ASSERT_TRUE(panel->saveErrorLabel()->isVisibleTo(panel));
    const QString error = panel->saveErrorLabel()->text();
    EXPECT_TRUE(error.startsWith(QStringLiteral("O workspace não foi salvo"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("orv-workspaces.json")));
    EXPECT_EQ(state->panels().transientStatus(), error) << "no \"salvo\" for a save that will not last";

    // Pending writes are finished before the file is read. Without this the old bytes could still
    // be there simply because a write had not run yet.
    writer.flush();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), original);

    QTest::keyClicks(panel->newNameField(), QStringLiteral("x"));
    EXPECT_FALSE(panel->saveErrorLabel()->isVisibleTo(panel)) << "typing again clears the notice";
}

TEST_F(WorkspaceViewTest, PanelWithoutWorkspacesSavesTheOpenTabsUnderATrimmedName)
{
    // Counts calls of the close callback. The panel does not close itself; it asks its owner, and
    // exactly one request is expected for one Escape.
    int closed = 0;
    auto *panel = new WorkspacePanelView(viewServices(), [&] { ++closed; });
    show(panel);
    EXPECT_TRUE(showsText(panel, QStringLiteral("Nenhum workspace ainda. Salve as abas atuais abaixo.")));
    EXPECT_TRUE(showsText(panel, QStringLiteral("Escolha um workspace")));
    EXPECT_FALSE(panel->updateButton()->isVisibleTo(panel));
    EXPECT_FALSE(panel->saveButton()->isEnabled());

    // Spaces only: the button stays off and Return saves nothing.
    QTest::keyClicks(panel->newNameField(), QStringLiteral("   "));
    EXPECT_FALSE(panel->saveButton()->isEnabled());
    QTest::keyClick(panel->newNameField(), Qt::Key_Return);
    EXPECT_TRUE(workspaces->workspaces().isEmpty());
    EXPECT_EQ(panel->newNameField()->text(), QStringLiteral("   "));

    // The keys are added after the three spaces already in the field, which then holds "   Projeto
    // X  ". The stored name "Projeto X" therefore shows trimming at both ends.
    QTest::keyClicks(panel->newNameField(), QStringLiteral("Projeto X  "));
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    QTest::keyClick(panel->newNameField(), Qt::Key_Return);
    ASSERT_EQ(workspaces->workspaces().size(), 1);
    const OrvWorkspace saved = workspaces->workspaces().first();
    EXPECT_EQ(saved.name, QStringLiteral("Projeto X"));
    EXPECT_TRUE(panel->newNameField()->text().isEmpty());
    EXPECT_EQ(panel->selectedId(), saved.id);
    ASSERT_EQ(panel->shownRows().size(), 1);
    // Saving the open tabs makes the new workspace both active and selected. This is also why the
    // update button, hidden at the start, appears a few lines below.
    EXPECT_TRUE(panel->shownRows()[0].isActive);
    EXPECT_TRUE(panel->shownRows()[0].isSelected);
    EXPECT_FALSE(panel->emptyListLabel()->isVisibleTo(panel));
    ASSERT_TRUE(panel->detailView());
    EXPECT_TRUE(panel->detailView()->isVisibleTo(panel));
    EXPECT_EQ(panel->detailView()->nameField()->text(), QStringLiteral("Projeto X"));
    EXPECT_TRUE(panel->updateButton()->isVisibleTo(panel));

    // Escape while the focus is in the panel closes it through its owner.
    panel->activateWindow();
    // Keyboard focus is only given inside an active window, so the test waits for activation
    // before it focuses the field and sends Escape.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    panel->newNameField()->setFocus();
    QTest::keyClick(panel->newNameField(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

TEST_F(WorkspaceViewTest, PanelSelectsOnClickAndShowsTheEmptyStateAfterADelete)
{
    const OrvWorkspace older = store(QStringLiteral("older"));
    // Stored second, so it takes row 0 and "older" takes row 1. The row indexes used below rest on
    // this order.
    const OrvWorkspace newer = store(QStringLiteral("newer"));
    auto *panel = new WorkspacePanelView(viewServices(), [] {});
    show(panel);
    EXPECT_EQ(panel->selectedId(), newer.id) << "with none active the newest is selected";
    EXPECT_FALSE(panel->updateButton()->isVisibleTo(panel));

    // A click only selects: the open tabs stay.
    const QStringList before = tabTitles();
    ASSERT_EQ(panel->rowButtons().size(), 2);
    QTest::mouseClick(panel->rowButtons()[1], Qt::LeftButton);
    EXPECT_EQ(panel->selectedId(), older.id);
    EXPECT_TRUE(panel->shownRows()[1].isSelected);
    EXPECT_EQ(tabTitles(), before);
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), std::nullopt);
    ASSERT_TRUE(panel->detailView());
    EXPECT_EQ(panel->detailView()->workspaceId(), older.id);

    // The active workspace's row is green whether selected or not; the update
    // button shows, and writes the open tabs into it (which moves it to the top).
    state->workspaces().setActiveWorkspaceId(newer.id);
    EXPECT_TRUE(panel->shownRows()[0].isActive);
    EXPECT_FALSE(panel->shownRows()[0].isSelected);
    ASSERT_TRUE(panel->updateButton()->isVisibleTo(panel));
    QTest::mouseClick(panel->updateButton(), Qt::LeftButton);
    EXPECT_EQ(workspaces->workspace(newer.id)->tabs.size(), state->tabs().size());

    // Deleting the active one from its detail view: empty state, no highlighted row,
    // no update button, tabs untouched.
    QTest::mouseClick(panel->rowButtons()[0], Qt::LeftButton);
    ASSERT_EQ(panel->detailView()->workspaceId(), newer.id);
    QTest::mouseClick(panel->detailView()->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(workspaces->workspace(newer.id));
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), std::nullopt);
    EXPECT_TRUE(showsText(panel, QStringLiteral("Escolha um workspace")));
    for (const WorkspacePanelRow &row : panel->shownRows())
        EXPECT_FALSE(row.isSelected);
    EXPECT_FALSE(panel->updateButton()->isVisibleTo(panel));
    EXPECT_EQ(tabTitles(), before);
}

TEST_F(WorkspaceViewTest, PanelShownWithADeletedActiveIdShowsTheEmptyState)
{
    // One real workspace is in the list, so the empty state below comes from the unknown active id
    // and not from an empty store.
    store(QStringLiteral("W"));
    state->workspaces().setActiveWorkspaceId(QUuid::createUuid());
    auto *panel = new WorkspacePanelView(viewServices(), [] {});
    show(panel);
    // The unknown id stays selected. The panel does not fall back to the newest workspace, as it
    // does when none is active.
    EXPECT_EQ(panel->selectedId(), state->workspaces().activeWorkspaceId());
    EXPECT_TRUE(showsText(panel, QStringLiteral("Escolha um workspace")));
    EXPECT_FALSE(panel->updateButton()->isVisibleTo(panel));
}

// ---- Detail view -----------------------------------------------------------------

TEST_F(WorkspaceViewTest, DetailMarksGoneFoldersRenamesOnReturnAndResumes)
{
    const QString alpha = folder(QStringLiteral("alpha"));
    const QString gone = folder(QStringLiteral("gone"));
    const OrvWorkspace w = store(QStringLiteral("Trabalho"),
                                 {savedTab(QStringLiteral("alpha"), alpha), savedTab(QStringLiteral("gone"), gone),
                                  savedTab(QStringLiteral("alpha"), alpha)});
    // The folder is removed after the workspace was stored, so the saved tab points to a path that
    // did exist.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    auto *detail = new WorkspaceDetailView(viewServices(), w);
    show(detail);

    EXPECT_EQ(detail->tabsHeading()->text(), QStringLiteral("Abas salvas (3)"));
    // The mark arrives some time after the view is built, hence the wait. value(1) yields a
    // default row if the list is shorter, so the condition can be polled without an index check.
    ASSERT_TRUE(waitFor([&] { return detail->shownTabRows().value(1).folderMissing; }));
    EXPECT_FALSE(detail->shownTabRows()[0].folderMissing);
    EXPECT_FALSE(detail->shownTabRows()[2].folderMissing);
    EXPECT_TRUE(showsText(detail, QStringLiteral("pasta ausente")));
    EXPECT_EQ(detail->deleteButton()->toolTip(), QStringLiteral("Excluir workspace (as abas e arquivos não são tocados)"));

    // Blank: unchanged. Surrounding spaces: stored trimmed, the field keeps them.
    QLineEdit *name = detail->nameField();
    name->setText(QStringLiteral("   "));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(workspaces->workspace(w.id)->name, QStringLiteral("Trabalho"));
    name->setText(QStringLiteral("  Novo nome "));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(workspaces->workspace(w.id)->name, QStringLiteral("Novo nome"));
    EXPECT_EQ(name->text(), QStringLiteral("  Novo nome "));

    // Read before the click, because tailRan is handed the revision from before the resume.
    const int version = state->tabListRevision();
    QTest::mouseClick(detail->resumeButton(), Qt::LeftButton);
    ASSERT_TRUE(tailRan(*state, version));
    // Three tabs were saved and one folder is gone, so two reopen and the status below counts 1.
    // The two alpha tabs share a folder and are still restored as two tabs.
    EXPECT_EQ(tabTitles(), (QStringList{QStringLiteral("alpha"), QStringLiteral("alpha")}));
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), w.id);
    EXPECT_TRUE(state->panels().isShowingWorkspaceContinuity());
    EXPECT_EQ(state->panels().transientStatus(), QStringLiteral("1 aba(s) não reabriram: a pasta não existe mais"));
}

// Built over recorded tab operations, without the application state: each button asks
// for its operation, and "Fixar aba atual" pins with the shown workspace standing in
// for the active one during that call only.
TEST_F(WorkspaceViewTest, DetailButtonsAskTheTabOperationsForTheShownWorkspace)
{
    // Notes which workspace is active at the instant the pin is requested. Looking after the click
    // would be too late, since the previous active workspace is back by then.
    struct PinWatch : test::RecordingTabOperations {
        explicit PinWatch(const WorkspaceState &watched) : active(watched) {}
        void pinCurrentToActiveWorkspace() override
        {
            activeDuringPin = active.activeWorkspaceId();
            // The base version still runs so that the pin also lands in the calls list, which the
            // test compares in full.
            RecordingTabOperations::pinCurrentToActiveWorkspace();
        }
        // A reference, not a copy, so that it reads the change made for the length of the call.
        const WorkspaceState &active;
        std::optional<QUuid> activeDuringPin;
    };
    const QString docs = folder(QStringLiteral("docs"));
    const OrvWorkspace w = store(QStringLiteral("W"), {}, {resource(Kind::folder, docs)});
    const OrvWorkspace other = store(QStringLiteral("other"));
    // A second WorkspaceState over the same store, with "other" active. It is the one handed to
    // both the view and PinWatch, so the fixture's own state plays no part in the pin.
    WorkspaceState active(*workspaces);
    active.setActiveWorkspaceId(other.id);
    PinWatch tabs(active);
    PathProbe probe;
    // The view is built over tabs, active and probe, which are locals and die at the end of the
    // test body, before TearDown would destroy the view. That is why the last line resets widget
    // by hand.
    show(new WorkspaceDetailView({tabs, active, *workspaces, probe}, w));
    auto *detail = static_cast<WorkspaceDetailView *>(widget.get());

    QTest::mouseClick(detail->resumeButton(), Qt::LeftButton);
    QTest::mouseClick(detail->resourcesSection()->openButton(0), Qt::LeftButton);
    QTest::mouseClick(detail->resourcesSection()->pinButton(), Qt::LeftButton);
    EXPECT_EQ(tabs.calls, (QStringList{u"resumeWorkspace " + w.id.toString(QUuid::WithoutBraces),
                                       u"openWorkspaceResource " + docs, QStringLiteral("pinCurrentToActiveWorkspace")}));
    // The two checks belong together: w was active inside the call, and "other" is active again
    // after it.
    EXPECT_EQ(tabs.activeDuringPin, w.id);
    EXPECT_EQ(active.activeWorkspaceId(), other.id);
    widget.reset(); // before the operations it holds
}

TEST_F(WorkspaceViewTest, DetailKeepsTypedTextsWhenTheStoreChangesTheWorkspace)
{
    const OrvWorkspace w = store(QStringLiteral("W"));
    auto *detail = new WorkspaceDetailView(viewServices(), w);
    show(detail);
    WorkspaceContinuitySection *notes = detail->continuitySection();
    // Typed but not saved, so these two texts exist only in the fields when the store changes
    // underneath them.
    notes->objectiveField()->setText(QStringLiteral("terminar o relatório"));
    detail->nameField()->setText(QStringLiteral("digitando"));

    // Changes the stored workspace from outside the view. Passing the result to setWorkspace must
    // bring in the new resource row and leave the typed texts alone; the row count of 1 proves
    // that the refresh did take effect.
    workspaces->addResource(resource(Kind::url, QStringLiteral("https://example.org")), w.id);
    detail->setWorkspace(*workspaces->workspace(w.id));
    EXPECT_EQ(notes->objectiveField()->text(), QStringLiteral("terminar o relatório"));
    EXPECT_EQ(detail->nameField()->text(), QStringLiteral("digitando"));
    EXPECT_EQ(detail->resourcesSection()->shownRows().size(), 1);

    // "Salvar nota" stores the texts as typed and the time line follows the store.
    QTest::mouseClick(notes->saveButton(), Qt::LeftButton);
    // Read back after the save, so its updatedAt is the time the save wrote, and the label is
    // compared with that value.
    const OrvWorkspace saved = *workspaces->workspace(w.id);
    EXPECT_EQ(saved.continuity.objective, QStringLiteral("terminar o relatório"));
    detail->setWorkspace(saved);
    EXPECT_EQ(notes->updatedAtLabel()->text(), WorkspaceContinuityLogic::updatedAtText(saved.continuity.updatedAt));
    EXPECT_EQ(notes->objectiveField()->text(), QStringLiteral("terminar o relatório"));
}

// ---- Resources section -----------------------------------------------------------

TEST_F(WorkspaceViewTest, ResourcesMarkGoneTargetsOpenAndRemove)
{
    const QString docs = folder(QStringLiteral("docs"));
    const OrvWorkspace w = store(QStringLiteral("W"), {},
                                 {resource(Kind::folder, docs), resource(Kind::url, QStringLiteral("not a url %%"))});
    auto *section = new WorkspaceResourcesSection(sectionServices(), *workspaces, w);
    show(section, {600, 300});
    EXPECT_FALSE(section->emptyLabel()->isVisibleTo(section));
    ASSERT_EQ(section->shownRows().size(), 2);

    // "Abrir" on a folder opens an explorer tab there, and selects it the second time.
    QTest::mouseClick(section->openButton(0), Qt::LeftButton);
    // Counted after the first open. An equal count after the second click shows that the existing
    // tab was reused and no second one was added.
    const qsizetype tabCount = state->tabs().size();
    EXPECT_EQ(state->activeTab()->currentDirectory, docs);
    QTest::mouseClick(section->openButton(0), Qt::LeftButton);
    EXPECT_EQ(state->tabs().size(), tabCount);

    // The folder goes: at the next draw the row turns orange and "Abrir" goes off;
    // the address row is never marked.
    ASSERT_TRUE(QDir(docs).removeRecursively());
    // The workspace itself is unchanged; handing it over again makes the section draw anew and
    // look at the folder again.
    section->setWorkspace(*workspaces->workspace(w.id));
    ASSERT_TRUE(waitFor([&] { return !section->shownRows()[0].available; }));
    EXPECT_EQ(section->shownRows()[0].targetText, docs + QStringLiteral(" — não encontrado"));
    EXPECT_FALSE(section->openButton(0)->isEnabled());
    EXPECT_TRUE(section->openButton(1)->isEnabled());
    QTest::mouseClick(section->openButton(1), Qt::LeftButton); // an address that does not parse: nothing

    // The remove button still works on the gone folder.
    QTest::mouseClick(section->removeButton(0), Qt::LeftButton);
    // No detail view surrounds the section here to pass on store changes, so the test hands it the
    // stored workspace after the removal.
    section->setWorkspace(*workspaces->workspace(w.id));
    ASSERT_EQ(section->shownRows().size(), 1);
    EXPECT_EQ(section->shownRows()[0].resource.kind, Kind::url);

    // "Fixar aba atual" pins into this workspace while another one is active.
    const OrvWorkspace other = store(QStringLiteral("other"));
    state->workspaces().setActiveWorkspaceId(other.id);
    QTest::mouseClick(section->pinButton(), Qt::LeftButton);
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), other.id);
    // One address was left after the removal, and the pin adds one, which makes 2. The empty list
    // of "other" shows that the pin did not follow the active workspace.
    EXPECT_EQ(workspaces->workspace(w.id)->resources.size(), 2);
    EXPECT_TRUE(workspaces->workspace(other.id)->resources.isEmpty());
}

TEST_F(WorkspaceViewTest, ResourcesSectionOfAnEmptyWorkspaceSaysSo)
{
    // Stored without resources, so the text for an empty list is the one that must show.
    auto *section = new WorkspaceResourcesSection(sectionServices(), *workspaces, store(QStringLiteral("W")));
    show(section, {600, 200});
    EXPECT_TRUE(showsText(section, QStringLiteral("Nada fixado ainda.")));
    EXPECT_TRUE(section->shownRows().isEmpty());
}

// ---- Continuity card -------------------------------------------------------------

TEST_F(WorkspaceViewTest, CardOfEmptyNotesShowsTheHintAndNoResources)
{
    const OrvWorkspace w = store(QStringLiteral("Vazio"));
    int dismissed = 0;
    auto *card = new WorkspaceContinuityCard(cardServices(), *workspaces, w.id, [&] { ++dismissed; });
    show(card, {460, 400});
    EXPECT_EQ(card->title()->text(), QStringLiteral("Retomando Vazio"));
    EXPECT_TRUE(card->emptyHint()->isVisibleTo(card));
    EXPECT_TRUE(card->objectiveField()->text().isEmpty());
    EXPECT_FALSE(card->resourcesHeader()->isVisibleTo(card));
    EXPECT_TRUE(card->chipButtons().isEmpty());
    // The size passed to show() is only a request; the width the card ends up with has to be its
    // own constant.
    EXPECT_EQ(card->width(), WorkspaceContinuityCard::kWidth);

    // Typing keeps the hint: it reads the stored notes. Escape closes without saving.
    card->objectiveField()->editor()->setFocus();
    QTest::keyClicks(card->objectiveField()->editor(), QStringLiteral("rascunho"));
    EXPECT_TRUE(card->emptyHint()->isVisibleTo(card));
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card));
    // The key goes to the editor inside the note field, so it has to travel up from there to reach
    // the card.
    QTest::keyClick(card->objectiveField()->editor(), Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    // The draft was typed but never saved, so the stored notes must still be empty after the card
    // asks to be dismissed.
    EXPECT_TRUE(workspaces->workspace(w.id)->continuity.isEmpty());
}

TEST_F(WorkspaceViewTest, CardShowsSixChipsThatOpenAndSavesAndCloses)
{
    QList<OrvWorkspaceResource> resources;
    // Nine folders, r0 to r8, are more than the six chips the card shows; the rest get no chip.
    for (int i = 0; i < 9; ++i)
        resources << resource(Kind::folder, folder(QStringLiteral("r%1").arg(i)));
    const OrvWorkspace w = store(QStringLiteral("Nove"), {}, resources);
    // A later workspace pushes "Nove" off the top of the list, which makes the move caused by the
    // save visible.
    store(QStringLiteral("newer"));
    // r1 is removed before the card is built, so the chip at index 1 is the one expected to go off
    // while its neighbour r0 stays usable.
    ASSERT_TRUE(QDir(resources[1].target).removeRecursively());
    int dismissed = 0;
    auto *card = new WorkspaceContinuityCard(cardServices(), *workspaces, w.id, [&] { ++dismissed; });
    show(card, {460, 400});
    EXPECT_TRUE(card->resourcesHeader()->isVisibleTo(card));
    ASSERT_EQ(card->chipButtons().size(), 6);
    EXPECT_EQ(card->chipButtons()[0]->text(), QStringLiteral("r0"));
    ASSERT_TRUE(waitFor([&] { return !card->chipButtons()[1]->isEnabled(); }));
    EXPECT_TRUE(card->chipButtons()[0]->isEnabled());

    // A chip opens its folder behind the card, which stays.
    QTest::mouseClick(card->chipButtons()[0], Qt::LeftButton);
    EXPECT_EQ(state->activeTab()->currentDirectory, resources[0].target);
    EXPECT_EQ(dismissed, 0);

    // Untouched fields still save: stamped now and moved to the top.
    ASSERT_NE(workspaces->workspaces().first().id, w.id);
    QTest::mouseClick(card->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(workspaces->workspaces().first().id, w.id);
    // w is the copy taken before the save, so it still carries the old stamp to compare with.
    EXPECT_GT(workspaces->workspace(w.id)->continuity.updatedAt, w.continuity.updatedAt);
}

TEST_F(WorkspaceViewTest, CardSavesBlanksUnchangedSoTheNextResumeHasNoHint)
{
    const OrvWorkspace w = store(QStringLiteral("W"));
    // This card is never shown, so the unique_ptr owns it instead of the fixture, and isVisibleTo
    // still gives an answer about its children.
    auto card = std::make_unique<WorkspaceContinuityCard>(cardServices(), *workspaces, w.id, [] {});
    card->nextStepField()->setText(QStringLiteral("  "));
    card->saveAndClose();
    // Notes are stored exactly as typed, unlike workspace names, which are trimmed. The two spaces
    // count as content, and this is what keeps the hint away on the second card.
    EXPECT_EQ(workspaces->workspace(w.id)->continuity.nextStep, QStringLiteral("  "));
    // The second card is built before the assignment destroys the first, and it takes its texts
    // from the store, not from the old fields.
    card = std::make_unique<WorkspaceContinuityCard>(cardServices(), *workspaces, w.id, [] {});
    EXPECT_FALSE(card->emptyHint()->isVisibleTo(card.get()));
    EXPECT_EQ(card->nextStepField()->text(), QStringLiteral("  "));
}

} // namespace
