/*
 * Supplies the wording and the reach of a request: who the reader is, what a reply should do,
 * which follow-ups to offer and how much text around the selection to take. Audiences and reply
 * intents are looked up in constant tables, and inferAudience picks an audience from the window
 * title and application through checks whose order decides. Follow-up chips live in one catalog
 * and are picked by id. In QuickAssistScope, infer builds on options, which builds on text, so the
 * rules for cutting text sit in one place.
 */
#include "quickassist/QuickAssistFraming.h"

#include "quickassist/QuickAssistTypes.h"

#include <QSet>

namespace orv {

namespace {

// Ties an audience to the label and to the instruction that describes the reader. Both pointers
// refer to string literals, so they stay valid for the whole run.
struct AudienceRow {
    QuickAssistAudience audience;
    const char16_t *label;
    const char16_t *guidance;
};

// The unknown row has to stay last, because audienceRow falls back to the last row. The order of
// the others is free, since rows are found by their audience value.
constexpr AudienceRow kAudiences[] = {
    {QuickAssistAudience::myself, u"Eu mesmo",
     u"Destinatário: o próprio usuário. Sem cerimônia, sem saudação, sem fechamento: nota para ele mesmo. Pode usar "
     u"abreviação e termo técnico à vontade."},
    {QuickAssistAudience::colleague, u"Colega",
     u"Destinatário: um colega direto. Tom de conversa entre pares, sem corporativês nem formalidade de ofício. "
     u"Assuma que ele conhece o assunto e o vocabulário do dia a dia. Se o rascunho pede algo, deixe o pedido "
     u"explícito — o que devolver, sobre qual entrega — sem virar ofício."},
    {QuickAssistAudience::team, u"Meu time",
     u"Destinatário: o time. Direto e sem hierarquia, mas legível por quem não acompanhou tudo: diga em uma linha do "
     u"que se trata antes do pedido. Termo técnico é permitido. Se é uma demanda, quem lê tem de saber exatamente o "
     u"que devolver, sem adivinhar."},
    {QuickAssistAudience::leadership, u"Liderança",
     u"Destinatário: a liderança. Conclusão primeiro, impacto explícito, sem passo a passo. Curto. Se houver decisão "
     u"a tomar, deixe-a isolada e clara."},
    {QuickAssistAudience::executive, u"Diretoria",
     u"Destinatário: diretoria. Muito curto, conclusão na primeira frase, sem jargão de execução e sem detalhe "
     u"operacional. Diga o que muda para o negócio e o que se pede de decisão."},
    {QuickAssistAudience::client, u"Cliente",
     u"Destinatário: cliente. Cordial e profissional, sem intimidade e sem jargão interno. Nunca exponha problema "
     u"interno nem culpe outra área. Compromisso só o que o texto original ou o contexto já sustentam."},
    {QuickAssistAudience::vendor, u"Fornecedor",
     u"Destinatário: fornecedor. Objetivo e contratual: o que se espera, em que prazo, com que critério. Cordial sem "
     u"ser cerimonioso."},
    {QuickAssistAudience::candidate, u"Candidato",
     u"Destinatário: candidato num processo seletivo. Respeitoso e claro sobre o próximo passo. Nada de promessa de "
     u"resultado que não esteja no original."},
    {QuickAssistAudience::wider, u"Público",
     u"Destinatário: público externo amplo. Assuma que o leitor não tem contexto interno: sem sigla não explicada, "
     u"sem nome interno de projeto, sem dado que não seja público."},
    {QuickAssistAudience::codingAgent, u"Agente de código",
     u"Destinatário: um agente de codificação (Cursor, Claude Code), não uma pessoa. Ele não precisa de saudação, "
     u"cortesia nem contexto social — precisa de objetivo, escopo e critério de pronto. Termo técnico, caminho de "
     u"arquivo, nome de símbolo e mensagem de erro aparecem literalmente, como estão no original. Não presuma stack, "
     u"arquivo nem biblioteca que o texto não cita: escreva a lacuna em vez de escolher por ele."},
    {QuickAssistAudience::unknown, u"Não sei",
     u"Destinatário não identificado. Use registro profissional neutro: nem íntimo, nem cerimonioso. Não presuma "
     u"proximidade nem hierarquia."},
};

// The reference points into the constant table, so callers may keep it. An audience with no row of
// its own gets the neutral wording of the last one.
const AudienceRow &audienceRow(QuickAssistAudience a)
{
    for (const AudienceRow &r : kAudiences) {
        if (r.audience == a)
            return r;
    }
    return kAudiences[std::size(kAudiences) - 1];
}

// needles does not own its elements. A Hint has to be built in place from a braced list, as the
// static table in inferAudience does, so that the elements live as long as the Hint.
struct Hint {
    std::initializer_list<const char16_t *> needles;
    QuickAssistAudience audience;
};

// A case-sensitive substring test: the needles are in lower case, and callers lower the haystack
// first. An empty haystack matches none of them.
bool containsAny(const QString &haystack, std::initializer_list<const char16_t *> needles)
{
    for (const char16_t *n : needles) {
        if (haystack.contains(QString::fromUtf16(n)))
            return true;
    }
    return false;
}

struct ReplyRow {
    QuickAssistReplyIntent intent;
    const char16_t *label;
    const char16_t *instruction;
};

// The first row doubles as the fallback of replyRow, so moving another row to the top changes what
// an intent without a row gets.
constexpr ReplyRow kReplies[] = {
    {QuickAssistReplyIntent::accept, u"Aceitar",
     u"A resposta deve ACEITAR o que foi proposto, de forma clara e sem ambiguidade."},
    {QuickAssistReplyIntent::decline, u"Recusar",
     u"A resposta deve RECUSAR o que foi proposto, com educação e sem deixar dúvida sobre a negativa."},
    {QuickAssistReplyIntent::askTime, u"Pedir prazo",
     u"A resposta deve PEDIR MAIS PRAZO. Se o original não trouxer uma data alternativa, não invente uma: peça a "
     u"extensão sem cravar o novo prazo."},
    {QuickAssistReplyIntent::question, u"Perguntar",
     u"A resposta deve PERGUNTAR o que falta para decidir, listando só as dúvidas que o conteúdo original deixa em "
     u"aberto."},
    {QuickAssistReplyIntent::thank, u"Agradecer",
     u"A resposta deve AGRADECER, de forma curta e específica ao que foi feito."},
    {QuickAssistReplyIntent::chase, u"Cobrar", u"A resposta deve COBRAR o que está pendente, firme e sem hostilidade."},
    {QuickAssistReplyIntent::disagree, u"Discordar",
     u"A resposta deve DISCORDAR, apresentando o motivo com base no que o conteúdo original diz."},
    {QuickAssistReplyIntent::negotiate, u"Negociar",
     u"A resposta deve NEGOCIAR: reconhecer o pedido e propor uma contrapartida ou alternativa."},
};

// An intent with no row would be worded as an acceptance, so a new intent needs its own row in
// kReplies.
const ReplyRow &replyRow(QuickAssistReplyIntent i)
{
    for (const ReplyRow &r : kReplies) {
        if (r.intent == i)
            return r;
    }
    return kReplies[0];
}

// Covers line feed, vertical tab, form feed and carriage return as one range, then next line and
// the Unicode line and paragraph separators. The sentence functions stop at any of these, while
// the paragraph scope looks for a line feed alone.
bool isLineSeparator(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The single character "…" counts as one terminator. Three typed dots also work, because the
// callers want a blank after the terminator and only the last dot has one.
bool isTerminator(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'…';
}

// Unlike trimmed(), this leaves line breaks at the edges in place. In a text of nothing but
// blanks, start reaches end and the result is empty.
QString trimSpacesTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString label(QuickAssistAudience audience)
{
    return QString::fromUtf16(audienceRow(audience).label);
}

QString guidance(QuickAssistAudience audience)
{
    return QString::fromUtf16(audienceRow(audience).guidance);
}

// The first check that matches wins, so the order sets the priority: situation first, then title
// words, then the application. A chat window with "cliente" in its title therefore gives client,
// not team.
QuickAssistAudience inferAudience(const QuickAssistSignals &signals, QuickAssistSituation situation)
{
    // Decided before the title is looked at, so no hint in the title can turn text to be
    // understood, or text read by OCR, into a message for somebody else.
    if (situation == QuickAssistSituation::understand || signals.isOCR)
        return QuickAssistAudience::myself;
    if (QuickAssistIntent::shouldOfferAgentPrompt(signals, situation))
        return QuickAssistAudience::codingAgent;
    // A missing title becomes an empty string, which fails each title test and leaves the decision
    // to the bundle.
    const QString title = signals.windowTitle ? signals.windowTitle->toLower() : QString();
    // Row order matters too: a title with both "diretoria" and "cliente" gives executive. Stems
    // such as "candidat" catch several endings, while the blank in "conta " keeps "contato" out.
    static const Hint hints[] = {
        {{u"diretoria", u"board", u"ceo", u"cfo", u"cto", u"conselho", u"c-level"}, QuickAssistAudience::executive},
        {{u"candidat", u"entrevista", u"vaga ", u"recrutamento", u"processo seletivo"}, QuickAssistAudience::candidate},
        {{u"fornecedor", u"vendor", u"supplier", u"cotação", u"cotacao", u"orçamento de", u"orcamento de"},
         QuickAssistAudience::vendor},
        {{u"cliente", u"client", u"customer", u"conta ", u"proposta comercial"}, QuickAssistAudience::client},
        {{u"gestor", u"liderança", u"lideranca", u"one-on-one", u"1:1", u"meu chefe"}, QuickAssistAudience::leadership},
    };
    for (const Hint &hint : hints) {
        if (containsAny(title, hint.needles))
            return hint.audience;
    }
    const QString bundle = signals.bundleID ? signals.bundleID->toLower() : QString();
    // Note-taking applications are tested before the "#" and "@" prefixes, so a note titled "#
    // Plano" stays a note to oneself and is not taken for a team channel.
    if (containsAny(bundle, {u"com.apple.notes", u"notion", u"obsidian", u"bear", u"things", u"reminders", u"craft"}))
        return QuickAssistAudience::myself;
    // The prefixes come before the chat applications because they say more: "@ana" in Slack gives
    // colleague, where the bundle alone would give team.
    if (title.startsWith(u'#'))
        return QuickAssistAudience::team;
    if (title.startsWith(u'@'))
        return QuickAssistAudience::colleague;
    if (containsAny(bundle, {u"slack", u"teams", u"discord", u"basecamp"}))
        return QuickAssistAudience::team;
    if (containsAny(bundle, {u"whatsapp", u"telegram", u"messages", u"ichat", u"signal"}))
        return QuickAssistAudience::colleague;
    // No clue at all leads to the neutral register, which presumes neither closeness nor rank.
    return QuickAssistAudience::unknown;
}

QString label(QuickAssistReplyIntent intent)
{
    return QString::fromUtf16(replyRow(intent).label);
}

QString instruction(QuickAssistReplyIntent intent)
{
    return QString::fromUtf16(replyRow(intent).instruction);
}

QList<QuickAssistReplyIntent> primaryReplyIntents()
{
    return {QuickAssistReplyIntent::accept, QuickAssistReplyIntent::decline, QuickAssistReplyIntent::askTime,
            QuickAssistReplyIntent::chase};
}

// The ids are also written out in suggestions(), so renaming one here without changing it there
// makes that chip vanish from the suggestions. The last value is true for chips that ask for
// another version of the text and false for those that condense it, extract from it or explain it.
// The list is built on the first call and shared by reference.
const QList<QuickAssistFollowUp> &QuickAssistFollowUp::catalog()
{
    static const QList<QuickAssistFollowUp> chips{
        {QStringLiteral("another"), QStringLiteral("Outra versão"),
         QStringLiteral("Gere uma alternativa realmente diferente da anterior — outra abertura, outra estrutura, "
                        "outras escolhas de palavra. Não repita a versão anterior com ajustes cosméticos."),
         true},
        {QStringLiteral("shorter"), QStringLiteral("Mais curto"),
         QStringLiteral("Reescreva bem mais curto, preservando toda a informação essencial."), true},
        {QStringLiteral("firmer"), QStringLiteral("Mais firme"),
         QStringLiteral("Reescreva com mais assertividade: posição clara, sem hedge, sem pedir desculpas."), true},
        {QStringLiteral("warmer"), QStringLiteral("Mais cordial"),
         QStringLiteral("Reescreva com mais cordialidade, sem perder objetividade nem alongar."), true},
        {QStringLiteral("executive"), QStringLiteral("Mais executivo"),
         QStringLiteral("Reescreva em registro executivo: conclusão primeiro, frases curtas, sem rodeio."), true},
        {QStringLiteral("keep-style"), QStringLiteral("Preserve meu estilo"),
         QStringLiteral("Reescreva ficando mais perto do texto original do usuário: mesmas escolhas de palavra e "
                        "mesmo ritmo, corrigindo só o necessário."),
         true},
        {QStringLiteral("bullets"), QStringLiteral("Em 3 bullets"),
         QStringLiteral("Reduza a exatamente três bullets, um por ideia principal."), false},
        {QStringLiteral("actions"), QStringLiteral("Action items"),
         QStringLiteral("Liste apenas o que exige ação: o que fazer, quem faz e até quando, se estiver dito. Não "
                        "invente responsável nem prazo."),
         false},
        {QStringLiteral("decisions"), QStringLiteral("Decisões"),
         QStringLiteral("Liste apenas as decisões tomadas e o que ficou em aberto."), false},
        {QStringLiteral("risks"), QStringLiteral("Riscos"),
         QStringLiteral("Aponte os riscos e o que pode dar errado, com base só no que o conteúdo diz."), false},
        {QStringLiteral("simpler"), QStringLiteral("Mais simples"),
         QStringLiteral("Explique de novo em linguagem simples, para quem não conhece o assunto."), false},
        {QStringLiteral("example"), QStringLiteral("Dê um exemplo"),
         QStringLiteral("Dê um exemplo concreto que torne isso claro."), false},
        {QStringLiteral("deeper"), QStringLiteral("Aprofunde"),
         QStringLiteral("Aprofunde: o que está por trás disso e o que mais eu deveria saber."), false},
    };
    return chips;
}

// Compares ids exactly, case included, and returns a copy, so changing the result leaves the
// catalog as it was.
std::optional<QuickAssistFollowUp> QuickAssistFollowUp::byId(const QString &id)
{
    for (const QuickAssistFollowUp &chip : catalog()) {
        if (chip.id == id)
            return chip;
    }
    return std::nullopt;
}

QList<QuickAssistFollowUp> QuickAssistFollowUp::suggestions(std::optional<QuickAssistAction> action)
{
    // Keeps the order of the ids given, which is the order of the suggestions. An id that is not
    // in the catalog is skipped without a word.
    const auto chips = [](std::initializer_list<const char *> ids) {
        QList<QuickAssistFollowUp> list;
        for (const char *id : ids) {
            if (auto chip = byId(QString::fromLatin1(id)))
                list.append(*chip);
        }
        return list;
    };
    // With no action known, only the chip that fits any earlier answer is offered.
    if (!action)
        return chips({"another"});
    using A = QuickAssistAction;
    // The chips follow the kind of answer: rewrites get tone and length, explanations get depth
    // and examples, and summaries get extractions.
    switch (*action) {
    case A::fix:
    case A::improve:
    case A::review: return chips({"executive", "shorter", "keep-style", "another"});
    case A::reply: return chips({"shorter", "firmer", "warmer", "another"});
    case A::explain:
    case A::askScreen: return chips({"simpler", "example", "deeper", "risks"});
    case A::summarize: return chips({"bullets", "actions", "decisions", "risks"});
    case A::findProblem: return chips({"simpler", "deeper", "risks"});
    case A::write: return chips({"shorter", "executive", "warmer", "another"});
    // An action without a case of its own lands here, so a new one has chips from the start.
    default: return chips({"shorter", "keep-style", "another"});
    }
}

namespace QuickAssistScope {

QString label(QuickAssistApplyScope scope)
{
    // With no default case, a compiler that checks enum switches can point out a scope left
    // without a label. The return below covers values outside the enum.
    switch (scope) {
    case QuickAssistApplyScope::selection: return QStringLiteral("Seleção");
    case QuickAssistApplyScope::sentence: return QStringLiteral("Frase");
    case QuickAssistApplyScope::paragraph: return QStringLiteral("Parágrafo");
    case QuickAssistApplyScope::field: return QStringLiteral("Campo inteiro");
    }
    return {};
}

// Punctuation is allowed, so "olá," is one word. The limit of 40 counts UTF-16 units after
// trimming, which keeps a long address without blanks from passing as a word.
bool isSingleWord(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 40)
        return false;
    for (const QChar c : t) {
        if (c.isSpace())
            return false;
    }
    return true;
}

// Walks back from the selection to the nearest break and returns the index just after it. For "Oi.
// Bom " that is 3, which still includes the blank; text() trims it later. With no break the
// sentence starts at 0.
qsizetype sentenceStart(const QString &before)
{
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
        const QChar c = before[i];
        if (isLineSeparator(c))
            return i + 1;
        // The blank after the terminator keeps "1.500" whole. A terminator that ends the string
        // does not count, because the character after it belongs to the selection and cannot be
        // seen from here.
        if (isTerminator(c) && i + 1 < before.size() && before[i + 1].isSpace())
            return i + 1;
    }
    return 0;
}

// Mirrors sentenceStart, but keeps the terminator and leaves out a line separator: " dia. Até"
// gives 5, so the caller takes " dia.".
qsizetype sentenceEnd(const QString &after)
{
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QChar c = after[i];
        if (isLineSeparator(c))
            return i;
        // Here the end of the string does count as a break, since no text follows it.
        if (isTerminator(c) && (i + 1 == after.size() || after[i + 1].isSpace()))
            return i + 1;
    }
    return after.size();
}

QString text(QuickAssistApplyScope scope, const QString &selection, const std::optional<QuickAssistContext> &context)
{
    // Wider scopes need the text around the selection, which is read only from a text field
    // context. In other cases each scope gives the selection itself, and options() relies on that
    // to drop them.
    if (scope == QuickAssistApplyScope::selection || !context || context->kind != QuickAssistContext::Kind::textField)
        return selection;
    const QString &before = context->before;
    const QString &after = context->after;
    switch (scope) {
    case QuickAssistApplyScope::sentence:
        return trimSpacesTabs(before.mid(sentenceStart(before)) + selection + after.left(sentenceEnd(after)));
    // The line feeds on both sides are left out. Where there is none, the paragraph runs to the
    // edge of the field.
    case QuickAssistApplyScope::paragraph: {
        const qsizetype lastBreak = before.lastIndexOf(u'\n');
        const qsizetype firstBreak = after.indexOf(u'\n');
        return trimSpacesTabs((lastBreak < 0 ? before : before.mid(lastBreak + 1)) + selection +
                              (firstBreak < 0 ? after : after.left(firstBreak)));
    }
    case QuickAssistApplyScope::field: return QString(before + selection + after).trimmed();
    case QuickAssistApplyScope::selection: break;
    }
    return selection;
}

QList<QuickAssistApplyScope> options(const QString &selection, const std::optional<QuickAssistContext> &context)
{
    if (selection.trimmed().isEmpty())
        return {};
    QList<QuickAssistApplyScope> scopes{QuickAssistApplyScope::selection};
    // Starting with the selection drops each scope that adds nothing to it, so without a text
    // field only the selection scope remains.
    QSet<QString> seen{selection};
    for (QuickAssistApplyScope scope :
         {QuickAssistApplyScope::sentence, QuickAssistApplyScope::paragraph, QuickAssistApplyScope::field}) {
        const QString t = text(scope, selection, context);
        if (t.trimmed().isEmpty() || seen.contains(t))
            continue;
        seen.insert(t);
        scopes.append(scope);
    }
    return scopes;
}

// Widens only a single word that came from a selection, since a word alone gives little to work
// on. A longer selection is taken as meant, and the whole field is never chosen here, only offered
// by options().
QuickAssistApplyScope infer(QuickAssistOrigin origin, const QString &selection,
                            const std::optional<QuickAssistContext> &context)
{
    if (origin != QuickAssistOrigin::selection || !isSingleWord(selection))
        return QuickAssistApplyScope::selection;
    const QList<QuickAssistApplyScope> scopes = options(selection, context);
    if (scopes.contains(QuickAssistApplyScope::sentence))
        return QuickAssistApplyScope::sentence;
    // Reached when the word is already a full sentence: with "Oi. " before, "Sim" selected and
    // nothing after, the sentence text equals the selection and is not offered, while the
    // paragraph gives "Oi. Sim".
    if (scopes.contains(QuickAssistApplyScope::paragraph))
        return QuickAssistApplyScope::paragraph;
    return QuickAssistApplyScope::selection;
}

} // namespace QuickAssistScope

} // namespace orv
