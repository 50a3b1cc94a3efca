// The workspace panel's, detail view's, resources section's and continuity notes'
// rules, without a window.
#include "ui/workspaces/WorkspaceContinuityLogic.h"
#include "ui/workspaces/WorkspaceDetailLogic.h"
#include "ui/workspaces/WorkspacePanelLogic.h"
#include "ui/workspaces/WorkspaceResourcesLogic.h"

#include "platform/PathProbe.h"

#include "app/AppStateFixture.h"
#include "config/StoreWriter.h"
#include "support/RisingClock.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace orv;
using Kind = OrvWorkspaceResource::Kind;

namespace {

// Exercises the pure rules on hand-built workspaces, and the operations that change something on a
// real application state and store. Path checks go in as an ExistenceLookup that answers true,
// false or not yet known, so the row and chip tests need no files on disk. The WorkspaceOperations
// fixture puts its own store in place before it starts the state, so both work on the same
// workspaces. Its tests store workspaces, set the active id, run one operation and read the result
// back from the store and the state.
OrvWorkspaceResource resource(Kind kind, const QString &target)
{
    // A new id on each call keeps two resources with the same target distinct.
    return OrvWorkspaceResource{QUuid::createUuid(), kind, OrvWorkspaceResource::defaultLabel(kind, target), target};
}

// Each call gives a new id, so workspaces with equal names stay different. Icon and both time
// stamps are filled in, which makes the result fit for storing as well as for the pure rules.
OrvWorkspace workspace(const QString &name, const QList<SavedTab> &tabs = {},
                       const QList<OrvWorkspaceResource> &resources = {})
{
    OrvWorkspace w;
    w.id = QUuid::createUuid();
    w.name = name;
    w.icon = QString::fromLatin1(OrvWorkspace::kDefaultIcon);
    w.tabs = tabs;
    w.resources = resources;
    w.continuity.updatedAt = QDateTime::currentDateTimeUtc();
    w.updatedAt = QDateTime::currentDateTimeUtc();
    return w;
}

// Answers from a table; a path it does not know has not been checked yet.
ExistenceLookup lookupOf(const QHash<QString, bool> &known)
{
    // The table is captured by value, so the lookup does not depend on how long the caller's table
    // lives. An unknown path gives nullopt, which the rules must keep apart from false: false
    // means gone, nullopt means no answer yet.
    return [known](const QString &path) -> std::optional<bool> {
        const auto it = known.constFind(path);
        return it == known.cend() ? std::nullopt : std::optional(*it);
    };
}

// ---- Panel -----------------------------------------------------------------------

TEST(WorkspacePanelLogic, RowsMarkTheActiveAndTheSelectedWorkspaceIndependently)
{
    const QList<OrvWorkspace> list{workspace(QStringLiteral("A")), workspace(QStringLiteral("B")),
                                   workspace(QStringLiteral("C"))};
    // The first workspace is active, the second selected and the third neither, so a mix-up of the
    // two ids shows in the flags.
    const auto rows = WorkspacePanelLogic::rows(list, list[0].id, list[1].id);
    // ASSERT stops the test here, because the indexing below needs three rows.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, QStringLiteral("A")); // the store's order
    EXPECT_EQ(rows[2].name, QStringLiteral("C"));
    EXPECT_TRUE(rows[0].isActive);
    EXPECT_FALSE(rows[0].isSelected);
    EXPECT_FALSE(rows[1].isActive);
    EXPECT_TRUE(rows[1].isSelected);
    EXPECT_FALSE(rows[2].isActive || rows[2].isSelected);
    EXPECT_EQ(rows[0].subtitle, list[0].subtitle());
}

TEST(WorkspacePanelLogic, FirstSelectionPrefersTheActiveIdEvenWhenItIsGone)
{
    const QList<OrvWorkspace> list{workspace(QStringLiteral("newest")), workspace(QStringLiteral("older"))};
    const QUuid gone = QUuid::createUuid();
    EXPECT_EQ(WorkspacePanelLogic::firstSelection(list[1].id, list), list[1].id);
    // The active id is returned without a look into the list; only when there is none does the
    // first workspace of the list take its place.
    EXPECT_EQ(WorkspacePanelLogic::firstSelection(gone, list), gone);
    EXPECT_EQ(WorkspacePanelLogic::firstSelection(std::nullopt, list), list[0].id);
    EXPECT_EQ(WorkspacePanelLogic::firstSelection(std::nullopt, {}), std::nullopt);
}

TEST(WorkspacePanelLogic, SavingNeedsMoreThanSpacesAndTabs)
{
    struct Case {
        const char *name;
        QString text;
        bool canSave;
    };
    // The no-break space is trimmed away but the line break is not: " \n " shrinks to a lone line
    // break, which is not empty, so it can be saved. saveCurrent is stricter and gives nothing for
    // a name made of blanks and line breaks.
    const Case cases[] = {
        {"empty", QString(), false},
        {"spaces", QStringLiteral("   "), false},
        {"tabs and spaces", QStringLiteral(" \t "), false},
        {"no-break space", QStringLiteral("\u00A0"), false},
        {"a name with spaces around", QStringLiteral("  Projeto  "), true},
        {"a line break counts as text here", QStringLiteral(" \n "), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspacePanelLogic::canSave(c.text), c.canSave);
    }
}

// ---- Detail ----------------------------------------------------------------------

TEST(WorkspaceDetailLogic, SavedTabsAreListedInOrderWithGoneFoldersMarked)
{
    const auto tab = [](const QString &title, const QString &dir) {
        return test::AppStateTest::savedTab(title, dir);
    };
    // Tab A appears twice on purpose: the rows must keep the repeat, while the list of paths to
    // check must not.
    const OrvWorkspace w = workspace(QStringLiteral("W"), {tab(QStringLiteral("A"), QStringLiteral("/here")),
                                                          tab(QStringLiteral("B"), QStringLiteral("/gone")),
                                                          tab(QStringLiteral("A"), QStringLiteral("/here")),
                                                          tab(QStringLiteral("C"), QStringLiteral("/unchecked"))});
    const auto rows = WorkspaceDetailLogic::tabRows(
        w, lookupOf({{QStringLiteral("/here"), true}, {QStringLiteral("/gone"), false}}));
    // The last value marks a gone folder. It is true for /gone, whose check answered false, and
    // stays false for /unchecked, which has no answer yet.
    const QList<SavedTabRow> expected{{QStringLiteral("A"), QStringLiteral("/here"), false},
                                      {QStringLiteral("B"), QStringLiteral("/gone"), true},
                                      {QStringLiteral("A"), QStringLiteral("/here"), false},
                                      {QStringLiteral("C"), QStringLiteral("/unchecked"), false}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(WorkspaceDetailLogic::tabsHeading(w), QStringLiteral("Abas salvas (4)"));
    EXPECT_EQ(WorkspaceDetailLogic::tabsHeading(workspace(QStringLiteral("empty"))), QStringLiteral("Abas salvas (0)"));
    // Four tabs give three paths, in the order they first appear, so a folder shared by several
    // tabs is checked once.
    EXPECT_EQ(WorkspaceDetailLogic::probedPaths(w),
              (QStringList{QStringLiteral("/here"), QStringLiteral("/gone"), QStringLiteral("/unchecked")}));
}

// ---- Resources -------------------------------------------------------------------

TEST(WorkspaceResourcesLogic, EachKindHasItsSymbol)
{
    // The names are compared exactly, so a kind added to the enum needs a line of its own here.
    EXPECT_EQ(WorkspaceResourcesLogic::symbol(Kind::folder), QStringLiteral("folder"));
    EXPECT_EQ(WorkspaceResourcesLogic::symbol(Kind::repository), QStringLiteral("arrow.triangle.branch"));
    EXPECT_EQ(WorkspaceResourcesLogic::symbol(Kind::file), QStringLiteral("doc.text"));
    EXPECT_EQ(WorkspaceResourcesLogic::symbol(Kind::url), QStringLiteral("link"));
}

TEST(WorkspaceResourcesLogic, RowsShowAvailabilityAndNeverCheckAnAddress)
{
    // One resource for each outcome: missing, present, not yet checked, and an address that is no
    // path at all.
    const OrvWorkspace w = workspace(QStringLiteral("W"), {},
                                     {resource(Kind::folder, QStringLiteral("/gone")),
                                      resource(Kind::repository, QStringLiteral("/repo")),
                                      resource(Kind::file, QStringLiteral("/new.txt")),
                                      resource(Kind::url, QStringLiteral("https://example.org/x"))});
    // Records each path the rows ask about; the lookup captures it by reference so that the list
    // can be read afterwards.
    QStringList asked;
    const ExistenceLookup lookup = [&](const QString &path) -> std::optional<bool> {
        asked << path;
        if (path == QStringLiteral("/gone"))
            return false;
        if (path == QStringLiteral("/repo"))
            return true;
        return std::nullopt; // /new.txt: not checked yet
    };
    const auto rows = WorkspaceResourcesLogic::rows(w, lookup);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[0].available);
    // A missing target keeps its path and gets the note appended, so the user still sees what was
    // pinned.
    EXPECT_EQ(rows[0].targetText, QStringLiteral("/gone — não encontrado"));
    EXPECT_EQ(rows[0].symbol, QStringLiteral("folder"));
    EXPECT_TRUE(rows[1].available);
    EXPECT_EQ(rows[1].targetText, QStringLiteral("/repo"));
    EXPECT_TRUE(rows[2].available) << "an unanswered check marks nothing missing";
    EXPECT_TRUE(rows[3].available);
    EXPECT_EQ(rows[3].targetText, QStringLiteral("https://example.org/x"));
    // The record is needed because the row alone cannot show this: a lookup without an answer also
    // leaves a resource available.
    EXPECT_FALSE(asked.contains(QStringLiteral("https://example.org/x")));
    // The address is left out here too, so it is not handed on to a check meant for paths.
    EXPECT_EQ(WorkspaceResourcesLogic::probedPaths(w.resources),
              (QStringList{QStringLiteral("/gone"), QStringLiteral("/repo"), QStringLiteral("/new.txt")}));
}

// ---- Continuity ------------------------------------------------------------------

TEST(WorkspaceContinuityLogic, ChipsAreTheFirstSixResourcesAndFollowAvailability)
{
    QList<OrvWorkspaceResource> resources;
    // Nine resources, three more than the chips hold, so the cut after the sixth is visible.
    for (int i = 0; i < 9; ++i)
        resources << resource(Kind::folder, QStringLiteral("/r%1").arg(i));
    const OrvWorkspace w = workspace(QStringLiteral("W"), {}, resources);
    // Only /r2 has an answer, and it is missing. The other paths are unknown and their chips stay
    // enabled, so index 2 is the one disabled chip.
    const auto chips = WorkspaceContinuityLogic::chips(w, lookupOf({{QStringLiteral("/r2"), false}}));
    ASSERT_EQ(chips.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chips[i].resource, resources[i]);
        EXPECT_EQ(chips[i].enabled, i != 2);
    }
    EXPECT_TRUE(WorkspaceContinuityLogic::chips(workspace(QStringLiteral("none")), lookupOf({})).isEmpty());
}

TEST(WorkspaceContinuityLogic, TheHintFollowsTheStoredNotesAndBlanksAreContent)
{
    OrvWorkspace w = workspace(QStringLiteral("W"));
    EXPECT_TRUE(WorkspaceContinuityLogic::showsEmptyHint(w));
    // One space is enough to hide the hint: the notes are not trimmed before the test for
    // emptiness, which agrees with save() storing them unchanged.
    w.continuity.nextStep = QStringLiteral(" ");
    EXPECT_FALSE(WorkspaceContinuityLogic::showsEmptyHint(w));
}

TEST(WorkspaceContinuityLogic, TheUpdatedLineUsesTheAbbreviatedDateAndShortTime)
{
    // Local time, so the expected 14:30 needs no zone conversion.
    const QDateTime when(QDate(2024, 1, 5), QTime(14, 30), Qt::LocalTime);
    // The line is Portuguese whatever the desktop's locale: it once read "Atualizado em Jan 5, 2024, 2:30 PM".
    const QLocale saved;
    // The default locale belongs to the whole process, so the old one is copied first and put back
    // at the end. The check in between is an EXPECT, which lets a mismatch still reach the
    // restoring line; an ASSERT would leave later tests with the English locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(WorkspaceContinuityLogic::updatedAtText(when), QStringLiteral("Atualizado em 5 de jan. de 2024, 14:30"));
    QLocale::setDefault(saved);
}

// ---- Operations over a real application state and store --------------------------

class WorkspaceOperations : public test::AppStateTest {
public:
    void SetUp() override
    {
        // The base set-up runs first, because the store below is built on what it prepares.
        AppStateTest::SetUp();
        // Distinct stamps keep the newest-first order unambiguous.
        workspaces = std::make_unique<OrvWorkspaceStore>(base, stampedWrites, test::risingUtcClock());
        // Started after the store has been replaced, so that the state works on the store the
        // tests read from.
        state = start();
    }
    void TearDown() override
    {
        // Torn down in reverse order: the state goes before the store it works on, and the base
        // class comes last.
        state.reset();
        workspaces.reset();
        AppStateTest::TearDown();
    }
    OrvWorkspace stored(const QString &name)
    {
        // Hands back the store's own version of the workspace, whose stamps later checks compare
        // with.
        return workspaces->upsert(workspace(name));
    }
    // A member rather than a local, so the writer is still there when TearDown releases the store
    // that was given it.
    StoreWriter stampedWrites;
    std::unique_ptr<AppState> state;
};

TEST_F(WorkspaceOperations, TheUpdateButtonNeedsAStoredActiveWorkspace)
{
    EXPECT_FALSE(WorkspacePanelLogic::showsUpdateButton(std::nullopt, *workspaces));
    const OrvWorkspace w = stored(QStringLiteral("W"));
    EXPECT_TRUE(WorkspacePanelLogic::showsUpdateButton(w.id, *workspaces));
    // An id the store does not know hides the button, so having an active id is not enough.
    EXPECT_FALSE(WorkspacePanelLogic::showsUpdateButton(QUuid::createUuid(), *workspaces));
}

TEST_F(WorkspaceOperations, SaveCurrentGivesTheNewWorkspaceOrNothingForABlankName)
{
    // The line break counts as blank here, and no workspace is created.
    EXPECT_EQ(WorkspacePanelLogic::saveCurrent(state->tabOperations(), QStringLiteral(" \t\n")), std::nullopt);
    EXPECT_TRUE(workspaces->workspaces().isEmpty());
    const auto id = WorkspacePanelLogic::saveCurrent(state->tabOperations(), QStringLiteral("  Projeto  "));
    // Guards the dereferences below, which need an id.
    ASSERT_TRUE(id);
    EXPECT_EQ(workspaces->workspace(*id)->name, QStringLiteral("Projeto"));
    // Saving also makes the new workspace the active one.
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), id);
}

TEST_F(WorkspaceOperations, DeletingClearsTheActiveIdOnlyWhenItNamesTheDeletedWorkspace)
{
    const OrvWorkspace kept = stored(QStringLiteral("kept"));
    const OrvWorkspace other = stored(QStringLiteral("other"));
    state->workspaces().setActiveWorkspaceId(kept.id);
    // A copy from before the deletions, compared with the open tabs at the end.
    const QList<TerminalTab> tabsBefore = state->tabs();

    // The inactive workspace goes first, while there is still an active id that must survive. In
    // the other order the id would already be empty and this half would prove nothing.
    WorkspaceDetailLogic::deleteWorkspace(state->workspaces(), *workspaces, other.id);
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), kept.id);
    EXPECT_FALSE(workspaces->workspace(other.id));

    WorkspaceDetailLogic::deleteWorkspace(state->workspaces(), *workspaces, kept.id);
    EXPECT_EQ(state->workspaces().activeWorkspaceId(), std::nullopt);
    EXPECT_TRUE(workspaces->workspaces().isEmpty());
    EXPECT_EQ(state->tabs(), tabsBefore) << "deleting never touches the open tabs";
}

TEST_F(WorkspaceOperations, PinningGoesIntoTheShownWorkspaceAndLeavesTheActiveOneAlone)
{
    const QString repo = folder(QStringLiteral("repo"));
    // An empty .git folder is enough for the later check to see a repository.
    QDir(repo).mkdir(QStringLiteral(".git"));
    // This tab is the current one, and its folder is what pinCurrentTab stores.
    state->openTab(TabMode::explorer, repo, true);
    const OrvWorkspace shown = stored(QStringLiteral("shown"));
    const OrvWorkspace active = stored(QStringLiteral("active"));

    struct Case {
        const char *name;
        std::optional<QUuid> activeBefore;
    };
    // The rounds share one store without a reset: the first adds the resource and the next two pin
    // the same folder again. activeBefore is both the id set before the pin and the one expected
    // after it.
    const Case cases[] = {{"another workspace active", active.id}, {"none active", std::nullopt},
                          {"the shown one active", shown.id}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state->workspaces().setActiveWorkspaceId(c.activeBefore);
        // The target is passed by id, so the pin does not have to switch the active workspace to
        // reach the shown one.
        WorkspaceResourcesLogic::pinCurrentTab(state->workspaces(), state->tabOperations(), shown.id);
        EXPECT_EQ(state->workspaces().activeWorkspaceId(), c.activeBefore);
        EXPECT_EQ(state->panels().transientStatus(), QStringLiteral("Fixado no workspace"));
        // The same folder twice is one resource.
        const auto resources = workspaces->workspace(shown.id)->resources;
        // Still one after the second and third rounds. The kind is not compared here, because it
        // may change to repository a moment later.
        ASSERT_EQ(resources.size(), 1);
        EXPECT_EQ(resources[0].target, repo);
        // The folder is found to be a repository off the window's thread.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return workspaces->workspace(shown.id)->resources.at(0).kind == Kind::repository; }, 5000));
    }
    // Nothing landed here, not even in the first round, when this workspace was the active one.
    EXPECT_TRUE(workspaces->workspace(active.id)->resources.isEmpty());
}

TEST_F(WorkspaceOperations, SavingNotesStoresThemUnchangedForThatWorkspaceOnly)
{
    const OrvWorkspace target = stored(QStringLiteral("target"));
    const OrvWorkspace newer = stored(QStringLiteral("newer"));
    // A precondition for the move-to-top check below: if target were already first, that check
    // would pass without a move.
    ASSERT_EQ(workspaces->workspaces().first().id, newer.id);

    // Surrounding spaces, an empty text and a lone line break: trimming would change two of the
    // three.
    const ContinuityTexts texts{QStringLiteral("  objetivo "), QString(), QStringLiteral("\n")};
    WorkspaceContinuityLogic::save(*workspaces, target.id, texts);
    // A copy, so the checks below do not depend on the stored entry staying in place.
    const OrvWorkspace saved = *workspaces->workspace(target.id);
    EXPECT_EQ(WorkspaceContinuityLogic::storedTexts(saved), texts);
    // target is still the copy from before the save, so the old stamp is compared with the new
    // one. The rising clock makes the strict comparison hold even when both writes fall into the
    // same millisecond.
    EXPECT_GT(saved.continuity.updatedAt, target.continuity.updatedAt);
    EXPECT_EQ(workspaces->workspaces().first().id, target.id) << "a save moves the workspace to the top";
    EXPECT_TRUE(workspaces->workspace(newer.id)->continuity.isEmpty());

    // A workspace deleted meanwhile is not brought back.
    workspaces->deleteWorkspace(target.id);
    WorkspaceContinuityLogic::save(*workspaces, target.id, texts);
    EXPECT_FALSE(workspaces->workspace(target.id));
}

TEST_F(WorkspaceOperations, TheCardIsForTheActiveStoredWorkspaceWhileTheFlagIsSet)
{
    const OrvWorkspace w = stored(QStringLiteral("W"));
    state->workspaces().setActiveWorkspaceId(w.id);
    // An active, stored workspace is not enough for the card while the flag is not set.
    EXPECT_EQ(WorkspaceContinuityLogic::cardWorkspaceId(state->panels(), state->workspaces()), std::nullopt);
    state->panels().setIsShowingWorkspaceContinuity(true);
    EXPECT_EQ(WorkspaceContinuityLogic::cardWorkspaceId(state->panels(), state->workspaces()), w.id);
    // Deleted directly in the store, not through WorkspaceDetailLogic, which would also clear the
    // active id. The card has to go because the workspace is no longer stored.
    workspaces->deleteWorkspace(w.id);
    EXPECT_EQ(WorkspaceContinuityLogic::cardWorkspaceId(state->panels(), state->workspaces()), std::nullopt);
}

} // namespace
