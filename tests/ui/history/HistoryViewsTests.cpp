// The history panel, window, sections, rows and detail sheet on screen (offscreen),
// over a real application state in a temporary base folder.
#include "app/ContentStores.h"
#include "ui/base/ElidedLabel.h"
#include "ui/history/HistoryDetailView.h"
#include "ui/history/HistoryGroupList.h"
#include "ui/history/HistoryGroupSection.h"
#include "ui/history/HistoryModalView.h"
#include "ui/history/HistoryPanelView.h"
#include "ui/history/HistoryRowView.h"
#include "ui/history/HistoryWidgets.h"
#include "ui/history/StepDetailCard.h"

#include "ai/ConversationTitleStore.h"
#include "app/AppStateFixture.h"
#include "app/HistoryState.h"
#include "config/HistoryStore.h"
#include "config/StoreWriter.h"
#include "support/ManualTimerSource.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace orv;
using namespace Qt::StringLiterals;

namespace {

// Tells whether a label under root shows exactly this text; a label that merely contains it does
// not count.
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // Visibility is judged relative to root, so a label inside a collapsed part is skipped,
        // while the answer does not depend on root itself being on screen.
        if (!label->isVisibleTo(root))
            continue;
        // An elided label is compared by its full text, so the result does not change with the
        // width the label happens to get.
        const auto *elided = qobject_cast<ElidedLabel *>(label);
        if ((elided ? elided->fullText() : label->text()) == text)
            return true;
    }
    return false;
}

// Holds the application state, the title store and, once openPanel has run, a panel built over
// both. The panel's callbacks write into the fixture: replayed collects the inputs sent for
// replay, closed counts close requests, and confirmations counts how often clearing was asked
// about.
class HistoryViewTest : public test::AppStateTest {
public:
    void SetUp() override
    {
        // The base class goes first, since the state and the titles folder are built on what it
        // provides.
        AppStateTest::SetUp();
        state = start();
        titles = std::make_unique<ConversationTitleStore>(base + u"/titles"_s, writer);
    }

    void TearDown() override
    {
        // Reverse order of construction: the panel was handed the state's history, tab list and
        // clipboard as well as the titles, so it goes before them, and the base class cleans up
        // last.
        panel.reset();
        state.reset();
        titles.reset();
        AppStateTest::TearDown();
    }

    // Called by each test that needs the panel, after it has set what the panel reads on
    // construction. rowTimers is passed by value here, so setting it later would have no effect.
    // The assertion at the end leaves only this helper when it fails; the calling test goes on.
    void openPanel()
    {
        panel = std::make_unique<HistoryPanelView>(
            HistoryPanelView::Services{state->history(), state->tabList(), *titles,
                                       state->contents().clipboard()},
            [this](const HistoryEntry &e) { replayed.append(e.userInput); }, [this] { ++closed; }, nullptr,
            rowTimers);
        // Replaces the question to the user with the fixture's answer, so no dialog blocks the
        // test. The answer is read at each click, so a test can change it between two clicks.
        panel->setConfirmClear([this](QWidget *) {
            ++confirmations;
            return confirmAnswer;
        });
        // Fixes the height only; the panel keeps the width it chose, which the resize test
        // measures.
        panel->resize(panel->width(), 600);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // Builds an agent entry for the active tab, so one must exist: its title is read without a
    // check.
    HistoryEntry agentEntry(const QString &input, std::optional<QString> summary,
                            std::optional<QList<HistoryStepOutput>> steps)
    {
        HistoryEntry e = HistoryEntry::agentRun(input, nullptr, std::nullopt, summary.value_or(QString()),
                                                state->activeTabId(), state->activeTab()->title,
                                                QDateTime::currentDateTime());
        // The factory takes a plain string, so an absent summary would arrive as an empty one.
        // Assigning the optional afterwards keeps the two cases apart, and the rows and the sheet
        // treat them differently.
        e.summary = summary;
        e.stepOutputs = steps;
        return e;
    }

    // Declared before the titles store that is built with it, so it is also destroyed after it.
    StoreWriter writer;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ConversationTitleStore> titles;
    std::unique_ptr<HistoryPanelView> panel;
    test::ManualTimerSource *rowTimers = nullptr; // the rows' click timers; the system's when none
    QStringList replayed;
    int closed = 0;
    int confirmations = 0;
    // Clearing is refused unless a test says otherwise.
    bool confirmAnswer = false;
};

TEST_F(HistoryViewTest, PanelShowsTheConversationOfTheActiveTabAndClearsOnlyAfterAsking)
{
    // Opened over an empty history first, so the same panel is seen going from its empty state to
    // a list and back.
    openPanel();
    EXPECT_TRUE(panel->emptyState()->isVisible());
    EXPECT_TRUE(showsText(panel.get(), u"Nenhum comando ainda"_s));
    EXPECT_FALSE(panel->clearButton()->isVisible());
    EXPECT_EQ(panel->expandButton()->toolTip(), u"Expandir"_s);

    state->sendTerminalCommand(u"ls -la"_s);
    // A random id that matches no open tab stands for a closed one; the group can only be named by
    // the title recorded in the entry.
    state->history().append(HistoryEntry::terminalCommand(u"echo velho"_s, QUuid::createUuid(), u"fechada"_s,
                                                          QDateTime::currentDateTime()));
    ASSERT_TRUE(panel->groupList()->isVisible());
    const QList<HistoryGroupSection *> sections = panel->groupList()->sections();
    ASSERT_EQ(sections.size(), 2);
    // The closed tab's group came last in the history, so it leads, collapsed.
    EXPECT_EQ(sections[0]->titleLabel()->fullText(), u"fechada"_s);
    EXPECT_FALSE(sections[0]->isExpanded());
    // A collapsed section has no rows at all, not hidden ones, so code that reads rows() must
    // expand the section first.
    EXPECT_TRUE(sections[0]->rows().isEmpty());
    EXPECT_TRUE(sections[1]->isActiveTab());
    EXPECT_TRUE(sections[1]->isExpanded());
    ASSERT_EQ(sections[1]->rows().size(), 1);
    EXPECT_EQ(sections[1]->rows()[0]->inputLabel()->fullText(), u"ls -la"_s);
    EXPECT_EQ(sections[1]->countBadge()->text(), u"1"_s);
    EXPECT_TRUE(sections[1]->subtitleLabel()->text().startsWith(u"Hoje · "_s));

    // A section keeps its own state when the history grows.
    sections[0]->expandButton()->click();
    state->sendTerminalCommand(u"pwd"_s);
    EXPECT_TRUE(sections[0]->isExpanded());
    // The new command makes the active tab's group the latest, so it moves to the front. The
    // pointers taken earlier stay in use: the list reorders the existing section widgets instead
    // of building new ones, which is how the expanded state survives.
    EXPECT_EQ(panel->groupList()->sections()[0], sections[1]);
    EXPECT_EQ(sections[1]->rows().size(), 2);
    EXPECT_EQ(sections[1]->copyAllButton()->toolTip(),
              u"Copiar toda a conversa (2 turnos) para a área de transferência"_s);

    // The first click is answered with no: the question was asked once and the three entries, "ls
    // -la", "echo velho" and "pwd", are still there.
    panel->clearButton()->click();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(state->history().entries().size(), 3);
    confirmAnswer = true;
    panel->clearButton()->click();
    EXPECT_TRUE(state->history().entries().isEmpty());
    EXPECT_TRUE(panel->emptyState()->isVisible());
    EXPECT_FALSE(panel->clearButton()->isVisible());
    // Flushes pending writes before looking at the disk, so that the check does not race the
    // store. A cleared history leaves no file behind.
    state->history().store().flush();
    EXPECT_FALSE(QFile::exists(state->history().store().filePath()));

    panel->closeButton()->click();
    EXPECT_EQ(closed, 1);
}

// The panel draws again for the selected tab and the tabs its groups are named after,
// and for no other tab.
TEST_F(HistoryViewTest, OnlyTheSelectionAndTheGroupsOwnTabsRedrawThePanel)
{
    // The command is recorded while the first tab is active; the second tab is opened afterwards
    // and never gets an entry. The panel therefore has one group, and it belongs to the tab that
    // is not selected.
    state->sendTerminalCommand(u"ls -la"_s);
    const QUuid first = *state->activeTabId();
    state->openTab(TabMode::terminal, folder(u"outra"_s), true);
    const QUuid second = *state->activeTabId();
    ASSERT_NE(first, second);
    openPanel();
    ASSERT_EQ(panel->groupList()->sections().size(), 1);
    HistoryGroupSection *section = panel->groupList()->sections().first();
    EXPECT_FALSE(section->isActiveTab());

    // A stale name stays on screen unless the panel draws again.
    section->tabNameLabel()->setFullText(u"stale"_s);
    // Two changes to the second tab, its title and its pin. No group is named after it, so the
    // planted text must survive both.
    state->modifyActiveTab([](TerminalTab &tab) { tab.title = u"Sem histórico"_s; });
    state->togglePin(second);
    EXPECT_EQ(section->tabNameLabel()->fullText(), u"stale"_s) << "only a tab without history changed";

    state->closeTab(second, true); // selects the first tab
    EXPECT_TRUE(section->isActiveTab());
    EXPECT_NE(section->tabNameLabel()->fullText(), u"stale"_s) << "a new selection draws again";

    // Works on a copy and hands it back, so the rename reaches the panel as a change to a tab that
    // does own a group.
    TerminalTab renamed = *state->activeTab();
    renamed.title = u"Renomeada"_s;
    state->setActiveTab(renamed);
    // The redraw updates the existing section. With no model title for this conversation, the
    // heading falls back on the tab's name, so both labels change.
    EXPECT_EQ(panel->groupList()->sections().first(), section);
    EXPECT_EQ(section->tabNameLabel()->fullText(), u"Renomeada"_s);
    EXPECT_EQ(section->titleLabel()->fullText(), u"Renomeada"_s);
}

TEST_F(HistoryViewTest, TheHandleResizesWithinItsLimits)
{
    openPanel();
    EXPECT_EQ(panel->panelWidth(), 280);
    // The whole widget is 5 wider than the panel width, here 280 + 5 and at the upper limit 500 +
    // 5.
    EXPECT_EQ(panel->width(), 285);
    const QPoint start(2, 300);
    QTest::mousePress(panel->resizeHandle(), Qt::LeftButton, {}, start);
    // The move is built by hand so that it carries the held left button: a move has no button of
    // its own, only the state of those pressed. Going 400 to the left asks for 280 - 400 = -120,
    // which is held at 200.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(-400, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(panel->resizeHandle(), &move);
    EXPECT_EQ(panel->panelWidth(), 200);
    // Calls the drag directly, without mouse events, far enough to pass the upper limit from any
    // allowed width.
    panel->dragHandle(1000);
    EXPECT_EQ(panel->panelWidth(), 500);
    EXPECT_EQ(panel->width(), 505);
}

TEST_F(HistoryViewTest, TheWindowSearchesAndAReplayFromItClosesOnlyTheWindow)
{
    state->sendTerminalCommand(u"ls -la"_s);
    state->sendTerminalCommand(u"echo oi"_s);
    openPanel();
    panel->expandButton()->click();
    HistoryModalView *window = panel->modal();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Both commands went to the same tab, hence two entries in one group.
    EXPECT_EQ(window->countLabel()->text(), u"2 em 1 aba(s)"_s);

    window->searchField()->setText(u"LS"_s);
    EXPECT_EQ(window->countLabel()->text(), u"1 em 1 aba(s)"_s);
    EXPECT_TRUE(window->clearSearchButton()->isVisible());
    // No entry contains "nada", so the group disappears with its entries and the count falls to
    // zero for both.
    window->searchField()->setText(u"nada"_s);
    EXPECT_EQ(window->countLabel()->text(), u"0 em 0 aba(s)"_s);
    EXPECT_TRUE(window->emptyLabel()->isVisible());
    EXPECT_EQ(window->emptyLabel()->text(), u"Nada encontrado para \"nada\""_s);
    window->clearSearchButton()->click();
    EXPECT_EQ(window->countLabel()->text(), u"2 em 1 aba(s)"_s);

    // Read only after the search has been cleared, so the list holds both entries again.
    const QList<HistoryGroupSection *> sections = window->groupList()->sections();
    ASSERT_EQ(sections.size(), 1);
    // The newest entry comes first in a section, so row 0 is "echo oi". The replay reaches the
    // fixture through the callback given to the panel, although the button is in the window.
    sections[0]->rows()[0]->replayButton()->click();
    EXPECT_EQ(replayed, QStringList{u"echo oi"_s});
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(HistoryViewTest, RowsExpandOnAClickAndOpenTheirDetailOnADoubleClick)
{
    state->history().append(agentEntry(u"liste"_s, u"Erro: sem acesso"_s,
                                       QList<HistoryStepOutput>{{u"ls"_s, u"a"_s, u""_s, 0, u"low"_s}}));
    // Appended second, so it becomes row 0. An empty step list and no summary leave nothing to
    // show as a result.
    state->history().append(agentEntry(u"diga oi"_s, std::nullopt, QList<HistoryStepOutput>{}));
    test::ManualTimerSource timers;
    // Has to be set before openPanel. The rows then wait on a clock that the test moves by hand.
    rowTimers = &timers;
    const std::chrono::milliseconds doubleClick(QApplication::doubleClickInterval());
    openPanel();
    const QList<HistoryRowView *> rows = panel->groupList()->sections()[0]->rows();
    ASSERT_EQ(rows.size(), 2);
    HistoryRowView *noSteps = rows[0];
    HistoryRowView *withSteps = rows[1];
    // The button for the result exists only on a row with recorded steps; otherwise it is null,
    // not just hidden.
    EXPECT_FALSE(noSteps->viewResultButton());
    ASSERT_TRUE(withSteps->viewResultButton());
    ASSERT_TRUE(withSteps->collapsedSummary());
    EXPECT_TRUE(withSteps->collapsedSummary()->isVisible());
    EXPECT_FALSE(withSteps->expandedContent()->isVisible());

    // A single click cannot expand the row at once, because it may be the first half of a double
    // click. The row waits out the double click interval: one millisecond short of it nothing has
    // happened, and at the full interval it opens.
    QTest::mouseClick(withSteps, Qt::LeftButton, {}, QPoint(40, 8));
    timers.advance(doubleClick - std::chrono::milliseconds(1));
    EXPECT_FALSE(withSteps->isExpanded()) << "a second click may still come";
    timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(withSteps->isExpanded());
    EXPECT_TRUE(withSteps->expandedContent()->isVisible());
    EXPECT_FALSE(withSteps->collapsedSummary()->isVisible());
    EXPECT_EQ(withSteps->inputLabel()->maximumLines(), 0);

    // A double click opens the detail and leaves the row as it was.
    QTest::mouseDClick(noSteps, Qt::LeftButton, {}, QPoint(40, 8));
    QTest::mouseRelease(noSteps, Qt::LeftButton, {}, QPoint(40, 8));
    // Well past the interval, so an expansion still pending from the double click would have shown
    // by now.
    timers.advance(doubleClick * 2);
    EXPECT_FALSE(noSteps->isExpanded());
    ASSERT_TRUE(noSteps->detailSheet());
    EXPECT_TRUE(noSteps->detailSheet()->cards().isEmpty());
    // With no summary the sheet creates no label for it, just as it has no cards without steps.
    EXPECT_FALSE(noSteps->detailSheet()->summaryLabel());
    noSteps->detailSheet()->closeButton()->click();

    withSteps->copyButton()->click();
    // This entry has no commands, so the copied text goes from the input straight to the result.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"liste\n\nResultado:\nErro: sem acesso"_s);
    EXPECT_TRUE(withSteps->isCopied());
    EXPECT_EQ(withSteps->copyButton()->text(), u"Copiado!"_s);
    // The copied mark goes away by itself. The manual clock is not moved here, so this waits in
    // real time, for up to three seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !withSteps->isCopied(); }, 3000));
    EXPECT_EQ(withSteps->copyButton()->text(), u"Copiar"_s);
}

TEST_F(HistoryViewTest, DetailSheetShowsEachStepAndReplaysBeforeClosing)
{
    // One step succeeds silently and the other fails with error output only, so the two cards must
    // differ in text, exit code and colour.
    const HistoryEntry entry = agentEntry(u"verifique"_s, u"Erro: falhou"_s,
                                          QList<HistoryStepOutput>{{u"true"_s, u""_s, u""_s, 0, u"low"_s},
                                                                   {u"cat x"_s, u""_s, u"sem x"_s, -1, u"low"_s}});
    // Both callbacks append to one list, which records their order and not just that they ran.
    QStringList calls;
    HistoryDetailView sheet(entry, [&] { calls << u"replay"_s; }, state->contents().clipboard());
    QObject::connect(&sheet, &QDialog::finished, [&] { calls << u"closed"_s; });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(showsText(&sheet, u"Passos Executados (2)"_s));
    EXPECT_TRUE(showsText(&sheet, u"Resultado Final"_s));
    const QList<StepDetailCard *> cards = sheet.cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0]->isExpanded());
    // A step without output still gets an expanded card, with a placeholder in place of the text.
    EXPECT_TRUE(showsText(cards[0], u"(sem output)"_s));
    EXPECT_EQ(cards[1]->exitLabel()->text(), u"exit -1"_s);
    EXPECT_NE(cards[0]->statusColor(), cards[1]->statusColor());

    cards[1]->copyButton()->click();
    // The step wrote nothing to standard output, so the card copies its error text, without a
    // heading.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"sem x"_s);
    EXPECT_TRUE(cards[1]->isCopied());
    cards[1]->expandButton()->click();
    EXPECT_FALSE(cards[1]->outputBox()->isVisible());

    sheet.copyAllButton()->click();
    EXPECT_TRUE(sheet.isCopiedAll());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(u"Solicitação: verifique\n"_s));

    sheet.replayButton()->click();
    // The replay has to run before the sheet reports that it finished; swapping the two calls
    // would fail here even though both still happen.
    EXPECT_EQ(calls, (QStringList{u"replay"_s, u"closed"_s}));
}

} // namespace
