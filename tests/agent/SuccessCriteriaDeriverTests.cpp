/*
 * Checks how a plan and its dry-run steps become success criteria. A JSON plan is parsed,
 * DryRunPlanner turns it into steps with ids, and the deriver ties its checks to those ids. The
 * derive tests look at the checks made from the steps alone, while the enrich tests also cover the
 * model's own criteria, the objective contract and the removal of repeats. Expected ids are read
 * from the very execution plan that was handed to the deriver. Paths are compared as text, so the
 * folders named here need not exist.
 */
#include "agent/SuccessCriteriaDeriver.h"
#include "ExecutorTestSupport.h"

using namespace orv;
using namespace orv::test;

namespace {

// Keeps the execution plan beside the enriched one, because the criteria refer to its step ids and
// a test can't name them otherwise.
struct Enriched {
    AgentPlan plan;
    ExecutionPlan executionPlan;
};

Enriched enrich(const AgentPlan &plan, const QString &prompt = u8("faça"), const QString &base = u8("/srv/proj"),
                const FolderPlanning &folders = FolderPlanning::standard())
{
    // The planner and the deriver get the same base, prompt and folders, so that steps and
    // criteria speak of the same paths.
    const ExecutionPlan executionPlan =
        DryRunPlanner::buildPlan(plan, QUuid::createUuid(), u8("TAB"), prompt, base, folders);
    return {SuccessCriteriaDeriver::enrich(plan, executionPlan, base, prompt, folders), executionPlan};
}

// Returns the first match, or null when the id is missing, so callers assert before they read it.
// The pointer leads into the list and lasts only as long as the list stays unchanged.
const SuccessCriterion *find(const QList<SuccessCriterion> &criteria, const QString &id)
{
    for (const SuccessCriterion &c : criteria) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

QString stepText(const ExecutionPlan &plan, int index)
{
    // The index must be in range. The result is the spelling in which derived criteria carry a
    // step's id.
    return uuidText(plan.steps.at(index).id);
}

// Folder planning without a disk. Sorting by type fails, and flattening reports twenty moves and,
// when asked, ten empty folders, more of both than the deriver turns into checks.
class FlattenOnly final : public FolderPlanning {
public:
    std::expected<SortPlan, QString> organizeByType(const QString &) const override { return std::unexpected(QString()); }
    std::expected<FlattenPlan, QString> flatten(const QString &root, bool removeEmpty, int) const override
    {
        // Read at each call, so a test can make the same object fail after it has succeeded.
        if (fail)
            return std::unexpected(QString());
        FlattenPlan plan;
        for (int i = 0; i < 20; ++i)
            plan.moves.append({root + u8("/d/f%1").arg(i), root + u8("/f%1").arg(i)});
        if (removeEmpty) {
            for (int i = 0; i < 10; ++i)
                plan.foldersToRemove.append(root + u8("/d%1").arg(i));
        }
        return plan;
    }
    bool fail = false;
};

} // namespace

TEST(SuccessCriteriaDeriver, DerivesOneCheckPerStepAndBindsTheModelsCriteria)
{
    // Gives one step of each sort and two shell steps. The steps come out as mcp, git, tool,
    // shell, shell, at indexes 0 to 4, whatever order the JSON keys have.
    const AgentPlan plan = planFrom(R"({"title":"t",
        "mcpToolCalls":[{"server":"gh","tool":"list","arguments":{}}],
        "gitActions":[{"type":"commit"}],
        "orvToolCalls":[{"name":"read_file","arguments":{}}],
        "commands":[{"command":"killall -9 Safari","expectedRisk":"medium"},{"command":"ls","expectedRisk":"readOnly"}],
        "successCriteria":[
            {"id":"m1","description":"d","kind":"exitCode","expected":"0"},
            {"id":"m2","description":"d","kind":"manualConfirmation"},
            {"id":"m3","description":"d","kind":"portListening","expected":"80"}]})");
    // With an empty prompt the inferred contract takes its objective from the plan's title, hence
    // the "t" expected further down.
    const Enriched e = enrich(plan, QString());
    const QList<SuccessCriterion> &criteria = *e.plan.successCriteria;
    const ExecutionPlan &x = e.executionPlan; // mcp, git, tool, shell, shell

    // The model's criteria first, the contract's postcondition before the plan's own,
    // each bound to the steps its kind names.
    EXPECT_EQ(criteria.at(0).id, u8("process-stopped-safari"));
    // A process check from the contract names no sort of step, so it is bound to all five.
    EXPECT_EQ(criteria.at(0).sourceStepIds.size(), 5);
    EXPECT_EQ(criteria.at(1).id, u8("m1"));
    // An exit code can only come from a shell step, so m1 gets steps 3 and 4.
    EXPECT_EQ(criteria.at(1).sourceStepIds, (QStringList{stepText(x, 3), stepText(x, 4)}));
    EXPECT_EQ(criteria.at(2).id, u8("m2"));
    // A manual confirmation is tied to no step and becomes optional, though the JSON said nothing
    // about either.
    EXPECT_TRUE(criteria.at(2).sourceStepIds.isEmpty());
    EXPECT_FALSE(criteria.at(2).required);
    // The port check m3, like the process check, is bound to all five steps.
    EXPECT_EQ(criteria.at(3).sourceStepIds.size(), 5);

    // The inferred contract's own copy keeps no source steps.
    ASSERT_TRUE(e.plan.objectiveContract.has_value());
    EXPECT_EQ(e.plan.objectiveContract->postconditions.first().id, u8("process-stopped-safari"));
    EXPECT_TRUE(e.plan.objectiveContract->postconditions.first().sourceStepIds.isEmpty());
    EXPECT_EQ(e.plan.objectiveContract->objective, u8("t"));

    // Builds the id of a derived check: "auto-", the step's id, a hyphen and the suffix, so the
    // git step gives auto-<id of step 1>-git. The step's id keeps equal checks of different steps
    // apart.
    const auto derivedId = [&](int step, const char *key) -> QString {
        return u8("auto-") + stepText(x, step) + u8("-") + SuccessCriteriaDeriver::stableSuffix(u8(key));
    };
    const SuccessCriterion *tool = find(criteria, derivedId(2, "confirmation"));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->description, u8("read_file foi persistido como solicitado."));
    EXPECT_TRUE(tool->required);
    const SuccessCriterion *git = find(criteria, derivedId(1, "git"));
    ASSERT_NE(git, nullptr);
    EXPECT_EQ(git->expected, u8("commit"));
    EXPECT_NE(find(criteria, derivedId(0, "mcp")), nullptr);
    // The killall step yields its own check for the same process as the contract. The contract's
    // criterion has the bare id and this one the prefixed id, so both stay in the list.
    const SuccessCriterion *stopped = find(criteria, derivedId(3, "process-stopped-safari"));
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->expected, u8("safari|stopped"));
    // Bound to both shell steps, m1 differs from each derived exit check, which both stay.
    EXPECT_NE(find(criteria, derivedId(3, "exit")), nullptr);
    EXPECT_NE(find(criteria, derivedId(4, "exit")), nullptr);
}

TEST(SuccessCriteriaDeriver, DropsRepeatsByIdAndByWhatTheyCheck)
{
    // Both criteria named "dup" check different paths, a and b, so it is the id alone that makes
    // the second a repeat. The contract's comes first in the list and therefore wins.
    const AgentPlan plan = planFrom(R"({"title":"t","commands":[{"command":"ls","expectedRisk":"readOnly"}],
        "objectiveContract":{"objective":"o","postconditions":[{"id":"dup","description":"contrato","kind":"pathExists",
                              "expected":"a"}]},
        "successCriteria":[{"id":"dup","description":"plano","kind":"pathExists","expected":"b"},
                           {"id":"exit","description":"d","kind":"exitCode","expected":"0"}]})");
    const Enriched e = enrich(plan);
    const QList<SuccessCriterion> &criteria = *e.plan.successCriteria;
    ASSERT_EQ(criteria.size(), 2); // the derived exit check equals "exit" bound to the one shell step
    EXPECT_EQ(criteria.at(0).description, u8("contrato"));
    EXPECT_EQ(criteria.at(1).id, u8("exit"));
    // The contract with postconditions is left alone.
    EXPECT_EQ(e.plan.objectiveContract->objective, u8("o"));

    // Enriching the enriched plan again adds nothing.
    const ExecutionPlan again =
        DryRunPlanner::buildPlan(e.plan, QUuid::createUuid(), u8("TAB"), u8("faça"), u8("/srv/proj"));
    // The second build gets a new UUID, so the result must not depend on that argument staying the
    // same.
    EXPECT_EQ(*SuccessCriteriaDeriver::enrich(e.plan, again, u8("/srv/proj"), u8("faça")).successCriteria, criteria);
}

TEST(SuccessCriteriaDeriver, KeepsOnlyKnownStepsAndElseTheModelsOwnIdentifiers)
{
    const AgentPlan base = planFrom(R"({"title":"t","commands":[{"command":"ls","expectedRisk":"readOnly"}]})");
    const ExecutionPlan x = DryRunPlanner::buildPlan(base, QUuid::createUuid(), u8("TAB"), u8("p"), u8("/"));
    AgentPlan plan = base;
    // The id is put in lower case to show that known steps are recognised whatever the case.
    const QString known = uuidText(x.steps.at(0).id).toLower();
    // Criterion a mixes a known and an unknown id, and only the known one survives. Criterion b
    // has nothing but an unknown id, so its list is kept as the model wrote it instead of being
    // emptied.
    plan.successCriteria = QList<SuccessCriterion>{
        {u8("a"), u8("d"), SuccessCriterion::Kind::exitCode, u8("0"), {known, u8("nao-existe")}},
        {u8("b"), u8("d"), SuccessCriterion::Kind::semanticQuality, std::nullopt, {u8("nao-existe")}}};
    const QList<SuccessCriterion> criteria = *SuccessCriteriaDeriver::enrich(plan, x, u8("/"), u8("p")).successCriteria;
    EXPECT_EQ(criteria.at(0).sourceStepIds, QStringList{known}); // kept in the model's case
    EXPECT_EQ(criteria.at(1).sourceStepIds, QStringList{u8("nao-existe")});
    // A judgement of quality becomes optional, though the criterion was built without saying so.
    EXPECT_FALSE(criteria.at(1).required);
    // The lower-case spelling does not match the derived check's signature, which stays.
    EXPECT_EQ(criteria.size(), 3);

    // No steps and no criteria: a present, empty list.
    const AgentPlan empty = planFrom(R"({"title":"t"})");
    const auto result = SuccessCriteriaDeriver::enrich(empty, ExecutionPlan{}, u8("/"), u8("p"));
    ASSERT_TRUE(result.successCriteria.has_value());
    EXPECT_TRUE(result.successCriteria->isEmpty());
}

TEST(SuccessCriteriaDeriver, InfersAContractFromTheRequestAlone)
{
    // This contract has preconditions but no postconditions, so it is replaced whole: the
    // objective "antes" and the precondition p are gone afterwards. The plan has no commands, so
    // "docker|stopped" can only come from the prompt.
    const AgentPlan plan = planFrom(R"({"title":"t","objectiveContract":{"objective":"antes",
        "preconditions":[{"id":"p","description":"d","kind":"pathExists","expected":"x"}]}})");
    const Enriched e = enrich(plan, u8("por favor, pare o Docker"));
    ASSERT_TRUE(e.plan.objectiveContract.has_value());
    EXPECT_EQ(e.plan.objectiveContract->objective, u8("por favor, pare o Docker"));
    EXPECT_TRUE(e.plan.objectiveContract->preconditions.isEmpty());
    EXPECT_EQ(e.plan.objectiveContract->postconditions.first().expected, u8("docker|stopped"));
}

TEST(SuccessCriteriaDeriver, ProcessNamesAndStableSuffixes)
{
    // Names come back in lower case, with options skipped and, for osascript, taken from inside
    // the quoted script. A command that stops nothing gives no name, and neither does the
    // one-letter target f.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"killall -9 Safari", u8("safari")},
        {"pkill -f node", u8("node")},
        {"osascript -e 'quit app \"Music\"'", u8("music")},
        {"pkill -f f", std::nullopt},
        {"ls", std::nullopt},
    };
    for (const auto &[command, name] : cases)
        EXPECT_EQ(SuccessCriteriaDeriver::processName(u8(command)), name) << command;
    EXPECT_EQ(SuccessCriteriaDeriver::stableSuffix(u8("process-stopped-node")), u8("process-stopped-node"));
    // Each character other than a letter, digit or hyphen becomes one hyphen and runs are not
    // merged, so the slash after "absent-" leaves two in a row.
    EXPECT_EQ(SuccessCriteriaDeriver::stableSuffix(u8("absent-/tmp/a b.txt")), u8("absent--tmp-a-b-txt"));
    // Accented letters are kept. The emoji takes two UTF-16 units but gives a single hyphen, so
    // whole code points are replaced.
    EXPECT_EQ(SuccessCriteriaDeriver::stableSuffix(u8("ação😀")), u8("ação-"));
}

struct FileCriteriaCase {
    // A complete JSON object, since the test pastes it between the brackets of fileActions.
    const char *action;
    QStringList expected; // "kind expected" per criterion, in order
};

TEST(SuccessCriteriaDeriver, FileActionsAreProvedOnDisk)
{
    // An empty list means the action gets no disk check: a type in the wrong case, a missing new
    // name or destination, or an action such as openFile. The files parameter is a bare name or a
    // JSON array written as a string. Relative paths are joined to the base and tidied, so
    // docs/../a.txt becomes /srv/proj/a.txt, while /tmp/x stays and ~ is not expanded. For doctext
    // the name counts with one file (resumo.md) and is ignored with two (a.md, b.md).
    const FileCriteriaCase cases[] = {
        {R"({"type":"createFolder","params":{"name":"docs"}})", {u8("pathExists /srv/proj/docs")}},
        {R"({"type":"createfolder"})", {}},
        {R"({"type":"rename","params":{"oldName":"a","newName":"b"}})",
         {u8("pathAbsent /srv/proj/a"), u8("pathExists /srv/proj/b")}},
        {R"({"type":"rename","params":{"oldName":"a"}})", {}},
        {R"({"type":"move","params":{"files":"a.txt","destination":"out"}})",
         {u8("pathAbsent /srv/proj/a.txt"), u8("pathExists /srv/proj/out/a.txt")}},
        {R"({"type":"copy","params":{"files":"a.txt"}})", {}},
        {R"({"type":"delete","params":{"files":"[\"docs/../a.txt\",\"/tmp/x\",\"~/a.txt\"]"}})",
         {u8("pathAbsent /srv/proj/a.txt"), u8("pathAbsent /tmp/x"), u8("pathAbsent /srv/proj/~/a.txt")}},
        {R"({"type":"pdftext"})", {u8("pathExists /srv/proj/origem.txt")}},
        {R"({"type":"textpdf"})", {u8("pathExists /srv/proj/documento.pdf")}},
        {R"({"type":"topdf"})", {u8("pathExists /srv/proj/merged.pdf")}},
        {R"({"type":"extract"})", {u8("pathExists /srv/proj/archive")}},
        {R"({"type":"doctext","params":{"files":"r.docx","name":"resumo"}})", {u8("pathExists /srv/proj/resumo.md")}},
        {R"({"type":"doctext","params":{"files":"[\"a.pdf\",\"b.docx\"]","name":"x"}})",
         {u8("pathExists /srv/proj/a.md"), u8("pathExists /srv/proj/b.md")}},
        {R"({"type":"compressImage","params":{"files":"i.png"}})", {u8("pathExists /srv/proj/i.png")}},
        {R"({"type":"compress"})", {u8("pathExists /srv/proj/archive.zip")}},
        {R"({"type":"duplicate","params":{"file":"a"}})", {}},
        {R"({"type":"openFile","params":{"file":"a"}})", {}},
    };
    for (const FileCriteriaCase &c : cases) {
        const AgentPlan plan =
            planFrom(QByteArray(R"({"title":"t","fileActions":[)") + c.action + "]}");
        // Calls derive and not enrich, so neither the model's criteria nor an inferred contract
        // can mix with the checks being compared.
        const QList<SuccessCriterion> derived =
            SuccessCriteriaDeriver::derive(plan, DryRunPlanner::buildPlan(plan, {}, u8("T"), u8("p"), u8("/srv/proj")),
                                           u8("/srv/proj"));
        QStringList got;
        for (const SuccessCriterion &criterion : derived) {
            if (criterion.kind == SuccessCriterion::Kind::manualConfirmation)
                continue; // an unknown type's tool step
            got.append(toRaw(criterion.kind) + u8(" ") + criterion.expected.value_or(QString()));
        }
        EXPECT_EQ(got, c.expected) << c.action;
    }
}

TEST(SuccessCriteriaDeriver, AFileActionOfAnUnknownTypeKeepsItsOwnStep)
{
    const AgentPlan plan = planFrom(R"({"title":"t","fileActions":[{"type":"Zip2"},
        {"type":"createFolder","params":{"name":"docs"}}]})");
    const ExecutionPlan x = DryRunPlanner::buildPlan(plan, {}, u8("T"), u8("p"), u8("/srv/proj"));
    // The unknown Zip2 still takes the first step. Were it left out here, the folder check would
    // be bound to the wrong step.
    ASSERT_EQ(DryRunPlanner::fileActionSteps(plan, x.steps).size(), 2);
    const QList<SuccessCriterion> derived = SuccessCriteriaDeriver::derive(plan, x, u8("/srv/proj"));
    const SuccessCriterion *folder = nullptr;
    for (const SuccessCriterion &c : derived) {
        if (c.kind == SuccessCriterion::Kind::pathExists)
            folder = &c;
    }
    ASSERT_NE(folder, nullptr);
    // The folder is the second action, so its check must point at step 1.
    EXPECT_EQ(folder->sourceStepIds, QStringList{uuidText(x.steps.at(1).id)});
}

TEST(SuccessCriteriaDeriver, AFlattenIsProvedByItsFirstMovesAndFolders)
{
    FlattenOnly folders;
    const AgentPlan plan = planFrom(R"({"title":"t","fileActions":[{"type":"flatten"}]})");
    // Holds the folders by reference, so setting fail later changes what the next call sees. The
    // same object goes to the planner and the deriver.
    const auto derivedFor = [&](const AgentPlan &p) {
        return SuccessCriteriaDeriver::derive(p, DryRunPlanner::buildPlan(p, {}, u8("T"), u8("p"), u8("/r"), folders),
                                              u8("/r"), folders);
    };
    const QList<SuccessCriterion> all = derivedFor(plan);
    // Twelve of the twenty moves give two checks each, source gone and target present, and eight
    // of the ten folders give one: 24 + 8 = 32. The last folder is therefore d7, counted from d0.
    EXPECT_EQ(all.size(), 32);
    EXPECT_EQ(all.last().description, u8("A pasta vazia d7 não existe mais no local original."));
    // Removing empty folders is the default, as the count above shows. The text "False" turns it
    // off in spite of its capital, which leaves the 24 checks of the moves.
    EXPECT_EQ(derivedFor(planFrom(R"({"title":"t","fileActions":[{"type":"flatten","params":{"removeEmpty":"False"}}]})"))
                  .size(),
              24);
    folders.fail = true;
    // When flattening can't be planned there are no moves to prove, and no other check takes their
    // place.
    EXPECT_TRUE(derivedFor(plan).isEmpty());
}
