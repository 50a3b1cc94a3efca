// The plan checklist: its rules from values, and the view offscreen (what details hide,
// what is read aloud, which rows open, where "Ir para pasta" leads).
#include "app/AppStateFixture.h"
#include "support/RecordingTabOperations.h"
#include "ui/agent/AgentPlanChecklistLogic.h"
#include "ui/agent/AgentPlanChecklistView.h"
#include "ui/agent/VerificationLevelsView.h"
#include "ui/base/ElidedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace orv::test {

namespace L = AgentPlanChecklistLogic;

namespace {

// Each call makes a fresh id, so two steps built alike are still told apart by code that keys on
// the id, such as the view's set of opened rows. Fields not set here keep the defaults of
// ExecutionStep, and a test adds just the ones its case depends on.
ExecutionStep step(ExecutionStepStatus status, QString title = u"passo"_s)
{
    ExecutionStep s;
    s.id = QUuid::createUuid();
    s.title = std::move(title);
    s.status = status;
    return s;
}

// Takes the list by value and moves it in. Steps the caller passed by name are copied with their
// ids, so a test can later compare its own step's id with what the view reports.
ExecutionPlan planOf(QList<ExecutionStep> steps)
{
    ExecutionPlan plan;
    plan.id = QUuid::createUuid();
    plan.steps = std::move(steps);
    return plan;
}

// The criterion id is what ties this result to a SuccessCriterion, so the string must match the
// criterion's id exactly.
CriterionResult result(const QString &id, CriterionVerificationStatus status)
{
    CriterionResult r;
    r.criterionId = id;
    r.verificationStatus = status;
    return r;
}

} // namespace

// Works on plain values, with no AppState and no widget, so a failure here points at the rules and
// not at the drawing. The later tests check that the view follows the same rules.
TEST(AgentPlanChecklistLogic, DecidesWhatTheChecklistShows)
{
    using S = ExecutionStepStatus;
    // The unsuccessful text is optional because having nothing to report is nullopt, not a text
    // that says zero. The remaining texts are present in each row, even for a plan with no steps.
    struct ProgressCase {
        const char *name;
        QList<S> statuses;
        QString summary;
        QString symbol;
        std::optional<QString> unsuccessful;
        QString spoken;
    };
    // Finished and successful are counted apart. Failed plus rolled back gives 2 finished of 2, so
    // the symbol is the checked one, and also 2 unsuccessful. Skipped plus completed gives 2/2
    // with 1 unsuccessful. With one verified, one running and one planned step only the first is
    // finished, so the text is 1/3 and the symbol stays unchecked.
    const ProgressCase progressCases[] = {
        {"no steps count as all finished", {}, u"0/0"_s, u"checklist.checked"_s, std::nullopt,
         u"Plano do agente, 0 de 0 passos finalizados"_s},
        {"failed and rolled back are two unsuccessful", {S::failed, S::rolledBack}, u"2/2"_s, u"checklist.checked"_s,
         u"2 sem sucesso"_s, u"Plano do agente, 2 de 2 passos finalizados"_s},
        {"running and planned are not finished", {S::completedVerified, S::running, S::planned}, u"1/3"_s,
         u"checklist"_s, std::nullopt, u"Plano do agente, 1 de 3 passos finalizados"_s},
        {"skipped finishes without success", {S::skipped, S::completed}, u"2/2"_s, u"checklist.checked"_s,
         u"1 sem sucesso"_s, u"Plano do agente, 2 de 2 passos finalizados"_s},
    };
    for (const ProgressCase &c : progressCases) {
        // The same expectations run for each row of the table, so the trace adds the row's name to
        // a failure message.
        SCOPED_TRACE(c.name);
        QList<ExecutionStep> steps;
        for (S status : c.statuses)
            steps << step(status);
        // The four texts are read from one progress value, so the visible summary and the spoken
        // label must agree on the counts.
        const auto progress = planOf(steps).progress();
        EXPECT_EQ(L::summaryText(progress), c.summary);
        EXPECT_EQ(L::summarySymbol(progress), c.symbol);
        EXPECT_EQ(L::unsuccessfulText(progress), c.unsuccessful);
        EXPECT_EQ(L::accessibilityLabel(progress), c.spoken);
    }

    // A criterion takes the first result for its id; none without a verdict or a match.
    PlanVerdict verdict;
    // The id "a" appears twice with opposite verdicts, passed first. The label "verificado" below
    // can come only from the first entry; a lookup that let the last one win would report the
    // failure.
    verdict.evidence = {result(u"b"_s, CriterionVerificationStatus::skipped),
                        result(u"a"_s, CriterionVerificationStatus::passed),
                        result(u"a"_s, CriterionVerificationStatus::failed)};
    EXPECT_EQ(L::criterionLook(L::criterionResult(u"a"_s, verdict)).label, u"verificado"_s);
    EXPECT_EQ(L::criterionLook(L::criterionResult(u"b"_s, verdict)).label, u"ignorado"_s);
    // The id "c" has no evidence although a verdict exists. The whole look is compared, so symbol
    // and colour are fixed along with the word.
    EXPECT_EQ(L::criterionLook(L::criterionResult(u"c"_s, verdict)), (Look{u"circle"_s, u"pendente"_s, u"secondary"_s}));
    // The id "a" has evidence in the verdict above, but with no verdict passed in there is no
    // result to give.
    EXPECT_FALSE(L::criterionResult(u"a"_s, std::nullopt));
    EXPECT_EQ(L::criterionLook(result(u"x"_s, CriterionVerificationStatus::awaitingConfirmation)).label,
              u"aguardando confirmação"_s);

    // The error is optional so that no message and an empty message are two different cases: the
    // first leaves the row closed, the second lets it open.
    struct ExpandCase {
        const char *name;
        QString detail;
        QString output;
        std::optional<QString> error;
        bool verificationDetail;
        bool expands;
    };
    // Detail, output and error each open the row alone. A verification detail alone does not,
    // which the view test further down repeats with a real click.
    const ExpandCase expandCases[] = {
        {"nothing to show", {}, {}, std::nullopt, false, false},
        {"only a verification detail", {}, {}, std::nullopt, true, false},
        {"an empty error message counts", {}, {}, u""_s, false, true},
        {"a detail", u"d"_s, {}, std::nullopt, false, true},
        {"an output", {}, u"o"_s, std::nullopt, false, true},
    };
    for (const ExpandCase &c : expandCases) {
        SCOPED_TRACE(c.name);
        ExecutionStep s = step(S::completed);
        s.detail = c.detail;
        s.output = c.output;
        s.errorMessage = c.error;
        if (c.verificationDetail)
            s.verification = StepVerification{StepVerification::Status::verified, u"ok"_s, {}};
        EXPECT_EQ(L::canExpand(s), c.expands);
    }

    // One step serves both checks and just its status changes from running to skipped. The path is
    // the same, so the status alone flips the answer.
    ExecutionStep touched = step(S::running);
    touched.affectedPaths = {u"/a/b/c.txt"_s};
    EXPECT_FALSE(L::showsGoToFolder(touched)) << "a running step never offers the folder";
    touched.status = S::skipped;
    EXPECT_TRUE(L::showsGoToFolder(touched));
    EXPECT_EQ(L::parentFolder(u"/a/b/c.txt"_s), u"/a/b"_s);
    // A trailing slash is dropped before the last component is cut: "/a/b/" becomes "/a", not
    // "/a/b". A file directly under the root gives "/" and not an empty string, which the next
    // check holds.
    EXPECT_EQ(L::parentFolder(u"/a/b/"_s), u"/a"_s);
    EXPECT_EQ(L::parentFolder(u"/c.txt"_s), u"/"_s);

    // Shell steps pair with the guard's answers in order; other steps keep their own risk.
    ExecutionStep tool = step(S::planned);
    // The kind is set on this step alone; the two after it keep the default kind, which the
    // pairing below treats as shell. The tool call stands first in the plan so that its index and
    // the guard's index drift apart.
    tool.kind = ExecutionStepKind::toolCall;
    tool.risk = RiskLevel::medium;
    ExecutionStep ls = step(S::planned);
    ls.risk = RiskLevel::low;
    ExecutionStep rm = step(S::planned);
    rm.risk = RiskLevel::low;
    // Two answers for a plan of three steps. Pairing by plan position would give the tool call the
    // answer for "ls" and the "ls" step the blocked one, leaving "rm" with none.
    const QList<CommandGuard::GuardResult> guard = {{u"ls"_s, RiskLevel::readOnly, false, false, {}},
                                                    {u"rm -rf /"_s, RiskLevel::blocked, true, true, u"x"_s}};
    // The tool call uses up no answer and keeps medium. For "ls" the step says low and the guard
    // read-only, and low comes out; for "rm" the step says low and the guard blocked, and blocked
    // comes out. In both pairs the higher risk is kept, so an answer from the guard does not lower
    // a badge.
    EXPECT_EQ(L::stepBadgeRisks(planOf({tool, ls, rm}), guard),
              (QList<RiskLevel>{RiskLevel::medium, RiskLevel::low, RiskLevel::blocked}));
    // With an empty guard list the shell step falls back to its own risk, so the result still has
    // one entry for the step.
    EXPECT_EQ(L::stepBadgeRisks(planOf({ls}), {}), QList<RiskLevel>{RiskLevel::low});

    using O = LeveledVerdict::Outcome;
    // The spoken label is the level's name, a colon, the outcome and a full stop, followed by a
    // space and the detail.
    EXPECT_EQ(L::levelAccessibilityLabel({VerificationLevel::execution, O::met, u"rodou"_s, {}}),
              u"Executou: sim. rodou"_s);
    // An empty detail leaves the space after the full stop in place. The comparison is exact, so
    // trimming the label would fail here.
    EXPECT_EQ(L::levelAccessibilityLabel({VerificationLevel::state, O::notMet, {}, {}}), u"Mudou o estado: não. "_s);
    EXPECT_EQ(L::levelAccessibilityLabel({VerificationLevel::objective, O::unknown, u"?"_s, {}}),
              u"Resolveu o pedido: não dá para afirmar. ?"_s);
    EXPECT_EQ(L::outcomeLook(O::unknown).symbol, u"questionmark.circle"_s);
}

// The tests in this fixture run the view against a real AppState. Each view is a local of its test
// and is built on the state's tab operations, so it is gone before TearDown releases the state.
class AgentPlanChecklist : public AppStateTest {
protected:
    // The base set-up has to run before start(), which builds the state on what the base fixture
    // prepared.
    void SetUp() override
    {
        AppStateTest::SetUp();
        state = start();
    }
    // Undoes SetUp in reverse: the state goes first, while the base fixture it was started from is
    // still in place.
    void TearDown() override
    {
        state.reset();
        AppStateTest::TearDown();
    }
    // Collects what a user could read. isVisibleTo(&root) is false for a label with a hidden
    // ancestor below the root, so texts in closed parts are left out, and the answer does not
    // depend on the root window itself being on screen.
    static QStringList texts(const QWidget &root)
    {
        QStringList out;
        for (const QLabel *label : root.findChildren<QLabel *>())
            if (label->isVisibleTo(&root) && !label->text().isEmpty())
                out << label->text();
        return out;
    }
    std::unique_ptr<AppState> state;
};

// Three rounds of inputs go to one view: details on, details off, then a verdict with nothing but
// its status to show. The view is updated through setInputs each time, so the test also covers
// removing parts that were drawn before.
TEST_F(AgentPlanChecklist, DetailsHideAnalysisAndCriteriaButNeverTheVerdict)
{
    AgentPlanChecklistView::Inputs inputs;
    // Both statuses count as finished and as unsuccessful, which gives "2 de 2" in the spoken name
    // and "2 sem sucesso" among the labels.
    inputs.executionPlan = planOf({step(ExecutionStepStatus::failed), step(ExecutionStepStatus::rolledBack)});
    // One default observed fact is enough for the count of 1 in the evidence text. The risk entry
    // is there to prove that it does not reach a label.
    inputs.analysis = PlanAnalysis{u"limpar caches"_s, u"~/.cache"_s, {ObservedFact{}}, {u"risco"_s}};
    SuccessCriterion criterion;
    criterion.id = u"c1"_s;
    criterion.description = u"cache vazio"_s;
    inputs.criteria = {criterion};
    PlanVerdict verdict;
    verdict.status = PlanVerdict::Status::partial;
    // The evidence carries the criterion's id, which is why the row reads "falhou". With another
    // id the row would read as pending.
    verdict.evidence = {result(u"c1"_s, CriterionVerificationStatus::failed)};
    verdict.unmet = {u"cache ainda existe"_s};
    verdict.levels = {{VerificationLevel::execution, LeveledVerdict::Outcome::met, u"rodou"_s, {}}};
    inputs.verdict = verdict;

    AgentPlanChecklistView view(state->tabOperations(), inputs);
    view.show();
    EXPECT_EQ(view.accessibleName(), u"Plano do agente, 2 de 2 passos finalizados"_s);
    // A snapshot of the texts under the first inputs. It does not follow later changes, so the
    // checks after setInputs search the widget tree again.
    QStringList shown = texts(view);
    EXPECT_TRUE(shown.contains(u"2 sem sucesso"_s));
    EXPECT_TRUE(shown.contains(u"1 evidência(s) observada(s)"_s));
    EXPECT_FALSE(shown.contains(u"risco"_s)) << "risks are not shown";
    EXPECT_TRUE(shown.contains(u"obrigatório"_s));
    EXPECT_EQ(view.findChild<QWidget *>(u"criterionRow"_s)->accessibleName(), u"cache vazio, falhou"_s);
    EXPECT_EQ(view.findChild<QWidget *>(u"checklistVerdict"_s)->accessibleName(), u"Veredito: Parcialmente concluído"_s);
    EXPECT_TRUE(shown.contains(u"• cache ainda existe"_s));
    EXPECT_EQ(view.findChild<QWidget *>(u"verificationLevel"_s)->accessibleName(), u"Executou: sim. rodou"_s);

    // Just the flag changes; analysis, criteria and verdict are still in the inputs. The sections
    // must go because of the flag and not because their data is absent.
    inputs.showsDetails = false;
    view.setInputs(inputs);
    // Lets events posted by the update run before the tree is searched, so that the checks see the
    // settled view.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QWidget *>(u"checklistAnalysis"_s), nullptr);
    EXPECT_EQ(view.findChild<QWidget *>(u"checklistCriteria"_s), nullptr);
    ASSERT_NE(view.findChild<QWidget *>(u"checklistVerdict"_s), nullptr);

    // An empty levels list and no unmet entries leave only the title in the card.
    verdict.levels.clear();
    verdict.unmet.clear();
    // The inputs hold their own copy of the verdict, so clearing the lists on the local one
    // changes nothing until it is assigned again.
    inputs.verdict = verdict;
    view.setInputs(inputs);
    QCoreApplication::processEvents();
    // An empty list of levels must create no widget at all, not an empty one, and the same holds
    // for the unmet label.
    EXPECT_EQ(view.findChild<VerificationLevelsView *>(), nullptr);
    EXPECT_EQ(view.findChild<QLabel *>(u"verdictUnmet"_s), nullptr);
}

// Checks both halves of the row state: which rows a click can open, and that the view keeps the
// opened ones by step id when it is given new inputs.
TEST_F(AgentPlanChecklist, RowsOpenOnlyWithSomethingToShowAndStayOpenAcrossNewInputs)
{
    ExecutionStep withOutput = step(ExecutionStepStatus::completed, u"ls"_s);
    withOutput.output = u"a.txt\nb.txt"_s;
    ExecutionStep verifiedOnly = step(ExecutionStepStatus::completedVerified, u"check"_s);
    // This step has neither detail, output nor error, so canExpand is false for it although its
    // verification has a text.
    verifiedOnly.verification = StepVerification{StepVerification::Status::verified, u"existe"_s, {}};
    AgentPlanChecklistView::Inputs inputs;
    inputs.executionPlan = planOf({withOutput, verifiedOnly});
    AgentPlanChecklistView view(state->tabOperations(), inputs);
    view.show();

    const auto lines = view.findChildren<QAbstractButton *>(u"checklistStepLine"_s);
    // The lines are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(lines.size(), 2);
    // The spoken name holds the position counted from 1, the title and the status name. It also
    // confirms that the first button found belongs to the first step.
    EXPECT_EQ(lines[0]->accessibleName(), u"1, ls, "_s + displayName(withOutput.status));
    // The row that cannot open is clicked while no row is open, so an empty set shows that this
    // click did nothing.
    lines[1]->click();
    EXPECT_TRUE(view.expandedStepIds().isEmpty()) << "a verification detail alone does not open the row";
    lines[0]->click();
    EXPECT_EQ(view.expandedStepIds(), QSet<QUuid>{withOutput.id});

    // The other step changes, so the inputs really differ while both ids stay the same. The
    // buttons found earlier are not used after setInputs, as an update may replace the row
    // widgets.
    inputs.executionPlan.steps[1].status = ExecutionStepStatus::failed;
    view.setInputs(inputs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(texts(view).contains(u"a.txt\nb.txt"_s)) << "the opened row survives new inputs";
}

// A blocked step showed only "Bloqueado": the guard's reason was hidden in a row that
// could not even be opened.
TEST_F(AgentPlanChecklist, ABlockedOrFailedRowSaysWhyWithoutBeingOpened)
{
    ExecutionStep blocked = step(ExecutionStepStatus::blocked, u"rm -rf /"_s);
    // A blocked step carries its reason in the error message, and rowError returns it unchanged.
    blocked.errorMessage = u"BLOQUEADO: Comando destrutivo com privilégios de administrador."_s;
    ExecutionStep failed = step(ExecutionStepStatus::failed, u"make"_s);
    // This step has no error message, so its reason has to come from the verification's text.
    failed.verification = StepVerification{StepVerification::Status::failed, u"make: *** Error 2"_s, {}};
    ExecutionStep fine = step(ExecutionStepStatus::completed, u"ls"_s);
    // A completed step with a message is the counter-example: rowError gives nothing for it, so
    // having a message is not enough and the status decides.
    fine.errorMessage = u"aviso"_s;
    EXPECT_EQ(L::rowError(blocked), blocked.errorMessage);
    EXPECT_EQ(L::rowError(failed), u"make: *** Error 2"_s);
    EXPECT_EQ(L::rowError(fine), std::nullopt);

    AgentPlanChecklistView::Inputs inputs;
    inputs.executionPlan = planOf({blocked, failed, fine});
    AgentPlanChecklistView view(state->tabOperations(), inputs);
    view.show();
    QStringList shown;
    for (const QLabel *label : view.findChildren<QLabel *>(u"checklistStepError"_s))
        shown.append(label->text());
    // Three steps give two error labels, one for the blocked and one for the failed row. The empty
    // set below shows that neither needed opening.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(view.expandedStepIds().isEmpty());
}

// A step skipped after a failure showed only "Ignorado" and, opened, the plan's own
// reason for it: why it never ran was nowhere on its row.
TEST_F(AgentPlanChecklist, AStepThatNeverRanSaysWhyWithoutBeingOpened)
{
    const QString why = u"Não executado porque um passo obrigatório anterior falhou."_s;
    ExecutionStep skipped = step(ExecutionStepStatus::skipped, u"echo depois"_s);
    // The plan's own detail is set to a different text, so the note can equal the reason only if
    // it is read from the verification.
    skipped.detail = u"avisar o fim"_s;
    skipped.verification = StepVerification{StepVerification::Status::skipped, why, {}};
    // The step's status is cancelled while its verification says skipped. It gets a note all the
    // same, like the skipped step.
    ExecutionStep cancelled = step(ExecutionStepStatus::cancelled, u"sleep 5"_s);
    cancelled.verification = StepVerification{StepVerification::Status::skipped, u"Execução cancelada pelo usuário."_s, {}};
    ExecutionStep done = step(ExecutionStepStatus::completedUnverified, u"ls"_s);
    // It has a verification text too, but the step ran, so that text must not turn into a note.
    done.verification = StepVerification{StepVerification::Status::unverified, u"critérios depois"_s, {}};
    EXPECT_EQ(L::rowNote(skipped), why);
    EXPECT_EQ(L::rowNote(cancelled), u"Execução cancelada pelo usuário."_s);
    EXPECT_EQ(L::rowNote(done), std::nullopt) << "a step that ran has its detail, not a note";
    EXPECT_EQ(L::rowError(skipped), std::nullopt) << "a skipped step is no error";

    AgentPlanChecklistView::Inputs inputs;
    inputs.executionPlan = planOf({skipped, cancelled, done});
    AgentPlanChecklistView view(state->tabOperations(), inputs);
    view.show();
    QStringList notes;
    // The full text is compared because the drawn text may be shortened to the row's width, which
    // would tie the test to the layout.
    for (const ElidedLabel *label : view.findChildren<ElidedLabel *>(u"checklistStepNote"_s))
        notes.append(label->fullText());
    // The notes come in plan order, and the step that ran adds no label between or after them.
    EXPECT_EQ(notes, (QStringList{why, u"Execução cancelada pelo usuário."_s}));
    QStringList statuses;
    for (const QLabel *label : view.findChildren<QLabel *>(u"checklistStepStatus"_s))
        statuses.append(label->text());
    EXPECT_EQ(statuses.first(), u"Ignorado"_s);
}

// Follows the button through the real AppState to the tab it opens, and checks that a repeated
// press adds no tab.
TEST_F(AgentPlanChecklist, GoToFolderOpensTheExplorerOnTheFirstPathsFolder)
{
    // The folder is created on disk under the fixture's root, so the explorer is sent to a
    // directory that exists.
    const QString folder = root.filePath(u"proj/src"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    ExecutionStep running = step(ExecutionStepStatus::running);
    // It has a path like the finished step, so if the status were ignored there would be two
    // buttons below.
    running.affectedPaths = {folder + u"/x.txt"_s};
    ExecutionStep written = step(ExecutionStepStatus::completed);
    // The two paths lie in different folders. The tab must land in proj/src, the folder of the
    // first, and not in the root that holds the second.
    written.affectedPaths = {folder + u"/main.cpp"_s, root.filePath(u"other.txt"_s)};
    AgentPlanChecklistView::Inputs inputs;
    inputs.executionPlan = planOf({running, written});
    AgentPlanChecklistView view(state->tabOperations(), inputs);
    view.show();

    const auto buttons = view.findChildren<QToolButton *>(u"goToFolder"_s);
    ASSERT_EQ(buttons.size(), 1) << "only the finished step offers its folder";
    // The tooltip names the whole file path, while the click leads to the folder that contains it.
    EXPECT_EQ(buttons[0]->toolTip(), folder + u"/main.cpp"_s);
    buttons[0]->click();
    const auto tab = state->activeTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->tabMode, TabMode::explorer);
    EXPECT_EQ(tab->currentDirectory, folder);
    // Counted after the first press, so whatever that press added is already included and the
    // second must leave the number unchanged.
    const qsizetype tabs = state->tabs().size();
    buttons[0]->click();
    EXPECT_EQ(state->tabs().size(), tabs) << "a second press selects the same explorer tab";
}

// The view needs only the tab operations: its folder button asks for an explorer tab on
// the folder, one that may be the tab already open there, and drawing asks for nothing.
TEST(AgentPlanChecklistView, GoToFolderAsksTheTabOperationsForTheExplorerThere)
{
    // Records calls as text in place of a real AppState, which is why this is a plain TEST without
    // the fixture. The paths below need not exist, as no explorer is opened.
    RecordingTabOperations tabs;
    ExecutionStep written = step(ExecutionStepStatus::completed);
    written.affectedPaths = {u"/proj/src/main.cpp"_s, u"/outro/a.txt"_s};
    AgentPlanChecklistView::Inputs inputs;
    inputs.executionPlan = planOf({written});
    AgentPlanChecklistView view(tabs, inputs);
    view.show();
    auto *go = view.findChild<QToolButton *>(u"goToFolder"_s);
    ASSERT_TRUE(go);
    // Checked after the view was built and shown and before the click, so a call made while
    // drawing would be seen here.
    EXPECT_TRUE(tabs.calls.isEmpty());
    go->click();
    // The whole list is compared: exactly one call, in explorer mode, with the parent of the first
    // path.
    EXPECT_EQ(tabs.calls, QStringList{u"openTab explorer /proj/src"_s}) << "no new tab is forced";
}

} // namespace orv::test
