// The rules of the git views without a window: selection by clicks, what a drag carries
// and which drops are taken, the commit bar, the upstream badge, the menus, the graph's
// geometry and refs, the layout's handles, the confirmation's kinds, the patch colours,
// the upkeep sheets and the review's texts.
#include "git/TagBumpSuggester.h"
#include "ui/git/AgentReviewLogic.h"
#include "ui/git/GitDestructiveConfirmLogic.h"
#include "ui/git/GitDiffLogic.h"
#include "ui/git/GitGraphLogic.h"
#include "ui/git/GitMenus.h"
#include "ui/git/GitProgramNoticeLogic.h"
#include "ui/git/GitStagingLogic.h"
#include "ui/git/GitTabLayoutLogic.h"
#include "ui/git/GitToolbarLogic.h"
#include "ui/git/GitUpkeepLogic.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Every entry is marked modified with an empty third field, so the tests that use this list vary
// only the paths. Input order is kept, which lets a test use a position both as the clicked row
// and as an index into the list.
QList<GitFileStatus> files(const QStringList &paths)
{
    QList<GitFileStatus> list;
    for (const QString &path : paths)
        list << GitFileStatus{path, GitFileStatusKind::modified, std::nullopt};
    return list;
}

// QSet has no defined iteration order, so a selection is sorted before it is compared. Expected
// lists must therefore be written in ascending string order, or a correct selection would fail the
// comparison.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

// Replays click sequences over six rows. The state left by one click is the input of the next, so
// each step checks both the selection it makes and the anchor that the following shift click will
// start from.
TEST(GitStagingLogicTest, ClicksMoveSelectionAndAnchor)
{
    const QList<GitFileStatus> list = files({u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
    using L = GitStagingLogic::ClickModifiers;
    // One click and the state it must leave. The selection is the whole set expected after the
    // click, not just what the click added, and the keys are given as shift first, command second.
    struct Step {
        int index;
        L keys;
        QStringList selection;
    };
    struct Case {
        const char *name;
        QList<Step> steps;
    };
    // Traces to keep in mind: after rows 0 to 2 are selected the anchor is 2, so shift on 5 gives
    // 2 to 5 and drops 0 and 1. In the command case the second click on row 1 deselects it but
    // still anchors there, so shift on 4 gives 1 to 4. With shift and command together the range 4
    // to 5 joins the earlier selection, and row 0 stays.
    const QList<Case> cases{
        {"shift without anchor acts as a plain click", {{3, {true, false}, {u"3"_s}}}},
        {"shift ranges from the last click, which moves the anchor",
         {{0, {}, {u"0"_s}}, {2, {true, false}, {u"0"_s, u"1"_s, u"2"_s}}, {5, {true, false}, {u"2"_s, u"3"_s, u"4"_s, u"5"_s}}}},
        {"shift on the anchor row selects it alone", {{1, {}, {u"1"_s}}, {1, {true, false}, {u"1"_s}}}},
        {"command toggles and still anchors",
         {{1, {}, {u"1"_s}}, {3, {false, true}, {u"1"_s, u"3"_s}}, {1, {false, true}, {u"3"_s}},
          {4, {true, false}, {u"1"_s, u"2"_s, u"3"_s, u"4"_s}}}},
        {"shift and command add the range", {{0, {}, {u"0"_s}}, {4, {false, true}, {u"0"_s, u"4"_s}}, {5, {true, true}, {u"0"_s, u"4"_s, u"5"_s}}}},
    };
    for (const Case &c : cases) {
        // A new selection for each case, shared by all its steps. The first case depends on this:
        // its shift click must find no anchor.
        GitStagingLogic::Selection selection;
        for (const Step &step : c.steps) {
            GitStagingLogic::handleClick(list.at(step.index), step.index, list, step.keys, selection);
            EXPECT_EQ(sorted(selection.paths), step.selection) << c.name;
            // The anchor is held as a path, not a row number, and it follows the clicked row even
            // when the click has just taken that row out of the selection.
            EXPECT_EQ(selection.anchor, list.at(step.index).path) << c.name;
        }
    }
}

TEST(GitStagingLogicTest, DragPayloadCarriesTheSelectionOnlyWhenTheRowIsPartOfIt)
{
    const QList<GitFileStatus> list = files({u"a.txt"_s, u"docs/b.txt"_s, u"c.txt"_s});
    // The third path is selected but not in the list, as when a file has left the list while still
    // selected. The payloads below must not carry it.
    const QSet<QString> two{u"a.txt"_s, u"c.txt"_s, u"gone.txt"_s};
    // The paths follow the list's order, not the grabbed row: dragging c.txt or a.txt gives the
    // same payload. The last argument picks the prefix before the colon.
    EXPECT_EQ(GitStagingLogic::buildDragPayload(list[2], list, two, true), u"staged:a.txt\nc.txt"_s);
    EXPECT_EQ(GitStagingLogic::buildDragPayload(list[0], list, two, true), u"staged:a.txt\nc.txt"_s);
    // A row outside the selection travels alone, and the two selected files stay behind.
    EXPECT_EQ(GitStagingLogic::buildDragPayload(list[1], list, two, false), u"unstaged:docs/b.txt"_s);
    EXPECT_EQ(GitStagingLogic::buildDragPayload(list[1], list, {u"docs/b.txt"_s}, false), u"unstaged:docs/b.txt"_s);
}

TEST(GitStagingLogicTest, PayloadSplitsAtTheFirstColonOnly)
{
    struct Case {
        QString text;
        std::optional<GitStagingLogic::Drop> drop;
    };
    // The part before the first colon must be exactly one of the two known words, and at least one
    // path must follow. In the last case the cut falls after "unstaged", so the colon in "a:b.txt"
    // stays in the path, and the line break separates the two paths.
    const QList<Case> cases{
        {u"staged:"_s, std::nullopt},
        {u":a.txt"_s, std::nullopt},
        {u"a.txt"_s, std::nullopt},
        {u"other:a.txt"_s, std::nullopt},
        {u"staged:a.txt"_s, GitStagingLogic::Drop{true, {u"a.txt"_s}}},
        {u"unstaged:a:b.txt\nc.txt"_s, GitStagingLogic::Drop{false, {u"a:b.txt"_s, u"c.txt"_s}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GitStagingLogic::parsePayload(c.text), c.drop) << c.text.toStdString();
}

TEST(GitStagingLogicTest, DropsAreTakenOnlyFromThisRepositorysOtherListWithListedPaths)
{
    const QList<GitFileStatus> unstaged = files({u"a.txt"_s, u"b.txt"_s});
    // Builds a drag as a list would: the repository and payload encoded under the private format,
    // with the same payload as plain text beside it. The caller gets ownership; in the checks
    // below the temporary lives until the end of the full expression, so the raw pointer is valid
    // during the readDrop call but must not be kept.
    const auto mime = [](const QString &repo, const QString &payload) {
        auto *data = new QMimeData;
        data->setData(QString::fromLatin1(GitStagingLogic::kMimeType), GitStagingLogic::encodeDrag(repo, payload));
        data->setText(payload);
        return std::unique_ptr<QMimeData>(data);
    };
    // The third argument tells which list receives the drop: true takes files coming from the
    // unstaged list, false refuses them as a drop onto their own panel.
    EXPECT_TRUE(GitStagingLogic::readDrop(mime(u"/r"_s, u"unstaged:a.txt\nb.txt"_s).get(), u"/r"_s, true, unstaged));
    // Another tab's repository, the same panel, a path the list does not show, plain text.
    EXPECT_FALSE(GitStagingLogic::readDrop(mime(u"/other"_s, u"unstaged:a.txt"_s).get(), u"/r"_s, true, unstaged));
    EXPECT_FALSE(GitStagingLogic::readDrop(mime(u"/r"_s, u"unstaged:a.txt"_s).get(), u"/r"_s, false, unstaged));
    // One unlisted path refuses the whole drop. The second path, a.txt, is in the list, yet it is
    // not taken on its own.
    EXPECT_FALSE(GitStagingLogic::readDrop(mime(u"/r"_s, u"unstaged:-f\na.txt"_s).get(), u"/r"_s, true, unstaged));
    QMimeData text;
    // The text alone would parse as a valid payload, but without the private format nothing says
    // which repository it came from, so it is refused.
    text.setText(u"unstaged:a.txt"_s);
    EXPECT_FALSE(GitStagingLogic::readDrop(&text, u"/r"_s, true, unstaged));
}

TEST(GitStagingLogicTest, CommitBarRules)
{
    const QList<GitFileStatus> staged = files({u"a"_s});
    EXPECT_TRUE(GitStagingLogic::commitDisabled({}, u"msg"_s));
    // Spaces and tabs alone do not make a message, even with a file staged.
    EXPECT_TRUE(GitStagingLogic::commitDisabled(staged, u" \t "_s));
    EXPECT_FALSE(GitStagingLogic::commitDisabled(staged, u"\n"_s)); // line breaks are not blank here
    EXPECT_FALSE(GitStagingLogic::commitDisabled(staged, u"fix"_s));
    // Files and message are both in order here, so the last flag alone is what disables the
    // button.
    EXPECT_TRUE(GitStagingLogic::commitAndPushDisabled(staged, u"fix"_s, true));
    EXPECT_TRUE(GitStagingLogic::generateDisabled({}, false));
    // The flag wins over staged files; the check above shows the opposite case, where nothing
    // staged is enough to disable generation.
    EXPECT_TRUE(GitStagingLogic::generateDisabled(staged, true));
    EXPECT_FALSE(GitStagingLogic::generateDisabled(staged, false));
}

TEST(GitToolbarLogicTest, UpstreamBadge)
{
    using K = GitToolbarLogic::Badge::Kind;
    // The pair holds the commits ahead first and those behind second. Level with the upstream, 0
    // and 0, there is nothing to show.
    EXPECT_EQ(GitToolbarLogic::badge(true, std::pair<qint64, qint64>{0, 0}, u"main"_s).kind, K::none);
    // An upstream whose counts are not known gives no badge, rather than one that claims zero.
    EXPECT_EQ(GitToolbarLogic::badge(true, std::nullopt, u"main"_s).kind, K::none);
    EXPECT_EQ(GitToolbarLogic::badge(false, std::nullopt, u"main"_s).kind, K::noUpstream);
    // The missing upstream is only reported for a named branch; with an empty name there is no
    // badge.
    EXPECT_EQ(GitToolbarLogic::badge(false, std::nullopt, QString()).kind, K::none);
    const GitToolbarLogic::Badge both = GitToolbarLogic::badge(true, std::pair<qint64, qint64>{2, 5}, u"main"_s);
    EXPECT_EQ(both.kind, K::counts);
    EXPECT_EQ(both.behindTip, u"5 commit(s) atrás do upstream — considere Pull"_s);
    EXPECT_EQ(both.aheadTip, u"2 commit(s) à frente do upstream — considere Push"_s);
    const GitToolbarLogic::Badge behind = GitToolbarLogic::badge(true, std::pair<qint64, qint64>{0, 3}, u"main"_s);
    // A side with a count of zero leaves its tip empty, so a branch that is only behind gets no
    // hint to push.
    EXPECT_TRUE(behind.aheadTip.isEmpty());
    // The first list is empty here: files in the second list alone are enough to allow a stash.
    EXPECT_TRUE(GitToolbarLogic::hasStashableChanges({}, files({u"new"_s})));
    EXPECT_FALSE(GitToolbarLogic::hasStashableChanges({}, {}));
}

TEST(GitMenusTest, ToolbarMenusListBranchesByRole)
{
    // The two flags after the name are remote and current. The current branch appears in the
    // switcher but is left out of both the merge and the rebase sections, since it cannot be its
    // own target.
    const QList<GitBranch> local{{u"main"_s, false, true, {}, {}}, {u"feature"_s, false, false, {}, {}}};
    // describe turns a menu into lines so that whole menus can be compared as text: section
    // headers come in square brackets and separators as a dash.
    EXPECT_EQ(GitMenus::describe(GitMenus::branchSwitcher(local, {})),
              (QStringList{u"[Branches Locais]"_s, u"main"_s, u"feature"_s}));
    const QList<GitBranch> remote{{u"origin/main"_s, true, false, {}, {}}};
    EXPECT_EQ(GitMenus::describe(GitMenus::mergeRebase(u"main"_s, local, remote)),
              (QStringList{u"[Merge → main]"_s, u"feature"_s, u"origin/main"_s, u"—"_s, u"[Rebase main em]"_s,
                           u"feature"_s, u"origin/main"_s, u"—"_s, u"Abortar Rebase"_s}));
    // With no current branch and no lists the menu still starts with its header, with an empty
    // name after the arrow. The call to first() needs that line, as it may not be used on an empty
    // list.
    EXPECT_EQ(GitMenus::describe(GitMenus::mergeRebase(QString(), {}, {})).first(), u"[Merge → ]"_s);
}

TEST(GitMenusTest, CommitMenu)
{
    GitCommit plain;
    plain.id = u"0123456789abcdef0123456789abcdef01234567"_s;
    plain.shortHash = u"0123456"_s;
    const QList<GitMenuEntry> entries = GitMenus::commit(plain, u"main"_s);
    EXPECT_FALSE(GitMenus::describe(entries).contains(u"[Merge / Rebase]"_s));
    // The commit itself is checked out by its full hash.
    const auto checkout = std::find_if(entries.begin(), entries.end(),
                                       [](const GitMenuEntry &e) { return e.title == u"Checkout neste commit"_s; });
    // Stops the test if the entry is absent, because the next line dereferences the iterator.
    ASSERT_NE(checkout, entries.end());
    EXPECT_EQ(checkout->argument, plain.id);

    GitCommit decorated = plain;
    // Neither name is a merge target: one is the current branch and the other is the remote's HEAD
    // pointer. The section is therefore left out, although origin/HEAD can still be checked out.
    decorated.branches = {u"main"_s, u"origin/HEAD"_s};
    QStringList lines = GitMenus::describe(GitMenus::commit(decorated, u"main"_s));
    EXPECT_TRUE(lines.contains(u"Checkout origin/HEAD"_s));
    EXPECT_FALSE(lines.contains(u"[Merge / Rebase]"_s));
    // The remote counterpart of the current branch is a different ref, so it does count as a
    // target and brings the merge and rebase entries back.
    decorated.branches = {u"origin/main"_s};
    lines = GitMenus::describe(GitMenus::commit(decorated, u"main"_s));
    EXPECT_TRUE(lines.contains(u"Merge origin/main"_s));
    EXPECT_TRUE(lines.contains(u"Rebase em origin/main"_s));
}

TEST(GitMenusTest, SidebarMenus)
{
    const GitBranch current{u"main"_s, false, true, {}, {}};
    // The current branch can be neither checked out, merged into itself nor deleted, so its menu
    // is a single line saying that it is the current one.
    EXPECT_EQ(GitMenus::describe(GitMenus::localBranch(current, u"main"_s)), QStringList{u"Branch atual"_s});
    const GitBranch feature{u"feature"_s, false, false, {}, {}};
    EXPECT_EQ(GitMenus::describe(GitMenus::localBranch(feature, u"main"_s)),
              (QStringList{u"Checkout"_s, u"—"_s, u"Merge feature → main"_s, u"Rebase main em feature"_s, u"—"_s,
                           u"Deletar Branch"_s, u"Forçar Delete (⚠️)"_s}));
    const GitBranch origin{u"origin/feature"_s, true, false, {}, {}};
    const QList<GitMenuEntry> remote = GitMenus::remoteBranch(origin, u"main"_s);
    // The title shows the name without its "origin/" prefix, while the argument keeps the full
    // ref. Using the shown name as the argument would point at a local branch instead.
    EXPECT_EQ(remote[2].title, u"Merge feature → main"_s);
    EXPECT_EQ(remote[2].argument, u"origin/feature"_s);
    // Only the "origin/" prefix is dropped; a branch of another remote keeps its full name, so the
    // two can be told apart.
    EXPECT_EQ(GitMenus::remoteDisplayName({u"upstream/feature"_s, true, false, {}, {}}), u"upstream/feature"_s);

    const GitTag tag{u"v1.2.3"_s, u"abc"_s, std::nullopt};
    // The suggestions are worked out from the tag's own name and handed to the menu: v1.2.3 gives
    // v1.2.4 as its patch step.
    const QStringList tagLines = GitMenus::describe(GitMenus::tag(tag, TagBumpSuggester::suggestions(tag.name)));
    EXPECT_TRUE(tagLines.contains(u"Patch → v1.2.4"_s));
    EXPECT_TRUE(tagLines.contains(u"Personalizar nome…"_s));
    // Without suggestions the bump entries and the custom name entry give way to one general entry
    // for creating a tag from this one.
    EXPECT_EQ(GitMenus::describe(GitMenus::tag(tag, {})),
              (QStringList{u"Checkout tag"_s, u"—"_s, u"Criar nova tag a partir desta…"_s, u"—"_s, u"Copiar nome"_s}));
}

TEST(GitGraphLogicTest, GeometryAndEdges)
{
    const GitGraphLogic::Metrics m;
    // Lane 0 has its centre at x 24 and lanes are 20 apart, so lane 9 lies at 24 + 9 * 20 = 204,
    // and ten lanes need 204 + 24 = 228. No lanes at all still gives 48, the width of a single
    // lane.
    EXPECT_EQ(GitGraphLogic::graphWidth(m, 0), 48);
    EXPECT_EQ(GitGraphLogic::graphWidth(m, 10), 228);
    EXPECT_EQ(GitGraphLogic::laneX(m, 9), 204);
    EXPECT_EQ(GitGraphLogic::rowY(m, 0), 16);

    // An edge from lane 0, row 0 to lane 1, row 1 runs from (24, 16) to (44, 48), as rows are 32
    // apart.
    GitGraphLine line;
    line.fromLane = 0;
    line.toLane = 1;
    line.fromRow = 0;
    line.toRow = 1;
    // First parent: straight down its own lane to 48 - 14.4, then the bend.
    const QPainterPath first = GitGraphLogic::edgePath(m, line);
    // Element 0 is the starting point and element 1 the end of the straight part: x is still lane
    // 0's 24, and y is 48 - 14.4 = 33.6.
    EXPECT_NEAR(first.elementAt(1).x, 24, 1e-9);
    EXPECT_NEAR(first.elementAt(1).y, 33.6, 1e-9);
    line.isMerge = true;
    // Merge: the bend over the first 14.4 points, then straight to the parent.
    const QPainterPath merge = GitGraphLogic::edgePath(m, line);
    // A cubic curve takes three path elements, so element 3 is where the bend ends: 16 + 14.4 =
    // 30.4. The line from there must finish exactly on the parent's centre.
    EXPECT_NEAR(merge.elementAt(3).y, 30.4, 1e-9);
    EXPECT_EQ(merge.currentPosition(), QPointF(44, 48));
    // Within one lane the path is just a move and a line. The merge flag is still set here, so it
    // adds no bend when the lanes are equal.
    line.toLane = 0;
    EXPECT_EQ(GitGraphLogic::edgePath(m, line).elementCount(), 2);
}

TEST(GitGraphLogicTest, NodesAndRefs)
{
    const GitGraphLogic::Metrics m;
    GitCommit commit;
    EXPECT_EQ(GitGraphLogic::node(m, commit), (GitGraphLogic::Node{6, GitGraphLogic::Node::Center::none}));
    commit.branches = {u"main"_s};
    EXPECT_EQ(GitGraphLogic::node(m, commit), (GitGraphLogic::Node{7, GitGraphLogic::Node::Center::ring}));
    // The commit now has a branch, is the head and has two parents. The merge dot takes precedence
    // over the ring, while the larger radius of 7 stays.
    commit.isHead = true;
    commit.parentHashes = {u"a"_s, u"b"_s};
    EXPECT_EQ(GitGraphLogic::node(m, commit), (GitGraphLogic::Node{7, GitGraphLogic::Node::Center::mergeDot}));

    commit.branches = {u"main"_s, u"feature/x"_s, u"origin/main"_s};
    // The names are sorted by whether they contain a slash: "main" counts as local, while
    // "feature/x" goes with the remote ones just like "origin/main".
    EXPECT_EQ(GitGraphLogic::localBranches(commit), QStringList{u"main"_s});
    EXPECT_EQ(GitGraphLogic::remoteBranches(commit), (QStringList{u"feature/x"_s, u"origin/main"_s}));
    EXPECT_FALSE(GitGraphLogic::isLocalOnly(commit));
    commit.branches = {u"main"_s};
    EXPECT_TRUE(GitGraphLogic::isLocalOnly(commit));
    // The remote's HEAD pointer is enough to keep a commit from counting as local only.
    commit.branches = {u"origin/HEAD"_s};
    EXPECT_FALSE(GitGraphLogic::isLocalOnly(commit));

    const GitGraphLogic::DangerousAction revert{GitGraphLogic::DangerousAction::Kind::revert, u"full"_s, u"abc1234"_s};
    // The message names the commit by its short hash, not by the full one also held in the action.
    EXPECT_TRUE(revert.warningMessage().startsWith(u"Isso criará um novo commit que desfaz as mudanças do commit abc1234."_s));
    EXPECT_EQ(revert.confirmText(), u"Revert"_s);
}

TEST(GitTabLayoutLogicTest, ContentAndHandles)
{
    using C = GitTabLayoutLogic::Content;
    // The loading view appears only while there is nothing else to show. In the next check loading
    // is still on, but the main view stays, so a refresh does not blank the tab.
    EXPECT_EQ(GitTabLayoutLogic::content(true, false, false), C::loading);
    EXPECT_EQ(GitTabLayoutLogic::content(true, true, true), C::main);
    EXPECT_EQ(GitTabLayoutLogic::content(false, false, false), C::notARepo);

    // The width is held between 160 and 320: 200 - 500 and 200 + 500 both fall outside and stop at
    // the nearer limit.
    EXPECT_EQ(GitTabLayoutLogic::sidebarWidth(200, -500), 160);
    EXPECT_EQ(GitTabLayoutLogic::sidebarWidth(200, 500), 320);
    // The start value plus the whole translation, not the running value: a drag back
    // to where it began gives the width it began with.
    EXPECT_EQ(GitTabLayoutLogic::sidebarWidth(200, 30), 230);
    // A downward drag is positive and shrinks the bottom panel, so the translation is subtracted:
    // 0.38 - 10000 / 500 is far below zero and stops at 0.15, while the upward drag stops at 0.7.
    EXPECT_EQ(GitTabLayoutLogic::bottomRatio(0.38, 10000, 500), 0.15);
    EXPECT_EQ(GitTabLayoutLogic::bottomRatio(0.38, -10000, 500), 0.7);
    EXPECT_EQ(GitTabLayoutLogic::terminalRatio(0.25, 10000, 500), 0.1);

    const GitTabLayoutLogic::WorkArea hidden = GitTabLayoutLogic::workArea(1000, 0.38, 0.25, false);
    // With the terminal hidden there is one handle, 8 high, and the graph, the handle and the
    // bottom panel must fill the height exactly.
    EXPECT_DOUBLE_EQ(hidden.graph + 8 + hidden.bottomPanel, 1000);
    EXPECT_EQ(hidden.terminal, 0);
    // A tenth of 200 would be about 20, so the terminal is raised to its minimum of 60.
    EXPECT_EQ(GitTabLayoutLogic::workArea(200, 0.38, 0.1, true).terminal, 60);
    // A short window (900 by 620): the bottom panel's need comes from the graph, then the
    // terminal, neither below its own floor; a tall one is left as the ratios make it.
    const GitTabLayoutLogic::WorkArea shortArea = GitTabLayoutLogic::workArea(355, 0.38, 0.25, true, 230);
    EXPECT_DOUBLE_EQ(shortArea.graph, GitTabLayoutLogic::kMinGraph);
    EXPECT_DOUBLE_EQ(shortArea.terminal, GitTabLayoutLogic::kMinTerminal);
    // A visible terminal means two handles of 8, so the bottom panel gets what is left after both
    // floors and 16 for the handles.
    EXPECT_DOUBLE_EQ(shortArea.bottomPanel, 355 - GitTabLayoutLogic::kMinGraph - GitTabLayoutLogic::kMinTerminal - 2 * 8)
        << "what the other two could lend";
    EXPECT_EQ(GitTabLayoutLogic::workArea(900, 0.38, 0.25, true, 200), GitTabLayoutLogic::workArea(900, 0.38, 0.25, true));
    // The ratio alone would give about 114 of 300, less than the 180 needed. The panel is raised
    // to 180 and the graph gives up the difference, ending at 300 - 8 - 180 = 112.
    const GitTabLayoutLogic::WorkArea withoutTerminal = GitTabLayoutLogic::workArea(300, 0.38, 0.25, false, 180);
    EXPECT_DOUBLE_EQ(withoutTerminal.bottomPanel, 180);
    EXPECT_DOUBLE_EQ(withoutTerminal.graph + 8 + withoutTerminal.bottomPanel, 300);
    // The badge adds both counts, and an empty text for zero means that no "0" is shown.
    EXPECT_EQ(GitTabLayoutLogic::stagingBadge(0, 0), QString());
    EXPECT_EQ(GitTabLayoutLogic::stagingBadge(2, 1), u"3"_s);
}

TEST(GitDestructiveConfirmLogicTest, Kinds)
{
    namespace L = GitDestructiveConfirmLogic;
    struct Case {
        GitDestructiveAction action;
        L::Kind kind;
        QString confirm;
    };
    // For a hard reset the flag in the action decides the kind, while the button's text stays the
    // same. The other actions here have one fixed kind each.
    const QList<Case> cases{
        {{GitDestructiveAction::ResetHard{u"abc"_s, true}}, L::Kind::irreversible, u"Sim, descartar mudanças"_s},
        {{GitDestructiveAction::ResetHard{u"abc"_s, false}}, L::Kind::sensitive, u"Sim, descartar mudanças"_s},
        {{GitDestructiveAction::ForceDeleteBranch{u"x"_s}}, L::Kind::irreversible, u"Sim, apagar branch"_s},
        {{GitDestructiveAction::ForcePush{u"x"_s}}, L::Kind::irreversible, u"Sim, force-push"_s},
        {{GitDestructiveAction::PushToProtected{u"main"_s}}, L::Kind::sensitive, u"Sim, push direto"_s},
        {{GitDestructiveAction::DropAllStashes{3}}, L::Kind::irreversible, u"Sim, apagar tudo"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(L::kind(c.action), c.kind) << c.action.title().toStdString();
        EXPECT_EQ(L::confirmText(c.action), c.confirm);
        // An irreversible action keeps its button disabled until the second argument is true; a
        // sensitive one can be confirmed either way.
        EXPECT_EQ(L::confirmEnabled(c.kind, false), c.kind == L::Kind::sensitive);
        EXPECT_TRUE(L::confirmEnabled(c.kind, true));
    }
}

TEST(GitDiffLogicTest, CountsAndRawLines)
{
    GitFileDiff diff;
    GitDiffHunk hunk;
    hunk.lines = {{{}, u"@@ -1 +1 @@"_s, GitDiffLine::LineType::header},
                  {{}, u"+a"_s, GitDiffLine::LineType::addition},
                  {{}, u"+b"_s, GitDiffLine::LineType::addition},
                  {{}, u" c"_s, GitDiffLine::LineType::context}};
    diff.hunks = {hunk};
    // Header and context lines are not counted, and a side with zero lines yields no text, so two
    // additions give "+2" without a "-0" beside it.
    EXPECT_EQ(GitDiffLogic::statsTexts(GitDiffLogic::stats(diff)), QStringList{u"+2"_s});
    EXPECT_TRUE(GitDiffLogic::statsTexts({}).isEmpty());

    using K = GitDiffLogic::RawLineKind;
    // The three-character file headers have to be recognised before the single plus or minus, or
    // they would be coloured as changed lines. "-- x" is not such a header: it is a removed line
    // whose own text starts with a minus.
    const QList<std::pair<QString, K>> lines{{u"+++ b/x"_s, K::fileHeader}, {u"--- a/x"_s, K::fileHeader},
                                             {u"-- x"_s, K::removed},       {u"@@ -1 +1 @@"_s, K::hunkHeader},
                                             {u"diff --git a/x b/x"_s, K::gitHeader}, {u"index 1..2"_s, K::gitHeader},
                                             {u"new file mode 100644"_s, K::plain},  {u" ctx"_s, K::plain}};
    for (const auto &[line, kind] : lines)
        EXPECT_EQ(GitDiffLogic::rawLineKind(line), kind) << line.toStdString();
    const QList<GitPatchRow> rows = GitDiffLogic::rawRows(u"a\n\nb\n"_s);
    // The text is cut at each of its three line breaks, which makes four rows, the last one from
    // the empty piece after the final break.
    ASSERT_EQ(rows.size(), 4);
    // An empty line becomes a single space rather than an empty row text.
    EXPECT_EQ(rows[1].text, u" "_s);

    EXPECT_EQ(GitDiffLogic::fileName(u"docs/guide/intro.md"_s), u"intro.md"_s);
    EXPECT_EQ(GitDiffLogic::folder(u"docs/guide/intro.md"_s), u"docs/guide"_s);
    EXPECT_EQ(GitDiffLogic::folder(u"README.md"_s), QString());
    // Only the last two folders are kept; a path with a single folder stays as it is, leading
    // slash included.
    EXPECT_EQ(GitDiffLogic::shortFolder(u"/Volumes/work/src/app"_s), u"src/app"_s);
    EXPECT_EQ(GitDiffLogic::shortFolder(u"/repo"_s), u"/repo"_s);
}

TEST(GitUpkeepLogicTest, HygieneAndSpeed)
{
    // A fixed moment passed in as the present keeps the ages the same on every run.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const GitBranchAge sixty{u"a"_s, now.addSecs(-60 * 86400), u"s"_s, false};
    // 8640 seconds, a tenth of a day, short of 60 days. The age is cut to whole days, so 59.9
    // becomes 59 and the branch misses the limit of 60.
    const GitBranchAge almost{u"b"_s, now.addSecs(-(60 * 86400 - 8640)), u"s"_s, false};
    const GitBranchAge current{u"c"_s, now.addSecs(-400 * 86400), u"s"_s, true};
    const GitBranchAge unread{u"d"_s, GitBranchAge::distantPast(), QString(), false};
    EXPECT_EQ(GitUpkeepLogic::ageInDays(almost, now), 59);
    QStringList stale;
    for (const GitBranchAge &b : GitUpkeepLogic::staleList({sixty, almost, current, unread}, 60, now))
        stale << b.name;
    // Exactly 60 days already counts as stale. The current branch is left out despite its 400
    // days, and a branch whose date is the distant past placeholder is listed as very old.
    EXPECT_EQ(stale, (QStringList{u"a"_s, u"d"_s}));
    // An 80 character text is cut to 60 after the age, so the row's length stays bounded.
    EXPECT_EQ(GitUpkeepLogic::staleSubtitle(GitBranchAge{u"x"_s, now, QString(80, u'z'), false}, now),
              u"0d · "_s + QString(60, u'z'));
    EXPECT_EQ(GitUpkeepLogic::bannerText(3, 0), u"3 apagadas · 0 erros"_s);
    EXPECT_EQ(GitUpkeepLogic::bannerText(1, 1), u"1 apagadas · 1 erro"_s);

    GitPerfReport report;
    EXPECT_EQ(GitUpkeepLogic::maxDuration(report), 0);
    // An empty report has a maximum of 0, and barFill must answer 0 for it instead of dividing by
    // it.
    EXPECT_EQ(GitUpkeepLogic::barFill(1, 0), 0);
    EXPECT_EQ(GitUpkeepLogic::barFill(0.5, 1), 55);
    const QDateTime measured(QDate(2026, 3, 5), QTime(21, 7, 3));
    EXPECT_EQ(GitUpkeepLogic::measuredAtText(measured), u"Medido em 05/03/2026 21:07:03"_s);
    EXPECT_EQ(GitUpkeepLogic::ratingLook(GitPerfSample::Rating::error).text, u"Erro"_s);
}

TEST(AgentReviewLogicTest, Texts)
{
    // The noun is singular for exactly one file, and the removed count uses the real minus sign
    // U+2212, not a hyphen, even when it is zero.
    EXPECT_EQ(AgentReviewLogic::totalsText(1, 2, 0), u"1 arquivo · +2 \u22120"_s);
    EXPECT_EQ(AgentReviewLogic::totalsText(3, 12, 4), u"3 arquivos · +12 \u22124"_s);
    EXPECT_EQ(AgentReviewLogic::marker(DiffLine::Kind::removed), u"\u2212"_s);
}

TEST(GitProgramNoticeLogic, TheNoticeNamesTheProgramsUntilTheirSetIsAcknowledged)
{
    namespace N = GitProgramNoticeLogic;
    EXPECT_FALSE(N::notice(std::nullopt, std::nullopt)) << "nothing read yet";
    EXPECT_FALSE(N::notice(GitRepoProgramsReport{u"/r"_s, {}}, std::nullopt)) << "an ordinary repository";

    const GitRepoProgramsReport one{u"/r"_s, {{u"hook pre-commit"_s, u"/r/.git/hooks/pre-commit"_s}}};
    const auto single = N::notice(one, std::nullopt);
    // Ends the test when there is no notice, since the lines below dereference the optional.
    ASSERT_TRUE(single);
    EXPECT_EQ(single->title, u"Este repositório define programas que o git roda"_s);
    EXPECT_EQ(single->text, u"Commit, fetch, pull, push, merge, checkout e stash feitos aqui rodam, como num terminal, "
                            u"o hook pre-commit. As leituras do app (status, diffs, histórico) não rodam nenhum deles."_s);
    // The notice's text names only the hook, while the details add its path.
    EXPECT_EQ(single->details, u"hook pre-commit: /r/.git/hooks/pre-commit"_s);
    // Acknowledging stores the fingerprint of the reported set. The notice stays away while that
    // matches and returns for any other value, as the next check shows.
    EXPECT_FALSE(N::notice(one, one.fingerprint())) << "this set was seen";
    EXPECT_TRUE(N::notice(one, u"another set"_s));

    // Eight hooks and two programs set by configuration. The text names the first six hooks,
    // counts the other two as "e mais 2", and lists the configured programs after the semicolon.
    GitRepoProgramsReport many{u"/r"_s, {}};
    for (int i = 1; i <= 8; ++i)
        many.programs.append({u"hook h%1"_s.arg(i), {}});
    many.programs.append({u"core.fsmonitor"_s, u"/x"_s});
    many.programs.append({u"filter.lfs.clean"_s, u"git-lfs clean"_s});
    const auto listed = N::notice(many, std::nullopt);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->text.contains(u"os hooks h1, h2, h3, h4, h5, h6 e mais 2; e core.fsmonitor, filter.lfs.clean."_s))
        << listed->text.toStdString();
    // Ten programs, one to a line, are joined by nine line breaks. Nothing is shortened here, and
    // hooks without a path still get their line.
    EXPECT_EQ(listed->details.count(u'\n'), 9) << "every program in the tool tip";
}
