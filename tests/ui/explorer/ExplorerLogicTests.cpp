// The explorer's rules without a window: selection and its clicks, the click guard,
// type-ahead, rename, the list's looks, the path bar, the toolbar's scripts, the
// columns, the gallery, the sidebar, the information panel, comparisons, previews and
// the refusal to launch programs from a double click.
#include "files/FileItem.h"
#include "support/QtPrinters.h"
#include "ui/explorer/ClickCoalescer.h"
#include "ui/explorer/ExplorerColumnLogic.h"
#include "ui/explorer/ExplorerGalleryLogic.h"
#include "ui/explorer/ExplorerListLogic.h"
#include "ui/explorer/ExplorerOpener.h"
#include "ui/explorer/ExplorerRename.h"
#include "ui/explorer/ExplorerSelection.h"
#include "ui/explorer/ExplorerTypeAheadFilter.h"
#include "ui/explorer/FileBrowserSidebarLogic.h"
#include "ui/explorer/FileCompareLogic.h"
#include "ui/explorer/FileContextMenu.h"
#include "ui/explorer/FileExplorerPathBarLogic.h"
#include "ui/explorer/FileExplorerToolbarLogic.h"
#include "ui/explorer/FileInfoPanelLogic.h"
#include "ui/explorer/FilePreviewLogic.h"
#include "ui/explorer/MacOSTag.h"
#include "ui/explorer/ThumbnailCache.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv;

namespace {

// Describes a file that need not exist on disk. The id and the path are the same text, "/f/" plus
// the name, which ids() and the expected paths below rely on. The extension is what follows the
// last dot, in lower case, so "logs.tar.gz" gives "gz"; folders get one as well.
FileItem item(const QString &name, bool folder = false)
{
    FileItem i;
    i.id = u"/f/" + name;
    i.path = i.id;
    i.name = name;
    i.isDirectory = folder;
    i.fileType = folder ? FileItemType::folder : FileItemType::file;
    i.fileExtension = QFileInfo(name).suffix().toLower();
    return i;
}

// Plain files in the order given. That order is the order on screen, which ranges, keyboard moves
// and drags depend on.
QList<FileItem> items(const QStringList &names)
{
    QList<FileItem> list;
    for (const QString &name : names)
        list.append(item(name));
    return list;
}

// Uses the same "/f/" prefix as item(). Being a set, it compares membership and says nothing about
// order.
QSet<QString> ids(const QStringList &names)
{
    QSet<QString> set;
    for (const QString &name : names)
        set.insert(u"/f/" + name);
    return set;
}

// Creates the parent folders first, and the file is closed when the function returns, so its bytes
// can be read right after the call. A failed ASSERT leaves this helper only; the calling test goes
// on.
void write(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// ---- Click guard --------------------------------------------------------------------------

TEST(ClickGuard, DropsARepeatOnTheSameItemWithinItsWindowOnly)
{
    // The guard reads the time through this variable, so the test moves the clock without waiting.
    // The click on "b" at 0.2 is dropped and does not count: at 0.36 the time since the accepted
    // click at 0.15 is 0.21 s, which is past the window, while 0.1 s was still inside it.
    double now = 0;
    ClickCoalescer guard([&now] { return now; });
    EXPECT_TRUE(guard.shouldHandle(QStringLiteral("a")));
    now = 0.1;
    EXPECT_FALSE(guard.shouldHandle(QStringLiteral("a"))) << "a repeat 0.1 s later";
    now = 0.15;
    EXPECT_TRUE(guard.shouldHandle(QStringLiteral("b"))) << "another item always passes";
    now = 0.2;
    EXPECT_FALSE(guard.shouldHandle(QStringLiteral("b")));
    now = 0.36;
    EXPECT_TRUE(guard.shouldHandle(QStringLiteral("b"))) << "the window restarts only when a click passes";
}

// ---- Selection ------------------------------------------------------------------------------

struct TapCase {
    // Becomes part of the gtest test name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    // Bare names, here and in the fields below; the test adds the "/f/" prefix.
    QStringList before;
    // Kept apart from the selection, since the anchor may be an item that is not selected; nullopt
    // means there is none yet.
    std::optional<QString> anchor;
    QString clicked;
    bool shift;
    bool command;
    QStringList after;
    std::optional<QString> anchorAfter;
};

class SelectionTaps : public ::testing::TestWithParam<TapCase> {};

// Sets up a selection and its anchor, makes one click and checks both. The anchor matters as much
// as the selected ids, because the next Shift-click measures its range from it.
TEST_P(SelectionTaps, FollowTheKeysHeld)
{
    const TapCase &c = GetParam();
    const QList<FileItem> shown = items({"a", "b", "c", "d", "e"});
    ExplorerSelection selection;
    // The order matters: selectOnly() sets the anchor but also replaces the ids, so the wanted ids
    // are put in afterwards. setIds() has to leave the anchor alone for this to work.
    if (c.anchor)
        selection.selectOnly(u"/f/" + *c.anchor);
    selection.setIds(ids(c.before));
    selection.tap(item(c.clicked), shown, c.shift, c.command);
    EXPECT_EQ(selection.ids(), ids(c.after));
    EXPECT_EQ(selection.anchor(), c.anchorAfter ? std::optional<QString>(u"/f/" + *c.anchorAfter) : std::nullopt);
}

// In the Shift and Command case, "a" and "e" are selected with the anchor on "b"; clicking "c"
// adds the range b to c and gives a, b, c, e. Shift leaves an existing anchor where it is, while a
// plain or Command click moves it to the clicked item, even when Command has just deselected that
// item.
INSTANTIATE_TEST_SUITE_P(
    Explorer, SelectionTaps,
    ::testing::Values(
        TapCase{"plain_click_replaces_and_anchors", {"a", "b"}, "a", "d", false, false, {"d"}, "d"},
        TapCase{"shift_selects_the_range_from_the_anchor", {"b"}, "b", "d", true, false, {"b", "c", "d"}, "b"},
        TapCase{"shift_backwards_keeps_the_anchor", {"d"}, "d", "b", true, false, {"b", "c", "d"}, "d"},
        TapCase{"shift_on_the_anchor_selects_it_alone", {"a", "b", "c"}, "b", "b", true, false, {"b"}, "b"},
        TapCase{"shift_command_adds_the_range", {"a", "e"}, "b", "c", true, true, {"a", "b", "c", "e"}, "b"},
        TapCase{"shift_without_anchor_is_a_plain_click", {}, std::nullopt, "c", true, false, {"c"}, "c"},
        TapCase{"command_toggles_off_and_moves_the_anchor", {"c"}, "c", "c", false, true, {}, "c"},
        TapCase{"command_adds", {"a"}, "a", "e", false, true, {"a", "e"}, "e"}),
    [](const auto &info) { return std::string(info.param.name); });

// The anchor can outlive its item, for example after the listing changes. With no place to start a
// range from, the click selects "b" and makes it the new anchor.
TEST(Selection, ShiftClickWithAnAnchorNoLongerShownIsAPlainClick)
{
    ExplorerSelection selection;
    selection.selectOnly(QStringLiteral("/f/gone"));
    selection.tap(item("b"), items({"a", "b", "c"}), true, false);
    EXPECT_EQ(selection.ids(), ids({"b"}));
    EXPECT_EQ(selection.anchor(), QStringLiteral("/f/b"));
}

TEST(Selection, KeyboardMovesClampAndExtendWithoutWrapping)
{
    const QList<FileItem> shown = items({"a", "b", "c"});
    ExplorerSelection selection;
    EXPECT_FALSE(selection.move(1, false, {})) << "nothing shown: ignored";
    // ASSERT, because the steps below all start from "a" being selected.
    ASSERT_TRUE(selection.move(-1, false, shown));
    EXPECT_EQ(selection.ids(), ids({"a"})) << "Up with nothing selected goes to the first item";
    selection.move(1, true, shown);
    selection.move(1, true, shown);
    EXPECT_EQ(selection.ids(), ids({"a", "b", "c"}));
    selection.move(-1, true, shown);
    EXPECT_EQ(selection.ids(), ids({"a", "b", "c"})) << "Shift-Up after Shift-Down removes nothing";
    // Two steps reach "c" from any of the three rows, and a step beyond the end stays there. If
    // moves wrapped round, starting from "b" or "c" would end elsewhere.
    selection.move(1, false, shown);
    selection.move(1, false, shown);
    EXPECT_EQ(selection.ids(), ids({"c"})) << "the last item stays";
}

// The last item shown becomes the anchor, so a later Shift-click extends from the bottom. With
// nothing shown, an anchor left behind would point to an item that is gone.
TEST(Selection, SelectAllTakesTheShownItemsAndAnEmptyListClearsTheAnchor)
{
    ExplorerSelection selection;
    selection.selectAll(items({"a", "b"}));
    EXPECT_EQ(selection.ids(), ids({"a", "b"}));
    EXPECT_EQ(selection.anchor(), QStringLiteral("/f/b"));
    selection.selectAll({});
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_FALSE(selection.anchor());
}

TEST(Selection, ActionsOnAnItemApplyToTheSelectionOnlyWhenItHoldsIt)
{
    const QList<FileItem> listing = items({"a", "b", "c"});
    ExplorerSelection selection;
    // Four ids of three sorts: two listed files, an absolute path outside the listing and an id
    // that is no path. A set has no order, so the order of paths() for the listed ones has to come
    // from the listing.
    selection.setIds(ids({"a", "c"}) + QSet<QString>{QStringLiteral("/elsewhere/x"), QStringLiteral("archive:zz")});
    EXPECT_EQ(selection.paths(listing), QStringList({"/f/a", "/f/c", "/elsewhere/x"}))
        << "listed items in order, then other absolute paths; other ids are dropped";
    // "b" is not selected, so the action gets "b" alone. "a" is, so it gets a, c and /elsewhere/x;
    // the id that is no path yields no item.
    EXPECT_EQ(selection.fileItemsIncluding(item("b"), listing).size(), 1);
    EXPECT_EQ(selection.fileItemsIncluding(item("a"), listing).size(), 3);
    // count() counts ids, not usable files, so "archive:zz" is included in the four.
    selection.ensureSelectedForContextMenu(item("c"));
    EXPECT_EQ(selection.count(), 4) << "a right click inside the selection keeps it";
    selection.ensureSelectedForContextMenu(item("b"));
    EXPECT_EQ(selection.ids(), ids({"b"}));
}

TEST(Selection, DraggingAnUnselectedItemSelectsItAloneAndMultiDragNeedsListedRealFiles)
{
    QList<FileItem> listing = items({"a", "b", "c", "d"});
    ExplorerSelection selection;
    selection.setIds(ids({"a", "b", "c"}));
    EXPECT_TRUE(selection.canMultiDrag(listing));
    EXPECT_EQ(selection.dragPaths(item("b"), listing), QStringList({"/f/a", "/f/b", "/f/c"}));
    // Asking for the paths of an unselected item also changes the selection and the anchor, as the
    // next two checks show. The call is therefore not a plain query.
    EXPECT_EQ(selection.dragPaths(item("d"), listing), QStringList({"/f/d"}));
    EXPECT_EQ(selection.ids(), ids({"d"}));
    EXPECT_EQ(selection.anchor(), QStringLiteral("/f/d"));

    // Having an archive origin is what marks a member. One such item among the selected ones is
    // enough to refuse the whole multiple drag.
    listing[0].archiveOrigin = ArchiveOrigin{QStringLiteral("/z.zip"), QStringLiteral("a"), false};
    selection.setIds(ids({"a", "b"}));
    EXPECT_FALSE(selection.canMultiDrag(listing)) << "an archive member cannot be dragged with the others";
}

TEST(Marquee, SelectsWhatItTouchesAndGrowsFromItsAnchorOnlyWithAModifier)
{
    // Three rows, each 100 wide and 20 high, stacked without gaps. A start at x = 150 lies to the
    // right of all of them, on empty ground.
    const QHash<QString, QRectF> frames{{QStringLiteral("a"), QRectF(0, 0, 100, 20)},
                                        {QStringLiteral("b"), QRectF(0, 20, 100, 20)},
                                        {QStringLiteral("c"), QRectF(0, 40, 100, 20)}};
    ExplorerMarquee onRow;
    // The point (10, 10) lies inside row "a", so no selection comes back and the marquee does not
    // start.
    EXPECT_FALSE(onRow.update({10, 10}, {10, 50}, frames, {}, false)) << "a drag that starts on a row is the row's";
    EXPECT_FALSE(onRow.isRunning());

    ExplorerMarquee band;
    // The drag goes leftwards, so the rectangle has to be put in order first: x 50 to 150, y 15 to
    // 45. It touches a (0 to 20), b (20 to 40) and c (40 to 60). Without a modifier the former
    // selection "x" is dropped.
    auto selected = band.update({150, 15}, {50, 45}, frames, {QStringLiteral("x")}, false);
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, (QSet<QString>{"a", "b", "c"}));
    // The rectangle now ends at y = 25, short of row "c", which starts at 40. The result is worked
    // out from the present rectangle and does not pile up.
    selected = band.update({150, 15}, {50, 25}, frames, *selected, false);
    EXPECT_EQ(*selected, (QSet<QString>{"a", "b"})) << "shrinking gives rows back";
    band.end();

    ExplorerMarquee adding;
    // With the modifier held, "x" stays and the rows touched are added; y 45 to 50 lies within "c"
    // alone.
    selected = adding.update({150, 45}, {50, 50}, frames, {QStringLiteral("x")}, true);
    EXPECT_EQ(*selected, (QSet<QString>{"x", "c"}));
}

// ---- Type-ahead ---------------------------------------------------------------------------------

TEST(TypeAhead, KeepsNamesHoldingTheQueryAnywhereInAnyCaseInFolderOrder)
{
    // "core.RE" matches through its extension and "area" through its middle, so this is neither a
    // prefix search nor a sorted result. An empty filter, checked last, lets everything through.
    const ExplorerTypeAheadFilter filter{QStringLiteral("re")};
    QStringList kept;
    for (const FileItem &i : filter.apply(items({"Readme.md", "src", "report.pdf", "core.RE", "area"})))
        kept << i.name;
    EXPECT_EQ(kept, QStringList({"Readme.md", "report.pdf", "core.RE", "area"}));
    EXPECT_EQ(ExplorerTypeAheadFilter{}.apply(items({"x"})).size(), 1);
}

// ---- Rename ---------------------------------------------------------------------------------------

TEST(Rename, PreselectsTheBaseNameBeforeTheLastDot)
{
    // The 12 units are "report.final": only the last extension stays outside the selection. A dot
    // at the very start, or no dot, gives no base name to preselect. In the emoji case the units
    // before the dot add up as 1 + 2 + 1 = 4.
    EXPECT_EQ(ExplorerRename::basenameSelection(QStringLiteral("report.final.pdf")), (std::pair{0, 12}));
    EXPECT_FALSE(ExplorerRename::basenameSelection(QStringLiteral(".bashrc")));
    EXPECT_FALSE(ExplorerRename::basenameSelection(QStringLiteral("folder")));
    // A character outside the Basic Multilingual Plane takes two UTF-16 units.
    EXPECT_EQ(ExplorerRename::basenameSelection(QStringLiteral("a😀b.t😀t")), (std::pair{0, 4}));
}

TEST(Rename, TheFieldDropsSlashesAndColonsWithAMessageThatTheNextChangeClears)
{
    ExplorerRename rename;
    // start() returns the reason for a refusal, so an empty result means the edit is open.
    ASSERT_FALSE(rename.start(item("x.txt")));
    // edit() returns the cleaned text, which is what the field has to show in place of the typed
    // one.
    EXPECT_EQ(rename.edit(QStringLiteral("a/b:c")), QStringLiteral("abc"));
    EXPECT_EQ(rename.error(), ExplorerRename::forbiddenCharactersText());
    rename.edit(QStringLiteral("abcd"));
    EXPECT_FALSE(rename.error());

    // Members of an archive are refused at the start, before any text is typed.
    FileItem member = item("inner.txt");
    member.archiveOrigin = ArchiveOrigin{QStringLiteral("/z.zip"), QStringLiteral("inner.txt"), false};
    EXPECT_EQ(rename.start(member), ExplorerRename::refusedInsideArchiveText());
}

TEST(Rename, CommitClosesOnBlankOrSameNamesRefusesTakenOnesAndReportsFailures)
{
    const FileItem target = item("old.txt");
    int renames = 0;
    // Counts its calls, so the final check proves that of the four commits below only the
    // successful one reached it: the blank and the taken name stop earlier, and the failure uses
    // another renamer. The return type is spelled out because an empty pair of braces would give
    // the compiler nothing to deduce.
    auto renamer = [&renames](const FileItem &, const QString &) -> Result<void> {
        ++renames;
        return {};
    };
    auto nothingThere = [](const QString &) { return false; };

    ExplorerRename rename;
    rename.start(target);
    rename.edit(QStringLiteral("   "));
    EXPECT_EQ(rename.commit(target, nothingThere, renamer), ExplorerRename::CommitOutcome::closedUnchanged);

    rename.start(target);
    // The check for a taken name sees the trimmed name joined to the target's folder,
    // "/f/sibling.txt", while the field keeps its spaces.
    rename.edit(QStringLiteral(" sibling.txt "));
    EXPECT_EQ(rename.commit(target, [](const QString &p) { return p == u"/f/sibling.txt"; }, renamer),
              ExplorerRename::CommitOutcome::keptOpen);
    EXPECT_EQ(rename.error(), QStringLiteral("Já existe um item chamado 'sibling.txt'"));
    EXPECT_EQ(rename.text(), QStringLiteral(" sibling.txt ")) << "the text stays as typed";

    // Goes on with the same open edit, without a new start(). A refusal has to keep both the text
    // and the edit, or this commit and the next one would have nothing to work with.
    EXPECT_EQ(rename.commit(target, nothingThere,
                            [](const FileItem &, const QString &) -> Result<void> {
                                return std::unexpected(Error::of(QStringLiteral("Permissão negada")));
                            }),
              ExplorerRename::CommitOutcome::keptOpen);
    EXPECT_EQ(rename.error(), QStringLiteral("Falha: Permissão negada"));

    // The third try with the same text succeeds, and only then does the edit close.
    EXPECT_EQ(rename.commit(target, nothingThere, renamer), ExplorerRename::CommitOutcome::renamed);
    EXPECT_EQ(renames, 1);
    EXPECT_FALSE(rename.isOpen());
}

// ---- List look --------------------------------------------------------------------------------

TEST(ListLook, IconColoursFollowTypeAndLowerCasedExtension)
{
    using T = ExplorerListLogic::IconTint;
    struct Case {
        FileItem item;
        // Passed beside the item, since the item does not say whether a folder is a repository; it
        // turns the folder's accent colour into green.
        bool git;
        T tint;
    };
    // Has no extension, just like "notes", so the purple can come only from its type.
    FileItem link = item("ln");
    link.fileType = FileItemType::symlink;
    const QList<Case> cases{{item("src", true), false, T::accent}, {item("repo", true), true, T::green},
                            {item("IMAGE.PNG"), false, T::pink},   {item("logs.tar.gz"), false, T::brown},
                            {item("notes"), false, T::dimmed},      {item("x.yml"), false, T::cyan},
                            {link, false, T::purple}};
    for (const Case &c : cases) {
        FileItem i = c.item;
        i.fileExtension = QFileInfo(i.name).suffix().toLower();
        EXPECT_EQ(ExplorerListLogic::iconTint(i, c.git), c.tint) << i.name.toStdString();
    }
}

TEST(ListLook, HeaderChevronsTagDotsAndDates)
{
    // Cell 1 is the size column, the one sorted by. The arrow points down for descending order,
    // and the other columns carry none.
    const auto cells = ExplorerListLogic::headerCells(FileSortField::size, FileSortOrder::descending);
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[1].chevron, QStringLiteral("chevron.down"));
    EXPECT_FALSE(cells[4].field) << "Tags does not sort";
    EXPECT_TRUE(cells[0].chevron.isEmpty());

    EXPECT_TRUE(ExplorerListLogic::tagDots({}).shown.isEmpty());
    // Seven tags show four dots, and the rest becomes a number: 7 - 4 = 3.
    const auto seven = ExplorerListLogic::tagDots({"Red", "Blue", "Gray", "Green", "Purple", "x", "y"});
    EXPECT_EQ(seven.shown.size(), 4);
    EXPECT_EQ(seven.more, QStringLiteral("+3"));
    EXPECT_EQ(ExplorerListLogic::formatDate(std::nullopt), QStringLiteral("--"));
    // The Portuguese and the English name of a tag lead to the same colour.
    EXPECT_EQ(MacOSTag::colorFor(QStringLiteral("Vermelho")), MacOSTag::colorFor(QStringLiteral("Red")));
    EXPECT_EQ(MacOSTag::colorFor(QStringLiteral("red")), MacOSTag::colorFor(QStringLiteral("Cinza")))
        << "names compare exactly; anything else is grey";
}

// In a mosaic's explorer pane the fixed columns left the name 40 pixels, and no name
// could be read.
TEST(ListLook, TheFixedColumnsGiveWayFromTheLastSoTheNameStaysReadable)
{
    using W = QList<int>;
    // Widths run name, size, date, kind, tags. A column is dropped while the name would get less
    // than 150: at 479 the name would have 479 - 330 = 149, so the tags go and it gets 209. At
    // 345, with tags and kind gone, it would have 345 - 200 = 145, so the date goes too and it
    // gets 265.
    const struct {
        int width;
        W widths;
    } cases[] = {
        {800, W{470, 80, 120, 70, 60}}, // wide: every column, the name takes the rest
        {480, W{150, 80, 120, 70, 60}}, // just wide enough for all of them
        {479, W{209, 80, 120, 70, 0}},  // tags go first
        {400, W{200, 80, 120, 0, 0}},   // then the kind
        {345, W{265, 80, 0, 0, 0}},     // then the date (a mosaic's half)
        {200, W{200, 0, 0, 0, 0}},      // at last the name alone
        {20, W{40, 0, 0, 0, 0}},        // never under 40
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExplorerListLogic::columnWidths(c.width), c.widths) << c.width;
}

// ---- Path bar -------------------------------------------------------------------------------

TEST(PathBar, SegmentsStartAtTheRootAndShowHomeAsTilde)
{
    using C = FileExplorerPathBarLogic::Component;
    // The ".." is resolved before the path is split. Home changes the label to "~" but the segment
    // keeps its full path, so a click on it still leads to a real folder; the segments above home
    // remain.
    EXPECT_EQ(FileExplorerPathBarLogic::components(QStringLiteral("/home/dev/src/../src/app"), QStringLiteral("/home/dev")),
              (QList<C>{{"/", "/"}, {"home", "/home"}, {"~", "/home/dev"}, {"src", "/home/dev/src"},
                        {"app", "/home/dev/src/app"}}));
    EXPECT_EQ(FileExplorerPathBarLogic::components(QStringLiteral("/"), QStringLiteral("/home/dev")),
              (QList<C>{{"/", "/"}}));
}

TEST(PathBar, SuggestionsOfferVisibleFoldersByPrefixAndTabCompletesThem)
{
    QTemporaryDir dir;
    // Three folders start with "p" in mixed case, one is hidden and one starts with another
    // letter. The file "plan.txt" also starts with "p" and must not be offered.
    for (const char *name : {"Projects", "photos", "pub", ".hidden", "zeta"})
        QDir(dir.path()).mkpath(QString::fromLatin1(name));
    write(dir.filePath(QStringLiteral("plan.txt")));
    const QString home = dir.path();
    // The tilde stands for the home passed in, not the user's own. Both matching and sorting
    // ignore case, which puts "Projects" between "photos" and "pub".
    EXPECT_EQ(FileExplorerPathBarLogic::suggestions(QStringLiteral("~/p"), home),
              QStringList({dir.filePath("photos"), dir.filePath("Projects"), dir.filePath("pub")}));
    // Typing the dot does not bring hidden folders back.
    EXPECT_TRUE(FileExplorerPathBarLogic::suggestions(QStringLiteral("~/.h"), home).isEmpty());
    EXPECT_EQ(FileExplorerPathBarLogic::suggestions(QStringLiteral("~/"), home).size(), 4);

    // The arguments are the present row, the step and the number of suggestions; -1 means no row.
    // Of the 12 only 8 are shown, so the last row is 7, and a step down from there returns to 0.
    EXPECT_EQ(FileExplorerPathBarLogic::movedHighlight(-1, -1, 12), 7) << "Up from nothing: the last row shown";
    EXPECT_EQ(FileExplorerPathBarLogic::movedHighlight(7, 1, 12), 0);
    // With no row highlighted, Tab takes the first suggestion. The slash at the end lets the next
    // suggestions come from inside that folder.
    EXPECT_EQ(FileExplorerPathBarLogic::acceptedText(-1, {"/a", "/b"}), QStringLiteral("/a/"));
    EXPECT_EQ(FileExplorerPathBarLogic::acceptedText(1, {"/a", "/b"}), QStringLiteral("/b/"));
    EXPECT_FALSE(FileExplorerPathBarLogic::acceptedText(-1, {}));
    // The text is trimmed and its tilde expanded before the folder is looked for. A file or a
    // blank text gives no folder.
    EXPECT_EQ(FileExplorerPathBarLogic::committedFolder(QStringLiteral("~/zeta "), home), dir.filePath("zeta"));
    EXPECT_FALSE(FileExplorerPathBarLogic::committedFolder(QStringLiteral("~/plan.txt"), home));
    EXPECT_FALSE(FileExplorerPathBarLogic::committedFolder(QStringLiteral("  "), home));
}

// ---- Toolbar ----------------------------------------------------------------------------------

TEST(Toolbar, ScriptNamesReachTheManagerAsOneWordInEitherShell)
{
    EXPECT_EQ(FileExplorerToolbarLogic::scriptCommandLine(NodePackageManager::yarn, QStringLiteral("dev"),
                                                          ShellFlavor::posix),
              QStringLiteral("yarn run dev"));
    // The two shells quote by different rules, so the line is unquoted again with the flavour that
    // built it. Getting the exact name back proves it arrives as one word, without fixing which
    // quoting style is used.
    for (ShellFlavor flavor : {ShellFlavor::posix, ShellFlavor::fish}) {
        const QString line = FileExplorerToolbarLogic::scriptCommandLine(
            NodePackageManager::npm, QStringLiteral("build; rm -rf x"), flavor);
        const QString word = line.mid(QStringLiteral("npm run ").size());
        EXPECT_EQ(ShellWords::unquoted(word, flavor), QStringLiteral("build; rm -rf x")) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("; "))) << "the separator is escaped";
    }
    EXPECT_EQ(FileExplorerToolbarLogic::scriptTitle(QStringLiteral("dev"), true), QStringLiteral("◷ dev"));
    // Entry 2 is the modification date; ascending order points its arrow up and the others have
    // none.
    const auto sort = FileExplorerToolbarLogic::sortEntries(FileSortField::modified, FileSortOrder::ascending);
    EXPECT_EQ(sort[2].chevron, QStringLiteral("chevron.up"));
    EXPECT_TRUE(sort[0].chevron.isEmpty());
}

// ---- Columns ----------------------------------------------------------------------------------

TEST(Columns, FoldersComeFirstAndNamesSortAsPeopleCount)
{
    QTemporaryDir dir;
    // Sorted as plain text, "10" would come before "9" and "A" before "b" only by its capital. The
    // expected order compares digits as numbers and puts the folder "z" ahead of all the files.
    for (const char *name : {"b", "A", "10", "9"})
        write(dir.filePath(QString::fromLatin1(name)));
    QDir(dir.path()).mkpath(QStringLiteral("z"));
    write(dir.filePath(QStringLiteral(".dot")));
    QStringList names;
    for (const ColumnEntry &e : ExplorerColumnLogic::contents(dir.path(), false))
        names << e.name;
    EXPECT_EQ(names, QStringList({"z", "9", "10", "A", "b"}));
    // The four files, the folder "z" and, now that hidden entries are wanted, ".dot" make six.
    EXPECT_EQ(ExplorerColumnLogic::contents(dir.path(), true).size(), 6);
    // A folder that cannot be found gives an empty column instead of an error.
    EXPECT_TRUE(ExplorerColumnLogic::contents(dir.filePath(QStringLiteral("missing")), false).isEmpty());
}

TEST(Columns, AClickClosesTheColumnsToItsRightAndAFolderOpensOne)
{
    ExplorerColumnLogic logic;
    logic.reset(QStringLiteral("/r"));
    // The arguments are the clicked path, the folder whose column holds it, that column's index,
    // whether it is a folder and whether Ctrl is held.
    logic.select(QStringLiteral("/r/a"), QStringLiteral("/r"), 0, true, false);
    logic.select(QStringLiteral("/r/a/b"), QStringLiteral("/r/a"), 1, true, false);
    EXPECT_EQ(logic.path(), QStringList({"/r", "/r/a", "/r/a/b"}));
    EXPECT_FALSE(logic.select(QStringLiteral("/r/x"), QStringLiteral("/r"), 0, true, true)) << "Ctrl-click: nothing";
    // A file clicked in column 0 closes columns 1 and 2 and opens none, which leaves just the
    // root.
    logic.select(QStringLiteral("/r/f.txt"), QStringLiteral("/r"), 0, false, false);
    EXPECT_EQ(logic.path(), QStringList({"/r"}));
    EXPECT_FALSE(logic.selectionIn(QStringLiteral("/r/a"))) << "the closed columns forget their clicks";
    // The preview follows the last click. The function passed in tells which paths are folders, so
    // the logic needs no disk; when it says yes for "/r/a" there is nothing to preview.
    EXPECT_EQ(logic.previewTarget([](const QString &) { return false; }), QStringLiteral("/r/f.txt"));
    logic.select(QStringLiteral("/r/a"), QStringLiteral("/r"), 0, true, false);
    EXPECT_FALSE(logic.previewTarget([](const QString &p) { return p == u"/r/a"; }));
}

// ---- Gallery -----------------------------------------------------------------------------------

TEST(Gallery, ColumnsFitTheWidthWithinTheirBoundsAndTheSliderSnaps)
{
    // Dividing 600 by 60 would give 10 columns; margins and gaps bring it down to 8. The columns
    // then share the spare room, up to the tile size plus 40.
    const auto small = ExplorerGalleryLogic::grid(600, 60);
    EXPECT_EQ(small.columns, 8);
    EXPECT_GE(small.columnWidth, 60);
    EXPECT_LE(small.columnWidth, 100);
    const auto wide = ExplorerGalleryLogic::grid(300, 240);
    // One column of 276 uses 24 less than the 300 available and stays under its bound of 240 + 40
    // = 280.
    EXPECT_EQ(wide.columns, 1);
    EXPECT_EQ(wide.columnWidth, 276) << "one column grows to at most tile + 40";
    // 131 moves to the next stop, 140, and a value beyond the slider's end is held at 240.
    EXPECT_EQ(ExplorerGalleryLogic::snappedSize(131), 140);
    EXPECT_EQ(ExplorerGalleryLogic::snappedSize(300), 240);

    QList<FileItem> listing = items({"a.png", "b.txt", "c.JPG"});
    listing[2].fileExtension = QStringLiteral("jpg");
    // Counts by extension, so "c.JPG" is an image as well: two out of three.
    EXPECT_EQ(ExplorerGalleryLogic::countText(listing), QStringLiteral("2 imagens de 3 itens"));
    EXPECT_EQ(ExplorerGalleryLogic::tileKind(item("fotos.png", true)), ExplorerGalleryLogic::TileKind::thumbnail)
        << "the extension decides before the folder flag";
}

// ---- Sidebar -------------------------------------------------------------------------------------

TEST(Sidebar, AFolderClickReusesAnExplorerTabOrMovesTheActiveOneOrOpensOne)
{
    using K = FileBrowserSidebarLogic::ExplorerTarget::Kind;
    TerminalTab explorer;
    explorer.tabMode = TabMode::explorer;
    // Stored with a tilde, while the clicked folder arrives in full. They match only because the
    // tilde is expanded with the home passed in.
    explorer.currentDirectory = QStringLiteral("~/Projetos");
    TerminalTab terminal;
    terminal.tabMode = TabMode::terminal;
    terminal.currentDirectory = QStringLiteral("/tmp");
    const QString home = QStringLiteral("/home/u");
    // The matching explorer tab wins although the active tab is a terminal.
    EXPECT_EQ(FileBrowserSidebarLogic::explorerTarget(QStringLiteral("/home/u/Projetos"), {terminal, explorer}, terminal, home).kind,
              K::selectExisting);
    // The slash at the end makes the text differ, so no tab matches; and since the active tab is a
    // terminal it is not moved, which leaves opening a new one.
    EXPECT_EQ(FileBrowserSidebarLogic::explorerTarget(QStringLiteral("/home/u/Projetos/"), {terminal, explorer}, terminal, home).kind,
              K::openNew)
        << "texts compare after tilde expansion only";
    // No tab shows "/x", but the active one is an explorer, so it is moved there instead of adding
    // another.
    EXPECT_EQ(FileBrowserSidebarLogic::explorerTarget(QStringLiteral("/x"), {terminal, explorer}, explorer, home).kind,
              K::moveActiveTab);
}

TEST(Sidebar, TheTreeOpensDownToTheActiveFolderOnlyUnderItsRoot)
{
    // Lists every folder from the root down to the active one, root first, since a tree row can be
    // opened only once its parent is.
    EXPECT_EQ(FileBrowserSidebarLogic::expansionFor(QStringLiteral("/home/u"), QStringLiteral("/home/u/a/b")),
              QStringList({"/home/u", "/home/u/a", "/home/u/a/b"}));
    EXPECT_TRUE(FileBrowserSidebarLogic::expansionFor(QStringLiteral("/home/u"), QStringLiteral("/home/u2/a")).isEmpty())
        << "a prefix of characters is not a parent folder";
    // A folder is highlighted when the active one lies below it. "/home/u/pro" is refused because
    // a match must end at a whole path segment.
    EXPECT_TRUE(FileBrowserSidebarLogic::isHighlighted(QStringLiteral("/home/u/proj"), QStringLiteral("/home/u/proj/src")));
    EXPECT_FALSE(FileBrowserSidebarLogic::isHighlighted(QStringLiteral("/home/u/pro"), QStringLiteral("/home/u/proj/src")));
    // Both paths are cleaned before comparing, so ".." and the last slash do not count here,
    // unlike in explorerTarget().
    EXPECT_TRUE(FileBrowserSidebarLogic::isExactHighlight(QStringLiteral("/home/u/proj/../proj/src/"),
                                                          QStringLiteral("/home/u/proj/src")));
    // Both drags run past a bound: 220 - 500 is held at 180, and 500 + 1 at 400.
    EXPECT_EQ(FileBrowserSidebarLogic::draggedWidth(220, -500), 180);
    EXPECT_EQ(FileBrowserSidebarLogic::draggedWidth(500, 1), 400);
}

TEST(Sidebar, TreeListsVisibleFoldersByNameAndExpandAllStopsTwoLevelsDown)
{
    QTemporaryDir dir;
    // mkpath creates the parents too, so "b", "b/deep" and ".hidden" exist without being listed.
    for (const char *path : {"b/deep/deeper/deepest", "a", "C", ".hidden/x"})
        QDir(dir.path()).mkpath(QString::fromLatin1(path));
    write(dir.filePath(QStringLiteral("file.txt")));
    QStringList names;
    for (const QString &p : FileBrowserSidebarLogic::subfolders(dir.path()))
        names << QFileInfo(p).fileName();
    // Sorted without regard to case, as "C" would otherwise come first. The file and the hidden
    // folder are left out.
    EXPECT_EQ(names, QStringList({"a", "b", "C"}));
    // "b" is the first level below the root and "b/deep" the second; "deeper" would be the third,
    // which keeps a large tree from being opened whole.
    QStringList expanded = FileBrowserSidebarLogic::expandAllPaths(dir.path());
    EXPECT_TRUE(expanded.contains(dir.filePath(QStringLiteral("b/deep"))));
    EXPECT_FALSE(expanded.contains(dir.filePath(QStringLiteral("b/deep/deeper"))));
    EXPECT_FALSE(expanded.contains(dir.filePath(QStringLiteral(".hidden"))));
}

TEST(Sidebar, VolumesShowTheirKindFreeSpaceAndEjectOnlyWhenRemovable)
{
    SidebarLocationsStore::Volume root;
    root.isRoot = true;
    // Marked as removable on purpose: being the root volume must win over that flag.
    root.isRemovable = true;
    EXPECT_EQ(FileBrowserSidebarLogic::volumeSymbol(root), QStringLiteral("internaldrive"));
    EXPECT_FALSE(FileBrowserSidebarLogic::offersEject(root));
    SidebarLocationsStore::Volume stick;
    stick.isRemovable = true;
    stick.totalCapacity = 1000;
    stick.availableCapacity = 500;
    EXPECT_TRUE(FileBrowserSidebarLogic::offersEject(stick));
    // Only the ending is compared, so the test does not depend on how the amount is written.
    EXPECT_TRUE(FileBrowserSidebarLogic::freeSpaceText(stick).endsWith(QStringLiteral(" livres")));
    SidebarLocationsStore::Volume external;
    // Its capacities are not set, so there is no free space to tell and the text is empty rather
    // than zero.
    external.isInternal = false;
    EXPECT_EQ(FileBrowserSidebarLogic::volumeSymbol(external), QStringLiteral("externaldrive.connected.to.line.below"));
    EXPECT_TRUE(FileBrowserSidebarLogic::freeSpaceText(external).isEmpty());

    QTemporaryDir trash;
    // Hidden files do not count, so a trash holding nothing else is shown as empty.
    write(trash.filePath(QStringLiteral(".only-hidden")));
    EXPECT_EQ(FileBrowserSidebarLogic::trashCount(trash.path()), 0);
    write(trash.filePath(QStringLiteral("one")));
    EXPECT_EQ(FileBrowserSidebarLogic::trashCount(trash.path()), 1);
}

// ---- Information, comparison, previews, menus -------------------------------------------------

TEST(InfoPanel, PermissionsAndGroupsFollowTheRecord)
{
    // An octal literal: 6 is rw- for the owner and 4 is r-- for the group and for others. The
    // number in brackets is written in octal as well.
    EXPECT_EQ(FileInfoPanelLogic::posixText(qint16(0644)), QStringLiteral("rw-r--r--  (644)"));
    EXPECT_EQ(FileInfoPanelLogic::posixText(std::nullopt), QStringLiteral("—  (—)"));
    // Both a folder and a symbolic link, so the general rows and the link's group appear together.
    // No link destination is set, which is what the last check of this test needs.
    FileInfo folder;
    folder.path = QStringLiteral("/a/b");
    folder.isDirectory = true;
    folder.itemCount = 3;
    folder.isSymbolicLink = true;
    QStringList titles;
    for (const auto &g : FileInfoPanelLogic::groups(folder, QStringLiteral("")))
        titles << g.title;
    EXPECT_EQ(titles, QStringList({"Geral", "Link simbólico", "Permissões"}));
    // With nullopt as second argument the first row says the value is still being worked out,
    // while the other rows are already filled in.
    const auto general = FileInfoPanelLogic::groups(folder, std::nullopt).first().rows;
    EXPECT_EQ(general.first().value, QStringLiteral("Calculando…"));
    EXPECT_EQ(general[1], (FileInfoPanelLogic::Row{"Itens", "3"}));
    EXPECT_EQ(FileInfoPanelLogic::groups(folder, std::nullopt)[1].rows.first().value, QStringLiteral("destino inválido"));
}

TEST(Compare, RealFilesDifferEqualOrAreTooLarge)
{
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("-left.txt")), "a\nb\n");
    write(dir.filePath(QStringLiteral("right.txt")), "a\nc\n");
    write(dir.filePath(QStringLiteral("same.txt")), "a\nb\n");
    const auto diff = FileCompareLogic::diff(
        FileCompareRequest::files(dir.filePath(QStringLiteral("-left.txt")), dir.filePath(QStringLiteral("right.txt"))));
    // error() may be read only from a failed result, and the message is built only when the check
    // fails. ASSERT stops here because the lines below use the value.
    ASSERT_TRUE(diff) << diff.error().toStdString();
    ASSERT_EQ(diff->size(), 1);
    // The files share "a" and differ in their second line, so the change from "b" to "c" adds one
    // line.
    EXPECT_EQ(diff->first().addedCount(), 1);
    EXPECT_TRUE(FileCompareLogic::filesAreEqual(dir.filePath(QStringLiteral("-left.txt")), dir.filePath(QStringLiteral("same.txt"))));
    // Texts are compared without files. Equal texts succeed with an empty list, which is different
    // from a failure.
    FileCompareRequest texts{FileCompareRequest::Texts{QStringLiteral("x\n"), QStringLiteral("x\n")}, "A", "B"};
    EXPECT_TRUE(FileCompareLogic::diff(texts)->isEmpty());

    QFile big(dir.filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, set without writing any content. The large file is the second of
    // the pair, so checking the size of the first one alone would not be enough.
    big.resize(FileCompareLogic::kMaxFileBytes + 1);
    big.close();
    const auto refused =
        FileCompareLogic::diff(FileCompareRequest::files(dir.filePath(QStringLiteral("right.txt")), big.fileName()));
    ASSERT_FALSE(refused);
    // The message goes on with details in brackets, so only its fixed beginning is compared.
    EXPECT_TRUE(refused.error().startsWith(QStringLiteral("Arquivo grande demais para comparar aqui (")));
}

TEST(Previews, KindsAndPdfFit)
{
    using K = FilePreviewLogic::PreviewKind;
    EXPECT_EQ(FilePreviewLogic::kindFor(QStringLiteral("svg")), K::icon) << "previewable, but not decoded here";
    EXPECT_TRUE(FilePreviewLogic::isPreviewable(QStringLiteral("svg")));
    EXPECT_EQ(FilePreviewLogic::kindFor(QStringLiteral("pdf")), K::pdf);
    // The page is fitted by width: 240 / 612 is about 0.39, while its height plays no part. A page
    // 100 wide would need 2.4 and is held at 2.
    EXPECT_DOUBLE_EQ(FilePreviewLogic::pdfScale(QSizeF(612, 792)), 240.0 / 612);
    EXPECT_DOUBLE_EQ(FilePreviewLogic::pdfScale(QSizeF(100, 100)), 2.0);
    // Fixes the number of extensions, so adding or removing one has to be repeated here.
    EXPECT_EQ(FilePreviewLogic::previewableExtensions().size(), 26);
}

TEST(Thumbnails, KeysCostsAndTheLeastRecentlyUsedGoFirst)
{
    // The size is part of the key, so thumbnails of one picture in two sizes do not replace each
    // other.
    EXPECT_EQ(ThumbnailCache::key(QStringLiteral("/tmp/b.png"), 240), QStringLiteral("/tmp/b.png_240"));
    ThumbnailCache cache;
    // Four bytes per pixel make a cost of 10 x 10 x 4 = 400. The pixels are left unset because
    // only the size matters.
    QImage picture(10, 10, QImage::Format_ARGB32);
    // Goes five over the limit, so the five oldest entries, "/p0" to "/p4", have to leave. The
    // last key is "/p504", which ties this test to a limit of 500.
    for (int i = 0; i < ThumbnailCache::kCountLimit + 5; ++i)
        cache.set(picture, QStringLiteral("/p%1").arg(i), 20);
    EXPECT_EQ(cache.count(), ThumbnailCache::kCountLimit);
    EXPECT_FALSE(cache.image(QStringLiteral("/p0"), 20));
    EXPECT_TRUE(cache.image(QStringLiteral("/p504"), 20));
    // The cost of the entries that left must have been taken off again, or the total would be 2000
    // higher.
    EXPECT_EQ(cache.totalCost(), ThumbnailCache::kCountLimit * 400);
}

TEST(Thumbnails, DecodingDownsamplesNeverEnlargesAndGivesNothingForNonImages)
{
    QTemporaryDir dir;
    QImage(800, 400, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("wide.png")));
    QImage(50, 30, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("small.png")));
    write(dir.filePath(QStringLiteral("fake.png")), "not an image");
    // The longer side goes from 800 to 240, a factor of 0.3, so 400 becomes 120.
    EXPECT_EQ(ThumbnailCache::generateThumbnail(dir.filePath(QStringLiteral("wide.png")), 240)->size(), QSize(240, 120));
    EXPECT_EQ(ThumbnailCache::generateThumbnail(dir.filePath(QStringLiteral("small.png")), 240)->size(), QSize(50, 30));
    // The extension says PNG but the content decides, and the result is empty rather than a blank
    // picture.
    EXPECT_FALSE(ThumbnailCache::generateThumbnail(dir.filePath(QStringLiteral("fake.png")), 240));
}

TEST(OpenRule, ProgramsAndLaunchersAreNeverOpenedByADoubleClick)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("run.sh"));
    write(script, "#!/bin/sh\necho hi\n");
    // Adds the owner's execute bit to the permissions already there, so the script stays readable
    // and writable.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeUser);
    const QString launcher = dir.filePath(QStringLiteral("app.desktop"));
    // No execute bit is set here: a launcher is recognised without it.
    write(launcher, "[Desktop Entry]\nType=Application\nExec=true\n");
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    write(text, "hello");
    // Asks only for the classification, so the test starts no program.
    EXPECT_EQ(ExplorerOpener::classify(script), ExplorerOpener::OpenKind::executable);
    EXPECT_EQ(ExplorerOpener::classify(launcher), ExplorerOpener::OpenKind::desktopEntry);
    EXPECT_EQ(ExplorerOpener::classify(text), ExplorerOpener::OpenKind::document);
}

TEST(ContextMenu, RecentFoldersOfferedForAMoveLeaveOutTheSourceTheCurrentAndTheGone)
{
    QTemporaryDir dir;
    for (const char *name : {"src", "current", "target", "other"})
        QDir(dir.path()).mkpath(QString::fromLatin1(name));
    QList<RecentDirectory> recents;
    // "gone" is on the list but was not created above, as happens when a recent folder has since
    // been deleted.
    for (const char *name : {"current", "src", "gone", "target", "other"})
        recents.append({dir.filePath(QString::fromLatin1(name)), QString::fromLatin1(name), {}});
    QStringList names;
    // "src" goes because the file to move already lies in it, although that file need not exist.
    // "current" goes despite the slash at its end. The rest keep the order of the recent list.
    for (const RecentDirectory &r : FileContextMenu::moveCandidates(recents, {dir.filePath(QStringLiteral("src/a.txt"))},
                                                                    dir.filePath(QStringLiteral("current/"))))
        names << r.name;
    EXPECT_EQ(names, QStringList({"target", "other"}));
    // Only the last extension is taken off, so "logs.tar.gz" is extracted into "logs.tar".
    EXPECT_EQ(FileContextMenu::extractionFolder(QStringLiteral("/d"), QStringLiteral("/x/logs.tar.gz")),
              QStringLiteral("/d/logs.tar"));
    // The count appears from several items on; a single one gets the title for advanced actions.
    EXPECT_EQ(FileContextMenu::batchTitle(3), QStringLiteral("Em Lote (3 itens)"));
    EXPECT_EQ(FileContextMenu::batchTitle(1), QStringLiteral("Ações Avançadas"));
}

TEST(ContextMenu, TheFingerprintNamesTheFileItsSizeAndItsHash)
{
    QTemporaryDir dir;
    // Exactly the three bytes "abc", without a line break, whose SHA-256 is a well-known value.
    // One more byte would change the whole hash expected below.
    write(dir.filePath(QStringLiteral("abc.txt")), "abc");
    const auto text = FileContextMenu::fingerprintMarkdown(dir.filePath(QStringLiteral("abc.txt")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->startsWith(QStringLiteral("**abc.txt**\n\n- Caminho: `")));
    EXPECT_TRUE(text->contains(QStringLiteral("- SHA-256: `ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad`")));
    // A file that cannot be read gives no text at all, rather than a fingerprint without its hash.
    EXPECT_FALSE(FileContextMenu::fingerprintMarkdown(dir.filePath(QStringLiteral("missing"))));
}
