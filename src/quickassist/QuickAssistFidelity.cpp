/*
 * Compares a proposal with its original in two ways: which concrete facts went missing, and
 * whether the promise became stronger. check() collects facts from the original by pattern and
 * looks for each in the proposal after both have passed through comparable(). It then ranks both
 * texts by the phrases they contain and reports a rise in rank. The pattern and phrase lists are
 * built on first use and only read afterwards.
 */
#include "quickassist/QuickAssistFidelity.h"

#include "platform/Graphemes.h"
#include "platform/TextFolding.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <map>

namespace orv {

// Built from the content alone, so two findings of equal kind and detail share an id, for example
// "fact·R$ 50".
QString QuickAssistFidelityFinding::id() const
{
    return (kind == Kind::fact ? QStringLiteral("fact") : QStringLiteral("commitment")) + QStringLiteral("·") + detail;
}

namespace QuickAssistFidelity {

namespace {

// The order is part of the logic: facts() lets the first pattern that matches a stretch of text
// keep it, so the specific forms stand before the bare number at the end. With that one first,
// "2024-05-10" would break into "2024", "05" and "10". The bare number needs at least two digits,
// so a lone "5" is no fact unless a unit, a sign or another pattern takes it in.
const QList<QRegularExpression> &patterns()
{
    static const QList<QRegularExpression> list = [] {
        const char16_t *sources[] = {
            uR"(https?://[^\s<>"']+)",
            uR"(\bwww\.[^\s<>"']+)",
            uR"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})",
            uR"((?:R\$|US\$|\$|€|£)\s?\d[\d.,]*)",
            uR"(\d+(?:[.,]\d+)?\s?%)",
            uR"(\b\d{4}-\d{2}-\d{2}\b)",
            uR"(\b\d{1,2}/\d{1,2}(?:/\d{2,4})?\b)",
            uR"(\b\d{1,2}\s+de\s+(?:janeiro|fevereiro|março|marco|abril|maio|junho|julho|agosto|setembro|outubro|novembro|dezembro)\b)",
            uR"(\b\d{1,2}:\d{2}\b)",
            uR"(\b\d{1,2}h(?:\d{2})?\b)",
            uR"(\b\d+(?:[.,]\d+)?\s?(?:mil|milhão|milhões|milhoes|bilhão|bilhões|bilhoes|dias?|semanas?|meses|mês|mes|anos?|horas?|minutos?|kg|gb|mb|tb)\b)",
            uR"(\b[A-Z][A-Z0-9]+-\d+\b)",
            uR"(\b\d[\d.,]*\d\b)",
        };
        QList<QRegularExpression> out;
        for (const char16_t *source : sources) {
            QRegularExpression re(QString::fromUtf16(source), QRegularExpression::CaseInsensitiveOption);
            if (re.isValid())
                out.append(re);
        }
        return out;
    }();
    return list;
}

// These phrases are lower case and unaccented, and are looked up as plain substrings of what
// normalised() returns. A new phrase has to be spelt the same way.
const QStringList &tentativePhrases()
{
    static const QStringList list{
        QStringLiteral("vou verificar"),  QStringLiteral("vou checar"),      QStringLiteral("vou ver "),
        QStringLiteral("vamos verificar"), QStringLiteral("vamos ver "),     QStringLiteral("verificar se"),
        QStringLiteral("vou tentar"),     QStringLiteral("vamos tentar"),    QStringLiteral("tentar entregar"),
        QStringLiteral("tentaremos"),     QStringLiteral("acho que"),        QStringLiteral("talvez"),
        QStringLiteral("provavelmente"),  QStringLiteral("possivelmente"),   QStringLiteral("se conseguir"),
        QStringLiteral("se der"),         QStringLiteral("pretendo"),        QStringLiteral("pretendemos"),
        QStringLiteral("estimativa"),     QStringLiteral("previsao"),        QStringLiteral("estimo"),
        QStringLiteral("em principio"),   QStringLiteral("sujeito a"),       QStringLiteral("nao garanto"),
        QStringLiteral("nao posso garantir"), QStringLiteral("assim que tiver"), QStringLiteral("assim que souber"),
        QStringLiteral("retorno com"),    QStringLiteral("confirmo assim que")};
    return list;
}

// Same spelling rule as the tentative list. The blank that ends "entrego " matters: without it
// "entregou", a thing already done, would count as a promise.
const QStringList &firmPhrases()
{
    static const QStringList list{
        QStringLiteral("entregaremos"),   QStringLiteral("vamos entregar"),  QStringLiteral("vou entregar"),
        QStringLiteral("entrego "),       QStringLiteral("entregamos ate"),  QStringLiteral("estara pronto"),
        QStringLiteral("estarao prontos"), QStringLiteral("fica pronto"),    QStringLiteral("ficara pronto"),
        QStringLiteral("garanto"),        QStringLiteral("garantimos"),      QStringLiteral("asseguro"),
        QStringLiteral("prometo"),        QStringLiteral("prometemos"),      QStringLiteral("confirmo que"),
        QStringLiteral("confirmamos que"), QStringLiteral("faremos"),        QStringLiteral("vamos fazer"),
        QStringLiteral("farei"),          QStringLiteral("pagaremos"),       QStringLiteral("vamos pagar"),
        QStringLiteral("aprovado"),       QStringLiteral("aprovamos"),       QStringLiteral("nos comprometemos"),
        QStringLiteral("assumimos o compromisso"), QStringLiteral("pode contar"), QStringLiteral("sem falta"),
        QStringLiteral("com certeza")};
    return list;
}

QString normalised(const QString &text)
{
    // The added blanks let a phrase that ends in a blank match at the very end of a text: "eu
    // entrego" becomes " eu entrego ".
    return u' ' + TextFolding::fold(text.toLower()) + u' ';
}

bool hasAnyPhrase(const QString &text, const QStringList &phrases)
{
    for (const QString &p : phrases) {
        if (text.contains(p))
            return true;
    }
    return false;
}

} // namespace

// Reduces a text to what counts when facts are compared, so that "R$ 1.500," and "1.500" both
// become "1.500". Lowering the case comes first because the pieces to remove are in lower case.
QString comparable(const QString &text)
{
    QString out = text.toLower();
    // "r$" and "us$" go before "$"; the other way round "US$ 20" would leave "us20" instead of
    // "20".
    for (const QString &piece : {QStringLiteral("r$"), QStringLiteral("us$"), QStringLiteral("$"), QStringLiteral("€"),
                                 QStringLiteral("£"), QStringLiteral(" "), QStringLiteral("\u00A0"),
                                 QStringLiteral("\n"), QStringLiteral("\t")})
        out.remove(piece);
    while (!out.isEmpty() && (out.back() == u'.' || out.back() == u',' || out.back() == u';'))
        out.chop(1);
    return out;
}

// Returns each fact as first written, ordered by pattern and then by position within the pattern,
// not by position in the text alone.
QStringList facts(const QString &text)
{
    // Claimed spans never overlap, so only the last one starting before a match's end
    // can overlap it: a map keeps the check logarithmic on long texts full of numbers.
    std::map<qsizetype, qsizetype> claimed;
    QSet<QString> seen;
    QStringList result;
    for (const QRegularExpression &re : patterns()) {
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart();
            const qsizetype end = m.capturedEnd();
            if (end <= start)
                continue;
            // lower_bound finds the first claimed span starting at or after end, so the one before
            // it is the only candidate. With "2024-05-10" claimed as 0 to 10, a later match "05"
            // at 5 to 7 finds that span, sees 10 > 5 and is dropped.
            if (auto next = claimed.lower_bound(end); next != claimed.begin() && std::prev(next)->second > start)
                continue;
            // The span is claimed before the duplicate check, so a date that occurs twice is not
            // cut into bare numbers the second time.
            claimed.emplace(start, end);
            const QString fact = m.captured().trimmed();
            const QString form = comparable(fact);
            if (form.isEmpty() || seen.contains(form))
                continue;
            seen.insert(form);
            result.append(fact);
        }
    }
    return result;
}

// Tentative phrases are tried first and win over firm ones: "acho que vou entregar amanhã" is
// tentative although it contains "vou entregar".
CommitmentLevel commitment(const QString &text)
{
    const QString n = normalised(text);
    if (hasAnyPhrase(n, tentativePhrases()))
        return CommitmentLevel::tentative;
    if (hasAnyPhrase(n, firmPhrases()))
        return CommitmentLevel::firm;
    return CommitmentLevel::none;
}

std::optional<QString> commitmentExcerpt(const QString &text)
{
    QString t = text;
    // A line feed becomes a full stop so that each line ends a sentence even without punctuation.
    t.replace(u'\n', QStringLiteral(". "));
    static const QRegularExpression split(QStringLiteral("[.!?]"));
    for (const QString &raw : t.split(split)) {
        QString piece = raw;
        while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
            piece.remove(0, 1);
        while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
            piece.chop(1);
        if (piece.isEmpty())
            continue;
        // Only the lookup uses the normalised text; the piece returned keeps its case and accents.
        if (hasAnyPhrase(normalised(piece), firmPhrases()))
            return piece;
    }
    return std::nullopt;
}

// An empty list means that nothing was found or that nothing was compared: a blank text or one
// over kMaxCharacters, counted in graphemes, ends the check early.
QList<QuickAssistFidelityFinding> check(const QString &original, const QString &proposal)
{
    if (original.trimmed().isEmpty() || proposal.trimmed().isEmpty())
        return {};
    if (Graphemes::count(original) > kMaxCharacters || Graphemes::count(proposal) > kMaxCharacters)
        return {};
    const QString proposalForm = comparable(proposal);
    QList<QuickAssistFidelityFinding> findings;
    for (const QString &fact : facts(original)) {
        // A fact counts as kept when its reduced form occurs anywhere in the reduced proposal, so
        // "R$ 1.500" survives being rewritten as "1.500".
        if (!proposalForm.contains(comparable(fact)))
            findings.append({QuickAssistFidelityFinding::Kind::fact, fact});
    }
    // Relies on the enum's order, none below tentative below firm, and reports only a rise. A
    // proposal that is tentative and has no firm phrase yields no excerpt, so the whole proposal
    // becomes the detail.
    if (commitment(original) < commitment(proposal))
        findings.append({QuickAssistFidelityFinding::Kind::commitment, commitmentExcerpt(proposal).value_or(proposal)});
    return findings;
}

} // namespace QuickAssistFidelity

} // namespace orv
