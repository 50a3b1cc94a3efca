/*
 * Reads from the wording of a request what to send and builds the WhatsApp texts for it. Fixed
 * word lists drive the intent, the recipient name and the language guess by plain matching,
 * without shared mutable state. The summary walks the Markdown lines once and sorts them into
 * headings, opening paragraphs and sections. buildMessages() uses that summary unless the caller
 * supplies one, and leaves splitting the full text to WhatsAppMessageChunker. Cuts go through
 * Graphemes, so they do not split a user-perceived character.
 */
#include "whatsapp/WhatsAppSummaryBuilder.h"

#include "mcp/WhatsAppMessageChunker.h"
#include "platform/Graphemes.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace orv::WhatsAppSummaryBuilder {

namespace {

constexpr qsizetype kSummaryTextLimit = 200000;
constexpr qsizetype kSummaryLineLimit = 4000;
constexpr qsizetype kLanguageSample = 4000;

// Entries must be lower case, because deliveryIntent() lowers the request before comparing.
// Nothing strips accents, hence forms such as "conteúdo" and "conteudo" side by side.
const QStringList kFullKeywords{u"completo"_s,          u"completa"_s,       u"inteiro"_s,        u"inteira"_s,
                                u"arquivo todo"_s,      u"conteúdo completo"_s, u"conteudo completo"_s,
                                u"texto completo"_s,    u"full text"_s,      u"manda o arquivo"_s,
                                u"envia o arquivo"_s,   u"arquivo inteiro"_s};
// Matched as substrings, so a stem covers several words: "summar" finds both "summary" and
// "summarize".
const QStringList kSummaryKeywords{u"resumo"_s,   u"resume"_s,   u"resuma"_s,  u"summar"_s,  u"funcional"_s,
                                   u"overview"_s, u"descreva"_s, u"explica"_s, u"sinopse"_s, u"o que é"_s,
                                   u"o que e"_s,  u"analisa"_s,  u"analise"_s};
// The spaces around a word make it match whole words; "ção" and "ões" have none because they are
// word endings.
const QStringList kPortugueseMarkers{u" que "_s, u" não "_s, u" nao "_s, u" com "_s,    u" para "_s, u" uma "_s,
                                     u" você "_s, u" voce "_s, u" são "_s, u" sao "_s,  u" também "_s, u" está "_s,
                                     u" dos "_s,  u" das "_s,  u" no "_s,  u" na "_s,   u"ção"_s,    u"ões"_s};
const QStringList kEnglishMarkers{u" the "_s, u" and "_s, u" you "_s,  u" with "_s, u" for "_s,
                                  u" this "_s, u" that "_s, u" are "_s, u" is "_s,   u" to "_s,
                                  u" of "_s,  u" your "_s, u" from "_s, u" will "_s, u" when "_s};
const QString kAccentedLetters = u"áàâãéêíóôõúçÁÀÂÃÉÊÍÓÔÕÚÇ"_s;

const QSet<QString> &recipientStopWords()
{
    static const QSet<QString> words{u"no"_s,  u"na"_s,   u"nos"_s,      u"nas"_s,      u"pelo"_s,     u"pela"_s,
                                     u"via"_s, u"por"_s,  u"com"_s,      u"zap"_s,      u"whatsapp"_s, u"whastapp"_s,
                                     u"wpp"_s, u"mensagem"_s, u"msg"_s,  u"agora"_s,    u"hoje"_s,     u"aqui"_s,
                                     u"favor"_s, u"urgente"_s, u"um"_s,  u"uma"_s,      u"o"_s,        u"a"_s};
    return words;
}

bool containsAnyOf(const QString &text, const QStringList &words)
{
    for (const QString &w : words) {
        if (text.contains(w))
            return true;
    }
    return false;
}

// Unicode space separators and the tab: what a summary line is trimmed of.
bool isSummarySpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimSummarySpaces(QStringView line)
{
    qsizetype from = 0, to = line.size();
    // On a line of nothing but spaces `from` reaches the end, the second loop does nothing and the
    // result is empty.
    while (from < to && isSummarySpace(line.at(from)))
        ++from;
    while (to > from && isSummarySpace(line.at(to - 1)))
        --to;
    return line.mid(from, to - from).toString();
}

struct SummarySection {
    QString title;
    QStringList bullets;
};

qsizetype countWords(const QString &text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        // Counts the step from space to non-space, so runs of spaces do not matter: "a  b" gives
        // 2.
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QString withoutLastExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot at position 0 is no extension: ".bashrc" stays whole, while "notas.final.pdf" becomes
    // "notas.final".
    return dot > 0 ? fileName.left(dot) : fileName;
}

} // namespace

DeliveryIntent deliveryIntent(const QString &request)
{
    const QString lower = request.toLower();
    const bool full = containsAnyOf(lower, kFullKeywords);
    const bool summary = containsAnyOf(lower, kSummaryKeywords);
    if (summary && full)
        return DeliveryIntent::summaryAndFull;
    if (full)
        return DeliveryIntent::fullContent;
    return DeliveryIntent::summaryOnly;
}

std::optional<QString> cleanRecipientName(const QString &name)
{
    QStringList words = name.trimmed().split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> &stop = recipientStopWords();
    // Stop words go from both ends but stay in the middle: "a Maria do Carmo no whatsapp" loses
    // "whatsapp", "no" and "a" and leaves "Maria do Carmo".
    while (!words.isEmpty() && stop.contains(words.last().toLower()))
        words.removeLast();
    while (!words.isEmpty() && stop.contains(words.first().toLower()))
        words.removeFirst();
    if (words.isEmpty())
        return std::nullopt;
    // At most three words remain, and a result under three characters, such as "Jo", counts as no
    // name.
    const QString result = words.mid(0, 3).join(u' ');
    if (Graphemes::count(result) < 3)
        return std::nullopt;
    return result;
}

bool looksPortuguese(const QString &text)
{
    // The padding lets the first and last word match markers that carry spaces on both sides.
    const QString sample = u' ' + Graphemes::prefix(text, kLanguageSample).toLower() + u' ';
    int pt = 0, en = 0;
    for (const QString &m : kPortugueseMarkers)
        pt += sample.contains(m) ? 1 : 0;
    for (const QChar c : sample) {
        if (kAccentedLetters.contains(c)) {
            // Any accented letter adds 2, once for the whole sample. "the ação" scores 3 for
            // Portuguese ("ção" plus the accent) against 1 for " the ". A tie goes to Portuguese,
            // so an empty text gives true.
            pt += 2;
            break;
        }
    }
    for (const QString &m : kEnglishMarkers)
        en += sample.contains(m) ? 1 : 0;
    return pt >= en;
}

QString buildFunctionalSummary(const QString &fullText, const QString &fileName)
{
    const QString text = Graphemes::prefix(fullText, kSummaryTextLimit);
    QStringList lines = text.split(u'\n');
    const bool moreLines = lines.size() > kSummaryLineLimit;
    if (moreLines)
        lines.resize(kSummaryLineLimit);

    QStringList headings, openings;
    QList<SummarySection> sections;
    // The section being filled. Until the first "## " it has no title, which is how the branches
    // below recognise the opening part.
    SummarySection open;
    const auto closeSection = [&] {
        if (!open.title.isEmpty() || !open.bullets.isEmpty())
            sections.append(open);
    };
    qsizetype nonEmptyLines = 0;
    for (const QString &raw : std::as_const(lines)) {
        const QString line = trimSummarySpaces(raw);
        if (line.isEmpty())
            continue;
        // Counted before fences and rules are skipped, so the footer's line count includes them.
        ++nonEmptyLines;
        if (line.startsWith(u"```") || line == u"---")
            continue;
        // The space after the marks keeps the levels apart: "## x" does not start with "# ", so
        // the order of these tests is free.
        if (line.startsWith(u"# ")) {
            headings.append(u"📋 "_s + trimSummarySpaces(QStringView(line).mid(2)));
        } else if (line.startsWith(u"## ")) {
            closeSection();
            open = SummarySection{line.mid(3), {}};
        } else if (line.startsWith(u"### ")) {
            open.bullets.append(u"• "_s + Graphemes::prefix(line.mid(4), 140));
        } else if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
            const QString item = Graphemes::prefix(line.mid(2), 140);
            if (!item.isEmpty())
                open.bullets.append(u"• "_s + item);
        } else if (open.title.isEmpty()) {
            if (openings.size() < 2 && Graphemes::count(line) > 20)
                openings.append(Graphemes::prefix(line, 280));
        } else if (Graphemes::count(line) >= 21 && open.bullets.size() <= 5) {
            // Plain paragraphs stop being added at six bullets, since five are printed; "### "
            // lines and list items are added without that check.
            open.bullets.append(u"• "_s + Graphemes::prefix(line, 160));
        }
    }
    // The last section has no following "## " to close it.
    closeSection();

    QStringList out;
    if (headings.isEmpty())
        out.append(u"📋 Resumo funcional — "_s + withoutLastExtension(fileName));
    else
        out.append(headings);
    out.append(QString());
    if (!openings.isEmpty()) {
        out.append(openings);
        out.append(QString());
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(sections.size(), 10); ++i) {
        const SummarySection &s = sections.at(i);
        // A skipped section still uses one of the ten places: if the second of twelve is empty,
        // nine are printed.
        if (s.title.isEmpty() || s.bullets.isEmpty())
            continue;
        out.append(u'*' + s.title + u'*');
        out.append(s.bullets.mid(0, 5));
        out.append(QString());
    }
    // The "+" marks both counts as lower bounds when lines were cut off.
    const QString more = moreLines ? u"+"_s : QString();
    out.append(u"_Fonte: "_s + fileName + u" · "_s + QString::number(nonEmptyLines) + more + u" linhas · ~"_s
               + QString::number(countWords(text)) + more + u" palavras_"_s);
    const QString summary = out.join(u'\n').trimmed();
    // The ending comes on top of the limit, so a cut summary has 3720 + 2 characters.
    if (Graphemes::count(summary) > kSummaryLimit)
        return Graphemes::prefix(summary, kSummaryLimit) + u"\n…"_s;
    return summary;
}

QStringList buildMessages(DeliveryIntent intent, const QString &fileName, const QString &fullText,
                          const std::optional<QString> &overrideSummary)
{
    // A lambda, so the summary is not computed for fullContent.
    const auto summary = [&] { return overrideSummary ? *overrideSummary : buildFunctionalSummary(fullText, fileName); };
    const auto summaryMessage = [](const QString &header, const QString &body) -> QString {
        const QString message = header + body;
        if (Graphemes::count(message) <= WhatsAppMessageChunker::kMessageLimit)
            return message;
        // One character is reserved for the "…", so header, body and mark together fill the limit
        // exactly. The max() covers a header that leaves no room.
        const qsizetype room = std::max<qsizetype>(0, WhatsAppMessageChunker::kMessageLimit - 1 - Graphemes::count(header));
        return header + Graphemes::prefix(body, room) + u"…"_s;
    };
    const QString page = u"📄 "_s + fileName;
    switch (intent) {
    case DeliveryIntent::summaryOnly: return {summaryMessage(page + u"\n\n"_s, summary())};
    case DeliveryIntent::fullContent: return WhatsAppMessageChunker::chunks(fullText, page);
    case DeliveryIntent::summaryAndFull: {
        QStringList out{summaryMessage(page + u"\n\n*Resumo:*\n"_s, summary())};
        out.append(WhatsAppMessageChunker::chunks(fullText, page + u" — conteúdo completo"_s));
        return out;
    }
    }
    return {};
}

} // namespace orv::WhatsAppSummaryBuilder
