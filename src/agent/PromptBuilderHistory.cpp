// The conversation history block: the tab's earlier turns and older requests, so that
// the agent keeps what it already found and the instructions it was given.
#include "agent/AgentScratchStore.h"
#include "agent/PromptBuilder.h"
#include "agent/PromptText.h"
#include "models/ConversationTurn.h"
#include "models/PriorRequest.h"
#include "safety/SecretRedactor.h"

#include <QStringList>

namespace orv {

using namespace Qt::StringLiterals;

namespace {

// Renders what a tab has already done as one block of prompt text. Older requests come first as
// single lines, then the turns in the order given with their status, commands, results and
// summary, and last the continuity rules, which speak of the turns above them. Small helpers
// format the time, the status and the commands of a turn. User and plan text is redacted on the
// way in, and command output is also shortened and fenced. Nothing is kept between calls; the
// environment supplies only the history setting and the scratch store.
QString clock(const QDateTime &time)
{
    // Hour and minute in the machine's time zone: 15:30 UTC reads 12:30 on a machine at UTC-3.
    return time.toLocalTime().toString(u"HH:mm"_s);
}

// Earlier requests and the plans' own words may quote a line with a credential in it.
QString historyMasked(const QString &text)
{
    // Masks without shortening. Fields that need a size limit go through
    // PromptText::redactedPrefix instead, or are cut by lines after this call.
    return SecretRedactor::redact(text).text;
}

// The judged outcome wins over the success flag: a turn whose commands succeeded still shows a
// warning when its objective was not met or not proven. The flag decides only when no outcome was
// recorded.
QString turnStatus(const ConversationTurn &turn)
{
    if (!turn.objectiveOutcome)
        return turn.succeeded ? u"✅"_s : u"⚠️"_s;
    switch (*turn.objectiveOutcome) {
    case LeveledVerdict::Outcome::met: return u"✅ objetivo atingido"_s;
    case LeveledVerdict::Outcome::notMet: return u"⚠️ objetivo NÃO atingido"_s;
    // Leaves the switch for the "não comprovado" text below. Without a default label the compiler
    // can warn when an outcome is added and not handled here.
    case LeveledVerdict::Outcome::unknown: break;
    }
    return u"⚠️ objetivo não comprovado"_s;
}

// Numbers the commands from 1 and marks them by exit code alone, so a third brief `ls x` that
// ended with 2 reads "3. ✗ `ls x` (exit 2)". Empty stdout or stderr leaves out its label and
// fence.
QString stepBriefs(const QList<ConversationTurn::StepBrief> &briefs)
{
    QString text = u"Comandos executados:\n"_s;
    for (qsizetype k = 0; k < briefs.size(); ++k) {
        const ConversationTurn::StepBrief &brief = briefs[k];
        text += u"  "_s + QString::number(k + 1) + u". "_s + (brief.exitCode == 0 ? u"✓"_s : u"✗"_s) + u" `"_s +
                PromptText::redactedPrefix(brief.command, 280) + u"` (exit "_s + QString::number(brief.exitCode) + u")\n"_s;
        if (!brief.stdoutHead.isEmpty()) {
            QString lines;
            // Two limits apply in turn, the 4000 prefix and then 90 lines. In plain ASCII, 200
            // lines of 30 characters are cut by the line limit, while lines of 300 characters run
            // out after about 13.
            for (const QString &line : PromptText::redactedPrefix(brief.stdoutHead, 4000).split(u'\n').mid(0, 90))
                lines += u"       "_s + line + u'\n';
            // The loop ends every line with a newline; dropping the last one avoids a blank line
            // before the end of the fence.
            lines.chop(1);
            text += u"     stdout:\n"_s +
                    PromptText::fenced(UntrustedContent::Origin::terminalOutput, u"passo "_s + QString::number(k + 1),
                                       lines) +
                    u'\n';
        }
        if (!brief.stderrHead.isEmpty()) {
            QString oneLine = PromptText::redactedPrefix(brief.stderrHead, 1200);
            // Keeps stderr on one line while still showing where it broke: "a\nb" becomes "a ⏎ b".
            oneLine.replace(u'\n', u" ⏎ "_s);
            text += u"     stderr: "_s +
                    PromptText::fenced(UntrustedContent::Origin::terminalOutput, u"passo "_s + QString::number(k + 1),
                                       oneLine) +
                    u'\n';
        }
    }
    return text;
}

} // namespace

QString PromptBuilder::buildConversationHistoryBlock(const QList<ConversationTurn> &turns,
                                                     const QList<PriorRequest> &priorRequests) const
{
    if (!m_environment.historyEnabled())
        return {};
    if (turns.isEmpty() && priorRequests.isEmpty())
        return {};

    QString text;
    if (!priorRequests.isEmpty()) {
        text += u"=== PEDIDOS ANTERIORES NESTA ABA (contexto resumido — detalhes já saíram da janela) ===\n"
                u"Estes pedidos foram feitos antes nesta mesma aba. Instruções e restrições "
                u"declaradas neles CONTINUAM VALENDO, mesmo sem os detalhes da execução.\n"_s;
        // Each message is masked but not shortened, because the heading above tells the model that
        // the instructions in it still hold.
        for (const PriorRequest &request : priorRequests)
            text += u"- ("_s + clock(request.timestamp) + u") "_s + historyMasked(request.message) + u'\n';
        text += u"=== FIM PEDIDOS ANTERIORES ===\n\n"_s;
    }
    // The heading and the rules below refer to turns, so with older requests alone the block ends
    // here.
    if (turns.isEmpty())
        return text;

    text += u"=== HISTÓRICO DESTA ABA (turnos anteriores - use para manter continuidade) ===\n"
            u"Você é o MESMO agente que executou os turnos abaixo NESTA aba. Mantenha contexto, "
            u"evite repetir checagens já feitas e referencie nomes/arquivos/paths já descobertos.\n\n"_s;
    const AgentScratchStore &scratch = m_environment.scratchStore();
    // Turns are numbered by their place in this list, so the same turn gets a lower number once
    // earlier ones drop out of it.
    for (qsizetype n = 0; n < turns.size(); ++n) {
        const ConversationTurn &turn = turns[n];
        text += u"--- Turno "_s + QString::number(n + 1) + u" ("_s + clock(turn.timestamp) + u") "_s +
                turnStatus(turn) + u" ---\n"_s;
        // Masked before the compaction: a long text goes to a scratch file as it is given.
        text += u"Usuário: "_s + scratch.compactUserText(historyMasked(turn.userMessage), u"historico"_s) + u'\n';
        if (!turn.planTitle.isEmpty())
            text += u"Plano: "_s + historyMasked(turn.planTitle) + u'\n';
        if (!turn.planExplanation.isEmpty())
            text += u"Explicação: "_s + historyMasked(turn.planExplanation) + u'\n';
        if (!turn.stepBriefs.isEmpty())
            text += stepBriefs(turn.stepBriefs);
        if (!turn.richOutputDigest.isEmpty()) {
            text += u"Resultado renderizado para o usuário (RichOutput):\n"_s;
            // Masked as a whole before the split, so that a credential spread over several lines
            // is not broken up first. The limit here is 60 lines, with none on their length.
            for (const QString &line : historyMasked(turn.richOutputDigest).split(u'\n').mid(0, 60))
                text += u"  "_s + line + u'\n';
        }
        if (!turn.summary.isEmpty())
            text += u"Resumo: "_s + PromptText::redactedPrefix(turn.summary, 2000) + u'\n';
        text += u'\n';
    }
    // The rules lean on the text rendered above: short replies such as "2" are resolved against
    // the numbered commands and listed output, and rule 6 depends on the status wording of
    // turnStatus. Change the two together.
    text += u"=== FIM HISTÓRICO ===\n"
            u"REGRAS DE CONTINUIDADE (obrigatórias):\n"
            u"1. Se o usuário enviar uma mensagem curta (ex: \"1\", \"o primeiro\", \"sim\", \"ok\", \"continue\", "
            u"\"esse\", \"aquele arquivo\"), "
            u"RESOLVA a referência usando o último turno relevante acima — nunca peça para ele \"repetir a lista\".\n"
            u"2. Números nuus (1, 2, 3) referem-se a posições da última lista enumerada (stdout, RichOutput.table, ou "
            u"comandos executados).\n"
            u"3. Antes de pedir confirmação, INFIRA do histórico — só pergunte se houver ambiguidade real entre "
            u"múltiplos itens prováveis.\n"
            u"4. Se você listou itens no turno anterior, mantenha a mesma ordem/numeração nos próximos turnos.\n"
            u"5. Quando produzir uma lista que pode ser referenciada depois, ENUMERE explicitamente (1., 2., 3.) no "
            u"richOutput.table ou na explanation, "
            u"para que \"item 2\" seja resolvível no próximo turno.\n"
            u"6. \"ok\"/\"sim\"/\"pode\" depois de um turno cujo objetivo NÃO foi comprovado = CONTINUE esse pedido "
            u"com actions. Proibido plano vazio de \"confirmação recebida\".\n"
            u"7. \"concluiu?\", \"deu certo?\", \"terminou o trabalho?\" = responder com a evidência do pedido "
            u"ORIGINAL. "
            u"Exit 0 de `pgrep`/`ps` NÃO é conclusão. Se o processo que deveria ter parado ainda aparece, o objetivo "
            u"NÃO foi atingido — diga isso.\n\n"_s;
    return text;
}

} // namespace orv
