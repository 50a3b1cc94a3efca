/*
 * Builds the list of planned steps from a model plan and gives the steps their identifiers and
 * order. buildPlan first appends steps section by section, through helpers that all end in
 * DryRunSteps::make, then replaces their temporary identifiers with ones hashed from the plan and
 * the position, and finally chains them. Because position enters the hash, reordering the sections
 * or splitting a step changes the identifiers. FolderPlanning supplies what has to be read from
 * disk for reorganisations and git programs, and VerificationFreezing binds one such planner and
 * one set of MCP hints for reuse.
 */
#include "agent/DryRunPlanner.h"

#include "agent/ApprovalDecision.h"
#include "agent/DryRunSteps.h"
#include "agent/SuccessCriteriaDeriver.h"
#include "agent/ToolBackends.h"
#include "git/GitRepoPrograms.h"
#include "models/CanonicalJson.h"
#include "platform/Graphemes.h"
#include "platform/Uuid.h"
#include "safety/SecretRedactor.h"

#include <QCryptographicHash>
#include <QSet>

namespace orv {

namespace {

// Every git action of the vocabulary writes: a stage, a commit, a branch, a stash are
// commands that git runs with the repository's hooks and filters, so none is below
// medium and each previews under "Por Risco". The detail names the repository's own
// programs the action runs.
ExecutionStep stepForGitAction(const GitAction &action, const DryRunSteps::Common &common,
                               const QList<GitRepoProgram> &programs)
{
    const QMap<QString, QString> params = action.params.value_or(QMap<QString, QString>{});
    const QString type = action.type.toLower();
    const auto param = [&params](const char *name, const QString &fallback) {
        return params.value(QString::fromLatin1(name), fallback);
    };
    QString title;
    // Medium is the starting risk, and the merge and reset branches alone raise it. A type with no
    // branch of its own also stays at medium and shows its name as the plan wrote it.
    RiskLevel risk = RiskLevel::medium;
    if (type == u"stage" || type == u"stageall" || type == u"add") {
        title = QStringLiteral("Git: stage de arquivos");
    } else if (type == u"commit") {
        title = QStringLiteral("Git: commit ");
        if (params.contains(QStringLiteral("message")))
            title += QLatin1Char('"') + Graphemes::prefix(params.value(QStringLiteral("message")), 40) + QStringLiteral("…\"");
    } else if (type == u"push") {
        title = QStringLiteral("Git: push");
    } else if (type == u"pull") {
        title = QStringLiteral("Git: pull");
    } else if (type == u"checkout") {
        title = QStringLiteral("Git: checkout ") + param("branch", QStringLiteral("?"));
    } else if (type == u"branch") {
        title = QStringLiteral("Git: criar branch ") + param("name", QStringLiteral("?"));
    } else if (type == u"merge") {
        title = QStringLiteral("Git: merge ") + param("branch", QStringLiteral("?"));
        risk = RiskLevel::high;
    } else if (type == u"reset") {
        title = QStringLiteral("Git: reset ") + param("mode", QStringLiteral("soft"));
        risk = RiskLevel::high;
    } else if (type == u"stash") {
        title = QStringLiteral("Git: stash");
    } else {
        title = QStringLiteral("Git: ") + action.type;
    }
    // The plan's reason comes first and the repository's programs follow on a new line. The line
    // break is added only when there is a reason, so the detail never starts with an empty line.
    QString detail = action.reason.value_or(QString());
    QStringList runs;
    for (const GitRepoProgram &program : GitRepoPrograms::forAction(type, programs))
        runs.append(program.name);
    if (!runs.isEmpty()) {
        if (!detail.isEmpty())
            detail += u'\n';
        detail += QStringLiteral("Roda programas do repositório: ") + runs.join(QStringLiteral(", "));
    }
    return DryRunSteps::make(common, ExecutionStepKind::gitAction, title, detail, risk);
}

} // namespace

const FolderPlanning &FolderPlanning::standard()
{
    return ToolBackends::folderPlanning();
}

// An empty root returns before any reading, and a failed read gives an empty list. In both cases
// the git steps are still planned, just without the line that names programs.
QList<GitRepoProgram> FolderPlanning::repositoryPrograms(const QString &root) const
{
    if (root.isEmpty())
        return {};
    const auto report = GitRepoPrograms::read(root);
    return report ? report->programs : QList<GitRepoProgram>();
}

namespace DryRunSteps {

// Fills in the fields common to all planned steps. The random identifier is temporary: buildPlan
// overwrites it once the step's position is known, so nothing should hold on to it before then.
ExecutionStep make(const Common &common, ExecutionStepKind kind, const QString &title, const QString &detail,
                   RiskLevel risk, const QStringList &affectedPaths)
{
    ExecutionStep step;
    step.id = QUuid::createUuid();
    step.sessionId = common.sessionId;
    step.tabId = common.tabId;
    step.timestamp = common.timestamp;
    step.kind = kind;
    step.title = title;
    step.detail = detail;
    step.risk = risk;
    step.dryRun = true;
    step.status = ExecutionStepStatus::planned;
    step.affectedPaths = affectedPaths;
    step.userPrompt = common.userPrompt;
    return step;
}

} // namespace DryRunSteps

namespace DryRunPlanner {

namespace {

std::optional<QByteArray> identityBytes(const AgentPlan &plan)
{
    // Works on a copy so the caller's plan keeps its criteria, contract and verdict. Clearing them
    // here means that adding or changing them later does not alter the step identifiers.
    AgentPlan copy = plan;
    copy.successCriteria.reset();
    copy.objectiveContract.reset();
    copy.verdict.reset();
    auto bytes = CanonicalJson::write(copy.toJson());
    if (!bytes)
        return std::nullopt;
    return *bytes;
}

// Hashes the plan bytes plus a suffix such as "|step:0" and keeps the first 32 hex digits, cut
// 8-4-4-4-12 into UUID form. If the plan could not be written as JSON the result is random, so
// identifiers then differ from one call to the next.
QUuid idFrom(const std::optional<QByteArray> &bytes, int index)
{
    if (!bytes)
        return QUuid::createUuid();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(*bytes);
    hash.addData(QByteArray(QByteArrayLiteral("|step:") + QByteArray::number(index)));
    const QString hex = QString::fromLatin1(hash.result().toHex()).left(32);
    const QString text = hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
                         QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
    return parseUuid(text).value_or(QUuid::createUuid());
}

} // namespace

// Collects the titles the planner would give to unknown types, then filters the steps in their
// existing order. The title test is needed because native tool calls share the toolCall kind and
// must not be taken for file actions.
QList<ExecutionStep> fileActionSteps(const AgentPlan &plan, const QList<ExecutionStep> &steps)
{
    QSet<QString> general;
    for (const FileAction &action : plan.fileActions.value_or(QList<FileAction>{}))
        general.insert(QStringLiteral("Ação: ") + action.type);
    QList<ExecutionStep> matched;
    for (const ExecutionStep &step : steps) {
        if (isFileKind(step.kind) || (step.kind == ExecutionStepKind::toolCall && general.contains(step.title)))
            matched.append(step);
    }
    return matched;
}

QUuid stableStepID(const AgentPlan &plan, int index)
{
    return idFrom(identityBytes(plan), index);
}

ExecutionPlan buildPlan(const AgentPlan &plan, const QUuid &sessionId, const QString &tabId, const QString &userPrompt,
                        const QString &baseDirectory, const FolderPlanning &folders,
                        const MCPCallRisk::ReadOnlyHints &mcpReadOnlyHints)
{
    // The time is taken once, so the steps of one plan carry the same timestamp.
    const DryRunSteps::Common common{sessionId, tabId, userPrompt, QDateTime::currentDateTimeUtc()};
    const CommandGuard guard;
    QList<ExecutionStep> steps;

    // The whole batch becomes one step that shows a count and not the contents. An absent or empty
    // list adds no step, which shifts the positions of the steps after it.
    if (plan.memoryUpdates && !plan.memoryUpdates->isEmpty()) {
        steps.append(DryRunSteps::make(
            common, ExecutionStepKind::toolCall, QStringLiteral("Atualizar memória do agente"),
            QString::number(plan.memoryUpdates->size()) +
                QStringLiteral(" atualização(ões), sem expor conteúdo no checklist"),
            RiskLevel::low));
    }
    if (plan.skillCreation) {
        steps.append(DryRunSteps::make(common, ExecutionStepKind::skillCreation,
                                       QStringLiteral("Criar skill: ") + plan.skillCreation->name,
                                       QStringLiteral("Persistir uma nova instrução do agente"), RiskLevel::medium));
    }
    for (const MCPToolCall &call : plan.mcpToolCalls.value_or(QList<MCPToolCall>{})) {
        steps.append(DryRunSteps::make(common, ExecutionStepKind::mcpToolCall,
                                       call.server + QLatin1Char('.') + call.tool, QStringLiteral("MCP tool aprovada"),
                                       MCPCallRisk::assess(call, mcpReadOnlyHints).risk));
    }
    const QList<GitAction> gitActions = plan.gitActions.value_or(QList<GitAction>{});
    // The repository is read once for all git actions, and not at all when the plan has none.
    const QList<GitRepoProgram> programs = gitActions.isEmpty() ? QList<GitRepoProgram>()
                                                                : folders.repositoryPrograms(baseDirectory);
    for (const GitAction &action : gitActions)
        steps.append(stepForGitAction(action, common, programs));
    for (const FileAction &action : plan.fileActions.value_or(QList<FileAction>{}))
        steps.append(DryRunSteps::stepForFileAction(action, common, baseDirectory, folders));
    for (const OrvPlanToolCall &call : plan.orvToolCalls.value_or(QList<OrvPlanToolCall>{}))
        steps.append(DryRunSteps::stepForToolCall(call, common, baseDirectory));
    // The risk is judged on the original command, while the title holds the masked one. Judging
    // the masked text could hide parts of the line that matter to the guard.
    for (const AgentCommand &command : plan.commands) {
        // The line is shown and stored with its secrets masked.
        steps.append(DryRunSteps::make(common, ExecutionStepKind::shellCommand,
                                       SecretRedactor::redact(command.command).text, command.reason,
                                       ApprovalDecision::commandRisk(command, guard.evaluate(command.command,
                                                                                             ApprovalMode::alwaysAsk))
                                           .risk));
    }

    // The plan is serialised once and hashed per step, giving the same values as stableStepID for
    // the same index as long as serialising succeeds.
    const std::optional<QByteArray> bytes = identityBytes(plan);
    for (qsizetype i = 0; i < steps.size(); ++i)
        steps[i].id = idFrom(bytes, int(i));
    // This must run after the identifiers are final, or the dependencies would point at the
    // temporary ones. The first step has none, and step 2 depends on step 1 alone, not on step 0
    // as well.
    for (qsizetype i = 1; i < steps.size(); ++i)
        steps[i].dependencies = {steps.at(i - 1).id};

    ExecutionPlan result;
    result.id = QUuid::createUuid();
    result.sessionId = sessionId;
    result.userPrompt = userPrompt;
    result.steps = std::move(steps);
    result.createdAt = QDateTime::currentDateTimeUtc();
    return result;
}

} // namespace DryRunPlanner

// The planner is kept as a reference, so it must outlive this object, while the hints are moved in
// and owned.
VerificationFreezing::VerificationFreezing(const FolderPlanning &folders, MCPCallRisk::ReadOnlyHints mcpReadOnlyHints)
    : m_folders(folders), m_mcpReadOnlyHints(std::move(mcpReadOnlyHints))
{
}

ExecutionPlan VerificationFreezing::buildPlan(const AgentPlan &plan, const QUuid &sessionId, const QString &tabId,
                                              const QString &userPrompt, const QString &baseDirectory) const
{
    return DryRunPlanner::buildPlan(plan, sessionId, tabId, userPrompt, baseDirectory, m_folders, m_mcpReadOnlyHints);
}

// Hands the deriver the same planner that buildPlan used, so the criteria and the steps rest on
// one source of folder data.
AgentPlan VerificationFreezing::enrich(const AgentPlan &plan, const ExecutionPlan &executionPlan,
                                       const QString &baseDirectory, const QString &userPrompt) const
{
    return SuccessCriteriaDeriver::enrich(plan, executionPlan, baseDirectory, userPrompt, m_folders);
}

} // namespace orv
