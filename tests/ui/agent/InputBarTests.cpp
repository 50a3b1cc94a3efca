// The input bar over a real application state: where a submitted line goes, the bar's
// history and keys, the typing aids, attachments, and the widget that keeps one bar
// state per tab.
#include "app/AppStateFixture.h"
#include "support/AgentSessionTestAccess.h"
#include "support/EventDrain.h"
#include "support/ManualTimerSource.h"
#include "config/RoutineStore.h"
#include "config/SkillStore.h"
#include "config/StandardDefaults.h"
#include "terminal/CommandCompletionEngine.h"
#include "mcp/MCPManager.h"
#include "support/InMemorySecretStore.h"
#include "ui/agent/AgentRequestSink.h"
#include "ui/agent/AgentViewKit.h"
#include "ui/agent/GrowingTextEditor.h"
#include "ui/agent/InputBarLogic.h"
#include "ui/agent/InputBarView.h"
#include "ui/agent/SkillAutocompleteView.h"

#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <semaphore>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orv::test {

// Records what the bar hands to the agent.
class RecordingSink final : public AgentRequestSink {
public:
    // One submission as it left the bar: the text after marker handling, and the files that went
    // with it.
    struct Request {
        QString text;
        QList<FileAttachment> attachments;
    };
    QList<Request> requests;
    // These calls carry no data, so counting them is enough. The sink does not act on them, which
    // keeps an agent's reaction out of the results.
    int approvals = 0, dismissals = 0, cancels = 0, summaries = 0;
    void submitOrEnqueue(const QString &text, const QList<FileAttachment> &attachments) override
    {
        requests.append({text, attachments});
    }
    void approvePreview() override { ++approvals; }
    void dismissPreview() override { ++dismissals; }
    void cancel() override { ++cancels; }
    std::optional<ExecutionPlan> pendingDryRunPlan() const override { return dryRun; }
    // What pendingDryRunPlan() reports to the bar; empty means no plan is waiting.
    std::optional<ExecutionPlan> dryRun;
    void approveDryRun() override {}
    void cancelDryRun() override {}
    void summarizeConversation() override { ++summaries; }
    // False here, yet the session command test still expects /resumir to reach
    // summarizeConversation(), so that command must not depend on this answer.
    bool canSummarize() const override { return false; }
    QString runReportMarkdown() const override { return u"# relatório"_s; }
};

namespace {

// Builds an attachment without touching the disk, so invented paths such as /p/a.txt work. The
// ending alone decides the type: .png gives an image, anything else gives text, which the vision
// warning test relies on.
FileAttachment fakeAttachment(const QString &path)
{
    FileAttachment a;
    a.originalPath = path;
    a.fileName = QFileInfo(path).fileName();
    a.fileType = path.endsWith(u".png"_s) ? FileAttachment::AttachmentType::image : FileAttachment::AttachmentType::text;
    a.textContent = u"conteúdo"_s;
    return a;
}

// Runs the bar's logic over a real application state, with a recording sink where the agent would
// be. The logic is not built in SetUp() so that a test can choose its hooks first; type() and
// submit() use it, so makeLogic() has to come before them.
class InputBar : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        // While availability is unchecked the bar sends as usual. The provider test sets this to
        // true with nothing available, and the text then comes back instead.
        availability.checked = false;
        state = start(&availability);
        // Kept under the test's own root, so the route that setRoute() stores stays with the test.
        defaults = std::make_unique<StandardDefaults>(root.filePath(u"defaults"_s));
    }
    void TearDown() override
    {
        // The logic was built over parts of the state, so it has to go before the state does.
        logic.reset();
        state.reset();
        AppStateTest::TearDown();
    }
    InputBarModels models() const
    {
        // These values are matched to the fields by position, so the order has to follow the
        // struct's declaration.
        return {state->tabOperations(), state->tabKinds(), state->configStore(), state->panels(), state->agents(),
                state->providerAvailability()};
    }
    InputBarLogic &makeLogic(InputBarServices hooks = {})
    {
        // The models, sink and defaults are set here whatever the caller passed, whereas a
        // caller's extract hook is kept and the fake reader fills in just when there is none.
        hooks.models.emplace(models());
        hooks.sink = &sink;
        hooks.defaults = defaults.get();
        if (!hooks.extract)
            hooks.extract = [](const QString &path) -> std::optional<FileAttachment> {
                if (path.contains(u"unreadable"_s))
                    return std::nullopt;
                return fakeAttachment(path);
            };
        // A second call destroys the earlier logic, and references returned for it become invalid.
        logic = std::make_unique<InputBarLogic>(std::move(hooks));
        return *logic;
    }
    void type(const QString &text) { logic->setInputText(text); }
    // Replaces the whole text before submitting, so anything left in the bar by an earlier step is
    // lost. A test that cares about leftover text calls the logic's own submit().
    void submit(const QString &text)
    {
        type(text);
        logic->submit();
    }

    FakeAvailability availability;
    std::unique_ptr<AppState> state;
    std::unique_ptr<StandardDefaults> defaults;
    RecordingSink sink;
    std::unique_ptr<InputBarLogic> logic;
};

TEST_F(InputBar, TheRouteSendsLinesToTheAgentWithTheirMarkersHandled)
{
    InputBarLogic &bar = makeLogic();
    bar.setRoute(InputRoute::agent);
    EXPECT_EQ(defaults->stringValue(InputRouting::kRouteKey), u"agent"_s);
    // Outer spaces are trimmed, the ! stays, and the ? and the leading "ai" word are taken off
    // before the request leaves.
    submit(u"  !ls -la  "_s);
    submit(u"?liste os arquivos"_s);
    submit(u"ai   resuma"_s);
    ASSERT_EQ(sink.requests.size(), 3);
    EXPECT_EQ(sink.requests[0].text, u"!ls -la"_s) << "the agent route keeps the shell marker";
    EXPECT_EQ(sink.requests[1].text, u"liste os arquivos"_s);
    EXPECT_EQ(sink.requests[2].text, u"resuma"_s);
    // History keeps the markers that the requests lost, so a recalled line would be routed the
    // same way again.
    EXPECT_EQ(bar.inputHistory(), (QStringList{u"!ls -la"_s, u"?liste os arquivos"_s, u"ai   resuma"_s}));
    EXPECT_TRUE(bar.inputText().isEmpty());

    // A web address opens in the tab's browser even with the route set to the shell.
    bar.setRoute(InputRoute::terminal);
    submit(u"www.exemplo.com"_s);
    EXPECT_EQ(state->agents().browserURL(), QUrl(u"https://www.exemplo.com"_s));
    // With a page open, a shell-looking line goes to the agent.
    submit(u"ls"_s);
    ASSERT_EQ(sink.requests.size(), 4);
    EXPECT_EQ(sink.requests[3].text, u"ls"_s);
}

TEST_F(InputBar, AttachmentsGoWithTheRequestWhateverTheLine)
{
    InputBarLogic &bar = makeLogic();
    // The shell route is chosen on purpose: the request below still reaches the sink, which shows
    // that attachments outrank the route.
    bar.setRoute(InputRoute::terminal);
    bar.attachPaths({u"/p/a.txt"_s, u"/p/unreadable.bin"_s, u"/p/a.txt"_s});
    ASSERT_EQ(bar.attachments().size(), 1) << "the unreadable file and the duplicate are left out";
    EXPECT_TRUE(bar.isSendable());
    bar.submit();
    ASSERT_EQ(sink.requests.size(), 1);
    // With no text typed, a sentence is supplied that depends on the number of files: this one for
    // a single file, and one naming the count for the three attached later.
    EXPECT_EQ(sink.requests[0].text, u"Execute o que está descrito neste arquivo"_s);
    EXPECT_EQ(sink.requests[0].attachments.size(), 1);
    EXPECT_TRUE(bar.attachments().isEmpty());
    // The supplied sentence was not typed by the user, so it does not enter the history.
    EXPECT_TRUE(bar.inputHistory().isEmpty());

    bar.attachPaths({u"/p/1.txt"_s, u"/p/2.txt"_s, u"/p/3.txt"_s});
    submit(u"/skill-inexistente"_s);
    ASSERT_EQ(sink.requests.size(), 2);
    EXPECT_EQ(sink.requests[1].text, u"/skill-inexistente"_s) << "no skill lookup with attachments";
    bar.attachPaths({u"/p/1.txt"_s, u"/p/2.txt"_s, u"/p/3.txt"_s});
    bar.submit();
    EXPECT_EQ(sink.requests[2].text, u"Analise os 3 arquivos anexados"_s);
}

TEST_F(InputBar, DocumentsAttachAsTheirMarkdownThroughTheDocumentReader)
{
    QTemporaryDir files;
    const QString page = files.filePath(u"relatorio.html"_s);
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><h1>Vendas</h1><p>Cresceram 12%.</p></body></html>");
    file.close();
    // Built by hand because makeLogic() would install the fake reader. The fixture's logic stays
    // null here, so type() and submit() cannot be used in this test.
    InputBarServices hooks;
    hooks.models.emplace(models());
    hooks.sink = &sink;
    hooks.defaults = defaults.get();
    InputBarLogic bar(std::move(hooks)); // the application's own reader
    bar.attachPaths({page, files.filePath(u"ausente.docx"_s)});
    // Both documents leave the pending list whether reading them works or not, so an empty list
    // means both results are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.pendingAttachments().isEmpty(); }, 20000));
    ASSERT_EQ(bar.attachments().size(), 1) << "a document that cannot be read is left out";
    // The heading turns into a # line and the paragraph follows after a single line break, with no
    // tags left.
    EXPECT_EQ(bar.attachments().first().textContent, u"# Vendas\nCresceram 12%."_s);
}

// A legacy Office file goes through an outside converter that takes seconds: it is read
// on the pool while the bar shows it as pending, and no request leaves without it.
TEST_F(InputBar, DocumentsAreReadOffTheGuiThreadAndShowAsPending)
{
    // Holds readers inside the extract hook, so the pending state can be examined while two reads
    // are certain to be unfinished.
    std::counting_semaphore<4> release{0};
    InputBarServices hooks;
    hooks.extract = [&release](const QString &path) -> std::optional<FileAttachment> {
        // A .txt file is read on the GUI thread. Waiting there would hang the test, since the
        // release comes later on that same thread. The "outro" file also passes straight through,
        // as no permit is released for it.
        if (path.endsWith(u".txt"_s) || path.contains(u"outro"_s))
            return fakeAttachment(path);
        release.acquire();
        if (path.contains(u"ausente"_s))
            return std::nullopt;
        return fakeAttachment(path);
    };
    InputBarLogic &bar = makeLogic(hooks);
    // Four paths give one attachment and two pending reads: the text file is done at once, and the
    // second velho.doc is dropped because the first is still being read.
    bar.attachPaths({u"/p/velho.doc"_s, u"/p/nota.txt"_s, u"/p/ausente.xls"_s, u"/p/velho.doc"_s});
    EXPECT_EQ(bar.attachments().size(), 1) << "plain text is read at once";
    EXPECT_EQ(bar.pendingAttachments(), (QStringList{u"/p/velho.doc"_s, u"/p/ausente.xls"_s}));
    // Submitting during a read is refused without loss: nothing reaches the sink, the text stays
    // in the field, and the status line says why.
    submit(u"resuma"_s);
    EXPECT_TRUE(sink.requests.isEmpty());
    EXPECT_EQ(bar.inputText(), u"resuma"_s);
    EXPECT_EQ(state->panels().transientStatus(), u"Aguarde: lendo os anexos..."_s);
    // One permit for each blocked read. velho.doc comes back as an attachment and joins nota.txt,
    // making two, while ausente.xls comes back empty and is named in the status.
    release.release(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.pendingAttachments().isEmpty(); }, 5000));
    EXPECT_EQ(bar.attachments().size(), 2);
    EXPECT_EQ(state->panels().transientStatus(), u"Não foi possível anexar ausente.xls."_s);
    // The refused text is still in the field, so submitting again needs no typing.
    bar.submit();
    ASSERT_EQ(sink.requests.size(), 1);
    EXPECT_EQ(sink.requests[0].attachments.size(), 2);

    // Removed while it is read: the late result is dropped.
    bar.attachPaths({u"/p/outro.ppt"_s});
    // Removing a pending file clears its entry at once, without waiting for the read to end.
    bar.removeAttachment(u"/p/outro.ppt"_s);
    EXPECT_TRUE(bar.pendingAttachments().isEmpty());
    // Without this wait the check below could pass simply because the result had not arrived yet.
    ASSERT_TRUE(drainGlobalPool()); // its read has ended and come back
    EXPECT_TRUE(bar.attachments().isEmpty());
}

TEST_F(InputBar, AnImageForAModelWithoutVisionIsWarnedButKept)
{
    InputBarLogic &bar = makeLogic();
    // The warning depends on the tab's model, so a model treated as having no vision is set before
    // any file is attached.
    state->modifyActiveTab([](TerminalTab &tab) { tab.model = u"qwen2.5-coder:7b"_s; });
    bar.attachPaths({u"/p/doc.txt"_s});
    EXPECT_FALSE(state->panels().transientStatus());
    // doc.txt is already attached and is skipped, so the count goes from one to two through the
    // image alone.
    bar.attachPaths({u"/p/doc.txt"_s, u"/p/shot.png"_s});
    EXPECT_EQ(bar.attachments().size(), 2);
    // The warning names the model and leaves the choice to the user; the image stays attached, as
    // the counts before and after show.
    EXPECT_EQ(state->panels().transientStatus(),
              u"O modelo qwen2.5-coder:7b não analisa imagens. Troque de modelo ou remova o anexo."_s);
    bar.removeAttachment(u"/p/doc.txt"_s);
    EXPECT_EQ(bar.attachments().size(), 1);
}

TEST_F(InputBar, SkillsRoutinesAndSessionCommands)
{
    QList<Routine> started;
    InputBarServices hooks;
    // The comparison is exact, yet "/Revisar" below finds this skill, so the name has to reach the
    // hook in lower case.
    hooks.findSkill = [](const QString &name) -> std::optional<Skill> {
        if (name == u"revisar"_s)
            return Skill::create(u"revisar"_s, u"Revise com cuidado."_s, u"bolt.fill"_s);
        return std::nullopt;
    };
    // Offers one seeded routine, picked by position. The slug typed below belongs to it, so
    // reordering the seeds would break this test.
    hooks.routines = [] { return QList<Routine>{Routine::seeds().at(1)}; };
    hooks.startRoutine = [&](const Routine &r) { started.append(r); };
    InputBarLogic &bar = makeLogic(hooks);
    submit(u"/Revisar o módulo de login"_s);
    ASSERT_EQ(sink.requests.size(), 1);
    // The skill's prompt comes first under its tag, then a blank line, then the rest of the typed
    // line as the user's request.
    EXPECT_EQ(sink.requests[0].text,
              u"[SKILL: revisar] Revise com cuidado.\n\nUser request: o módulo de login"_s);
    submit(u"/diagnosticar-projeto-que-nao-sobe agora"_s);
    ASSERT_EQ(started.size(), 1);
    // The count has not moved since the skill was sent: a routine goes to its own hook and adds no
    // request to the sink.
    EXPECT_EQ(sink.requests.size(), 1);

    QSignalSpy confirm(&bar, &InputBarLogic::clearContextConfirmRequested);
    // Puts a turn into the session, so that finding it empty after the answer proves the clearing
    // took place.
    state->agents().ensure(*state->activeTabId())->appendTurn(ConversationTurn{});
    submit(u"/limpar-contexto"_s);
    // The command just asks at first; the turns go when answerClearContext(true) confirms it.
    EXPECT_EQ(confirm.size(), 1);
    EXPECT_TRUE(bar.showClearContextConfirm());
    bar.answerClearContext(true);
    EXPECT_TRUE(state->agents().activeSession()->state().conversationTurns.isEmpty());
    submit(u"/resumir"_s);
    EXPECT_EQ(sink.summaries, 1);
    // The skill and routine lines are remembered, while the two session commands leave no trace in
    // the history.
    EXPECT_EQ(bar.inputHistory(), (QStringList{u"/Revisar o módulo de login"_s,
                                               u"/diagnosticar-projeto-que-nao-sobe agora"_s}));
}

TEST_F(InputBar, WithoutAProviderTheTextComesBackWithTheHint)
{
    availability.checked = true; // checked, and nothing available
    InputBarLogic &bar = makeLogic();
    bar.setRoute(InputRoute::agent);
    bar.attachPaths({u"/p/a.txt"_s});
    submit(u"  explique  "_s);
    EXPECT_TRUE(sink.requests.isEmpty());
    // The text comes back trimmed, ready to be sent again once a provider is available.
    EXPECT_EQ(bar.inputText(), u"explique"_s);
    EXPECT_TRUE(bar.showNoProviderHint());
    EXPECT_EQ(bar.attachments().size(), 1) << "the files stay for the next try";
    bar.quickAction(u"Mostre os processos que mais usam CPU agora."_s);
    // The quick action's sentence ends up in the field, replacing the text that came back before.
    EXPECT_EQ(bar.inputText(), u"Mostre os processos que mais usam CPU agora."_s);
    bar.dismissNoProviderHint();
    EXPECT_FALSE(bar.showNoProviderHint());
}

TEST_F(InputBar, HistoryAndEscapeFollowTheirOrder)
{
    InputBarLogic &bar = makeLogic();
    bar.navigateHistory(InputBarLogic::HistoryDirection::up); // empty history: nothing
    EXPECT_TRUE(bar.inputText().isEmpty());
    bar.setRoute(InputRoute::agent);
    submit(u"um"_s);
    submit(u"dois"_s);
    using D = InputBarLogic::HistoryDirection;
    // The history is "um", "dois". Going up gives "dois", then "um", and stays there; going down
    // gives "dois" and then, past the newest entry, an empty field.
    bar.navigateHistory(D::up);
    EXPECT_EQ(bar.inputText(), u"dois"_s);
    bar.navigateHistory(D::up);
    bar.navigateHistory(D::up); // at the oldest: stays
    EXPECT_EQ(bar.inputText(), u"um"_s);
    bar.navigateHistory(D::down);
    EXPECT_EQ(bar.inputText(), u"dois"_s);
    bar.navigateHistory(D::down);
    EXPECT_TRUE(bar.inputText().isEmpty());

    type(u"texto"_s);
    bar.attachPaths({u"/p/a.txt"_s});
    bar.setShowQuickActions(true);
    // Each press of Escape undoes one layer: first the attachments, then the quick actions, and
    // the text last. The checks after each press confirm that the later layers are still
    // untouched.
    bar.escape();
    EXPECT_TRUE(bar.attachments().isEmpty());
    EXPECT_TRUE(bar.showQuickActions());
    EXPECT_EQ(bar.inputText(), u"texto"_s);
    bar.escape();
    EXPECT_FALSE(bar.showQuickActions());
    bar.escape();
    EXPECT_TRUE(bar.inputText().isEmpty());
    // False tells the editor that the key was not used, so it can insert a tab character.
    EXPECT_FALSE(bar.tab()) << "Tab is the editor's without completions";
}

TEST_F(InputBar, PopupsOpenAndCloseWithTheWordTyped)
{
    MCPServerConfig server;
    server.name = u"github"_s;
    server.command = u"npx"_s;
    InputBarServices hooks;
    // Captured by value because the logic keeps the hook until TearDown(), when this test's locals
    // are gone.
    hooks.mcpServers = [server] { return QList<MCPServerConfig>{server}; };
    InputBarLogic &bar = makeLogic(hooks);
    type(u"/"_s);
    EXPECT_TRUE(bar.showSkillAutocomplete()) << "a lone slash opens even without skills";
    // No skill has this name, so the popup closes, but the query still follows the typed word.
    type(u"/zz"_s);
    EXPECT_FALSE(bar.showSkillAutocomplete());
    EXPECT_EQ(bar.skillQuery(), u"zz"_s);
    // A space ends the skill name; what follows is the request, so there is nothing left to look
    // up.
    type(u"/zz "_s);
    EXPECT_TRUE(bar.skillQuery().isEmpty());

    const QString folder = state->activeTab()->currentDirectory;
    type(u"@"_s);
    EXPECT_TRUE(bar.showMCPAutocomplete());
    // A bare @ offers files as well as servers, starting from the tab's current folder.
    EXPECT_EQ(bar.browseDirectory(), folder);
    type(u"@gi"_s);
    EXPECT_EQ(bar.mcpQuery(), u"gi"_s);
    ASSERT_EQ(bar.serverMatches().size(), 1);
    bar.pickServer(bar.serverMatches().first());
    // Picking a server completes the partial "@gi" to the full name. The space added after it ends
    // the word, which closes the popup.
    EXPECT_EQ(bar.inputText(), u"@github "_s);
    EXPECT_FALSE(bar.showMCPAutocomplete());

    type(u"@a"_s);
    bar.pickFileReference(u"/p/notas.md"_s);
    EXPECT_TRUE(bar.inputText().isEmpty()) << "the @ word that opened the popup goes";
    EXPECT_EQ(bar.attachments().size(), 1);
    EXPECT_FALSE(bar.showMCPAutocomplete());
}

TEST_F(InputBar, ShellCompletionsArriveOnlyForTheTextTheyWereAskedFor)
{
    CommandCompletionEngine engine;
    InputBarServices hooks;
    hooks.completionEngine = &engine;
    // The delay runs on the manual clock, so no lookup starts until the test advances it.
    hooks.completionDelayMs = 20;
    ManualTimerSource timers;
    hooks.timers = &timers;
    // The engine answers in turn: once a later question is answered, so is every earlier one.
    const auto engineAnswered = [&] {
        engine.completions(QString(), QString(), {}, 1).waitForFinished();
        // Answers come back to the GUI thread as posted events. Without running them, an emptiness
        // check could pass while a late answer was still queued.
        drainPostedEvents();
    };
    InputBarLogic &bar = makeLogic(hooks);
    bar.setRoute(InputRoute::terminal);
    // The completion offered later is this very line, so it has to be in the history first.
    submit(u"echo primeira-linha"_s); // into the history (and the tab's shell)
    EXPECT_TRUE(sink.requests.isEmpty());

    type(u"echo pri"_s);
    type(u"echo prim"_s);
    // Two kinds of time are at work: the manual clock ends the typing delay, then real time is
    // given to the engine to answer.
    timers.advance(20ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.completions().isEmpty(); }, 5000));
    EXPECT_EQ(bar.completions().first().value, u"echo primeira-linha"_s);
    EXPECT_TRUE(bar.completionsVisible());
    // Tab returns true when it takes a completion. The first value replaces the text and the list
    // is cleared.
    EXPECT_TRUE(bar.tab());
    EXPECT_EQ(bar.inputText(), u"echo primeira-linha"_s);
    EXPECT_TRUE(bar.completions().isEmpty());

    // A lookup overtaken by a newer text never shows.
    type(u"echo pri"_s);
    timers.advance(20ms); // its lookup is asked
    type(u"/nada"_s);
    // Well past the 20 ms delay, so a lookup for the newer text would also have been asked before
    // engineAnswered() puts its own question last.
    timers.advance(200ms);
    engineAnswered();
    EXPECT_TRUE(bar.completions().isEmpty());
    bar.setRoute(InputRoute::agent);
    type(u"echo pri"_s);
    timers.advance(200ms);
    engineAnswered();
    EXPECT_TRUE(bar.completions().isEmpty()) << "the agent route never completes";
}

// ---- The widget ---------------------------------------------------------------------------

class InputBarWidget : public InputBar {
protected:
    void SetUp() override
    {
        // Comes first because the stores below need the folder and writer provided by the base
        // fixtures.
        InputBar::SetUp();
        skills = std::make_unique<SkillStore>(base, persistence->writer());
        routines = std::make_unique<RoutineStore>(base, persistence->writer());
    }
    void TearDown() override
    {
        InputBar::TearDown();
        routines.reset();
        skills.reset();
    }
    // Builds the widget over the fixture's state. Keep the returned view local to the test, so
    // that it is destroyed before TearDown() takes the state away.
    std::unique_ptr<InputBarView> makeView(InputBarServices hooks = {}, MCPManager *mcp = nullptr)
    {
        // Designated initialisers must follow the order in which the fields are declared, so a new
        // service has to be inserted at its matching place.
        InputBarView::Services services{.models = models(),
                                        .tabList = state->tabList(),
                                        .shells = state->sessionManager(),
                                        .contents = state->contents(),
                                        .settingsOpener = state->settingsOpener(),
                                        .filePicker = state->filePicker(),
                                        .sink = sink,
                                        .defaults = *defaults,
                                        .logicHooks = std::move(hooks)};
        // Replaces even an extract hook passed by the caller, so the widget tests never read
        // attached files from disk.
        services.logicHooks.extract = [](const QString &path) { return std::optional(fakeAttachment(path)); };
        services.skills = skills.get();
        services.routines = routines.get();
        services.mcp = mcp;
        // Records the drag in place of starting one, since a real drag would wait for a drop. The
        // data moves into a shared pointer because the list's elements have to be copyable.
        services.startDrag = [this](QWidget *chip, std::unique_ptr<QMimeData> data) {
            drags.append({chip, std::shared_ptr<QMimeData>(std::move(data))});
        };
        return std::make_unique<InputBarView>(services);
    }
    std::unique_ptr<SkillStore> skills;
    std::unique_ptr<RoutineStore> routines;
    // The chip drags the bar started, with what each offered.
    QList<std::pair<QPointer<QWidget>, std::shared_ptr<QMimeData>>> drags;
};

TEST_F(InputBarWidget, EveryTabKeepsItsOwnTextAndSettingsTabsHaveNoBar)
{
    auto view = makeView();
    view->resize(800, 160);
    view->show();
    // Taken as a copy, because the active id changes as soon as the next tab opens.
    const QUuid first = *state->activeTabId();
    QTest::keyClicks(view->editor(), u"primeira aba"_s);
    EXPECT_EQ(view->logic().inputText(), u"primeira aba"_s);
    view->logic().attachPaths({u"/p/a.txt"_s});

    state->openTab(TabMode::terminal, folder(u"outra"_s), true);
    EXPECT_TRUE(view->editor()->toPlainText().isEmpty());
    // logic() answers for the selected tab, so it is asked again after each switch rather than
    // kept in a reference.
    EXPECT_TRUE(view->logic().attachments().isEmpty());
    QTest::keyClicks(view->editor(), u"segunda"_s);

    state->selectTab(first);
    // The same editor is refilled from the tab's own state, so both the text and the attachment
    // have to survive the time spent on the other tab.
    EXPECT_EQ(view->editor()->toPlainText(), u"primeira aba"_s);
    EXPECT_EQ(view->logic().attachments().size(), 1);

    state->openSettingsTab();
    EXPECT_FALSE(view->isShownForActiveTab());
    EXPECT_FALSE(view->isVisible());
    state->selectTab(first);
    EXPECT_TRUE(view->isVisible());
}

// The bar follows the selected tab's record as it changes outside the bar (here its
// approval mode), and a closed tab's state goes with it: the neighbour's text shows and
// takes the keys.
TEST_F(InputBarWidget, TheBarFollowsTheSelectedTabsRecordAndItsClosing)
{
    auto view = makeView();
    view->resize(800, 160);
    view->show();
    const QUuid first = *state->activeTabId();
    QTest::keyClicks(view->editor(), u"primeira"_s);
    state->openTab(TabMode::terminal, folder(u"outra"_s), true);
    const QUuid second = *state->activeTabId();
    ASSERT_NE(second, first);
    QTest::keyClicks(view->editor(), u"segunda"_s);

    // Looks the chip up anew on each call, as the bar may have replaced it since. A missing chip
    // gives an empty text, which fails the check without a crash.
    const auto chipText = [&] {
        const auto *chip = view->findChild<QToolButton *>(u"approvalChip"_s);
        return chip ? chip->text() : QString();
    };
    // Picks a mode that differs from the current one, so the change is real whatever mode a new
    // tab starts with.
    const ApprovalMode other = state->activeTab()->approvalMode == ApprovalMode::autoReadOnly
                                   ? ApprovalMode::manualOnly
                                   : ApprovalMode::autoReadOnly;
    state->modifyActiveTab([other](TerminalTab &tab) { tab.approvalMode = other; });
    // Just the beginning is compared, which leaves the chip free to show something after the
    // mode's name.
    EXPECT_TRUE(chipText().startsWith(label(other))) << chipText().toStdString();

    state->closeTab(second, false);
    ASSERT_EQ(state->activeTabId(), first);
    EXPECT_EQ(view->editor()->toPlainText(), u"primeira"_s);
    // Typing after the close shows that the keys go to the remaining tab's logic, which seeing its
    // text alone would not prove.
    QTest::keyClicks(view->editor(), u"!"_s);
    EXPECT_EQ(view->logic().inputText(), u"primeira!"_s);
}

// Accented letters typed quickly were lost: a dead key's composition arrives as input
// method events, a remapped key as a key event with only its text.
TEST_F(InputBarWidget, ComposedAndRemappedLettersReachTheBar)
{
    ManualTimerSource timers;
    InputBarServices hooks;
    hooks.timers = &timers;
    auto view = makeView(hooks);
    view->show();
    GrowingTextEditor *editor = view->editor();
    editor->setFocus();
    // Imitates a dead key in two events: the first shows the bare accent as provisional text, the
    // second clears it and commits the finished letter.
    const auto compose = [&](const QString &preedit, const QString &commit) {
        QInputMethodEvent start(preedit, {});
        QCoreApplication::sendEvent(editor, &start);
        QInputMethodEvent done;
        done.setCommitString(commit);
        QCoreApplication::sendEvent(editor, &done);
    };
    const auto remapped = [&](const QString &text) {
        // Key code 0 means that no known key is named, so the letter can be taken from the event's
        // text alone.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(editor, &release);
    };
    QTest::keyClicks(editor, u"a"_s);
    remapped(u"ç"_s);
    compose(u"~"_s, u"ã"_s);
    QTest::keyClicks(editor, u"o j"_s);
    compose(u"´"_s, u"á"_s);
    remapped(u"ç"_s);
    remapped(u"ç"_s);
    // Forces a redraw in the middle of the word. If the bar put older text back into the editor,
    // the letters typed so far would be lost.
    timers.advance(200ms); // the bar redraws once the keys pause
    remapped(u"é"_s);
    // In order: a, ç, ã, then "o j", á, ç, ç and é. The editor and the logic are both checked,
    // since a letter could reach one and miss the other.
    EXPECT_EQ(editor->toPlainText(), u"ação jáççé"_s);
    EXPECT_EQ(view->logic().inputText(), u"ação jáççé"_s);
}

TEST_F(InputBarWidget, KeysOfTheEditorReachTheBar)
{
    auto view = makeView();
    view->show();
    view->logic().setRoute(InputRoute::agent);
    GrowingTextEditor *editor = view->editor();
    QTest::keyClicks(editor, u"linha um"_s);
    // Shift+Return breaks the line, while Return alone submits, as the single request further down
    // shows.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor, u"dois"_s);
    EXPECT_EQ(view->logic().inputText(), u"linha um\ndois"_s);
    QTest::keyClick(editor, Qt::Key_Up); // two lines: the caret moves, no history
    EXPECT_EQ(view->logic().inputText(), u"linha um\ndois"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(sink.requests.size(), 1);
    EXPECT_EQ(sink.requests[0].text, u"linha um\ndois"_s);
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    // The editor is empty after the submission, so Up now recalls the last request, with its line
    // break intact.
    QTest::keyClick(editor, Qt::Key_Up);
    EXPECT_EQ(editor->toPlainText(), u"linha um\ndois"_s);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->toPlainText(), u"\t"_s) << "without completions Tab types itself";

    // While the agent runs the bar offers stop and queue.
    auto agent = state->agents().ensure(*state->activeTabId());
    // Sets the phase directly, so the bar sees a running agent without a real run.
    AgentSessionTestAccess::setPhase(*agent, AgentPhase::running);
    auto *stop = view->findChild<QToolButton *>(u"stopButton"_s);
    ASSERT_NE(stop, nullptr);
    // click() does nothing on a disabled button, so the count also shows that stop is enabled
    // during a run.
    stop->click();
    EXPECT_EQ(sink.cancels, 1);
}

TEST_F(InputBarWidget, SlashOffersTheSkillsAndRunsRoutinesThroughTheQueue)
{
    // The three prompts cover the preview's cases: one with two parameters, one of 61 characters
    // that is cut to 60 plus "...", and one of exactly 60 that stays whole.
    ASSERT_TRUE(skills->add(Skill::create(u"deploy"_s, u"Suba o serviço em {{ambiente}} na porta {{porta}}."_s,
                                          u"cloud.fill"_s)));
    ASSERT_TRUE(skills->add(Skill::create(u"redeploy"_s, QString(61, u'r'), u"bolt.fill"_s)));
    ASSERT_TRUE(skills->add(Skill::create(u"git"_s, QString(60, u'g'), u"bolt.fill"_s)));
    QList<Routine> started;
    ManualTimerSource timers;
    InputBarServices hooks;
    hooks.timers = &timers;
    hooks.startRoutine = [&](const Routine &routine) { started.append(routine); };
    auto view = makeView(hooks);
    view->resize(800, 300);
    view->show();
    view->logic().setRoute(InputRoute::agent);
    auto *list = view->findChild<SkillAutocompleteView *>();
    ASSERT_NE(list, nullptr);
    // Typing redraws the bar after a short pause.
    const auto settle = [&] { timers.advance(200ms); };
    const auto rowTexts = [&](const char *name) {
        QCoreApplication::processEvents(); // rows added to a shown list show on the next turn
        QStringList texts;
        for (QLabel *label : list->findChildren<QLabel *>(QString::fromLatin1(name)))
            if (label->isVisibleTo(list))
                texts.append(label->text());
        return texts;
    };

    QTest::keyClicks(view->editor(), u"/"_s);
    settle();
    EXPECT_TRUE(list->isVisible());
    // The rows are sorted by name and not by the order in which the skills were added.
    EXPECT_EQ(rowTexts("skillName"), (QStringList{u"/deploy"_s, u"/git"_s, u"/redeploy"_s}));
    EXPECT_EQ(list->selectedIndex(), 0);
    EXPECT_EQ(rowTexts("skillPreview"),
              (QStringList{u"Suba o serviço em {{ambiente}} na porta {{porta}}."_s, QString(60, u'g'),
                           QString(60, u'r') + u"..."_s}));
    // One entry for three skills: those without parameters show no count at all.
    EXPECT_EQ(rowTexts("skillParameterCount"), QStringList{u"2 param"_s});

    QTest::keyClicks(view->editor(), u"dep"_s);
    settle();
    // The query matches inside a name as well, so "dep" keeps "redeploy" and drops "git".
    EXPECT_EQ(rowTexts("skillName"), (QStringList{u"/deploy"_s, u"/redeploy"_s}));
    // A skill saved elsewhere while the list is open shows at once.
    ASSERT_TRUE(skills->add(Skill::create(u"deps"_s, u"Liste as dependências."_s, u"cube.fill"_s)));
    // No settle() before this check: a change in the store has to redraw the list without waiting
    // for the typing pause.
    EXPECT_EQ(rowTexts("skillName"), (QStringList{u"/deploy"_s, u"/deps"_s, u"/redeploy"_s}));
    QTest::keyClicks(view->editor(), u"zz"_s);
    settle();
    EXPECT_FALSE(list->isVisible()) << "no match draws nothing";

    view->logic().setInputText(u"/dep"_s);
    settle();
    QList<QWidget *> rows;
    for (QWidget *row : list->findChildren<QWidget *>(u"skillRow"_s))
        if (row->isVisibleTo(list)) // replaced rows are hidden until they go
            rows.append(row);
    // For "/dep" the rows are deploy, deps and redeploy, so index 1 is deps. value() gives null
    // when the row is missing, which the assertion below catches.
    QWidget *second = rows.value(1);
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton);
    // The space after the name ends the query, which closes the list and leaves the caret ready
    // for the request.
    EXPECT_EQ(view->editor()->toPlainText(), u"/deps "_s);
    EXPECT_FALSE(list->isVisible());
    QTest::keyClicks(view->editor(), u"do backend"_s);
    QTest::keyClick(view->editor(), Qt::Key_Return);
    ASSERT_EQ(sink.requests.size(), 1);
    EXPECT_EQ(sink.requests[0].text, u"[SKILL: deps] Liste as dependências.\n\nUser request: do backend"_s);

    // "/" and a stored routine's slug starts that routine.
    view->logic().setInputText(u"/preparar-entrega-para-revisao agora"_s);
    view->logic().submit();
    ASSERT_EQ(started.size(), 1);
    // Identifies the routine by its position in the store, so the slug typed above has to stay
    // that of the third one.
    EXPECT_EQ(started[0].id, routines->routines().at(2).id);
    EXPECT_EQ(sink.requests.size(), 1);
}

// The @-popup's MCP rows show what the manager says of each server, and follow it.
TEST_F(InputBarWidget, TheAtPopupShowsEachServersStatusAsItChanges)
{
    const QString node = QStandardPaths::findExecutable(u"node"_s);
    const QString peer = QStringLiteral(ORV_TEST_SOURCE_DIR "/tests/support/whatsapp-peer");
    if (node.isEmpty() || !QFileInfo::exists(peer + u"/node_modules/@modelcontextprotocol/sdk"_s))
        GTEST_SKIP() << "scripts/test installs tests/support/whatsapp-peer";
    const auto server = [](const QString &name, const QString &command, const QStringList &args) {
        MCPServerConfig config;
        config.name = name;
        config.command = command;
        config.args = args;
        return config;
    };
    // One server for each outcome: a working one, a program that does not exist, a process that
    // runs but never answers, and one that is not started.
    const QList<MCPServerConfig> servers{server(u"chatrelay"_s, node, {peer + u"/mcp-server.mjs"_s}),
                                         server(u"quebrado"_s, root.filePath(u"sem-programa"_s), {}),
                                         server(u"lento"_s, node, {u"-e"_s, u"setInterval(() => {}, 1000)"_s}),
                                         server(u"parado"_s, u"true"_s, {})};
    InMemorySecretStore secrets;
    MCPManager mcp(secrets);
    InputBarServices hooks;
    hooks.mcpServers = [servers] { return servers; };
    auto view = makeView(hooks, &mcp);
    view->resize(800, 600);
    view->show();
    QTest::keyClicks(view->editor(), u"@"_s);
    const auto rows = [&] {
        QList<QWidget *> shown;
        for (QWidget *row : view->findChildren<QWidget *>(u"mcpServerRow"_s))
            if (row->isVisibleTo(view.get())) // replaced rows are hidden until they go
                shown.append(row);
        return shown;
    };
    const auto status = [](QWidget *row) {
        // A dash stands for a row without a status label, so it cannot be mistaken for a label
        // with empty text.
        auto *label = row->findChild<QLabel *>(u"atEntryTrailing"_s);
        return label ? label->text() : u"-"_s;
    };
    const auto statuses = [&] {
        QStringList texts;
        for (QWidget *row : rows())
            texts.append(status(row));
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 4; }, 5000));
    EXPECT_EQ(statuses(), (QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s})) << "no status recorded yet";

    // Starts the first three and leaves "parado" out, so its row has to keep the dash while the
    // others change.
    mcp.startServers(servers.mid(0, 3));
    const QStringList started{u"3 tools"_s, u"erro"_s, u"..."_s, u"-"_s};
    // The three servers settle at different speeds, so the whole list is awaited at once. The long
    // limit leaves time for real processes to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses() == started; }, 20000)) << statuses().join(u", "_s).toStdString();
    // What is painted, in the colour's hue (small text is blended with the background): a
    // colour set on the label's palette alone was lost under the row's style sheet.
    const auto paintedHues = [&](int row) {
        QList<int> hues;
        const QImage image = rows().value(row)->findChild<QLabel *>(u"atEntryTrailing"_s)->grab().toImage();
        // Skips pixels of low saturation, such as grey ones, because their hue says nothing about
        // the text's colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor pixel = image.pixelColor(x, y); pixel.hsvSaturation() > 80)
                    hues.append(pixel.hsvHue());
        return hues;
    };
    const auto paints = [&](int row, const QColor &colour) {
        const QList<int> hues = paintedHues(row);
        return std::any_of(hues.begin(), hues.end(), [&](int hue) {
            // Hue is a circle of 360 degrees, so the shorter way round counts: 355 and 5 differ by
            // 350 one way and by 10 the other, which is a match.
            const int d = std::abs(hue - colour.hsvHue());
            return std::min(d, 360 - d) < 20;
        });
    };
    EXPECT_TRUE(paints(0, AgentViewKit::namedColor(u"green"_s)));
    EXPECT_TRUE(paints(1, AgentViewKit::namedColor(u"red"_s)));
    EXPECT_TRUE(paints(2, AgentViewKit::namedColor(u"yellow"_s)));

    mcp.stopAll();
    // Waits for the first row alone, as that is the one whose colour is checked next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses().value(0) == u"off"_s; }, 10000))
        << statuses().join(u", "_s).toStdString();
    EXPECT_TRUE(paintedHues(0).isEmpty()) << "off is grey";
}

// Dragged out, a chip offers its file on disk (a drop anywhere copies the file itself);
// a move shorter than the drag distance, or a press on the remove button, starts nothing.
TEST_F(InputBarWidget, AnAttachmentChipIsDraggedOutAsItsFile)
{
    const QString path = root.filePath(u"notas da reunião.md"_s);
    const auto data = attachmentDragData(fakeAttachment(path));
    // A file list is the one format offered, so a drop target cannot choose the attachment's text
    // instead of the file.
    EXPECT_EQ(data->formats(), QStringList{u"text/uri-list"_s});
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});

    auto view = makeView();
    view->resize(800, 200);
    view->show();
    view->logic().attachPaths({path});
    auto *chip = view->findChild<QWidget *>(u"attachmentChip"_s);
    ASSERT_NE(chip, nullptr);
    auto *name = chip->findChild<QLabel *>(u"pillText"_s);
    ASSERT_NE(name, nullptr);
    // Measured in the label's own coordinates; the press and the moves are sent to this label and
    // not to the chip around it.
    const QPoint at = name->rect().center();
    const auto move = [](QWidget *target, const QPoint &to) {
        // In a move no button changes, so the first button value is empty, while the second says
        // the left one is still held down. That held button is what makes the move part of a drag.
        QMouseEvent event(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    const int distance = QApplication::startDragDistance();

    QTest::mousePress(name, Qt::LeftButton, {}, at);
    // Half the distance has to count as an unsteady click.
    move(name, at + QPoint(distance / 2, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(drags.isEmpty()) << "a short move is still a press";
    move(name, at + QPoint(distance + 1, 0));
    // The drag may begin after the move event has returned, so the test waits for it to be
    // recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drags.isEmpty(); }, 2000));
    QTest::mouseRelease(name, Qt::LeftButton, {}, at);
    ASSERT_EQ(drags.size(), 1);
    // The label received the mouse events, but the drag has to be reported for the whole chip.
    EXPECT_EQ(drags[0].first, chip);
    EXPECT_EQ(drags[0].second->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});

    auto *remove = chip->findChild<QToolButton *>();
    ASSERT_NE(remove, nullptr);
    QTest::mousePress(remove, Qt::LeftButton);
    // Far enough to be a drag anywhere else on the chip, so it is the starting place alone that
    // rules one out.
    move(remove, remove->rect().center() + QPoint(distance + 4, 0));
    QTest::mouseRelease(remove, Qt::LeftButton);
    QCoreApplication::processEvents();
    // Still the one drag recorded from the label.
    EXPECT_EQ(drags.size(), 1);
}

} // namespace
} // namespace orv::test
