// The command palette: the rows of each source, what a chosen row does, the keyboard
// and the symbol lookup without a window, and the panel offscreen.
#include "ui/palette/CommandPaletteCandidates.h"
#include "ui/palette/CommandPaletteLogic.h"
#include "ui/palette/CommandPaletteRunner.h"
#include "ui/palette/CommandPaletteView.h"

#include "app/HistoryState.h"
#include "config/GeneralSettings.h"
#include "terminal/TerminalBlock.h"
#include "ui/base/ElidedLabel.h"

#include "app/AppStateFixture.h"
#include "support/ManualTimerSource.h"
#include "support/RecordingTabOperations.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace orv;
using namespace Qt::StringLiterals;

namespace palette_tests {

using PaletteKind = CommandPaletteItem::Kind;

// Covers the palette from its parts to its window. CommandPaletteCandidates turns each source into
// rows with an id, a kind, a title and a subtitle; CommandPaletteRunner acts on a row from its
// kind, id and title; CommandPaletteLogic ranks rows for a query and tracks the selection;
// CommandPaletteView shows them. The tests of the last three mostly use a real application state
// from the fixture, swapping in recorders or hand-driven timers where a call or a delay has to be
// observed. What a row's id carries is what the runner later parses, so both sides are checked
// here.
QStringList titlesOf(const QList<CommandPaletteItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out.append(i.title);
    return out;
}

// ---- Rows of each source ------------------------------------------------------------

TEST(PaletteCandidates, SnippetsAreOneLineCutAfterAHundredCharacters)
{
    // 150 characters with the line break at position 61. The break becomes a space, so the first
    // hundred are 60 a, the space and 39 b, followed by the ellipsis. The second body has exactly
    // 100 and must stay uncut.
    const QString longBody = QString(60, u'a') + u'\n' + QString(89, u'b');
    const QString exact = QString(100, u'c');
    QList<PaletteSnippet> snippets{{QUuid::createUuid(), u"longo"_s, longBody}, {QUuid::createUuid(), u"exato"_s, exact}};
    // Together with the two above this makes 72 snippets, of which 60 are offered.
    for (int i = 0; i < 70; ++i)
        snippets.append({QUuid::createUuid(), u"s%1"_s.arg(i), u"x"_s});
    const auto items = CommandPaletteCandidates::snippets(snippets);
    ASSERT_EQ(items.size(), 60);
    EXPECT_EQ(*items[0].subtitle, QString(60, u'a') + u' ' + QString(39, u'b') + u'…');
    EXPECT_EQ(*items[1].subtitle, exact);
    // The id holds the UUID in upper case without braces.
    EXPECT_EQ(items[0].id, u"snippet:"_s + snippets[0].id.toString(QUuid::WithoutBraces).toUpper());
}

TEST(PaletteCandidates, RoutinesCountTheirStepsBeforeTheGoal)
{
    // The second routine has no goal; its subtitle still keeps the separator after the step count.
    const auto items = CommandPaletteCandidates::routines(
        {{QUuid::createUuid(), u"Release"_s, 3, u"Publicar"_s}, {QUuid::createUuid(), u"Vazia"_s, 3, {}}});
    EXPECT_EQ(*items[0].subtitle, u"3 passo(s) · Publicar"_s);
    EXPECT_EQ(*items[1].subtitle, u"3 passo(s) · "_s);
}

TEST(PaletteCandidates, BlocksNewestFirstWithTheirStatus)
{
    QList<TerminalBlock> blocks;
    const QDateTime at = QDateTime::currentDateTimeUtc();
    // Oldest first, from "cmd 0" to "cmd 64". With 60 rows taken from the newest end, the last one
    // offered is "cmd 5".
    for (int i = 0; i < 65; ++i) {
        TerminalBlock b;
        b.id = QUuid::createUuid();
        b.command = u"cmd %1"_s.arg(i);
        b.finishedAt = at;
        b.exitCode = 0;
        blocks.append(b);
    }
    // The exit code set above stays at 0, so this also shows that a missing finish time is looked
    // at before the code: the row reads "rodando", not "ok".
    blocks[64].finishedAt.reset();             // running
    // This block did finish, but without a code there is nothing to judge it by, so it is neither
    // "ok" nor an exit number.
    blocks[63].exitCode.reset();               // no verdict
    blocks[62].exitCode = 127;
    const auto items = CommandPaletteCandidates::blocks(blocks);
    ASSERT_EQ(items.size(), 60);
    EXPECT_EQ(items.first().title, u"cmd 64"_s);
    EXPECT_EQ(items.last().title, u"cmd 5"_s); // the 61st newest is not offered
    EXPECT_EQ((QStringList{*items[0].subtitle, *items[1].subtitle, *items[2].subtitle, *items[3].subtitle}),
              (QStringList{u"rodando"_s, u"sem veredito"_s, u"exit 127"_s, u"ok"_s}));
}

TEST(PaletteCandidates, HistoryOffersEachCommandOnceNewestFirstAndStopsAfterTheCap)
{
    // Each inner list is one entry with its commands, oldest entry first.
    QList<QStringList> entries;
    for (int i = 0; i < 10; ++i)
        entries.append({u"git status"_s});
    // The newest entry comes first and keeps its own order, so "ls" leads; "git status" follows
    // once, though eleven entries hold it.
    entries.append({u"ls"_s, u"git status"_s});
    auto items = CommandPaletteCandidates::history(entries);
    EXPECT_EQ(titlesOf(items), (QStringList{u"ls"_s, u"git status"_s}));
    EXPECT_EQ(items[0].id, u"history:ls"_s);
    EXPECT_FALSE(items[0].subtitle);

    // 100 older commands, then an entry of 30: the newest entry is taken whole, and the
    // walk stops after the entry that passed 120.
    entries.clear();
    QStringList old;
    for (int i = 0; i < 100; ++i)
        old.append(u"old %1"_s.arg(i));
    // 130 different commands in one entry are past the cap of 120 on their own. The entry is not
    // cut in the middle, and the 100 old commands are not reached, so the result is 130 rather
    // than 120 or 230.
    QStringList recent;
    for (int i = 0; i < 130; ++i)
        recent.append(u"new %1"_s.arg(i));
    entries = {old, recent};
    items = CommandPaletteCandidates::history(entries);
    EXPECT_EQ(items.size(), 130);
}

TEST(PaletteCandidates, SkillsAndSymbolsCarryWhatRunningThemNeeds)
{
    // The slash is added for the title, while the id keeps the bare skill name.
    const auto skills = CommandPaletteCandidates::skills({{u"deploy"_s, u"Faça o deploy"_s}});
    EXPECT_EQ(skills[0].id, u"skill:deploy"_s);
    EXPECT_EQ(skills[0].title, u"/deploy"_s);
    // The id carries the full path, the line and the name, which is what opening the symbol later
    // relies on. The subtitle shortens the path to the file's name.
    const CodeSymbol symbol{u"AppMain"_s, CodeSymbol::Kind::type, u"/src/App.swift"_s, 42};
    const auto item = CommandPaletteCandidates::symbol(symbol);
    EXPECT_EQ(item.id, u"symbol:/src/App.swift:42:AppMain"_s);
    EXPECT_EQ(*item.subtitle, u"App.swift:42"_s);
    EXPECT_EQ(CommandPaletteCandidates::actions().size(), 16);
}

// ---- Symbol ids ---------------------------------------------------------------------

TEST(PaletteRunner, SymbolPathsAreReadFromTheRight)
{
    // The name is taken after the last colon and the line number before that, so what remains is
    // the path, even with colons inside: "/srv/a:b/App.swift:7:f" leaves "/srv/a:b/App.swift". An
    // empty remainder, or a prefix other than "symbol:", gives no path.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"symbol:/src/App.swift:42:AppMain"_s, u"/src/App.swift"_s},
        {u"symbol:/srv/a:b/App.swift:7:f"_s, u"/srv/a:b/App.swift"_s},
        // A doubled colon in a path stays as it is.
        {u"symbol:/srv/a::b/x.py:3:g"_s, u"/srv/a::b/x.py"_s},
        {u"symbol:42:AppMain"_s, std::nullopt},
        {u"symbol::42:AppMain"_s, std::nullopt},
        {u"symbol:"_s, std::nullopt},
        {u"tab:/x:1:y"_s, std::nullopt}};
    for (const auto &[id, path] : cases)
        EXPECT_EQ(CommandPaletteRunner::symbolPath(id), path) << id.toStdString();
}

// ---- Running rows with a real application state -------------------------------------

class PaletteWithState : public test::AppStateTest {};

// The services lead to objects owned by the state, so the state must outlive any runner or logic
// built from them.
PaletteRunServices runServices(AppState &state)
{
    return {state.tabOperations(), state.panels(), state.agents(), state.configStore()};
}

CommandPaletteServices paletteServices(AppState &state)
{
    return {runServices(state), state.tabList(), state.workspaces().store(), state.sessionManager()};
}

TEST_F(PaletteWithState, RunningARowClosesFirstThenActs)
{
    auto state = start();
    const int before = int(state->tabs().size());
    QStringList order;
    CommandPaletteRunner runner(runServices(*state), {});
    // The callback sees the tab count before the action has touched it. The order matters because
    // the panel has to be gone when the new tab takes over.
    runner.run(CommandPaletteCandidates::actions()[0], [&] {
        order.append(u"dismiss"_s);
        EXPECT_EQ(state->tabs().size(), before);
    });
    EXPECT_EQ(order, QStringList{u"dismiss"_s});
    EXPECT_EQ(state->tabs().size(), before + 1);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::terminal);
}

TEST_F(PaletteWithState, NewTerminalAsksForTheFolderWhenTheSettingSaysSo)
{
    auto state = start();
    // Changed after the state has started, so the setting must be read when the action runs.
    config->set(Settings::askDirectoryOnNewTab, true);
    const int before = int(state->tabs().size());
    // Asking replaces opening: the picker is raised and no tab exists until a folder is chosen.
    CommandPaletteRunner(runServices(*state), {}).runAction(u"action:newTerminal"_s);
    EXPECT_EQ(state->tabs().size(), before);
    EXPECT_TRUE(state->panels().isShowingDirectoryPicker());
}

TEST_F(PaletteWithState, ActionsWithoutATabRaiseTheirPanelFlags)
{
    auto state = start();
    const CommandPaletteRunner runner(runServices(*state), {});
    // Pairs each action's name with the getter of the flag it must raise, so one loop can check
    // them all.
    const std::pair<const char *, bool (PanelState::*)() const> flags[] = {
        {"fileSearch", &PanelState::isShowingGlobalSearch},   {"workspaces", &PanelState::isShowingWorkspacePanel},
        {"shelf", &PanelState::isShowingShelf},               {"clipboard", &PanelState::isShowingClipboardPanel},
        {"tools", &PanelState::isShowingToolbox},             {"projectOps", &PanelState::isShowingProjectOps},
        {"contextPack", &PanelState::isShowingContextPack},   {"automations", &PanelState::isShowingAutomations}};
    for (const auto &[name, flag] : flags) {
        runner.runAction(u"action:"_s + QString::fromLatin1(name));
        EXPECT_TRUE((state->panels().*flag)()) << name;
        runner.runAction(u"action:"_s + QString::fromLatin1(name)); // stays open, never toggled
        EXPECT_TRUE((state->panels().*flag)()) << name;
    }
    // Settings is a tab, not a panel, and opens on the providers pane.
    runner.runAction(u"action:settings"_s);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::settings);
    EXPECT_EQ(state->panels().settingsPane(), SettingsPane::providers);
}

// Block and history rows used to be typed again at once when the guard did not block
// them; above read-only they now ask first, with the whole line.
TEST_F(PaletteWithState, RecordedLinesPassTheGateBeforeTheyAreTyped)
{
    auto state = start();
    // Keeps the answer callback instead of calling it, so a question stays open until the test
    // decides.
    struct Asked {
        QString line;
        std::function<void(bool)> answer;
    };
    QList<Asked> asked;
    CommandPaletteSources sources;
    sources.confirmRecordedCommand = [&](const QString &line, const QString &,
                                         std::function<void(bool)> answer) {
        asked.append({line, std::move(answer)});
    };
    const CommandPaletteRunner runner(runServices(*state), sources);
    // Takes the history's entries as the record of what was run, since a line that is held back or
    // blocked must leave none.
    const auto typed = [&] {
        QStringList lines;
        for (const HistoryEntry &e : state->history().entries())
            lines.append(e.userInput);
        return lines;
    };
    // Needs a confirmation but is not blocked outright, unlike "rm -rf /" below, so it is the case
    // that reaches the question.
    const QString high = u"rm -rf build && make clean"_s;
    // Block and history rows must be treated alike, so both go through the same steps.
    for (const PaletteKind kind : {PaletteKind::block, PaletteKind::historyCommand}) {
        SCOPED_TRACE(int(kind));
        // The second kind starts from an empty history and no questions; otherwise the counts
        // below would include those of the first.
        state->history().clear();
        asked.clear();
        // The title is the line that runs; the id "x" names nothing. The dismiss callback is
        // empty, so the runner has to accept having none to call.
        runner.run({u"x"_s, kind, u"ls -la"_s, std::nullopt}, {});
        EXPECT_EQ(typed(), QStringList{u"ls -la"_s}) << "a read-only line runs without asking";
        EXPECT_TRUE(asked.isEmpty());

        runner.run({u"x"_s, kind, u"rm -rf /"_s, std::nullopt}, {});
        EXPECT_TRUE(asked.isEmpty()) << "a blocked line is never asked about";
        // The refusal is not silent: a status message tells the user why nothing happened. It must
        // exist before its text is read.
        ASSERT_TRUE(state->panels().transientStatus());
        EXPECT_FALSE(state->panels().transientStatus()->isEmpty());

        runner.run({u"x"_s, kind, high, std::nullopt}, {});
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].line, high);
        EXPECT_EQ(typed().size(), 1) << "nothing runs while the question is open";
        // Refusing leaves the history with just "ls -la" from the first step.
        asked[0].answer(false);
        EXPECT_EQ(typed().size(), 1) << "a cancelled question runs nothing";

        // The earlier refusal is not remembered, so the same line asks a second time.
        runner.run({u"x"_s, kind, high, std::nullopt}, {});
        ASSERT_EQ(asked.size(), 2);
        asked[1].answer(true);
        EXPECT_EQ(typed(), (QStringList{u"ls -la"_s, high}));
    }

    // With no way to ask, a line above read-only stays untyped.
    state->history().clear();
    // Sources built from empty braces hold no confirmRecordedCommand, and the missing question
    // counts as a refusal, not as consent.
    CommandPaletteRunner(runServices(*state), {})
        .run({u"x"_s, PaletteKind::historyCommand, high, std::nullopt}, {});
    EXPECT_TRUE(typed().isEmpty());
}

TEST_F(PaletteWithState, MalformedIdsDoNothingAndRoutinesGoToTheirSource)
{
    auto state = start();
    QList<QUuid> started;
    CommandPaletteSources sources;
    // Records the id it is given, so the test can tell both that a routine was started and which
    // one.
    sources.startRoutine = [&](const QUuid &id) {
        started.append(id);
        return true;
    };
    // Stands for all the ways the tab list could change, so one comparison after the malformed
    // rows is enough.
    const int revision = state->tabListRevision();
    CommandPaletteRunner runner(runServices(*state), sources);
    runner.run({u"tab:nope"_s, PaletteKind::tab, u"x"_s, std::nullopt}, {});
    runner.run({u"workspace:nope"_s, PaletteKind::workspace, u"x"_s, std::nullopt}, {});
    runner.run({u"routine:nope"_s, PaletteKind::routine, u"x"_s, std::nullopt}, {});
    // Nothing is left for a path once the line and the name are taken off.
    runner.run({u"symbol:12:x"_s, PaletteKind::symbol, u"x"_s, std::nullopt}, {});
    EXPECT_EQ(state->tabListRevision(), revision);
    EXPECT_TRUE(started.isEmpty());
    const QUuid id = QUuid::createUuid();
    // Written the way the ids of the candidates are, in upper case without braces, and parsed back
    // to the same UUID.
    runner.run({u"routine:"_s + id.toString(QUuid::WithoutBraces).toUpper(), PaletteKind::routine, u"R"_s,
                std::nullopt},
               {});
    EXPECT_EQ(started, QList<QUuid>{id});
}

// Each kind of row reaches the one tab operation it names, with what its id carries.
TEST_F(PaletteWithState, RowsStartTheTabOperationTheirIdNames)
{
    auto state = start();
    // Writes each call down as text instead of carrying it out, so the checks see the exact
    // operation and its arguments.
    test::RecordingTabOperations tabs;
    TerminalTab active;
    active.id = QUuid::createUuid();
    // The explorer row below names no folder, so it has to take this one from the active tab.
    active.currentDirectory = u"/srv/projeto"_s;
    tabs.tabList = {active};
    tabs.selected = active.id;
    // The tab operations are replaced by the recorder; the panels, the agents and the settings
    // remain the real ones.
    const CommandPaletteRunner runner({tabs, state->panels(), state->agents(), *config}, {});
    const QUuid other = QUuid::createUuid();
    const QString otherText = other.toString(QUuid::WithoutBraces);
    const QString workspace = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Each row is paired with the one call expected from it. The symbol's path contains a colon
    // and must arrive whole.
    const std::pair<CommandPaletteItem, QString> rows[] = {
        {{u"tab:"_s + otherText, PaletteKind::tab, u"x"_s, std::nullopt}, u"selectTab "_s + otherText},
        {{u"symbol:/a:b/c.cpp:12:main"_s, PaletteKind::symbol, u"main"_s, std::nullopt},
         u"openTab textEditor /a:b/c.cpp"_s},
        {{u"workspace:"_s + workspace, PaletteKind::workspace, u"w"_s, std::nullopt},
         u"resumeWorkspace "_s + workspace},
        {{u"action:newExplorer"_s, PaletteKind::action, u"e"_s, std::nullopt},
         u"openTab explorer /srv/projeto"_s},
        {{u"action:git"_s, PaletteKind::action, u"g"_s, std::nullopt}, u"openTab git"_s},
        {{u"action:settings"_s, PaletteKind::action, u"s"_s, std::nullopt}, u"openSettingsTab providers"_s},
    };
    for (const auto &[item, call] : rows) {
        // Calls are cleared so that each comparison covers one row, and the selection is put back
        // because a row may have moved it.
        tabs.calls.clear();
        tabs.selected = active.id;
        runner.run(item, {});
        // Comparing the whole list also fails when a row makes a second call.
        EXPECT_EQ(tabs.calls, QStringList{call}) << item.id.toStdString();
    }
}

// ---- Keyboard and symbols -----------------------------------------------------------

TEST_F(PaletteWithState, ArrowsStopAtTheEndsAndEscapeOnlyCloses)
{
    auto state = start();
    int dismissed = 0;
    CommandPaletteLogic logic(paletteServices(*state), {}, [&] { ++dismissed; });
    // Actions and workspaces come first on an empty query: the sixteen actions in order.
    EXPECT_EQ(logic.results().first().title, u"Nova aba de terminal"_s);
    // Already on the first row, so moving up must stay there and not wrap round to the last.
    logic.moveUp();
    EXPECT_EQ(logic.selectedIndex(), 0);
    // Forty steps go past the end of the list, so the selection has to stop on the last row.
    for (int i = 0; i < 40; ++i)
        logic.moveDown();
    EXPECT_EQ(logic.selectedIndex(), logic.results().size() - 1);
    logic.setQuery(u"git"_s);
    // A new query puts the selection back on the best match, from the last row where the loop left
    // it.
    EXPECT_EQ(logic.selectedIndex(), 0);
    EXPECT_EQ(logic.results().first().title, u"Abrir Git"_s);
    const int tabs = int(state->tabs().size());
    // Dismissing calls back once and runs nothing, so the selected row has no effect on the tabs.
    logic.dismiss();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(state->tabs().size(), tabs);

    logic.setQuery(u"zzzzqqq"_s);
    EXPECT_TRUE(logic.results().isEmpty());
    // With no rows there is nothing to select. Neither call may fail, and running must not even
    // dismiss, so the count stays at one.
    logic.moveDown();
    logic.runSelected();
    EXPECT_EQ(dismissed, 1);
}

// The tab rows follow the strip row by row; a change the row does not show ranks nothing.
TEST_F(PaletteWithState, TabRowsFollowTheStripAndRankOnlyWhenARowChanged)
{
    auto state = start();
    state->openTab(TabMode::terminal, folder(u"alfa"_s), true);
    state->openTab(TabMode::terminal, folder(u"beta"_s), true);
    CommandPaletteLogic logic(paletteServices(*state), {}, {});
    // Reads items(), the rows before the query narrows them, so all tabs appear here even when
    // none of them matches.
    const auto rowTitles = [&] {
        QStringList out;
        for (const CommandPaletteItem &item : logic.items()) {
            if (item.kind == PaletteKind::tab)
                out.append(item.title);
        }
        return out;
    };
    const auto stripTitles = [&] {
        QStringList out;
        for (const TerminalTab &tab : state->tabs())
            out.append(tab.title);
        return out;
    };
    // Matches none of the tabs yet, so a result appears only when one is renamed to fit.
    logic.setQuery(u"zebra"_s);
    ASSERT_EQ(rowTitles(), stripTitles());
    // Created after the query was set, so the ranking done for the query itself is not counted.
    QSignalSpy ranked(&logic, &CommandPaletteLogic::resultsChanged);

    // Fields the row does not show: the model, and a pin that leaves the tab in place.
    state->modifyActiveTab([](TerminalTab &tab) { tab.model = u"outro-modelo"_s; });
    // The first tab is already in front, so pinning it does not reorder the strip, and the pin is
    // not part of the row.
    state->togglePin(state->tabs().first().id);
    EXPECT_EQ(ranked.count(), 0);

    // A copy is changed and put back whole. It is also kept for later, when its id and its row are
    // needed after the tab is closed.
    TerminalTab renamed = *state->activeTab();
    renamed.title = u"Zebra"_s;
    state->setActiveTab(renamed);
    // The title is shown in the row, so this change ranks once, and the query now finds the tab
    // whatever its case.
    EXPECT_EQ(ranked.count(), 1);
    ASSERT_FALSE(logic.results().isEmpty());
    EXPECT_EQ(logic.results().first().title, u"Zebra"_s);
    EXPECT_EQ(logic.results().first().kind, PaletteKind::tab);

    state->togglePin(renamed.id); // moves it after the pinned first tab
    EXPECT_EQ(rowTitles(), stripTitles());
    state->openTab(TabMode::terminal, folder(u"gama"_s), true);
    EXPECT_EQ(rowTitles(), stripTitles());
    state->closeTab(renamed.id, true);
    EXPECT_EQ(rowTitles(), stripTitles());
    // The row is rebuilt from the kept copy, since the tab is no longer in the strip.
    EXPECT_FALSE(logic.results().contains(CommandPaletteCandidates::tab(renamed)));
    // A whole new list.
    state->applyDefaultApprovalModeToAllTabs(state->tabs().first().approvalMode == ApprovalMode::autoAll
                                                 ? ApprovalMode::autoReadOnly
                                                 : ApprovalMode::autoAll);
    EXPECT_EQ(rowTitles(), stripTitles());
}

TEST_F(PaletteWithState, OnlyTheFinalQueryPublishesSymbolsAndClosingDropsTheLookup)
{
    auto state = start();
    // Shared with the lookup function by value, so the counter exists for as long as that function
    // does, and atomic because lookups may count from another thread.
    auto calls = std::make_shared<std::atomic_int>(0);
    CommandPaletteSources sources;
    sources.findSymbols = [calls](const QString &query, const QString &root, int limit) {
        ++*calls;
        EXPECT_EQ(limit, 8);
        // The query is put into the symbol's name, so the result shows which query was looked up.
        return QList<CodeSymbol>{{query + u"Symbol"_s, CodeSymbol::Kind::function, root + u"/a.cpp"_s, 1}};
    };
    // Time moves when the test advances it, so the pause before a lookup ends exactly where the
    // test wants.
    test::ManualTimerSource timers;
    sources.timers = &timers;
    {
        CommandPaletteLogic logic(paletteServices(*state), sources, {});
        // No time passes between the three queries, so each one starts the pause over and "abcd"
        // alone is left to be looked up.
        for (const QString &q : {u"ab"_s, u"abc"_s, u"abcd"_s})
            logic.setQuery(q);
        timers.advance(CommandPaletteLogic::kSymbolPause);
        // The symbols arrive later through the event loop, which qWaitFor keeps running. The
        // assertion stops the test here because first() below needs an entry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !logic.symbols().isEmpty(); }, 3000));
        EXPECT_EQ(*calls, 1);
        EXPECT_EQ(logic.symbols().first().title, u"abcdSymbol"_s);
        // A symbol found for the query ranks ahead of the other rows.
        EXPECT_EQ(logic.results().first().kind, PaletteKind::symbol);
        logic.setQuery(u"a"_s); // one character clears them at once
        EXPECT_TRUE(logic.symbols().isEmpty());
        // Long enough to start a new pause, which is still running when the logic is destroyed at
        // the end of this block.
        logic.setQuery(u"xy"_s);
    } // closed before the pause ended
    // Goes well past the pause, so a timer that survived the logic would fire now.
    timers.advance(CommandPaletteLogic::kSymbolPause * 3);
    // A lookup that had been started would finish and count itself before the check; without this
    // the test could pass by being too early.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(*calls, 1);
}

// ---- The panel ----------------------------------------------------------------------

TEST_F(PaletteWithState, PanelShowsRowsBadgesAndTheEmptyState)
{
    auto state = start();
    bool closed = false;
    CommandPaletteView view(paletteServices(*state), {}, [&] { closed = true; });
    view.show();
    // Typed as key presses into the search field, so the rows have to follow the text as a user
    // enters it.
    QTest::keyClicks(view.searchField(), u"git"_s);
    ASSERT_FALSE(view.rows().isEmpty());
    QWidget *first = view.rows().first();
    // Compares the full text, so the result does not depend on how much of the title fits the
    // row's width.
    EXPECT_EQ(first->findChild<ElidedLabel *>(u"title"_s)->fullText(), u"Abrir Git"_s);
    EXPECT_EQ(first->findChild<QLabel *>(u"badge"_s)->text(), u"Ação"_s);
    // Key combinations read as this keyboard types them.
    EXPECT_EQ(first->findChild<ElidedLabel *>(u"subtitle"_s)->fullText(), u"Ctrl+G"_s);

    const int tabs = int(state->tabs().size());
    // Return is pressed in the search field, which keeps the focus, and must run the first row:
    // the panel closes and the Git tab becomes active.
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_TRUE(closed);
    EXPECT_EQ(state->activeTab()->tabMode, TabMode::git);
    // Checks that running the row closed none of the existing tabs.
    EXPECT_GE(state->tabs().size(), tabs);

    // The callback just sets a flag, so the view still exists after closing and can be given
    // another query.
    view.searchField()->setText(u"zzzzqqq"_s);
    EXPECT_TRUE(view.rows().isEmpty());
    // The message repeats the query in quotation marks, so the user sees what was searched for.
    EXPECT_EQ(view.findChild<QLabel *>(u"paletteEmpty"_s)->text(), u"Nada para \"zzzzqqq\""_s);
}

} // namespace palette_tests
