// How a run's output is judged and its summary written, and the detectors of plans
// that answer with prose where work was asked for. Pure.
#include "agent/AgentExecutor.h"

#include "models/PlanHarness.h"
#include "models/PlanVerdict.h"
#include "models/StepResult.h"
#include "platform/Graphemes.h"

#include <QRegularExpression>

#include <array>

namespace orv {

namespace {

// Plain substring search, case-sensitive: callers lower-case the text first, and the phrases must
// be written in lower case. Accents count too, which is why several lists carry both "concluído"
// and "concluido". A phrase also matches inside a longer word.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> phrases)
{
    for (const char16_t *phrase : phrases) {
        if (text.contains(QStringView(phrase)))
            return true;
    }
    return false;
}

// Strips punctuation from both ends only: "ok!!" becomes "ok", while marks inside the text stay.
// For text made of punctuation alone `begin` reaches `end`, the second loop does not run and the
// result is empty.
QString trimmedOfPunctuation(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isPunct())
        ++begin;
    while (end > begin && text.at(end - 1).isPunct())
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// The default classifiers, worked out from fixed Portuguese and English phrases. Each is a
// replaceable callable; completionPrefix() treats an empty one as answering no.
AgentExecutor::RequestKinds AgentExecutor::RequestKinds::standard()
{
    RequestKinds kinds;
    kinds.isInformational = [](const QString &request) {
        const QString text = request.toLower();
        return containsAny(text, {u"explica", u"explain", u"o que é", u"o que e", u"para que serve", u"descreve",
                                  u"descreva", u"me fala", u"me conta", u"o que faz", u"resumo", u"resume",
                                  u"summarize", u"resuma", u"estrutura do projeto", u"quais pastas",
                                  u"quais diretórios", u"quais diretorios"});
    };
    kinds.isStatusFollowUp = [](const QString &request) {
        const QString text = request.toLower();
        // These phrases are enough by themselves, with or without a question mark.
        if (containsAny(text, {u"concluiu", u"concluido", u"concluído", u"deu certo", u"funcionou", u"ficou pronto",
                               u"já fez", u"ja fez", u"completou", u"acabou o", u"o trabalho", u"terminou o",
                               u"terminou?"}))
            return true;
        // Bare past-tense verbs also occur in ordinary statements, so they count only beside a
        // question mark: "rodou os testes?" is a follow-up, "rodou os testes" is not.
        return text.contains(QLatin1Char('?')) &&
               containsAny(text, {u"fez", u"rodou", u"atualizou", u"fechou", u"terminou"});
    };
    kinds.isShortAcknowledgment = [](const QString &request) {
        // The second trim removes the space that stripping can expose: "Beleza !" becomes "beleza
        // " and then "beleza".
        const QString text = trimmedOfPunctuation(request.toLower().trimmed()).trimmed();
        static const QStringList words{
            QStringLiteral("ok"),    QStringLiteral("okay"),   QStringLiteral("beleza"), QStringLiteral("blz"),
            QStringLiteral("sim"),   QStringLiteral("pode"),   QStringLiteral("vai"),    QStringLiteral("continua"),
            QStringLiteral("continue"), QStringLiteral("isso"), QStringLiteral("show"),  QStringLiteral("certo"),
            QStringLiteral("tá"),    QStringLiteral("ta"),     QStringLiteral("yes"),    QStringLiteral("uhum"),
            QStringLiteral("boa"),   QStringLiteral("beleza então"), QStringLiteral("beleza entao")};
        // Compares the whole text, not a part of it, so "ok, agora apaga a pasta" is not taken for
        // a mere acknowledgment.
        return words.contains(text);
    };
    return kinds;
}

// Leaves out blocked steps, which did not run. Trimming comes after joining, so steps that all
// printed nothing give an empty string, while blank lines between two outputs stay.
QString AgentExecutor::combinedStdout(const QList<StepResult> &results)
{
    QStringList parts;
    for (const StepResult &result : results) {
        if (!result.wasBlocked)
            parts.append(result.output.stdoutText);
    }
    return parts.join(QLatin1Char('\n')).trimmed();
}

// Compares the whole trimmed output in lower case: "NULL" and "[]" carry no data, but "0" or "[1]"
// do.
bool AgentExecutor::outputCarriesNoData(const QString &output)
{
    const QString text = output.trimmed().toLower();
    return text.isEmpty() || text == u"null" || text == u"[]" || text == u"{}";
}

// Looks for commands that normally print nothing when they succeed, so that
// approvedCompletionSummary() does not report their empty output as missing data. One match in any
// step is enough for the whole run. The trailing spaces matter: "rm " does not match "rmdir".
bool AgentExecutor::isSilentSuccess(const QList<StepResult> &results)
{
    QStringList commands;
    for (const StepResult &result : results)
        commands.append(result.command);
    const QString text = commands.join(QLatin1Char('\n')).toLower();
    return containsAny(text, {u"osascript", u"set picture", u"sips ", u"defaults write", u"mv ", u"rm ", u"cp ",
                              u"mkdir ", u"wallpaper", u"posix file"});
}

// A field that is present but empty does not count: a table without rows or a chart without items
// shows the user nothing, so the summary must still give the raw output.
bool AgentExecutor::hasMaterialRichOutput(const std::optional<RichOutput> &richOutput)
{
    if (!richOutput)
        return false;
    if (richOutput->metrics && !richOutput->metrics->isEmpty())
        return true;
    if (richOutput->table && !richOutput->table->rows.isEmpty())
        return true;
    if (richOutput->chart && !richOutput->chart->items.isEmpty())
        return true;
    if (richOutput->html && !richOutput->html->isEmpty())
        return true;
    return richOutput->openUrl && !richOutput->openUrl->isEmpty();
}

// Picks the label by precedence, and the first rule that applies wins: an informational request
// without work, then the verdict on the objective, then the overall status. The objective outranks
// the status, so a run with status success whose objective was not met reads "Não atingiu o
// objetivo".
QString AgentExecutor::completionPrefix(const PlanVerdict &verdict, const AgentPlan &plan, const QString &userMessage,
                                        const RequestKinds &kinds)
{
    const QString delivered = QStringLiteral("Resposta entregue");
    const QString failedCheck = QStringLiteral("Falhou na verificação");
    // Decided before any level of the verdict is read, so for such a request the verdict has no
    // influence on the label.
    if (plan.hasNoWork() && kinds.isInformational && kinds.isInformational(userMessage))
        return delivered;

    // An answer whose step failed delivered nothing: it is never labelled as delivered.
    bool executionFailed = false;
    for (const LeveledVerdict &level : verdict.levels) {
        // An unknown outcome counts as a failure here too; only a met execution level lets
        // answered() say the answer was delivered.
        if (level.level == VerificationLevel::execution && level.outcome != LeveledVerdict::Outcome::met)
            executionFailed = true;
    }
    const auto answered = [&] { return executionFailed ? failedCheck : delivered; };

    const std::optional<LeveledVerdict> objective = verdict.objectiveLevel();
    // For these messages the overall status is not consulted. With a missing or unknown objective
    // the label comes from answered(), so a status of success alone does not become "Concluído e
    // verificado".
    if ((kinds.isStatusFollowUp && kinds.isStatusFollowUp(userMessage)) ||
        (kinds.isShortAcknowledgment && kinds.isShortAcknowledgment(userMessage))) {
        if (objective && objective->outcome == LeveledVerdict::Outcome::met)
            return QStringLiteral("Concluído e verificado");
        if (objective && objective->outcome == LeveledVerdict::Outcome::notMet)
            return QStringLiteral("Não atingiu o objetivo");
        return answered();
    }
    if (objective) {
        switch (objective->outcome) {
        case LeveledVerdict::Outcome::met: return QStringLiteral("Concluído e verificado");
        case LeveledVerdict::Outcome::notMet: return QStringLiteral("Não atingiu o objetivo");
        case LeveledVerdict::Outcome::unknown:
            // A plan that changes something must not suggest that the change met the request when
            // that is unknown. A plan that only reads has its answer to show, so it is judged by
            // its execution.
            return PlanHarness::containsMutation(plan)
                       ? QStringLiteral("Executado; não dá para afirmar que o pedido foi atendido")
                       : answered();
        }
    }
    // The overall status decides only when the verdict has no objective level.
    switch (verdict.status) {
    case PlanVerdict::Status::success: return QStringLiteral("Concluído e verificado");
    case PlanVerdict::Status::partial: return QStringLiteral("Parcialmente concluído");
    case PlanVerdict::Status::failed: return failedCheck;
    case PlanVerdict::Status::awaitingConfirmation:
        // A plan without work has run nothing that could await confirmation, so it is labelled as
        // an answer.
        return plan.hasNoWork() ? answered() : QStringLiteral("Execução concluída; confirmação pendente");
    case PlanVerdict::Status::cancelled: return QStringLiteral("Execução cancelada");
    }
    return delivered;
}

// Writes the closing text in up to three parts: the label from completionPrefix(), the plan's own
// explanation and note, and the raw output when nothing else presents it. A run that succeeded but
// returned no data leaves early with its own text, without label or explanation.
QString AgentExecutor::approvedCompletionSummary(const AgentPlan &plan, const PlanVerdict &verdict,
                                                 const QString &userMessage, const QList<StepResult> &results,
                                                 const RichOutputReader &readRichOutput, const RequestKinds &kinds)
{
    bool anyRan = false;
    bool allSucceeded = true;
    for (const StepResult &result : results) {
        if (result.wasBlocked)
            continue;
        anyRan = true;
        // A time-out counts as a failure even when the exit code is 0.
        allSucceeded = allSucceeded && result.output.exitCode == 0 && !result.output.timedOut;
    }
    // The flag starts true, so without this an empty or wholly blocked run would count as a
    // success.
    allSucceeded = allSucceeded && anyRan;
    const QString combined = combinedStdout(results);

    // For example, a query that exits with 0 and prints "[]" is reported with that output quoted,
    // and one that prints nothing reads "vazia". A lone mkdir also prints nothing, but
    // isSilentSuccess() sends it on to the normal summary.
    if (allSucceeded && outputCarriesNoData(combined) && !isSilentSuccess(results)) {
        const QString shownOutput =
            combined.isEmpty() ? QStringLiteral("vazia") : QLatin1Char('"') + combined + QLatin1Char('"');
        return QStringLiteral("Concluído, mas sem dados: ") + plan.title +
               QStringLiteral("\n\nO comando terminou sem erro, porém a saída foi ") + shownOutput +
               QStringLiteral(" — o que o pedido procurava provavelmente não existe nesse arquivo ou contexto.");
    }

    // Trimming removes the separator when either part is empty. With both empty the body is empty
    // too, and the plan's title takes its place after the label.
    const QString body = QString(plan.explanation + QStringLiteral("\n\n") + plan.finalNote).trimmed();
    const QString label = completionPrefix(verdict, plan, userMessage, kinds);
    QString summary = body.isEmpty() ? label + QStringLiteral(": ") + plan.title : label + QStringLiteral("\n\n") + body;

    // Raw output is added only if the plan brings no rich output with content and the reader finds
    // none in the text. Without a reader the text is added.
    if (allSucceeded && !combined.isEmpty() && !hasMaterialRichOutput(plan.richOutput) &&
        !(readRichOutput && readRichOutput(combined))) {
        QString shownOutput = combined;
        // Counted in graphemes, so the cut does not split an accented letter or an emoji. An
        // output of 1500 is shown whole; one of 1501 is cut to 1500 and gets the note.
        if (Graphemes::count(combined) > 1500)
            shownOutput = Graphemes::prefix(combined, 1500) + QStringLiteral("\n… (saída truncada; íntegra no passo acima)");
        summary += QStringLiteral("\n\nResultado:\n") + shownOutput;
    }
    return summary;
}

namespace {

// Tells whether the plan carries work to run. The detectors below that take a plan return false as
// soon as it does, since they look for prose standing in for work. A new kind of action has to be
// added here or its plans will be judged by their words.
bool hasAction(const AgentPlan &plan)
{
    return !plan.commands.isEmpty() || plan.hasGitActions() || plan.hasFileActions() || plan.hasMCPToolCalls() ||
           plan.hasOrvToolCalls();
}

// The space keeps the last word of the explanation from fusing with the first of the note.
// Lower-casing here is what lets the detectors pass the result straight to containsAny().
QString planText(const AgentPlan &plan)
{
    return (plan.explanation + QLatin1Char(' ') + plan.finalNote).toLower();
}

qsizetype trimmedLength(const QString &text)
{
    return Graphemes::count(text.trimmed());
}

} // namespace

// Tells whether a text announces work instead of giving a result. It tries the fixed phrases first
// and then the verb patterns, and one hit is enough. This method sees only the text, so whether
// the plan has actions is for the caller to check.
bool AgentExecutor::isPromiseExplanation(const QString &text)
{
    const QString lower = text.toLower();
    const qsizetype length = trimmedLength(lower);
    // Accepts 21 to 3999 graphemes, both included, without the surrounding white space.
    if (length < 21 || length > 3999)
        return false;
    if (containsAny(lower,
                    {u"vou fazer", u"vou extrair", u"vou analisar", u"vou listar", u"vou processar", u"vou gerar",
                     u"vou montar", u"vou criar", u"vou rodar", u"vou executar", u"vou checar", u"vou verificar",
                     u"vou consultar", u"vou abrir", u"vou ler", u"vou te entregar", u"vou te mostrar",
                     u"vou te enviar", u"vou retornar", u"vou trazer", u"vou continuar", u"vou inspecionar",
                     u"vou agrupar", u"vou identificar", u"vou separar", u"vou organizar", u"vou mapear",
                     u"vou classificar", u"vou categorizar", u"vou aprofundar", u"vou mostrar", u"vou exibir",
                     u"vou apresentar", u"vou detalhar", u"vou explorar", u"vou consolidar", u"vou compilar",
                     u"vou cruzar", u"vou comparar", u"vou levantar", u"vou puxar", u"vou buscar", u"vou coletar",
                     u"vou enumerar", u"vou descrever", u"vou localizar", u"vou encontrar", u"vou procurar",
                     u"vou enviar", u"vou mandar", u"farei", u"em seguida", u"assim que terminar",
                     u"assim que a extração terminar", u"aguarde enquanto", u"aguardando a resposta",
                     u"aguardando o resultado", u"aguardando a tool", u"aguardando as tools",
                     u"para concluir o envio", u"para concluir a ação", u"em breve", u"em instantes",
                     u"quando terminar", u"se quiser, posso", u"se você quiser, posso", u"se quiser eu posso",
                     u"se quiser eu aprofundo", u"no próximo passo eu", u"no próximo passo, eu",
                     u"no próximo passo posso", u"no próximo passo, posso", u"quer que eu", u"deseja que eu",
                     u"posso aprofundar", u"posso abrir", u"posso detalhar", u"posso resumir", u"posso listar",
                     u"posso mostrar"}))
        return true;
    // Catch future forms whose verb is not in the list: "vou te preparar" matches through the
    // optional "te" and the ending "ar", while "vou com calma" does not, as "com" is no
    // infinitive. The Unicode option makes \b treat accented letters as parts of a word. Being
    // static, the patterns are built once.
    static const std::array<QRegularExpression, 3> patterns{
        QRegularExpression(QStringLiteral(
                               "\\bvou\\s+(?:te\\s+|lhe\\s+|já\\s+|agora\\s+)?[a-záàâãéêíóôõúç]+(?:ar|er|ir|or)\\b"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral("\\bvamos\\s+(?:já\\s+|agora\\s+)?[a-záàâãéêíóôõúç]+(?:ar|er|ir|or)\\b"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral("\\bire[i]\\s+[a-záàâãéêíóôõúç]+(?:ar|er|ir|or)\\b"),
                           QRegularExpression::UseUnicodePropertiesOption)};
    for (const QRegularExpression &pattern : patterns) {
        if (pattern.match(lower).hasMatch())
            return true;
    }
    return false;
}

// Finds a plan that claims finished work it only inferred. Both lists must match: "Organizei as
// pastas com base nos nomes" has the claim and the admission and is flagged, while "Organizei as
// pastas do projeto" has the claim alone and is not.
bool AgentExecutor::isFakeCompletion(const AgentPlan &plan)
{
    if (hasAction(plan) || hasMaterialRichOutput(plan.richOutput))
        return false;
    const QString text = planText(plan);
    if (trimmedLength(text) < 21)
        return false;
    return containsAny(text, {u"organizei", u"agrupei", u"listei", u"identifiquei", u"mapeei", u"classifiquei",
                              u"categorizei", u"consolidei", u"elenquei", u"separei", u"analisei", u"inspecionei",
                              u"verifiquei", u"compilei", u"extraí"}) &&
           containsAny(text, {u"inferida", u"inferência", u"com base nos nomes", u"pelo nome das pastas",
                              u"pelo nome dos diretórios", u"pelo contexto dos nomes", u"ainda não abrimos",
                              u"ainda não inspecionamos", u"ainda não rodamos", u"ainda não executamos",
                              u"como ainda não"});
}

// Finds a plan that says itself that the work is unfinished yet has no action to finish it. Unlike
// the two detectors beside it, it has no minimum length and does not excuse rich output: a bare
// "Ainda falta" is enough.
bool AgentExecutor::isStalledIncompleteWork(const AgentPlan &plan)
{
    if (hasAction(plan))
        return false;
    return containsAny(planText(plan),
                       {u"ainda não foi", u"ainda falta", u"necessário disparar", u"nao foi executado",
                        u"não foi executado", u"falta identificar", u"falta executar", u"sem localizar",
                        u"sem executar", u"não está concluído", u"nao esta concluido", u"objetivo ainda não",
                        u"objetivo nao esta", u"objetivo não está", u"precisa disparar", u"disparar as ",
                        u"mensagens sequenciais", u"ponto crítico", u"sem executar os"});
}

// Finds prose that points to the output of a command the plan does not contain, such as "Veja o
// resultado do comando" with no action. Rich output with content exempts the plan, since the text
// may refer to that.
bool AgentExecutor::hasDanglingExecutionReference(const AgentPlan &plan)
{
    if (hasAction(plan) || hasMaterialRichOutput(plan.richOutput))
        return false;
    const QString text = planText(plan);
    // Below 21 graphemes the text is too short to judge, the same floor that isFakeCompletion()
    // uses.
    if (trimmedLength(text) < 21)
        return false;
    return containsAny(text, {u"retornado pelo comando", u"retornada pelo comando", u"retornados pelo comando",
                              u"saída do comando", u"resultado do comando", u"resultado da tool",
                              u"execução do comando", u"o comando acima", u"o comando abaixo", u"quando o comando",
                              u"após a extração", u"texto extraído", u"deve ser baseada", u"deve ser baseado",
                              u"será baseada", u"será baseado"});
}

} // namespace orv
