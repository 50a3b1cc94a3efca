/*
 * Turns a snapshot of an agent tab into one Markdown report in Portuguese. markdown() sets the
 * order: details of the tab, the request, its state, the plans, the checklist, the verdict, the
 * results, recent turns and the session log, with parts that have no content left out. The section
 * builders return finished text that ends in a line break, so they can be joined without
 * separators. Long texts go through clipped() as they are added. Secrets are masked once, by
 * redacted() on the complete report, so a caller that uses a public section builder directly gets
 * its text unmasked.
 */
#include "agent/AgentRunReport.h"

#include "platform/Graphemes.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace orv::AgentRunReport {

namespace {

const QString kFence = QStringLiteral("```");

QString code(const QString &text)
{
    return QLatin1Char('`') + text + QLatin1Char('`');
}

// Returns nothing when the body is only white space, so a heading does not appear without text
// below it. The blank line at the end separates it from the next section.
QString section(const QString &title, const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return {};
    return QStringLiteral("### ") + title + QLatin1Char('\n') + trimmed + QStringLiteral("\n\n");
}

// An absent value and an empty string count the same. White space still passes, but an error or
// status made only of it is dropped later by section().
bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QString meta(const Snapshot &s)
{
    QStringList lines{
        QStringLiteral("- App: ") + s.appVersion + QStringLiteral(" (") + s.build + QLatin1Char(')'),
        QStringLiteral("- Quando: ")
            + QLocale(QStringLiteral("pt_BR")).toString(s.timestamp.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QStringLiteral("- Aba: [") + s.tabMode + QStringLiteral("] ") + s.tabTitle,
        QStringLiteral("- Pasta: ") + s.directory,
        QStringLiteral("- Modelo: ") + s.provider + QStringLiteral(" / ") + s.model,
        QStringLiteral("- Aprovação: ") + s.approvalMode,
    };
    // The conversion cuts a fraction instead of rounding it: 12.9 would be written as 12s.
    if (s.elapsed)
        lines.append(QStringLiteral("- Duração: %1s").arg(qint64(*s.elapsed)));
    if (const auto &e = s.approvedEnvelope) {
        lines.append(QStringLiteral("- Plan ID: ") + e->planId.toString(QUuid::WithoutBraces).toUpper());
        lines.append(QStringLiteral("- Plan hash: ") + e->planHash);
        // The format string has no offset in it, so +0000 is appended by hand. It is right only
        // because of the toUTC() before it; the two have to change together.
        lines.append(QStringLiteral("- Contexto congelado em: ")
                     + e->approvedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000"));
        if (!e->contextSnapshot.selectedPaths.isEmpty())
            lines.append(QStringLiteral("- Alvos aprovados: ") + e->contextSnapshot.selectedPaths.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

QString executionSection(const QList<StepResult> &results)
{
    QString out = QStringLiteral("## Execução\n\n");
    int n = 0;
    for (const StepResult &r : results) {
        QString outcome;
        // The first match decides, so the order matters: a blocked or timed-out step is named as
        // such whatever its exit code says. OK is left for a step that was neither and ended with
        // exit code 0.
        if (r.wasBlocked)
            outcome = QStringLiteral("BLOQUEADO");
        else if (r.output.timedOut)
            outcome = QStringLiteral("TIMEOUT");
        else if (r.output.exitCode != 0)
            outcome = QStringLiteral("FALHOU (exit %1)").arg(r.output.exitCode);
        else
            outcome = QStringLiteral("OK");
        out += QStringLiteral("### Passo %1 — ").arg(++n) + outcome + QLatin1Char('\n');
        // The command is joined with + and not passed through arg(), so a %1 inside it stays as it
        // is.
        out += code(r.command) + QStringLiteral(" · risco ") + riskWord(r.risk) + QLatin1Char('\n');
        if (r.filePath && !r.filePath->isEmpty())
            out += QStringLiteral("Arquivo: ") + *r.filePath + QLatin1Char('\n');
        // The stream is clipped before the closing fence is added, so a cut cannot remove the
        // fence and the note about the cut stays inside the block. stdout gets twice the room of
        // stderr.
        if (!r.output.stdoutText.isEmpty())
            out += QStringLiteral("stdout:\n") + kFence + QLatin1Char('\n') + clipped(r.output.stdoutText, 3000)
                + QLatin1Char('\n') + kFence + QLatin1Char('\n');
        if (!r.output.stderrText.isEmpty())
            out += QStringLiteral("stderr:\n") + kFence + QLatin1Char('\n') + clipped(r.output.stderrText, 1500)
                + QLatin1Char('\n') + kFence + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

QString turnsSection(const QList<ConversationTurn> &turns)
{
    QString out = QStringLiteral("## Turnos recentes desta aba\n\n");
    int n = 0;
    // Keeps the last five turns. With 8 turns the start is 3, so indexes 3 to 7 are written as
    // Turno 1 to 5; with 3 turns the difference is negative, max makes it 0 and all three appear.
    // The numbers are positions in this excerpt, not in the conversation.
    for (const ConversationTurn &t : turns.mid(std::max<qsizetype>(0, turns.size() - 5))) {
        out += QStringLiteral("### Turno %1 — ").arg(++n) + (t.succeeded ? QStringLiteral("ok") : QStringLiteral("falhou"))
            + QLatin1Char('\n');
        out += QStringLiteral("Pedido: ") + t.userMessage + QLatin1Char('\n');
        if (!t.planTitle.isEmpty())
            out += QStringLiteral("Plano: ") + t.planTitle + QLatin1Char('\n');
        if (!t.summary.isEmpty())
            out += QStringLiteral("Resumo: ") + clipped(t.summary, 800) + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

QString verdictWord(PlanVerdict::Status status)
{
    // No default label, so a compiler that checks enum switches can report a status without a
    // word. An unknown value gives an empty string.
    switch (status) {
    case PlanVerdict::Status::success: return QStringLiteral("Concluído e verificado");
    case PlanVerdict::Status::partial: return QStringLiteral("Parcialmente concluído");
    case PlanVerdict::Status::failed: return QStringLiteral("Falhou na verificação");
    case PlanVerdict::Status::awaitingConfirmation: return QStringLiteral("Aguardando confirmação");
    case PlanVerdict::Status::cancelled: return QStringLiteral("Cancelado");
    }
    return {};
}

} // namespace

QString riskWord(RiskLevel risk)
{
    // These words stay in English inside the Portuguese report. As in verdictWord, a value outside
    // the enumeration gives an empty string.
    switch (risk) {
    case RiskLevel::readOnly: return QStringLiteral("Read Only");
    case RiskLevel::low: return QStringLiteral("Low");
    case RiskLevel::medium: return QStringLiteral("Medium");
    case RiskLevel::high: return QStringLiteral("High");
    case RiskLevel::blocked: return QStringLiteral("Blocked");
    }
    return {};
}

QString clipped(const QString &text, qsizetype limit)
{
    // Length and cut are both measured in graphemes, so an accented letter or emoji made of
    // several code units is not split. Text exactly at the limit is returned unchanged. With a
    // limit of 3000 and 3050 graphemes, the first 3000 remain and the note says 50; the note comes
    // on top of the limit.
    const qsizetype length = Graphemes::count(text);
    if (length <= limit)
        return text;
    return Graphemes::prefix(text, limit) + QStringLiteral("\n\u2026 [cortado, %1 chars]").arg(length - limit);
}

// Writes the plan's filled parts in a fixed order, each list numbered from 1 again. The optional
// lists are tested for presence before emptiness, because reading an absent one is not allowed.
// The result is neither clipped nor masked.
QString planSection(const QString &title, const AgentPlan &plan)
{
    QString out = QStringLiteral("## ") + title + QStringLiteral("\n\n**") + plan.title + QStringLiteral("**\n\n");
    if (!plan.explanation.isEmpty())
        out += plan.explanation + QStringLiteral("\n\n");
    out += QStringLiteral("Risco máx.: ") + riskWord(plan.maxRiskLevel()) + QStringLiteral("\n\n");
    if (const auto &a = plan.analysis) {
        out += QStringLiteral("### Análise PRE\n- Entendimento: ") + a->understood + QStringLiteral("\n- Alvo: ")
            + a->target + QLatin1Char('\n');
        if (!a->observed.isEmpty()) {
            out += QStringLiteral("- Evidências observadas:\n");
            for (const ObservedFact &fact : a->observed)
                out += QStringLiteral("  - [") + toRaw(fact.source) + QStringLiteral("] ") + fact.summary + QLatin1Char('\n');
        }
        if (!a->risks.isEmpty())
            out += QStringLiteral("- Riscos: ") + a->risks.join(QStringLiteral("; ")) + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (plan.successCriteria && !plan.successCriteria->isEmpty()) {
        out += QStringLiteral("### Critérios de sucesso\n");
        for (const SuccessCriterion &c : *plan.successCriteria) {
            out += QStringLiteral("- ") + code(c.id) + QStringLiteral(" [") + toRaw(c.kind) + QStringLiteral("] ")
                + c.description;
            // Tested for presence only, so an expected value that is set but empty still gets its
            // label.
            if (c.expected)
                out += QStringLiteral(" — esperado: ") + *c.expected;
            out += c.required ? QStringLiteral(" (obrigatório)\n") : QStringLiteral(" (opcional)\n");
        }
        out += QLatin1Char('\n');
    }
    if (plan.fileActions && !plan.fileActions->isEmpty()) {
        out += QStringLiteral("### Ações de arquivo\n");
        int n = 0;
        for (const FileAction &action : *plan.fileActions) {
            QStringList params;
            if (action.params) {
                for (auto it = action.params->cbegin(); it != action.params->cend(); ++it)
                    params.append(it.key() + QLatin1Char('=') + it.value());
            }
            // Sorting the finished key=value texts gives the same line for the same parameters,
            // whatever order the container hands them out in.
            std::sort(params.begin(), params.end());
            out += QStringLiteral("%1. ").arg(++n) + code(action.type) + QLatin1Char(' ') + params.join(QStringLiteral(", "));
            if (action.reason && !action.reason->isEmpty())
                out += QStringLiteral(" — ") + *action.reason;
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    if (plan.gitActions && !plan.gitActions->isEmpty()) {
        out += QStringLiteral("### Ações Git\n");
        int n = 0;
        for (const GitAction &action : *plan.gitActions) {
            out += QStringLiteral("%1. ").arg(++n) + code(action.type);
            if (action.reason && !action.reason->isEmpty())
                out += QStringLiteral(" — ") + *action.reason;
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    if (plan.mcpToolCalls && !plan.mcpToolCalls->isEmpty()) {
        out += QStringLiteral("### MCP\n");
        int n = 0;
        for (const MCPToolCall &call : *plan.mcpToolCalls)
            out += QStringLiteral("%1. ").arg(++n) + code(call.server + QLatin1Char('.') + call.tool) + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (plan.orvToolCalls && !plan.orvToolCalls->isEmpty()) {
        out += QStringLiteral("### Tools nativas\n");
        int n = 0;
        for (const OrvPlanToolCall &call : *plan.orvToolCalls)
            out += QStringLiteral("%1. ").arg(++n) + code(call.name) + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (!plan.commands.isEmpty()) {
        out += QStringLiteral("### Comandos\n");
        int n = 0;
        // expectedRisk is printed as the plan states it, without riskWord(), so its wording can
        // differ from the maximum risk at the top of the section.
        for (const AgentCommand &c : plan.commands)
            out += QStringLiteral("%1. ").arg(++n) + code(c.command) + QStringLiteral(" · ") + c.expectedRisk
                + QStringLiteral(" — ") + c.reason + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (!plan.finalNote.isEmpty())
        out += QStringLiteral("Observação: ") + plan.finalNote + QStringLiteral("\n\n");
    return out;
}

QString executionPlanSection(const ExecutionPlan &plan)
{
    // Steps without success are not counted separately but derived as finished minus succeeded.
    // With 5 steps, 3 finished and 2 succeeded, the line reads 3/5; 2 com sucesso; 1 sem sucesso.
    // Steps still open are in neither of the last two numbers.
    const ExecutionPlan::Progress p = plan.progress();
    QString out = QStringLiteral("## Checklist canônica\n\n");
    out += QStringLiteral("Progresso: %1/%2; %3 com sucesso; %4 sem sucesso.\n\n")
               .arg(p.finished)
               .arg(p.total)
               .arg(p.succeeded)
               .arg(p.finished - p.succeeded);
    int n = 0;
    for (const ExecutionStep &step : plan.steps) {
        out += QStringLiteral("%1. [").arg(++n) + displayName(step.status) + QStringLiteral("] ") + code(toRaw(step.kind))
            + QLatin1Char(' ') + step.title + QLatin1Char('\n');
        // Verification and error are independent: a step can show both, one or neither. The three
        // leading spaces nest these lines under the numbered step.
        if (step.verification) {
            out += QStringLiteral("   - Verificação: ") + toRaw(step.verification->status);
            if (step.verification->detail)
                out += QStringLiteral(" — ") + *step.verification->detail;
            out += QLatin1Char('\n');
        }
        if (step.errorMessage && !step.errorMessage->isEmpty())
            out += QStringLiteral("   - Erro: ") + clipped(*step.errorMessage, 500) + QLatin1Char('\n');
    }
    return out + QLatin1Char('\n');
}

QString verdictSection(const PlanVerdict &verdict)
{
    QString out = QStringLiteral("## Veredito\n\n**") + verdictWord(verdict.status) + QStringLiteral("**\n\n");
    // What was not proven comes before the evidence for each criterion. Both lists are left out
    // with their headings when empty, so a verdict may consist of the status line alone.
    if (!verdict.unmet.isEmpty()) {
        out += QStringLiteral("Não comprovado:\n");
        for (const QString &item : verdict.unmet)
            out += QStringLiteral("- ") + item + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (!verdict.evidence.isEmpty()) {
        out += QStringLiteral("Evidências por critério:\n");
        for (const CriterionResult &r : verdict.evidence) {
            out += QStringLiteral("- ") + code(r.criterionId) + QStringLiteral(": ") + toRaw(r.verificationStatus);
            if (r.actual)
                out += QStringLiteral(" — atual: ") + *r.actual;
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString redacted(const QString &text)
{
    // The patterns are built on the first call and kept for the later ones. They are applied in
    // list order, each to the result of the one before, so a new rule also sees the placeholders
    // already put in.
    static const QList<std::pair<QRegularExpression, QString>> rules = [] {
        const auto rx = [](const char *pattern) {
            // The classes in several patterns list only capital letters, as in the e-mail rule,
            // and rely on the case-insensitive option to match lower case.
            return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption
                                                                        | QRegularExpression::MultilineOption
                                                                        | QRegularExpression::UseUnicodePropertiesOption);
        };
        return QList<std::pair<QRegularExpression, QString>>{
            {rx(R"(\bBearer\s+[A-Za-z0-9._~+/=-]+)"), QStringLiteral("Bearer [REDACTED]")},
            {rx(R"(\b(API[_-]?KEY|TOKEN|SECRET|PASSWORD|PASSWD|AUTHORIZATION|CLIENT[_-]?SECRET|DATABASE_URL|DSN)\b\s*[:=]\s*[^\s\n]+)"),
             QStringLiteral("\\1=[REDACTED]")},
            {rx(R"(\bsk-[A-Za-z0-9_-]{12,}\b)"), QStringLiteral("[REDACTED]")},
            {rx(R"(\bAKIA[A-Z0-9]{16}\b)"), QStringLiteral("[REDACTED]")},
            {rx(R"([A-Za-z][A-Za-z0-9+.-]*://[^/\s:@]+:[^@\s/]+@)"), QStringLiteral("[REDACTED_URL_CREDENTIALS]@")},
            {rx(R"(\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)"), QStringLiteral("[EMAIL_REDACTED]")},
        };
    }();
    QString out = text;
    for (const auto &[pattern, replacement] : rules)
        out.replace(pattern, replacement);
    return out;
}

// Optional parts of the snapshot are tested one by one, so a report can be made at any stage, from
// a request without a plan to a finished run.
QString markdown(const Snapshot &s)
{
    QString out = QStringLiteral("# OrvaneTerm — relatório do agente\n\n"
                                 "_Cole este relatório no Cursor para revisar o plano, o contexto e a execução._\n\n");
    out += meta(s);
    out += section(QStringLiteral("Pedido"), s.userMessage);
    if (!s.attachments.isEmpty()) {
        out += QStringLiteral("### Anexos\n");
        for (const QString &name : s.attachments)
            out += QStringLiteral("- ") + name + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (nonEmpty(s.error))
        out += section(QStringLiteral("Erro"), *s.error);
    if (nonEmpty(s.status))
        out += section(QStringLiteral("Status"), *s.status);
    // The details depend on the phase: without a phase name they are not written, even if the list
    // has entries.
    if (nonEmpty(s.thinkingPhase)) {
        out += QStringLiteral("### Fase\n") + *s.thinkingPhase + QLatin1Char('\n');
        for (const QString &detail : s.thinkingDetails)
            out += QStringLiteral("- ") + detail + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    if (!s.contextExtra.isEmpty())
        out += QStringLiteral("### Contexto da aba\n") + kFence + QLatin1Char('\n') + clipped(s.contextExtra, 8000)
            + QLatin1Char('\n') + kFence + QStringLiteral("\n\n");
    if (s.previewPlan)
        out += planSection(QStringLiteral("Plano aprovado / preview"), *s.previewPlan);
    // The running plan is written only if it differs from the preview in title, explanation or
    // number of commands, which avoids printing the same plan twice. Without a preview it is
    // written in any case, and testing that first keeps the comparisons from reading an absent
    // plan.
    if (s.runningPlan
        && (!s.previewPlan || s.previewPlan->title != s.runningPlan->title
            || s.previewPlan->explanation != s.runningPlan->explanation
            || s.previewPlan->commands.size() != s.runningPlan->commands.size()))
        out += planSection(QStringLiteral("Plano em execução"), *s.runningPlan);
    if (s.executionPlan)
        out += executionPlanSection(*s.executionPlan);
    if (s.verdict)
        out += verdictSection(*s.verdict);
    if (!s.results.isEmpty())
        out += executionSection(s.results);
    if (!s.conversationTurns.isEmpty())
        out += turnsSection(s.conversationTurns);
    if (nonEmpty(s.sessionLog))
        out += QStringLiteral("### Log da sessão\n") + clipped(*s.sessionLog, 12000) + QLatin1Char('\n');
    // Masking comes last so that it covers every section, including ones added later above this
    // line. The counts in the cut notes therefore refer to the text before masking.
    return redacted(out);
}

} // namespace orv::AgentRunReport
