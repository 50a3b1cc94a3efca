// The tab strip's, the mosaic's and the container's rules, without a window.
#include "agent/TabKindRegistry.h"
#include "config/StandardDefaults.h"
#include "models/MosaicPreset.h"
#include "ui/tabs/MosaicPaneLogic.h"
#include "ui/tabs/MosaicViewLogic.h"
#include "ui/tabs/NewTabMenuLogic.h"
#include "ui/tabs/TabContextMenuLogic.h"
#include "ui/shell/ApplicationTabKinds.h"
#include "ui/tabs/TabItemLogic.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalContainerLogic.h"
#include "ui/tabs/TerminalPaneLogic.h"

#include "support/QtPrinters.h"
#include "support/RecordingTabOperations.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;

namespace {

// The kinds of tab as the application registers them.
const ApplicationTabKinds &appKinds()
{
    // Built on the first call and kept until the program ends, so every test shares one set of
    // registries and the references and raw pointers taken from it stay valid throughout.
    static const ApplicationTabKinds kinds = makeApplicationTabKinds();
    return kinds;
}

NewTabMenuLogic::Input menuInput()
{
    NewTabMenuLogic::Input input;
    // The input gets a bare pointer that owns nothing; it stays good because the static in
    // appKinds() holds the registry.
    input.views = appKinds().views.get();
    return input;
}

// Each call draws a new random id, so two tabs with the same title are still different tabs. A
// test that compares ids has to keep the returned tab rather than build it again. No mosaic layout
// is set here, even for TabMode::mosaic.
TerminalTab makeTab(const QString &title, TabMode mode = TabMode::terminal, bool pinned = false,
                    const QString &directory = QStringLiteral("/tmp"))
{
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.title = title;
    tab.currentDirectory = directory;
    tab.tabMode = mode;
    tab.isPinned = pinned;
    return tab;
}

// Searches one level only and does not descend into children, so a submenu has to be searched
// through its own list. The first exact title wins. The result points into the list passed in, and
// nullptr means no entry has that title.
const MenuEntry *find(const QList<MenuEntry> &entries, const QString &title)
{
    for (const MenuEntry &e : entries) {
        if (e.title == title)
            return &e;
    }
    return nullptr;
}

// Flattens one menu level into comparable text. Separators become "---", so a single list
// comparison checks titles, order and grouping together.
QStringList titles(const QList<MenuEntry> &entries)
{
    QStringList list;
    for (const MenuEntry &e : entries)
        list << (e.type == MenuEntry::Type::separator ? QStringLiteral("---") : e.title);
    return list;
}

// ---- Tab item --------------------------------------------------------------------

struct ChipCase {
    // Becomes the suffix of the test name through the lambda at the end of the table. GoogleTest
    // accepts only letters, digits and underscores there, and each name must be unique within the
    // suite.
    const char *name;
    TabMode mode;
    // The inputs. The rows are filled by position and nearly all fields are bool, so a swapped
    // pair still compiles; keep the order in step with the column comment above the rows.
    bool pinned, active, running, hovered, gitRepo;
    // The marks expected on the chip for those inputs.
    bool spinner, pinMark, gitMark, closeButton;
    int padding;
    TabChip::Fill fill;
    double outline;
};

class TabChips : public ::testing::TestWithParam<ChipCase> {};

TEST_P(TabChips, ShowWhatTheTabAndItsFlagsSay)
{
    const ChipCase &c = GetParam();
    const TerminalTab tab = makeTab(QStringLiteral("Terminal 1"), c.mode, c.pinned);
    const TabKind &kind = appKinds().kinds->kind(c.mode);
    const TabChip chip = TabItemLogic::chip(tab, kind, c.active, c.running, c.hovered, c.gitRepo);
    EXPECT_EQ(chip.title, QStringLiteral("Terminal 1"));
    // Holds for the running case as well: the chip keeps the kind's symbol, and the replacement by
    // a spinner is told by showsSpinner alone.
    EXPECT_EQ(chip.iconSymbol, kind.icon);
    EXPECT_EQ(chip.showsSpinner, c.spinner);
    EXPECT_EQ(chip.showsPinMark, c.pinMark);
    EXPECT_EQ(chip.showsGitMark, c.gitMark);
    EXPECT_EQ(chip.showsCloseButton, c.closeButton);
    // The accent and the primary title colour depend on nothing but the active flag, so they are
    // compared with the input and need no column of their own.
    EXPECT_EQ(chip.accentIcon, c.active);
    EXPECT_EQ(chip.primaryTitle, c.active);
    EXPECT_EQ(chip.horizontalPadding, c.padding);
    EXPECT_EQ(chip.fill, c.fill);
    EXPECT_DOUBLE_EQ(chip.outlineOpacity, c.outline);
}

using F = TabChip::Fill;
// The rows also fix which rule wins. The selected pinned tab is hovered too, yet its fill is
// selected and it has no close button. A pin narrows the padding from 12 to 8 and adds an outline,
// 0.3 when selected and 0.1 in the background. A repository folder marks a terminal tab but not a
// git tab.
INSTANTIATE_TEST_SUITE_P(
    TabItem, TabChips,
    ::testing::Values(
        // name, mode, pinned, active, running, hovered, git | spinner, pin, git, close, padding, fill, outline
        ChipCase{"idle_unpinned_shows_no_close", TabMode::terminal, false, false, false, false, false, false, false,
                 false, false, 12, F::none, 0},
        ChipCase{"hover_shows_close_and_fill", TabMode::terminal, false, false, false, true, false, false, false,
                 false, true, 12, F::hovered, 0},
        ChipCase{"selected_shows_close", TabMode::explorer, false, true, false, false, false, false, false, false,
                 true, 12, F::selected, 0},
        ChipCase{"selected_pinned_never_closes", TabMode::terminal, true, true, false, true, false, false, true, false,
                 false, 8, F::selected, 0.3},
        ChipCase{"pinned_in_background_faint_outline", TabMode::terminal, true, false, false, false, false, false,
                 true, false, false, 8, F::none, 0.1},
        ChipCase{"running_agent_replaces_icon", TabMode::terminal, false, false, true, false, false, true, false,
                 false, false, 12, F::none, 0},
        ChipCase{"repository_folder_marks_terminal", TabMode::terminal, false, false, false, false, true, false,
                 false, true, false, 12, F::none, 0},
        ChipCase{"git_tab_never_marks_itself", TabMode::git, false, false, false, false, true, false, false, false,
                 false, 12, F::none, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Tab context menu ------------------------------------------------------------

struct ContextCase {
    const char *name;
    int tabCount;
    // Position of the clicked tab; it must be below tabCount, because the test indexes the list
    // with it.
    int index;
    // Applies to the clicked tab alone; the neighbours built by the test are unpinned.
    bool pinned;
    // Whether each closing entry is expected to be enabled: the tab itself, those to its right,
    // those to its left, and the others.
    bool close, right, left, others;
};

class TabContextMenus : public ::testing::TestWithParam<ContextCase> {};

TEST_P(TabContextMenus, DisableCloseEntriesByPositionAndPin)
{
    const ContextCase &c = GetParam();
    QList<TerminalTab> tabs;
    for (int i = 0; i < c.tabCount; ++i)
        tabs << makeTab(QStringLiteral("T%1").arg(i), TabMode::terminal, i == c.index && c.pinned);
    const QList<MenuEntry> menu = TabContextMenuLogic::entries(tabs[c.index], tabs);
    // An entry that does not apply is expected to be present but disabled, which is why the
    // enabled flag is read here instead of testing for a missing entry.
    EXPECT_EQ(find(menu, QStringLiteral("Fechar"))->enabled, c.close);
    EXPECT_EQ(find(menu, QStringLiteral("Fechar Abas à Direita"))->enabled, c.right);
    EXPECT_EQ(find(menu, QStringLiteral("Fechar Abas à Esquerda"))->enabled, c.left);
    EXPECT_EQ(find(menu, QStringLiteral("Fechar Outras"))->enabled, c.others);
    EXPECT_TRUE(find(menu, QStringLiteral("Duplicar Aba"))->enabled);
}

// With three tabs, index 0 has nothing on its left and index 2 nothing on its right, so only that
// side is disabled. A pin at index 1 blocks closing the tab itself, while the three entries that
// act on its neighbours stay enabled.
INSTANTIATE_TEST_SUITE_P(TabItem, TabContextMenus,
                         ::testing::Values(ContextCase{"single_tab", 1, 0, false, true, false, false, false},
                                           ContextCase{"first_of_three", 3, 0, false, true, true, false, true},
                                           ContextCase{"middle_of_three", 3, 1, false, true, true, true, true},
                                           ContextCase{"last_of_three", 3, 2, false, true, false, true, true},
                                           ContextCase{"pinned_cannot_close", 3, 1, true, false, true, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TabContextMenu, PinEntryFollowsThePinAndLayoutEntryOnlyForMosaicsWithALayout)
{
    TerminalTab pinned = makeTab(QStringLiteral("P"), TabMode::terminal, true);
    QList<MenuEntry> menu = TabContextMenuLogic::entries(pinned, {pinned});
    // The pin entry comes first in the menu, and its title names what a click will do, so a pinned
    // tab offers to unpin.
    EXPECT_EQ(menu.first().title, QStringLiteral("Desafixar Aba"));
    EXPECT_EQ(menu.first().symbol, QStringLiteral("pin.slash.fill"));
    EXPECT_EQ(find(menu, QStringLiteral("Fechar"))->shortcut, QStringLiteral("⌘W"));
    EXPECT_EQ(find(menu, QStringLiteral("Salvar Layout como Preset...")), nullptr);

    TerminalTab mosaic = makeTab(QStringLiteral("M"), TabMode::mosaic);
    // The mode alone is not enough: this mosaic has no layout yet, so there would be nothing to
    // save.
    EXPECT_EQ(find(TabContextMenuLogic::entries(mosaic, {mosaic}), QStringLiteral("Salvar Layout como Preset...")),
              nullptr)
        << "a mosaic restored without a layout";
    // The same tab now gets a layout, so the layout is the only thing that differs from the check
    // above.
    mosaic.mosaicLayout = MosaicNode::twoColumns(QStringLiteral("/tmp"));
    menu = TabContextMenuLogic::entries(mosaic, {mosaic});
    EXPECT_EQ(menu.first().title, QStringLiteral("Fixar Aba"));
    // Looks at the last two entries only: the save entry closes the menu and brings its own
    // separator.
    EXPECT_EQ(titles(menu).mid(titles(menu).size() - 2),
              QStringList({QStringLiteral("---"), QStringLiteral("Salvar Layout como Preset...")}));
    EXPECT_EQ(find(menu, QStringLiteral("Salvar Layout como Preset..."))->action.kind,
              TabMenuAction::Kind::saveLayoutOfTab);
}

// ---- New-tab menu ----------------------------------------------------------------

RecentDirectory recent(int i)
{
    // For i = 0 this gives the path "/p/r0" and the name "r0", so a menu row can be traced back to
    // its place in the input.
    return {QStringLiteral("/p/r%1").arg(i), QStringLiteral("r%1").arg(i), QDateTime::currentDateTimeUtc()};
}

TEST(NewTabMenu, PlainMenuHasNoClipboardRecentsOrPresetEntries)
{
    const QList<MenuEntry> menu = NewTabMenuLogic::entries(menuInput());
    // The whole top level in order. Without a clipboard path or recents, one separator stands
    // between the new-tab entries and the folder chooser, with no empty section in between.
    EXPECT_EQ(titles(menu), QStringList({"Novo Terminal", "Novo Explorer", "Novo Git", "Disk Analyzer", "WhatsApp",
                                         "Novo Editor de Texto", "---", "Escolher Pasta...", "---",
                                         "Novo Mosaico"}));
    const MenuEntry *mosaic = find(menu, QStringLiteral("Novo Mosaico"));
    // With no presets the submenu ends in a separator directly after the four fixed layouts. The
    // next test shows the saved section taking its place at index 5.
    EXPECT_EQ(titles(mosaic->children), QStringList({"Layouts", "2 Colunas", "Terminal + Explorer", "3 Painéis",
                                                     "Grid 2x2", "---"}));
}

TEST(NewTabMenu, ClipboardRecentsPresetsAndTheActiveMosaicAddTheirEntries)
{
    NewTabMenuLogic::Input input = menuInput();
    input.clipboardPath = QStringLiteral("/home/u/Projects");
    // Two more than the ten the submenu shows, so the cut-off is exercised.
    for (int i = 0; i < 12; ++i)
        input.recents << recent(i);
    const MosaicNode layout = MosaicNode::grid2x2(QStringLiteral("/tmp"));
    // The result of capture is dereferenced at once, so the test relies on this name and layout
    // giving a preset.
    MosaicPreset a = *MosaicPreset::capture(QStringLiteral("Dev"), layout, QDateTime::currentDateTimeUtc());
    MosaicPreset b = a; // same id, as a hand-edited file may hold
    b.name = QStringLiteral("Dev 2");
    input.presets = {a, b};
    TerminalTab active = makeTab(QStringLiteral("Meu mosaico"), TabMode::mosaic);
    active.mosaicLayout = layout;
    input.activeTab = active;

    const QList<MenuEntry> menu = NewTabMenuLogic::entries(input);
    // Skips the six new-tab entries at indexes 0 to 5 and reads the next seven: the clipboard
    // section with its separators. Its heading shows just the last part of "/home/u/Projects".
    EXPECT_EQ(titles(menu).mid(6, 7), QStringList({"---", "Clipboard: Projects", "Terminal", "Explorer", "Git",
                                                   "Disk Analyzer", "---"}));
    // Finds the clipboard entry, because the ordinary one is titled "Novo Terminal" and titles
    // must match exactly. The whole action is compared, so the path and the mode are both checked.
    EXPECT_EQ(find(menu, QStringLiteral("Terminal"))->action,
              (TabMenuAction{TabMenuAction::Kind::newTabAt, QStringLiteral("/home/u/Projects"), {}, {}, TabMode::terminal}));

    const MenuEntry *recents = find(menu, QStringLiteral("Recentes"));
    ASSERT_NE(recents, nullptr);
    ASSERT_EQ(recents->children.size(), 12) << "ten folders, a separator and \"Limpar Recentes\"";
    // Ten folders fill indexes 0 to 9 in input order, so index 9 is "r9", and "r10" and "r11" are
    // dropped.
    EXPECT_EQ(recents->children[9].title, QStringLiteral("r9"));
    // Each recent folder has a submenu of its own; its third entry must carry the folder's full
    // path, not the short name shown in the menu.
    EXPECT_EQ(recents->children[0].children[2].action.path, QStringLiteral("/p/r0"));
    EXPECT_TRUE(recents->children.last().destructive);

    const MenuEntry *mosaic = find(menu, QStringLiteral("Novo Mosaico"));
    // Index 5 is the first place after the heading and the four fixed layouts. Presets that share
    // an id must still give one row each, and so must the removal entries below.
    EXPECT_EQ(titles(mosaic->children).mid(5), QStringList({"Salvos", "Dev", "Dev 2", "---",
                                                            "Salvar Layout Atual...", "Gerenciar Salvos..."}));
    const MenuEntry *manage = find(mosaic->children, QStringLiteral("Gerenciar Salvos..."));
    EXPECT_EQ(titles(manage->children), QStringList({"Remover \"Dev\"", "Remover \"Dev 2\""}));
    // The save entry names the active tab by id, so whoever handles the action can find the layout
    // to store.
    EXPECT_EQ(find(mosaic->children, QStringLiteral("Salvar Layout Atual..."))->action.id, active.id);
}

TEST(NewTabMenu, SaveCurrentLayoutIsLeftOutUnlessTheActiveTabIsAMosaicWithALayout)
{
    // Each pass misses one condition: the terminal has the wrong mode, and the mosaic from makeTab
    // has no layout.
    for (const TabMode mode : {TabMode::terminal, TabMode::mosaic}) {
        NewTabMenuLogic::Input input = menuInput();
        input.activeTab = makeTab(QStringLiteral("x"), mode);
        const MenuEntry *mosaic = find(NewTabMenuLogic::entries(input), QStringLiteral("Novo Mosaico"));
        EXPECT_EQ(find(mosaic->children, QStringLiteral("Salvar Layout Atual...")), nullptr) << toRaw(mode).toStdString();
    }
}

TEST(NewTabMenu, ClipboardTextBecomesATrimmedTildeExpandedCandidate)
{
    const QString home = QStringLiteral("/home/ana");
    // Trimming has to come before the tilde is expanded: the text starts with two spaces, and only
    // after they are gone is "~/" at the front, giving "/home/ana/Projects".
    EXPECT_EQ(NewTabMenuLogic::clipboardCandidate(QStringLiteral("  ~/Projects\n"), home),
              QStringLiteral("/home/ana/Projects"));
    EXPECT_EQ(NewTabMenuLogic::clipboardCandidate(QStringLiteral("~"), home), home);
    // A relative path passes through unchanged; this step only tidies text and does not reject it.
    EXPECT_EQ(NewTabMenuLogic::clipboardCandidate(QStringLiteral("relative/dir"), home),
              QStringLiteral("relative/dir"));
    // Text that is empty after trimming gives no candidate at all, not an empty path, the same as
    // an empty clipboard.
    EXPECT_EQ(NewTabMenuLogic::clipboardCandidate(QStringLiteral(" \t\n "), home), std::nullopt);
    EXPECT_EQ(NewTabMenuLogic::clipboardCandidate(QString(), home), std::nullopt);
}

TEST(NewTabMenu, FixedLayoutsKeepTheirTitlesAndAreNewOnEveryCall)
{
    // This title is not among those of the mosaic submenu, so the two sets of texts are separate
    // and a change to one does not reach the other.
    EXPECT_EQ(NewTabMenuLogic::fixedLayoutTitle(FixedMosaicLayout::twoColumns), QStringLiteral("2 Terminais"));
    EXPECT_EQ(NewTabMenuLogic::fixedLayoutTitle(FixedMosaicLayout::threePane), QStringLiteral("3 Painéis"));
    // The same arguments twice, to show that nothing is cached between calls. Reused session ids
    // would make two mosaics claim the same terminals.
    const MosaicNode a = NewTabMenuLogic::makeFixedLayout(FixedMosaicLayout::grid2x2, QStringLiteral("/d"));
    const MosaicNode b = NewTabMenuLogic::makeFixedLayout(FixedMosaicLayout::grid2x2, QStringLiteral("/d"));
    EXPECT_EQ(a.paneCount(), 4);
    for (const QUuid &id : a.allTerminalSessionIds())
        EXPECT_FALSE(b.allTerminalSessionIds().contains(id));
}

// ---- Mosaic edits and geometry -----------------------------------------------------

TEST(MosaicEdits, SplittingKeepsThePaneFirstAndGivesTheNewPaneItsOwnContent)
{
    const MosaicNode layout = MosaicNode::terminalAndExplorer(QStringLiteral("/old"));
    const QUuid terminal = layout.first().id();
    const QUuid explorer = layout.second().id();

    const auto splitExplorer = MosaicViewLogic::splitPane(layout, explorer, MosaicAxis::vertical, QStringLiteral("/tab"));
    ASSERT_TRUE(splitExplorer);
    // The outer split keeps its ratio of 0.6; only the place where the explorer was changes, and
    // the new inner split there starts at 0.5.
    EXPECT_DOUBLE_EQ(splitExplorer->ratio(), 0.6);
    const MosaicNode &right = splitExplorer->second();
    EXPECT_EQ(right.axis(), MosaicAxis::vertical);
    EXPECT_DOUBLE_EQ(right.ratio(), 0.5);
    EXPECT_EQ(right.first().id(), explorer);
    // The new pane takes its kind from the pane that was split but its folder from the argument:
    // "/tab", not the "/old" of the layout.
    EXPECT_EQ(right.second().content(), PaneContent::explorer(QStringLiteral("/tab")));

    const auto splitTerminal = MosaicViewLogic::splitPane(layout, terminal, MosaicAxis::horizontal, QStringLiteral("/tab"));
    const QList<QUuid> sessions = splitTerminal->allTerminalSessionIds();
    // Splitting a terminal adds exactly one session. The first id is the old one, so the running
    // shell stays attached, and the second is new.
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0], layout.first().content().sessionId) << "the old terminal keeps its shell";
    EXPECT_NE(sessions[1], sessions[0]);

    // An id that is not in the layout gives no result, so a caller can tell that nothing was
    // split.
    EXPECT_FALSE(MosaicViewLogic::splitPane(layout, QUuid::createUuid(), MosaicAxis::vertical, {}));
}

TEST(MosaicEdits, ClosingNeedsTwoPanesAndLeavesTheSiblingInPlace)
{
    const MosaicNode three = MosaicNode::threePane(QStringLiteral("/d"));
    // threePane is one pane beside a split of two. Closing a pane inside the inner split removes
    // that split as well, and the remaining sibling moves up into its place.
    const QUuid innerTerminal = three.second().first().id();
    const auto closed = MosaicViewLogic::closePane(three, innerTerminal);
    ASSERT_TRUE(closed);
    // The outer node keeps its id and its ratio of 0.5, so the divider that remains does not jump.
    EXPECT_EQ(closed->id(), three.id());
    EXPECT_DOUBLE_EQ(closed->ratio(), 0.5);
    EXPECT_EQ(closed->allPaneIds(), (QList<QUuid>{three.first().id(), three.second().second().id()}));

    // The last pane cannot be closed, since that would leave a layout with no pane.
    const MosaicNode single = MosaicNode::pane(QUuid::createUuid(), PaneContent::terminal(QUuid::createUuid()));
    EXPECT_FALSE(MosaicViewLogic::closePane(single, single.id()));
}

TEST(MosaicEdits, NewContentKeepsThePaneId)
{
    const MosaicNode layout = MosaicNode::twoColumns({});
    const QUuid pane = layout.second().id();
    // The second pane turns from a terminal into an explorer. Its pane id stays, but its session
    // leaves the layout, so only the first pane's session is still listed below.
    const MosaicNode changed = MosaicViewLogic::changeContent(layout, pane, MosaicPaneLogic::explorerContent("/tab"));
    EXPECT_EQ(changed.allPaneIds(), layout.allPaneIds());
    EXPECT_EQ(changed.second().content(), PaneContent::explorer(QStringLiteral("/tab")));
    EXPECT_EQ(changed.allTerminalSessionIds(), QList<QUuid>{layout.first().content().sessionId});
}

struct DragCase {
    const char *name;
    double start;
    // Travel is measured from the start of the drag, not from the previous event.
    QList<double> moves; // total travel at each move event
    double expected;
};

class DividerDrags : public ::testing::TestWithParam<DragCase> {};

TEST_P(DividerDrags, FollowTheTotalTravelWithinBounds)
{
    MosaicDividerDrag drag;
    drag.begin(GetParam().start);
    double ratio = GetParam().start;
    // Each event is worked out from the starting ratio as start + travel / length, here with a
    // length of 1000, and then bounded to 0.15 to 0.85. Only the ratio of the last event is
    // checked.
    for (double travel : GetParam().moves)
        ratio = drag.ratioFor(travel, 1000);
    EXPECT_NEAR(ratio, GetParam().expected, 1e-9);
}

// In back_and_forth, 0.6 + 0.3 = 0.9 is held at 0.85, then a travel of -50 gives 0.6 - 0.05 =
// 0.55. Adding to the previous ratio, or starting again from the bound, would give another value.
// The many-events row ends at 0.6 for the same reason.
INSTANTIATE_TEST_SUITE_P(
    Mosaic, DividerDrags,
    ::testing::Values(DragCase{"hundred_points_right", 0.5, {100}, 0.6},
                      DragCase{"same_end_through_many_events", 0.5, {10, 35, 60, 80, 95, 100}, 0.6},
                      DragCase{"stops_at_upper_bound", 0.5, {400}, 0.85},
                      DragCase{"stops_at_lower_bound", 0.5, {-400}, 0.15},
                      DragCase{"back_and_forth", 0.6, {300, -50}, 0.55}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MosaicGeometry, TheDividerComesOutOfTheSecondChild)
{
    const MosaicNode layout = MosaicNode::threePane(QStringLiteral("/d"));
    const MosaicFrames frames = MosaicViewLogic::frames(layout, QRectF(0, 0, 1000, 600));
    ASSERT_EQ(frames.panes.size(), 3);
    EXPECT_EQ(frames.panes[0].rect, QRectF(0, 0, 500, 600));
    // The first pane gets its full half, 500 of 1000. The divider takes 500 to 506, so the second
    // pane has 494 left. In the inner split 600 divides into 300, 6 and 294 in the same way.
    EXPECT_EQ(frames.panes[1].rect, QRectF(506, 0, 494, 300));
    EXPECT_EQ(frames.panes[2].rect, QRectF(506, 306, 494, 294));
    ASSERT_EQ(frames.dividers.size(), 2);
    EXPECT_EQ(frames.dividers[0].rect, QRectF(500, 0, 6, 600));
    // The length is the full extent of the split along its axis, divider included, and not the
    // size of the bar: 1000 across for the outer split and 600 down for the inner one.
    EXPECT_DOUBLE_EQ(frames.dividers[0].length, 1000);
    EXPECT_EQ(frames.dividers[1].rect, QRectF(506, 300, 494, 6));
    EXPECT_DOUBLE_EQ(frames.dividers[1].length, 600);

    // A split smaller than its divider, and a stored ratio beyond 1, never go negative.
    const MosaicNode odd = MosaicNode::split(QUuid::createUuid(), MosaicAxis::horizontal, 1.4,
                                             MosaicNode::pane(QUuid::createUuid(), PaneContent::terminal({})),
                                             MosaicNode::pane(QUuid::createUuid(), PaneContent::terminal({})));
    // At a ratio of 1.4 the first pane would ask for 5.6 of the 4 units available, and a 6-unit
    // divider does not fit either, so both have to be bounded.
    const MosaicFrames oddFrames = MosaicViewLogic::frames(odd, QRectF(0, 0, 4, 10));
    for (const auto &pane : oddFrames.panes)
        EXPECT_GE(pane.rect.width(), 0);
    EXPECT_GE(oddFrames.dividers[0].rect.width(), 0);
}

// ---- Mosaic pane header ------------------------------------------------------------

TEST(MosaicPaneHeaders, NameThePaneAndOfferCloseOnlyWithTwoPanes)
{
    const QUuid tab = QUuid::createUuid(), pane = QUuid::createUuid();
    // An explorer is titled by the last part of its folder, and a terminal by a fixed word. The
    // second argument is the number of panes and the third the focus.
    EXPECT_EQ(MosaicPaneLogic::header(PaneContent::explorer(QStringLiteral("/a/b/Projects")), 1, false),
              (MosaicPaneHeader{QStringLiteral("Projects"), QStringLiteral("folder.fill"), false, false}));
    EXPECT_EQ(MosaicPaneLogic::header(PaneContent::terminal(QUuid::createUuid()), 2, true),
              (MosaicPaneHeader{QStringLiteral("Terminal"), QStringLiteral("terminal.fill"), true, true}));
    EXPECT_FALSE(MosaicPaneLogic::isFocused({}, tab, pane)) << "no focus recorded: no pane is focused";
    // Focus is recorded as one pane for each tab, so a pane has the focus only when the entry for
    // its own tab names it.
    EXPECT_TRUE(MosaicPaneLogic::isFocused({{tab, pane}}, tab, pane));
    EXPECT_FALSE(MosaicPaneLogic::isFocused({{tab, QUuid::createUuid()}}, tab, pane));
    // Every call makes a new session id, so two panes created this way do not share a shell.
    EXPECT_NE(MosaicPaneLogic::terminalContent().sessionId, MosaicPaneLogic::terminalContent().sessionId);
}

// ---- Terminal pane -----------------------------------------------------------------

TEST(TerminalPane, PathSegmentsRunFromTheRootDown)
{
    using S = TerminalPaneLogic::PathSegment;
    // The root is a segment of its own, each later one carries the full path down to it, and the
    // trailing slash adds no empty segment. The apostrophe stays raw here; quoting belongs to the
    // cd line.
    EXPECT_EQ(TerminalPaneLogic::pathSegments(QStringLiteral("/home/ana/it's here/")),
              (QList<S>{{"/", "/"}, {"home", "/home"}, {"ana", "/home/ana"}, {"it's here", "/home/ana/it's here"}}));
    EXPECT_EQ(TerminalPaneLogic::pathSegments(QStringLiteral("/")), (QList<S>{{"/", "/"}}));
}

TEST(TerminalPane, CdLinesQuoteEveryNameForTheShell)
{
    const QString bash = QStringLiteral("/bin/bash");
    // Nothing can be escaped inside single quotes in the shell, so the apostrophe closes the
    // quote, is written as \' outside it, and a new quote opens for the rest.
    EXPECT_EQ(TerminalPaneLogic::changeDirectoryCommand(bash, QStringLiteral("/tmp/it's here")),
              QStringLiteral("cd '/tmp/it'\\''s here'"));
    // A newline or an escape in a folder name must not reach the line editor as a key.
    const std::optional<QString> hostile =
        TerminalPaneLogic::changeDirectoryCommand(bash, QStringLiteral("/tmp/a\nrm -rf x\x1b[A"));
    ASSERT_TRUE(hostile);
    EXPECT_FALSE(hostile->contains(u'\n'));
    EXPECT_FALSE(hostile->contains(u'\x1b'));
    // For bash the name is written in the $'...' form, which can spell control characters as
    // escapes, so the raw bytes are not typed.
    EXPECT_TRUE(hostile->startsWith(QStringLiteral("cd $'")));
    // For /bin/sh that form is not used, so a name with a newline gives no command, and callers
    // have to handle the empty result.
    EXPECT_FALSE(TerminalPaneLogic::changeDirectoryCommand(QStringLiteral("/bin/sh"), QStringLiteral("/tmp/a\nb")));
}

// A segment chosen in the path bar: the cd line first, then the tab's new folder; a name
// the shell cannot take safely types nothing and keeps the folder.
TEST(TerminalPane, NavigatingTypesTheCdLineThenStoresTheFolder)
{
    test::RecordingTabOperations tabs;
    TerminalTab tab;
    tab.id = QUuid::createUuid();
    tab.currentDirectory = QStringLiteral("/start");
    // The list and the selection are set directly, not through operations, so the recorder starts
    // with no calls and the exact comparison below holds.
    tabs.tabList = {tab};
    tabs.selected = tab.id;
    const QString id = tab.id.toString(QUuid::WithoutBraces);

    TerminalPaneLogic::navigate(tabs, tab.id, QStringLiteral("/bin/bash"), QStringLiteral("/tmp/it's here"));
    // The comparison is exact, so it checks the order of the two calls and that there are no
    // others.
    EXPECT_EQ(tabs.calls, (QStringList{QStringLiteral("sendTerminalCommand cd '/tmp/it'\\''s here'"),
                                       u"setActiveTab " + id}));
    EXPECT_EQ(tabs.tabList.first().currentDirectory, QStringLiteral("/tmp/it's here"));

    // Cleared so that the next check sees only what the refused name causes, which must be no call
    // at all.
    tabs.calls.clear();
    TerminalPaneLogic::navigate(tabs, tab.id, QStringLiteral("/bin/sh"), QStringLiteral("/tmp/a\nb"));
    EXPECT_TRUE(tabs.calls.isEmpty());
    EXPECT_EQ(tabs.tabList.first().currentDirectory, QStringLiteral("/tmp/it's here"));

    // The tab went away meanwhile: the line is typed, no tab is stored.
    TerminalPaneLogic::navigate(tabs, QUuid::createUuid(), QStringLiteral("/bin/bash"), QStringLiteral("/tmp"));
    // The log was still empty after the refused call, so this one entry comes from the unknown tab
    // id alone.
    EXPECT_EQ(tabs.calls, QStringList{QStringLiteral("sendTerminalCommand cd '/tmp'")});
}

TEST(TerminalPane, BlocksToggleSaysWhatAClickWillDo)
{
    // The title names the coming action while the flag repeats the present state, so a visible
    // panel reads "Esconder Blocks" with true.
    EXPECT_EQ(TerminalPaneLogic::blocksToggle(true),
              (TerminalPaneLogic::BlocksToggle{QStringLiteral("Esconder Blocks"), true}));
    EXPECT_EQ(TerminalPaneLogic::blocksToggle(false),
              (TerminalPaneLogic::BlocksToggle{QStringLiteral("Mostrar Blocks (comandos desta aba)"), false}));
}

// ---- Container -----------------------------------------------------------------------

struct ChoiceCase {
    const char *name;
    TabMode mode;
    ContainerContent::Kind expected;
};

class ContainerChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ContainerChoices, ShowTheViewTheActiveTabsKindRegistered)
{
    const ChoiceCase &c = GetParam();
    const TerminalTab tab = makeTab(QStringLiteral("x"), c.mode);
    // The active tab is second in the list, so the choice has to be made by id; taking the first
    // tab would fail the id check below.
    const ContainerContent content = TerminalContainerLogic::choose({makeTab("other"), tab}, tab.id, *appKinds().views);
    EXPECT_EQ(content.kind, c.expected);
    EXPECT_EQ(content.tab->id, tab.id);
    // Without a registration every kind shows the unavailable screen.
    EXPECT_EQ(TerminalContainerLogic::choose({tab}, tab.id, TabViewRegistry()).kind, ContainerContent::Kind::unavailable);
}

using K = ContainerContent::Kind;
// For each of these kinds the expected answer is the same, a registered view. A kind that loses
// its registration falls to the unavailable screen and fails its row.
INSTANTIATE_TEST_SUITE_P(
    Container, ContainerChoices,
    ::testing::Values(ChoiceCase{"terminal", TabMode::terminal, K::view},
                      // With or without a layout: the mosaic's own view decides which screen.
                      ChoiceCase{"mosaic", TabMode::mosaic, K::view},
                      ChoiceCase{"explorer_shows_its_pane", TabMode::explorer, K::view},
                      ChoiceCase{"settings_shows_its_pages", TabMode::settings, K::view},
                      ChoiceCase{"timeline_shows_the_execution_log", TabMode::timeline, K::view},
                      ChoiceCase{"editor_shows_its_file", TabMode::textEditor, K::view},
                      ChoiceCase{"remote_repos_shows_the_explorer", TabMode::remoteRepos, K::view}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Container, NoActiveTabOrAnUnknownIdShowsTheNoTabScreen)
{
    const TerminalTab tab = makeTab(QStringLiteral("x"));
    const TabViewRegistry &views = *appKinds().views;
    // Three ways to have nothing to show: no active id, an id that no tab has, and an empty list.
    // All of them must give the no-tab screen rather than fall back to some other tab.
    EXPECT_EQ(TerminalContainerLogic::choose({tab}, std::nullopt, views).kind, K::noTab);
    EXPECT_EQ(TerminalContainerLogic::choose({tab}, QUuid::createUuid(), views).kind, K::noTab);
    EXPECT_EQ(TerminalContainerLogic::choose({}, tab.id, views).kind, K::noTab);
}

TEST(Container, CloneFolderIsTheFirstTabThatWorksInAFolder)
{
    const TabKindRegistry &kinds = *appKinds().kinds;
    // All four have a folder set, so it is the kind and not an empty path that rules them out, and
    // the default is returned.
    const QList<TerminalTab> workspaceOnly = {makeTab("s", TabMode::settings, false, "/s"),
                                              makeTab("c", TabMode::cockpit, false, "/c"),
                                              makeTab("t", TabMode::timeline, false, "/t"),
                                              makeTab("r", TabMode::remoteRepos, false, "/r")};
    EXPECT_EQ(TerminalContainerLogic::defaultClonePath(workspaceOnly, QStringLiteral("/default"), kinds),
              QStringLiteral("/default"));
    QList<TerminalTab> mixed = workspaceOnly;
    // Both added tabs would qualify, but the git tab stands first, so "/repo" wins over "/term":
    // list order decides, with no preference for terminals.
    mixed << makeTab("g", TabMode::git, false, "/repo") << makeTab("t1", TabMode::terminal, false, "/term");
    EXPECT_EQ(TerminalContainerLogic::defaultClonePath(mixed, QStringLiteral("/default"), kinds),
              QStringLiteral("/repo"));
}

// ---- Standard defaults ---------------------------------------------------------------

TEST(StandardDefaultsFile, BlocksPanelSettingIsOffByDefaultAndSurvivesARestart)
{
    // A new empty folder holds no settings file, so the first read shows the built-in default. The
    // folder is deleted when the test ends.
    QTemporaryDir dir;
    {
        // The inner scope destroys the first object before a second one opens the same folder,
        // which stands for a restart.
        StandardDefaults defaults(dir.path());
        EXPECT_FALSE(defaults.terminalBlocksPanelVisible());
        int changes = 0;
        // Connected without a context object, the lambda runs directly inside the emitting call,
        // so the count is already up to date when it is checked after the setters.
        QObject::connect(&defaults, &StandardDefaults::changed, [&](const QString &key) {
            EXPECT_EQ(key, QStringLiteral("terminal.blocksPanelVisible"));
            ++changes;
        });
        defaults.setTerminalBlocksPanelVisible(true);
        defaults.setTerminalBlocksPanelVisible(true);
        EXPECT_EQ(changes, 1) << "storing the same value again announces nothing";
    }
    StandardDefaults reopened(dir.path());
    EXPECT_TRUE(reopened.terminalBlocksPanelVisible());
    QFile file(reopened.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checks the text on disk as well as the value read back. The key name is part of the stored
    // format, so renaming it would leave existing settings unread.
    EXPECT_TRUE(file.readAll().contains("terminal.blocksPanelVisible=true"));
}

TEST(StandardDefaultsFile, AFileThatCannotBeParsedIsLeftUntouched)
{
    QTemporaryDir dir;
    // The first line is valid and would switch the panel on; the second cannot be parsed. Reading
    // false below therefore shows that the file is rejected as a whole, not line by line.
    const QByteArray content("terminal.blocksPanelVisible=true\nnot a setting\n");
    QFile file(dir.filePath(QString::fromLatin1(StandardDefaults::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered bytes, so the settings object opened next sees the full
    // content; it also lets the same QFile be opened again for reading.
    file.close();

    StandardDefaults defaults(dir.path());
    EXPECT_TRUE(defaults.fileIsUnreadable());
    EXPECT_FALSE(defaults.terminalBlocksPanelVisible()) << "nothing is read from a broken file";
    // The new value can be read back from the object, but it must not be saved over the broken
    // file; the comparison at the end checks that byte for byte.
    defaults.setTerminalBlocksPanelVisible(true);
    EXPECT_TRUE(defaults.terminalBlocksPanelVisible()) << "the change lives in memory";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

} // namespace
