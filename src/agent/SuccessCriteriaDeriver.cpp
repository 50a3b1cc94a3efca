/*
 * Works in three stages that meet in enrich. The plan first gets an inferred contract when it
 * stops a process and has no postconditions of its own; derive then draws criteria from the steps;
 * last, the contract's and the model's criteria are bound to real step ids and merged with the
 * derived ones. Duplicates are dropped by id among the model's criteria and by signature among the
 * derived, so both sides must write `expected` and the step ids alike. derive pairs the plan's
 * actions with the execution steps by position, so the two must come from the same plan in the
 * same order.
 */
#include "agent/SuccessCriteriaDeriver.h"

#include "safety/RiskClassifier.h"

#include "agent/FileCriteria.h"
#include "platform/Uuid.h"

#include <QRegularExpression>
#include <QSet>

namespace orv::SuccessCriteriaDeriver {

// Walks whole code points rather than UTF-16 units, so an emoji becomes one "-" and not two.
// "process-stopped-my.app" gives "process-stopped-my-app". The result can't be turned back into
// the key: "a.b" and "a b" both give "a-b".
QString stableSuffix(const QString &key)
{
    QString out;
    for (const char32_t scalar : key.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        // Combining marks count as part of a word, so an "é" stored as "e" plus an accent keeps
        // both and does not turn into "e-".
        const bool alphanumeric = QChar::isLetterOrNumber(scalar) || category == QChar::Mark_NonSpacing ||
                                  category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
        if (alphanumeric)
            out += QString::fromUcs4(&scalar, 1);
        else
            out += QLatin1Char('-');
    }
    return out;
}

// Tries the patterns in list order and returns the first usable name, wherever it stands in the
// command: "pkill redis; killall nginx" gives "nginx". Options before the name are skipped, so
// `killall -9 "Docker"` gives "docker". The lower case matters, as the name goes into ids and into
// `expected`, where two spellings would count as two processes.
std::optional<QString> processName(const QString &killCommand)
{
    // Built once and shared by later calls. The patterns are not anchored, so a leading "sudo"
    // does no harm. The quit app form needs quotes and reads up to the closing one, which lets a
    // name hold spaces; the other two stop at the first character outside their set.
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("killall\\s+(?:-\\w+\\s+)*[\"']?([A-Za-z0-9._-]+)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("pkill\\s+(?:-\\w+\\s+)*[\"']?([A-Za-z0-9._-]+)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("quit app\\s+[\"']([^\"']+)[\"']"), QRegularExpression::CaseInsensitiveOption)};
    const QString command = killCommand.trimmed();
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(command);
        if (!match.hasMatch() || match.lastCapturedIndex() < 1)
            continue;
        QString name = match.captured(1);
        while (!name.isEmpty() && (name.front() == u'"' || name.front() == u'\''))
            name.remove(0, 1);
        while (!name.isEmpty() && (name.back() == u'"' || name.back() == u'\''))
            name.chop(1);
        name = name.toLower();
        // An empty name or a bare "f" counts as no name, and the next pattern gets its turn.
        if (name.isEmpty() || name == u"f")
            continue;
        return name;
    }
    return std::nullopt;
}

// Needs both a verb of stopping as a whole word and a service name anywhere in the text. The text
// is lowered first because the verbs and names are written in lower case and compared exactly.
std::optional<QString> processToStop(const QString &userPrompt)
{
    // With Unicode properties an accented letter counts as part of a word, so \b does not end a
    // verb in front of one.
    static const QRegularExpression verb(
        QStringLiteral("\\b(fecha|feche|encerra|encerrar|pare|parar|mata|mate|kill|stop|desliga|desligue)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString text = userPrompt.toLower();
    if (!verb.match(text).hasMatch())
        return std::nullopt;
    // The order of this list decides, not the order in the sentence: "pare o redis e o docker"
    // gives "docker". One service at most is returned.
    for (const char *name : {"ollama", "docker", "postgres", "postgresql", "redis", "nginx", "mysql", "mongodb"}) {
        if (text.contains(QLatin1String(name)))
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

namespace {

// `expected` joins name and state with "|", as in "nginx|stopped". derive writes the same form for
// a kill command, which lets signature see the two as one check; change both together.
SuccessCriterion stoppedProcess(const QString &id, const QString &name, const QStringList &sources)
{
    SuccessCriterion c;
    c.id = id;
    c.description = QStringLiteral("O processo ") + name + QStringLiteral(" não está mais em execução.");
    c.kind = SuccessCriterion::Kind::processState;
    c.expected = name + QStringLiteral("|stopped");
    c.sourceStepIds = sources;
    c.required = true;
    return c;
}

// A contract that already has postconditions is left as it is. Otherwise the names come from the
// commands and then from the request, and without a name the plan comes back unchanged, so a
// contract is not made for nothing.
AgentPlan applyingInferredContract(const AgentPlan &plan, const QString &userPrompt)
{
    if (plan.objectiveContract && !plan.objectiveContract->postconditions.isEmpty())
        return plan;
    QList<SuccessCriterion> inferred;
    // Adds a process once: with the command "killall nginx" and the request "pare o nginx", both
    // give the id "process-stopped-nginx" and the second is dropped. The sources stay empty here
    // because the step ids are filled in later by rebind.
    const auto add = [&inferred](const QString &name) {
        const QString id = QStringLiteral("process-stopped-") + name;
        for (const SuccessCriterion &c : inferred) {
            if (c.id == id)
                return;
        }
        inferred.append(stoppedProcess(id, name, {}));
    };
    for (const AgentCommand &command : plan.commands) {
        if (const auto name = processName(command.command))
            add(*name);
    }
    if (const auto name = processToStop(userPrompt))
        add(*name);
    if (inferred.isEmpty())
        return plan;

    const std::optional<ObjectiveContract> &existing = plan.objectiveContract;
    ObjectiveContract contract;
    // The user's own words come first as the objective, then the one the contract had, then the
    // plan's title.
    if (!userPrompt.isEmpty())
        contract.objective = userPrompt;
    else if (existing)
        contract.objective = existing->objective;
    else
        contract.objective = plan.title;
    contract.postconditions = inferred;
    // A contract without postconditions may still carry limits set with the plan, so they move
    // over to the new one. The number of sources is raised to at least 1: a stored 0 becomes 1, a
    // 3 stays 3.
    if (existing) {
        contract.forbiddenEffects = existing->forbiddenEffects;
        contract.minimumIndependentSources = std::max<qint64>(1, existing->minimumIndependentSources);
        contract.rollbackPolicy = existing->rollbackPolicy;
    }
    AgentPlan result = plan;
    result.objectiveContract = contract;
    return result;
}

// Picks the steps whose results can speak for a criterion that names no usable step. Exit codes
// look to shell steps, path checks to file steps, Git and MCP checks to their own steps, and
// checks of system state to all steps. The two kinds that a person or a judgement settles get
// none.
QStringList defaultSourceStepIds(SuccessCriterion::Kind kind, const ExecutionPlan &executionPlan)
{
    using K = SuccessCriterion::Kind;
    std::function<bool(const ExecutionStep &)> test;
    // There is no default case: a new kind has to set `test` or return here, since calling an
    // empty std::function throws.
    switch (kind) {
    case K::exitCode: test = [](const ExecutionStep &s) { return s.kind == ExecutionStepKind::shellCommand; }; break;
    case K::pathExists:
    case K::pathAbsent:
    case K::fileMoved:
    case K::fileContentMatches: test = [](const ExecutionStep &s) { return isFileKind(s.kind); }; break;
    case K::packageInstalled:
    case K::appLaunchable:
    case K::processState:
    case K::serviceState:
    case K::portListening:
    case K::httpStatus:
    case K::defaultsValue: test = [](const ExecutionStep &) { return true; }; break;
    case K::gitState: test = [](const ExecutionStep &s) { return s.kind == ExecutionStepKind::gitAction; }; break;
    case K::mcpResult: test = [](const ExecutionStep &s) { return s.kind == ExecutionStepKind::mcpToolCall; }; break;
    case K::semanticQuality:
    case K::manualConfirmation: return {};
    }
    QStringList ids;
    for (const ExecutionStep &step : executionPlan.steps) {
        if (test(step))
            ids.append(uuidText(step.id));
    }
    return ids;
}

// Drops the cited step ids that the execution plan does not have: from one real and one invented
// id the real one stays. When none is left, the defaults for the kind take over; when there are no
// defaults either, the criterion keeps the ids it came with. `known` must hold lower-case ids,
// because the cited ones are lowered before the lookup.
SuccessCriterion rebind(SuccessCriterion criterion, const ExecutionPlan &executionPlan, const QSet<QString> &known)
{
    QStringList kept;
    for (const QString &id : criterion.sourceStepIds) {
        if (known.contains(id.toLower()))
            kept.append(id);
    }
    if (kept.isEmpty()) {
        const QStringList defaults = defaultSourceStepIds(criterion.kind, executionPlan);
        if (!defaults.isEmpty())
            criterion.sourceStepIds = defaults;
    } else {
        criterion.sourceStepIds = kept;
    }
    // A subjective criterion can't be required, whatever the model wrote, so it does not hold back
    // a run by itself.
    if (criterion.isSubjective())
        criterion.required = false;
    return criterion;
}

// Two criteria are the same check when kind, expected value and source steps agree; id and
// description are left out, so different wording does not make a second check. A missing expected
// value counts as an empty one, and the order of the step ids matters.
QString signature(const SuccessCriterion &c)
{
    return toRaw(c.kind) + QLatin1Char('|') + c.expected.value_or(QString()) + QLatin1Char('|') +
           c.sourceStepIds.join(QLatin1Char(','));
}

} // namespace

// The nth action of a sort belongs to the nth step of that sort. Each loop ends at the shorter of
// its two lists, so a surplus action or step gets no criterion instead of an index out of range.
QList<SuccessCriterion> derive(const AgentPlan &plan, const ExecutionPlan &executionPlan, const QString &baseDirectory,
                               const FolderPlanning &folders)
{
    using K = SuccessCriterion::Kind;
    using FileCriteria::derived;
    QList<ExecutionStep> mcpSteps, gitSteps, fileSteps, shellSteps;
    for (const ExecutionStep &step : executionPlan.steps) {
        if (step.kind == ExecutionStepKind::mcpToolCall)
            mcpSteps.append(step);
        else if (step.kind == ExecutionStepKind::gitAction)
            gitSteps.append(step);
        else if (step.kind == ExecutionStepKind::shellCommand)
            shellSteps.append(step);
    }

    // File steps are not sorted by kind like the others; the planner itself says which steps stand
    // for the plan's file actions.
    fileSteps = DryRunPlanner::fileActionSteps(plan, executionPlan.steps);

    QList<SuccessCriterion> criteria;
    // Nothing here can check what these steps stored, so they ask for a manual confirmation and
    // have no expected value.
    for (const ExecutionStep &step : executionPlan.steps) {
        if (step.kind == ExecutionStepKind::toolCall || step.kind == ExecutionStepKind::skillCreation)
            criteria.append(derived(step, QStringLiteral("confirmation"),
                                    step.title + QStringLiteral(" foi persistido como solicitado."),
                                    K::manualConfirmation, std::nullopt));
    }
    const QList<MCPToolCall> mcpCalls = plan.mcpToolCalls.value_or(QList<MCPToolCall>{});
    for (qsizetype i = 0; i < mcpCalls.size() && i < mcpSteps.size(); ++i) {
        const ExecutionStep &step = mcpSteps.at(i);
        criteria.append(derived(step, QStringLiteral("mcp"),
                                QStringLiteral("A integração ") + step.title +
                                    QStringLiteral(" retorna sucesso verificável."),
                                K::mcpResult, std::nullopt));
    }
    const QList<GitAction> gitActions = plan.gitActions.value_or(QList<GitAction>{});
    for (qsizetype i = 0; i < gitActions.size() && i < gitSteps.size(); ++i) {
        criteria.append(derived(gitSteps.at(i), QStringLiteral("git"),
                                QStringLiteral("O repositório reflete a ação Git ") + gitActions.at(i).type +
                                    QLatin1Char('.'),
                                K::gitState, gitActions.at(i).type));
    }
    const QList<FileAction> fileActions = plan.fileActions.value_or(QList<FileAction>{});
    for (qsizetype i = 0; i < fileActions.size() && i < fileSteps.size(); ++i)
        criteria += FileCriteria::fileCriteria(fileActions.at(i), fileSteps.at(i), baseDirectory, folders);
    for (qsizetype i = 0; i < plan.commands.size() && i < shellSteps.size(); ++i) {
        criteria.append(derived(shellSteps.at(i), QStringLiteral("exit"),
                                QStringLiteral("O comando termina com exit code 0."), K::exitCode, QStringLiteral("0")));
    }
    // A second pass over the commands puts all the exit checks before the process checks. "killall
    // nginx" gets both, an exit code of "0" and "nginx|stopped", with different keys so that their
    // ids differ on the same step.
    for (qsizetype i = 0; i < plan.commands.size() && i < shellSteps.size(); ++i) {
        if (const auto name = processName(plan.commands.at(i).command)) {
            criteria.append(derived(shellSteps.at(i), QStringLiteral("process-stopped-") + *name,
                                    QStringLiteral("O processo ") + *name +
                                        QStringLiteral(" não está mais em execução."),
                                    K::processState, *name + QStringLiteral("|stopped")));
        }
    }
    return criteria;
}

AgentPlan enrich(const AgentPlan &plan, const ExecutionPlan &executionPlan, const QString &baseDirectory,
                 const QString &userPrompt, const FolderPlanning &folders)
{
    // Has to come first: the inferred postconditions are what keeps the file-action branch below
    // from writing a contract over them.
    AgentPlan working = applyingInferredContract(plan, userPrompt);
    const QList<SuccessCriterion> derivedList = derive(working, executionPlan, baseDirectory, folders);
    // A plan whose only work is file actions is proved by what those actions leave on
    // disk: without a contract of its own, their criteria are its postconditions.
    const RiskClassifier classifier;
    // Also true for a plan without commands, so file actions alone qualify, as do file actions
    // beside commands classified as read-only.
    const bool commandsOnlyRead = std::all_of(working.commands.begin(), working.commands.end(), [&](const AgentCommand &c) {
        return classifier.classify(c.command) == RiskLevel::readOnly;
    });
    const bool onlyFileActions = working.hasFileActions() && commandsOnlyRead && !working.hasGitActions()
        && !working.hasMCPToolCalls() && !working.hasOrvToolCalls();
    if (onlyFileActions && !(working.objectiveContract && !working.objectiveContract->postconditions.isEmpty())) {
        QList<SuccessCriterion> postconditions;
        // Optional criteria and manual confirmations are left out, as a postcondition must be
        // something the disk can prove.
        for (const SuccessCriterion &c : derivedList) {
            if (c.required && c.kind != SuccessCriterion::Kind::manualConfirmation)
                postconditions.append(c);
        }
        if (!postconditions.isEmpty()) {
            // Starts from the existing contract, if there is one, so that the fields not set below
            // keep their values.
            ObjectiveContract contract = working.objectiveContract.value_or(ObjectiveContract{});
            contract.objective = userPrompt.isEmpty() ? working.title : userPrompt;
            contract.postconditions = postconditions;
            contract.minimumIndependentSources = 1;
            working.objectiveContract = contract;
        }
    }
    QSet<QString> known;
    for (const ExecutionStep &step : executionPlan.steps)
        known.insert(uuidText(step.id).toLower());

    // The contract's postconditions go in first, so when two criteria share an id the contract's
    // version is the one that stays.
    QList<SuccessCriterion> model;
    if (working.objectiveContract)
        model += working.objectiveContract->postconditions;
    model += working.successCriteria.value_or(QList<SuccessCriterion>{});

    QList<SuccessCriterion> result;
    QSet<QString> ids;
    for (const SuccessCriterion &criterion : model) {
        SuccessCriterion bound = rebind(criterion, executionPlan, known);
        if (ids.contains(bound.id))
            continue;
        ids.insert(bound.id);
        result.append(bound);
    }
    // Signatures are taken after binding, when the step ids are final. In a plan of one step,
    // "killall nginx", the inferred postcondition is bound to that step and matches the derived
    // "nginx|stopped", which is skipped. With two steps the postcondition is bound to both, the
    // signatures differ and both criteria stay.
    QSet<QString> signatures;
    for (const SuccessCriterion &c : result)
        signatures.insert(signature(c));
    for (const SuccessCriterion &c : derivedList) {
        const QString sig = signature(c);
        if (signatures.contains(sig))
            continue;
        signatures.insert(sig);
        result.append(c);
    }
    working.successCriteria = result;
    return working;
}

} // namespace orv::SuccessCriteriaDeriver

namespace orv::FileCriteria {

// The id is built from the step and the key alone, so deriving again from the same steps gives the
// same ids. Two criteria of one step need keys that still differ after stableSuffix.
SuccessCriterion derived(const ExecutionStep &step, const QString &key, const QString &description,
                                       SuccessCriterion::Kind kind, const std::optional<QString> &expected)
{
    SuccessCriterion c;
    const QString stepId = uuidText(step.id);
    c.id = QStringLiteral("auto-") + stepId + QLatin1Char('-') + SuccessCriteriaDeriver::stableSuffix(key);
    c.description = description;
    c.kind = kind;
    c.expected = expected;
    c.sourceStepIds = {stepId};
    c.required = true;
    return c;
}

} // namespace orv::FileCriteria
