/*
 * Holds the fixed catalogue of actions with their button texts, icons and model instructions, and
 * the small rules on captured and answered text. The lookups and the goal and transform lists read
 * one table, kActions, whose order therefore matters, while the instructions live in a switch of
 * their own. A raw model answer goes through parse(), which splits it into review and proposal;
 * replaceableText() later picks the response to write back from the thread of turns. Nothing here
 * keeps state that changes.
 */
#include "quickassist/QuickAssistTypes.h"

namespace orv {

namespace {

// The strings are UTF-16 literals that end in a null character and live as long as the program, so
// a row holds bare pointers and owns nothing.
struct ActionRow {
    QuickAssistAction action;
    const char16_t *label;
    const char16_t *icon;
};

// The order is part of the behaviour: the first ten rows are the goals, the others the transforms,
// and row() falls back to the first. A goal added here must stand before formal, and the 10 in
// quickAssistGoals() and quickAssistTransforms() must grow with it. A new action also needs a case
// in instruction().
constexpr ActionRow kActions[] = {
    {QuickAssistAction::fix, u"Corrigir", u"checkmark.circle"},
    {QuickAssistAction::improve, u"Melhorar", u"wand.and.stars"},
    {QuickAssistAction::review, u"Revisar", u"text.badge.checkmark"},
    {QuickAssistAction::reply, u"Responder", u"arrowshape.turn.up.left"},
    {QuickAssistAction::explain, u"Explicar", u"questionmark.circle"},
    {QuickAssistAction::summarize, u"Resumir", u"list.bullet.rectangle"},
    {QuickAssistAction::findProblem, u"Encontrar problema", u"exclamationmark.magnifyingglass"},
    {QuickAssistAction::write, u"Escrever", u"square.and.pencil"},
    {QuickAssistAction::askScreen, u"Perguntar sobre a tela", u"rectangle.dashed.and.paperclip"},
    {QuickAssistAction::agentPrompt, u"Para o agente", u"chevron.left.forwardslash.chevron.right"},
    {QuickAssistAction::formal, u"Formal", u"briefcase"},
    {QuickAssistAction::casual, u"Informal", u"bubble.left.and.bubble.right"},
    {QuickAssistAction::shorten, u"Encurtar", u"arrow.down.right.and.arrow.up.left"},
    {QuickAssistAction::expand, u"Detalhar", u"arrow.up.left.and.arrow.down.right"},
    {QuickAssistAction::translateEN, u"→ Inglês", u"character.book.closed"},
    {QuickAssistAction::translatePT, u"→ Português", u"character.book.closed.fill"},
};

// Searches the table from the top. An action without a row gets the one of fix, so label() and
// icon() show something plausible instead of failing; the reference stays valid because the table
// is static.
const ActionRow &row(QuickAssistAction action)
{
    for (const ActionRow &r : kActions) {
        if (r.action == action)
            return r;
    }
    return kActions[0];
}

} // namespace

QString label(QuickAssistAction action)
{
    // Without a length, fromUtf16 reads up to the null character that ends the literal.
    return QString::fromUtf16(row(action).label);
}

QString icon(QuickAssistAction action)
{
    return QString::fromUtf16(row(action).icon);
}

// The switch has no default, so a compiler that checks enum switches can point out an action
// without a case. Such an action falls through to the empty string at the end, unlike label() and
// icon(), which fall back to fix.
QString instruction(QuickAssistAction action)
{
    switch (action) {
    case QuickAssistAction::fix:
        return QStringLiteral(
            "Corrija ortografia, gramática, acentuação e pontuação. Recupere a palavra que o usuário quis escrever "
            "quando digitou rápido — \"projetso\" é \"projetos\", \"como plano\" é \"com o plano\" se o resto da frase "
            "pede um plano. Não reestruture a mensagem nem mude o tom; só deixe o texto dizendo o que ele já estava "
            "tentando dizer.");
    // The quoted request with its typing errors is a worked example for the model: it shows that
    // the meaning is to be recovered, not the words corrected one by one. The ban on invented
    // deadlines, numbers and facts limits how far that recovery may go.
    case QuickAssistAction::improve:
        return QStringLiteral(
            "O usuário digitou rápido, com erro e às vezes com a ideia só esboçada. Recupere a intenção e reescreva a "
            "mensagem que ele colaria: clara, no tom dele, pronta para o destinatário agir. Se for um pedido (material, "
            "plano, status, confirmação), deixe o pedido inequívoco — o quê, sobre o quê — sem virar ofício. \"me manda "
            "o material atualizado como plano de projetso\" é um pedido do plano de projetos, não uma correção literal "
            "de \"como\". Não invente prazo, número, fato nem compromisso que não estejam no texto, no contexto ou no "
            "pedido do usuário. Não acrescente fechamento corporativo a um chat.");
    case QuickAssistAction::review:
        return QStringLiteral(
            "Revise o texto como um editor atento: o que está fraco, ambíguo, errado ou sem pedido claro. Recupere a "
            "intenção da digitação rápida. Depois proponha a versão que o autor colaria no lugar — mesma língua, mesmos "
            "fatos, pedido explícito se havia um, sem lábia.");
    case QuickAssistAction::reply:
        return QStringLiteral("Escreva uma resposta a esta mensagem, no mesmo idioma e no tom apropriado ao contexto "
                              "onde ela apareceu.");
    case QuickAssistAction::explain:
        return QStringLiteral("Explique o que este texto significa e o que ele implica, de forma objetiva. Se houver "
                              "erros, ambiguidades ou riscos, aponte-os.");
    case QuickAssistAction::summarize:
        return QStringLiteral("Resuma o conteúdo em poucos pontos objetivos: o que é, o que importa e o que exige "
                              "ação. Não repita o texto inteiro.");
    case QuickAssistAction::findProblem:
        return QStringLiteral("Aponte o que está errado ou arriscado neste conteúdo: causa provável, onde olhar e o "
                              "que verificar primeiro. Não invente causa que o conteúdo não sustenta.");
    case QuickAssistAction::write:
        return QStringLiteral("Escreva o texto que o usuário pediu. Se o pedido não disser o formato, use o mais "
                              "natural para o aplicativo de origem.");
    case QuickAssistAction::askScreen:
        return QStringLiteral("Explique o que está acontecendo na tela: o que ela mostra, o que parece estar errado e "
                              "qual seria o próximo passo.");
    // The answer is meant for a tool, so the prompt fixes a layout of headed sections. The line
    // breaks inside the literal are part of that layout, and the model is told to leave out a
    // section that the text does not support.
    case QuickAssistAction::agentPrompt:
        return QStringLiteral(
            "Reescreva o texto como um pedido para um agente de codificação (Cursor, Claude Code). Quem vai ler não é "
            "uma pessoa: é uma ferramenta que lê, planeja e mexe no código do projeto. Recupere a intenção da digitação "
            "rápida e devolva, no idioma do original, um pedido nesta forma — omitindo a seção que o texto não sustenta "
            "em vez de preenchê-la:\n\n"
            "Objetivo:\numa frase com o resultado esperado, não o passo a passo.\n\n"
            "Contexto:\nsó o que o trecho, o código em volta ou o pedido já dizem — arquivo, erro, comportamento atual."
            "\n\n"
            "Restrições:\no que não pode mudar e o padrão a respeitar.\n\n"
            "Tarefas:\n1. ação verificável.\n\n"
            "Pronto quando:\ncomo saber que terminou.\n\n"
            "Sem saudação, sem cortesia e sem preâmbulo: o agente não precisa de tom, precisa de escopo. Mantenha "
            "literais o caminho de arquivo, o nome de símbolo, a mensagem de erro e o comando que aparecerem no "
            "original. Não invente arquivo, biblioteca, stack, número nem prazo que não estejam no texto ou no "
            "contexto — quando faltar uma informação necessária, deixe a lacuna explícita (\"definir onde X vive\") em "
            "vez de escolher por ele.");
    case QuickAssistAction::formal:
        return QStringLiteral("Reescreva em registro formal e profissional, adequado a comunicação corporativa, sem "
                              "soar rebuscado.");
    case QuickAssistAction::casual:
        return QStringLiteral("Reescreva em tom informal e direto, como uma conversa entre colegas, sem gírias "
                              "excessivas.");
    case QuickAssistAction::shorten:
        return QStringLiteral("Reescreva de forma significativamente mais curta, preservando toda a informação "
                              "essencial.");
    case QuickAssistAction::expand:
        return QStringLiteral("Expanda o texto com mais detalhe e contexto, sem inventar fatos que não estejam no "
                              "original ou no contexto visual.");
    case QuickAssistAction::translateEN:
        return QStringLiteral("Traduza para inglês, preservando tom, formatação e termos técnicos consagrados.");
    case QuickAssistAction::translatePT:
        return QStringLiteral("Traduza para português do Brasil, preservando tom, formatação e termos técnicos "
                              "consagrados.");
    }
    return {};
}

// Follows the table order, which the two slices below depend on.
QList<QuickAssistAction> quickAssistAllActions()
{
    QList<QuickAssistAction> all;
    for (const ActionRow &r : kActions)
        all.append(r.action);
    return all;
}

// Takes indexes 0 to 9, fix to agentPrompt.
QList<QuickAssistAction> quickAssistGoals()
{
    return quickAssistAllActions().mid(0, 10);
}

// Without a length mid() runs to the end, so with 16 rows this gives indexes 10 to 15, and a row
// appended to the table becomes a transform by itself.
QList<QuickAssistAction> quickAssistTransforms()
{
    return quickAssistAllActions().mid(10);
}

QString qaTrimmed(const QString &text)
{
    return text.trimmed();
}

bool qaIsBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Each optional part is tested twice, for being absent and for being empty, so that no separator
// is left dangling at the end. A name "Editor" with the title "notes.txt" and no address gives
// "Editor — notes.txt".
QString QuickAssistSource::contextLine() const
{
    QString line = name;
    const QString separator = QStringLiteral(" — ");
    if (windowTitle && !windowTitle->isEmpty())
        line += separator + *windowTitle;
    if (pageURL && !pageURL->isEmpty())
        line += separator + *pageURL;
    return line;
}

// Only the text counts: a context with white space on both sides is empty whatever its kind.
bool QuickAssistContext::isEmpty() const
{
    return qaIsBlank(before) && qaIsBlank(after);
}

// Expects review marker, review, proposal marker, proposal, but accepts answers that lack parts of
// it. For "===REVISAO===\nok\n===PROPOSTA===\nHi" the markers start at 0 and 17, the review is the
// 4 characters from 13, trimmed to "ok", and the proposal is what follows position 31, "Hi".
QuickAssistStructuredReply QuickAssistStructuredReply::parse(const QString &text)
{
    const QString t = qaTrimmed(text);
    // Marker spellings are unified in a copy, while t keeps the answer as the model wrote it for
    // the two fallbacks. The match is case-sensitive, so a spelling such as "===Revisao===" is not
    // taken as a marker.
    QString s = t;
    s.replace(QStringLiteral("===REVISÃO==="), reviewMarker);
    s.replace(QStringLiteral("===revisao==="), reviewMarker);
    s.replace(QStringLiteral("===proposta==="), proposalMarker);
    const qsizetype p = s.indexOf(proposalMarker);
    // Without a proposal marker the whole trimmed answer is the proposal, and a review marker in
    // it stays as plain text.
    if (p < 0)
        return {std::nullopt, t};
    const QString candidate = qaTrimmed(s.mid(p + proposalMarker.size()));
    std::optional<QString> review;
    const qsizetype r = s.indexOf(reviewMarker);
    // The review marker must end before the proposal marker starts; otherwise the length passed to
    // mid() would be negative. A review marker that comes later is left inside the proposal.
    if (r >= 0 && r + reviewMarker.size() <= p) {
        const QString between = qaTrimmed(s.mid(r + reviewMarker.size(), p - r - reviewMarker.size()));
        if (!between.isEmpty())
            review = between;
    }
    // With nothing after the marker the full answer is returned, markers included, so the proposal
    // is empty only when the answer itself was blank.
    return {review, candidate.isEmpty() ? t : candidate};
}

// Turns are stored oldest first, hence the walk from the back. Plain answers and blank rewrites
// are passed over, so an older rewrite can still be the one returned; its text is not trimmed.
std::optional<QString> QuickAssistDraft::replaceableText(const QList<QuickAssistTurn> &turns)
{
    for (auto it = turns.crbegin(); it != turns.crend(); ++it) {
        if (it->isRewrite && !qaIsBlank(it->response))
            return it->response;
    }
    return std::nullopt;
}

} // namespace orv
