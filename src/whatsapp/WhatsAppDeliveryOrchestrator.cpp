/*
 * Turns a chat request into a WhatsApp delivery through an MCP server. Pure text checks decide
 * whether a send is meant, to whom and with which file. planDirectDelivery runs those checks on a
 * pool thread, then calls prepare, which finds the instance and the contact through chained
 * callbacks and yields a DeliveryPlan; agentPlanFor turns that into an agent plan, and reportOf
 * reads the results once it has run. send is the other route: it issues the calls itself, one
 * after another with pauses. The state of a running chain lives in a shared struct that its
 * callbacks keep alive.
 */
#include "whatsapp/WhatsAppDeliveryOrchestrator.h"

#include "agent/PromptText.h"
#include "ai/LLMProvider.h"
#include "ai/ModelRouter.h"
#include "mcp/MCPManager.h"
#include "platform/Graphemes.h"
#include "platform/OrvLog.h"
#include "platform/TextFolding.h"
#include "safety/SecretRedactor.h"
#include "safety/UntrustedContent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace orv::WhatsAppDeliveryOrchestrator {

namespace {

using Intent = WhatsAppSummaryBuilder::DeliveryIntent;

const QStringList kChannelWords{u"whatsapp"_s, u"whastapp"_s, u"chatrelay"_s, u"zap"_s, u"wpp"_s};
// These lists are matched as substrings of lower-cased text, so entries must be lower case, and a
// stem such as "encaminh" covers both "encaminhar" and "encaminhe".
const QStringList kSendVerbs{u"mandar"_s, u"manda"_s, u"enviar"_s, u"envia"_s, u"encaminh"_s, u"compartilh"_s};
const QStringList kSendIntentWords{u"whatsapp"_s, u"zap"_s,   u"wpp"_s,   u"mandar"_s,
                                   u"manda"_s,    u"enviar"_s, u"envia"_s, u"encaminh"_s};
const QStringList kServerWords{u"chatrelay"_s, u"whastapp"_s, u"whatsapp"_s};
const QStringList kContinuationPhrases{u"pode concluir"_s, u"concluir e enviar"_s, u"conclua"_s,
                                       u"enviar agora"_s,  u"pode enviar"_s,       u"finalize"_s,
                                       u"finalizar"_s,     u"manda agora"_s,       u"envia agora"_s};
const QStringList kNotANameWords{u"whatsapp"_s, u"zap"_s,   u"projeto"_s,   u"resumo"_s, u"mensagem"_s,
                                 u"arquivo"_s,  u"envio"_s, u"instancia"_s, u"azure"_s};
// Wider than kNotANameWords because here a whole message is taken for a name: "pode enviar" is two
// plain words and would pass the length and letter tests. Accents are not folded before the
// lookup, hence both spellings of "instancia".
const QStringList kNotABareNameWords{u"whatsapp"_s, u"whastapp"_s, u"chatrelay"_s, u"zap"_s,      u"wpp"_s,
                                     u"enviar"_s,   u"mandar"_s,   u"concluir"_s,  u"deveria"_s,  u"pode"_s,
                                     u"azure"_s,    u"devops"_s,   u"projeto"_s,   u"resumo"_s,   u"mensagem"_s,
                                     u"instancia"_s, u"instância"_s};
// parseShareMeta compares these with whole lines, so the writer of the block must produce them
// character for character.
const QString kShareHeader = u"=== WHATSAPP SHARE META (runtime) ==="_s;
const QString kShareEnd = u"=== FIM WHATSAPP SHARE META ==="_s;
// The model's summary of a document that is not in Portuguese.
constexpr char16_t kSummaryInstruction[] =
    u"Você resume documentos para envio pelo WhatsApp. Escreva em português do Brasil um resumo funcional curto: "
    u"do que o documento trata, seus pontos principais e o que o leitor precisa saber ou fazer. Use frases curtas e "
    u"listas com \"• \". Máximo de 3000 caracteres. Responda só com o resumo, sem preâmbulo.";
// What of the document the model reads: enough for a summary, within a small model's window.
constexpr qsizetype kSummaryInputCap = 24000;
// Tried in this order, and the first readable one is used. The spellings differ in case because
// file names can be case-sensitive.
const QStringList kFolderCandidates{u"README.md"_s, u"readme.md"_s, u"README"_s, u"package.json"_s};

bool containsAny(const QString &text, const QStringList &words)
{
    for (const QString &w : words) {
        if (text.contains(w))
            return true;
    }
    return false;
}

QRegularExpression deliveryPattern(const QString &pattern, bool caseInsensitive)
{
    // With Unicode properties, \b and \s know accented letters. Without them "é" would not be a
    // word character, and a word boundary would fall inside ordinary Portuguese words.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

// Prepositions and labels match as whole words only ("compra para" names nobody).
const QList<QRegularExpression> &requestPatterns()
{
    // The capture is one letter followed by 2 to 48 letters or blanks, so it holds 3 to 49
    // characters. It runs on over words after the name and can cross a line break; acceptCapture
    // hands it to cleanRecipientName before judging it.
    static const QList<QRegularExpression> patterns{
        deliveryPattern(u"\\b(?:para|pro|pra|to)\\s+(?:a\\s+)?([A-Za-zÀ-ÿ][A-Za-zÀ-ÿ\\s]{2,48})"_s, true),
        deliveryPattern(
            u"\\b(?:manda(?:r)?|envi(?:ar|e))\\s+(?:para|pro|pra)\\s+(?:a\\s+)?([A-Za-zÀ-ÿ][A-Za-zÀ-ÿ\\s]{2,48})"_s, true)};
    return patterns;
}

const QList<QRegularExpression> &blobPatterns()
{
    // The order matters: extractRecipientFromBlob stops at the first pattern whose capture is
    // accepted, so a preposition beats a label such as "contato:", and a bare pair of words comes
    // last.
    static const QList<QRegularExpression> patterns{
        deliveryPattern(u"\\b(?:para|pro|pra)\\s+(?:a\\s+)?([A-Za-zÀ-ÿ][A-Za-zÀ-ÿ\\s]{2,48})"_s, true),
        deliveryPattern(u"\\b(?:destinat[aá]rio|contato|envio\\s+para)[:\\s]+([A-Za-zÀ-ÿ][A-Za-zÀ-ÿ\\s]{2,48})"_s, true),
        deliveryPattern(u"(\\b[A-ZÀ-Ý][a-zà-ÿ]+\\s+[A-ZÀ-Ý][a-zà-ÿ]+\\b)"_s, true)};
    return patterns;
}

// Strips blanks and punctuation from both ends, then requires two things: cleanRecipientName must
// return a name, and that cleaned name must pass isPlausiblePersonName. A cleaned name that still
// holds "resumo" or "projeto" is therefore dropped, whichever pattern caught it.
std::optional<QString> acceptCapture(const QString &capture)
{
    QString name = capture.trimmed();
    const QStringView punctuation = u".,!?;:";
    while (!name.isEmpty() && punctuation.contains(name.front()))
        name.remove(0, 1);
    while (!name.isEmpty() && punctuation.contains(name.back()))
        name.chop(1);
    const std::optional<QString> cleaned = WhatsAppSummaryBuilder::cleanRecipientName(name);
    if (cleaned && isPlausiblePersonName(*cleaned))
        return cleaned;
    return std::nullopt;
}

// The context without the fenced untrusted blocks: what the application itself wrote.
QString ownLines(const QString &contextExtra)
{
    QStringList kept;
    // The same marker opens and closes a block, so each one toggles the state: of the lines a,
    // fence, b, fence, c only a and c remain. After a fence that is not closed, the rest of the
    // text is left out.
    bool fenced = false;
    for (const QString &line : contextExtra.split(u'\n')) {
        if (line.trimmed() == UntrustedContent::fence) {
            fenced = !fenced;
            continue;
        }
        if (!fenced)
            kept.append(line);
    }
    return kept.join(u'\n');
}

// The pattern must have a group 1, which is what comes back. A dot does not match a line break
// here, so a "(.+)" capture ends with its line; multiline makes ^ and $ match at each line instead
// of only at the ends of the text.
std::optional<QString> firstCapture(const QString &pattern, const QString &text, bool multiline = false)
{
    QRegularExpression re(pattern, multiline ? QRegularExpression::MultilineOption : QRegularExpression::NoPatternOption);
    if (!re.isValid())
        return std::nullopt;
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

QString lastPathComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}

std::optional<QString> readPayloadFile(const QString &path, bool latin1Fallback)
{
    // Checked before the file is opened, so the content of a private path is not read at all,
    // whichever source named the path.
    if (isPrivatePath(path))
        return std::nullopt;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kReadLimit);
    // The decoder keeps state: a character cut in two by kReadLimit is held back as incomplete and
    // does not set the error flag. Only bytes that are invalid as UTF-8 lead to the branch below.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        if (!latin1Fallback)
            return std::nullopt;
        // Latin-1 gives a character to every byte value, so this decoding cannot fail. With the
        // fallback on, a file is refused only when it is private, unreadable or empty.
        text = QString::fromLatin1(bytes);
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QJsonValue parseJsonContent(const QString &content)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    // A parse failure becomes a null value, so callers need just their isArray test and no
    // separate error path.
    if (error.error != QJsonParseError::NoError)
        return {};
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// NFD without the combining marks: "Ána" becomes "Ana", case kept.
QString withoutDiacritics(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (!c.isMark())
            out.append(c);
    }
    return out.normalized(QString::NormalizationForm_C);
}

// Both sides of a comparison must go through this, or accents and case would keep equal names
// apart.
QString foldedLower(const QString &text)
{
    return TextFolding::fold(text).toLower();
}

} // namespace

// The server is recognised by its tools and not by its own name: the first tool whose name starts
// with "whatsapp_" decides. Without one there is no delivery.
std::optional<QString> whatsAppServerName(const MCPManager &mcp)
{
    for (const MCPTool &tool : mcp.availableTools()) {
        if (tool.name.startsWith(u"whatsapp_"))
            return tool.serverName;
    }
    return std::nullopt;
}

// Needs a channel word and a verb together: "manda no zap" qualifies, "abre o zap" does not.
// Pending flows are found with this stricter test, so merely mentioning WhatsApp does not open
// one.
bool hasExplicitWhatsAppSendIntent(const QString &text)
{
    const QString lower = text.toLower();
    return containsAny(lower, kChannelWords) && containsAny(lower, kSendVerbs);
}

// Looser than hasExplicitWhatsAppSendIntent: one word is enough, so "resumo para o whatsapp"
// passes without a verb. canDeliverImmediately and shouldAutoDeliver ask it only after a server
// and a payload were found.
bool hasSendIntent(const QString &text) { return containsAny(text.toLower(), kSendIntentWords); }
bool mentionsChatRelay(const QString &text) { return containsAny(text.toLower(), kServerWords); }

bool hasCompletedWhatsAppSend(const ConversationTurn &turn)
{
    for (const auto &brief : turn.stepBriefs) {
        // Matches by substring because the command carries a prefix, as in
        // "mcp:server.whatsapp_send_message" from stepFrom. A turn whose sends all have a non-zero
        // exit code stays open.
        if (brief.command.toLower().contains(u"whatsapp_send_message") && brief.exitCode == 0)
            return true;
    }
    return false;
}

// Each turn is judged by its own steps, and one unfinished request anywhere in the list is enough.
bool hasPendingWhatsAppFlow(const QList<ConversationTurn> &priorTurns)
{
    for (const ConversationTurn &turn : priorTurns) {
        if (hasExplicitWhatsAppSendIntent(turn.userMessage) && !hasCompletedWhatsAppSend(turn))
            return true;
    }
    return false;
}

bool isContinuationRequest(const QString &text, const QList<ConversationTurn> &priorTurns)
{
    // Phrases such as "finalize" say nothing about WhatsApp by themselves, so they count only
    // while an earlier request is still open.
    return containsAny(text.toLower(), kContinuationPhrases) && hasPendingWhatsAppFlow(priorTurns);
}

bool isPlausiblePersonName(const QString &name)
{
    if (containsAny(name.toLower(), kNotANameWords))
        return false;
    // From 3 to 50 graphemes, both ends included. The split refuses a name made of spaces alone,
    // which the length test would let through.
    const qsizetype n = Graphemes::count(name);
    return !name.split(u' ', Qt::SkipEmptyParts).isEmpty() && n >= 3 && n <= 50;
}

// Accepts a message only when the whole of it can be a name: one to four words made of letters.
// "Ana Silva" passes; "Ana Silva?" fails on the question mark and "sala 3" on the digit. Combining
// marks are allowed so that a decomposed "ã" still counts as a letter. The cleaned name must then
// meet the tighter limit of 50 graphemes.
std::optional<QString> looksLikePersonName(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype n = Graphemes::count(trimmed);
    if (n < 3 || n > 60 || containsAny(trimmed.toLower(), kNotABareNameWords))
        return std::nullopt;
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 4)
        return std::nullopt;
    for (const QString &word : words) {
        for (const QChar c : word) {
            if (!c.isLetter() && !c.isMark())
                return std::nullopt;
        }
    }
    const std::optional<QString> cleaned = WhatsAppSummaryBuilder::cleanRecipientName(trimmed);
    if (cleaned && isPlausiblePersonName(*cleaned))
        return cleaned;
    return std::nullopt;
}

// The last accepted capture wins, and the second pattern can replace what the first one found. In
// "copia para Bruno Lima, e manda para Ana Silva" the comma ends the first capture, and the result
// is "Ana Silva", provided cleaning leaves the names as they are.
std::optional<QString> extractRecipientFromText(const QString &text)
{
    std::optional<QString> result;
    for (const QRegularExpression &pattern : requestPatterns()) {
        if (!pattern.isValid())
            continue;
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            if (std::optional<QString> name = acceptCapture(it.next().captured(1)))
                result = name;
        }
    }
    return result;
}

// Unlike extractRecipientFromText, the first accepted name wins, and only the first match of each
// pattern is looked at. A refused capture moves on to the next pattern, not to a later match of
// the same one.
std::optional<QString> extractRecipientFromBlob(const QString &blob)
{
    for (const QRegularExpression &pattern : blobPatterns()) {
        if (!pattern.isValid())
            continue;
        const QRegularExpressionMatch m = pattern.match(blob);
        if (!m.hasMatch())
            continue;
        if (std::optional<QString> name = acceptCapture(m.captured(1)))
            return name;
    }
    return std::nullopt;
}

// Goes from the most explicit source to the loosest: the share block's hint, the current message,
// a bare name, the earlier turns, and last all earlier text joined together. The first hit ends
// the search, so changing the order changes who receives the file.
std::optional<QString> extractRecipient(const QString &text, const QList<ConversationTurn> &priorTurns,
                                        const QString &contextExtra)
{
    // The hint is returned as written, without the name checks applied to the other sources. An
    // empty hint counts as absent.
    if (const auto meta = parseShareMeta(contextExtra); meta && meta->recipientHint && !meta->recipientHint->isEmpty())
        return meta->recipientHint;
    if (auto name = extractRecipientFromText(text))
        return name;
    // A bare name in the current message counts only while a send is open. Otherwise "Bom dia",
    // two words made of letters, would be taken for a contact.
    if (hasPendingWhatsAppFlow(priorTurns)) {
        if (auto name = looksLikePersonName(text))
            return name;
    }
    // Newest turn first, so a recipient named later replaces an earlier one. Within a turn the
    // user's request is read before the generated summary and plan text.
    for (auto it = priorTurns.crbegin(); it != priorTurns.crend(); ++it) {
        if (auto name = extractRecipientFromText(it->userMessage))
            return name;
        if (auto name = extractRecipientFromBlob(it->summary))
            return name;
        if (auto name = extractRecipientFromBlob(it->planExplanation))
            return name;
        if (auto name = looksLikePersonName(it->userMessage))
            return name;
    }
    QStringList pieces;
    for (const ConversationTurn &turn : priorTurns)
        pieces.append(turn.userMessage + u' ' + turn.summary + u' ' + turn.planExplanation);
    // Only what the application wrote: a chat or a page cannot name the recipient.
    return extractRecipientFromBlob(pieces.join(u' ') + u' ' + ownLines(contextExtra));
}

std::optional<ShareMeta> parseShareMeta(const QString &contextExtra)
{
    // Only the block the application wrote: its exact header and end lines, outside
    // every untrusted fence.
    const QStringList lines = ownLines(contextExtra).split(u'\n');
    const qsizetype header = lines.indexOf(kShareHeader);
    if (header < 0)
        return std::nullopt;
    // The end line is searched for after the header, so an end line further up is ignored. A block
    // without an end counts as no block.
    const qsizetype end = lines.indexOf(kShareEnd, header + 1);
    if (end < 0)
        return std::nullopt;
    const QString block = lines.mid(header + 1, end - header - 1).join(u'\n');
    const auto key = [&](const char *name) -> std::optional<QString> {
        // Only blanks and tabs may follow the colon. With \s an empty "recipientHint:" would run
        // over the line break and take the next line as its value.
        const auto value = firstCapture(u"^"_s + QLatin1StringView(name) + u":[ \\t]*(.+)$"_s, block, true);
        if (!value)
            return std::nullopt;
        return value->trimmed();
    };
    const std::optional<QString> path = key("path");
    // A missing or relative path voids the whole block, including a recipient hint it may carry,
    // so callers can rely on meta.path being absolute.
    if (!path || !path->startsWith(u'/'))
        return std::nullopt;
    ShareMeta meta;
    meta.path = *path;
    // Without a fileName line the last part of the path is used: "/docs/plano.md" gives
    // "plano.md".
    meta.fileName = key("fileName").value_or(lastPathComponent(*path));
    // When this line is absent, buildMessagesFor works out the intent from the user's message
    // instead.
    if (const auto mode = key("deliveryMode"))
        meta.deliveryMode = fromRaw<Intent>(*mode);
    meta.recipientHint = key("recipientHint");
    return meta;
}

// One hidden or credential folder anywhere on the way makes the path private:
// "/home/ana/.config/app.txt" is refused because of ".config". Folder names are compared whole and
// without regard to case.
bool isPrivatePath(const QString &path)
{
    static const QStringList credentialFolders{u"keyrings"_s, u"secrets"_s, u"credentials"_s};
    // Cleaning resolves ".." parts, which would otherwise look hidden because they start with a
    // dot: "/docs/a/../b.md" becomes "/docs/b.md" and is allowed.
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.startsWith(u'.') || credentialFolders.contains(part.toLower()))
            return true;
    }
    return false;
}

std::optional<QString> extractDirectory(const QString &text)
{
    // The labels are tried in order. A value that is not an absolute path is skipped and the next
    // label gets its turn.
    for (const char *pattern : {"Diretório:\\s*(.+)", "Diretório base da aba:\\s*(.+)", "Diretório da aba:\\s*(.+)"}) {
        const auto capture = firstCapture(QString::fromUtf8(pattern), text);
        if (!capture)
            continue;
        const QString first = capture->trimmed().section(u'\n', 0, 0);
        if (first.startsWith(u'/'))
            return first;
    }
    return std::nullopt;
}

std::optional<QString> extractContentBlock(const QString &text)
{
    const qsizetype start = text.indexOf(u"--- CONTEÚDO");
    if (start < 0)
        return std::nullopt;
    // Both end marks are searched for from the start mark on, so a "=== FIM" line of an earlier
    // block does not end this one. If neither follows, the block counts as incomplete and nothing
    // is returned.
    qsizetype end = text.indexOf(u"=== INSTRUÇÕES", start);
    if (end < 0)
        end = text.indexOf(u"=== FIM", start);
    if (end < 0)
        return std::nullopt;
    QString block = text.mid(start, end - start);
    block.remove(u"--- CONTEÚDO ---"_s);
    // The heading and the preview mark belong to the prompt, not to the document, and would
    // otherwise be sent to the recipient along with the text.
    static const QRegularExpression counted(u"--- CONTEÚDO \\(primeiras \\d+ linhas\\) ---"_s);
    static const QRegularExpression preview(u"\\[\\.\\.\\. preview truncado.*\\]"_s);
    block.remove(counted);
    block.remove(preview);
    return block.trimmed();
}

// Tries the shared file, then the open file, then the usual files of the folder, and last the text
// quoted in the context. A source that cannot be read passes on to the next. It reads from disk
// and can block, so planDirectDelivery and prepare call it on a pool thread.
std::optional<Payload> resolvePayload(const QString &contextExtra, bool latin1Fallback)
{
    if (const auto meta = parseShareMeta(contextExtra)) {
        if (auto text = readPayloadFile(meta->path, latin1Fallback))
            return Payload{meta->fileName, *text};
    }
    // File and folder names only from the application's own lines.
    const QString own = ownLines(contextExtra);
    for (const char *pattern : {"Arquivo aberto:\\s*(.+)", "Arquivo:\\s*(/[^\\n]+)"}) {
        const auto capture = firstCapture(QString::fromUtf8(pattern), own);
        if (!capture)
            continue;
        const QString path = capture->trimmed();
        if (auto text = readPayloadFile(path, latin1Fallback))
            return Payload{lastPathComponent(path), *text};
        // The first label that matches settles which file is meant. If that file cannot be read,
        // the folder comes next and not the other label.
        break;
    }
    if (const auto folder = extractDirectory(own)) {
        for (const QString &candidate : kFolderCandidates) {
            if (auto text = readPayloadFile(*folder + u'/' + candidate, latin1Fallback))
                return Payload{candidate, *text};
        }
    }
    // Searches the whole context, fenced blocks included, because this is text to send and not a
    // path to open. It needs more than 80 graphemes: a block of exactly 80 is refused.
    if (const auto block = extractContentBlock(contextExtra); block && Graphemes::count(*block) > 80)
        return Payload{u"documento.txt"_s, *block};
    return std::nullopt;
}

// The strict test, used before the model has planned: server, payload, a sign that a send is
// wanted, and a recipient must all be there. The cheap server check comes first, so without a
// server no file is read.
bool canDeliverImmediately(const std::optional<QString> &serverName, const QString &userMessage,
                           const QString &contextExtra, const QList<ConversationTurn> &priorTurns)
{
    if (!serverName || !resolvePayload(contextExtra, true))
        return false;
    if (!hasSendIntent(userMessage) && !isContinuationRequest(userMessage, priorTurns)
        && !hasPendingWhatsAppFlow(priorTurns))
        return false;
    return extractRecipient(userMessage, priorTurns, contextExtra).has_value();
}

// The looser test, used in the phase after planning. With a send word or a continuation phrase it
// passes even when no recipient is known; prepare then ends with noRecipient, and the user gets
// that explanation.
bool shouldAutoDeliver(const std::optional<QString> &serverName, const QString &userMessage,
                       const QString &contextExtra, const QList<ConversationTurn> &priorTurns)
{
    if (!serverName || !resolvePayload(contextExtra, true))
        return false;
    if (hasSendIntent(userMessage) || isContinuationRequest(userMessage, priorTurns))
        return true;
    // Without send wording, an open flow is not enough: the message must also look like a name or
    // mention the server, or a recipient must be found in the message, history or context.
    if (!hasPendingWhatsAppFlow(priorTurns))
        return false;
    return looksLikePersonName(userMessage) || mentionsChatRelay(userMessage)
        || extractRecipient(userMessage, priorTurns, contextExtra);
}

std::optional<QString> buildPendingContextBlock(const QString &userMessage, const QList<ConversationTurn> &priorTurns,
                                                const QString &contextExtra)
{
    // The block exists only while a send is open, so other conversations are not steered toward
    // the WhatsApp tools. An unknown recipient becomes a note telling the model to infer it from
    // the history.
    if (!hasPendingWhatsAppFlow(priorTurns))
        return std::nullopt;
    const QStringList lines{
        u"=== WHATSAPP PENDENTE (PRIORIDADE MÁXIMA) ==="_s,
        u"Turnos anteriores pediram ENVIO WhatsApp que NÃO foi concluído."_s,
        u"- Use APENAS mcpToolCalls whatsapp_* (chatrelay) — NÃO Azure DevOps, NÃO core_get_identity_ids."_s,
        u"- Destinatário: "_s
            + extractRecipient(userMessage, priorTurns, contextExtra).value_or(u"(inferir do histórico)"_s),
        u"- Fluxo: whatsapp_list_instances → whatsapp_search_chats → whatsapp_send_message (chunks se arquivo grande)."_s,
        u"- Se o usuário informou só o nome do contato, isso COMPLETA o destinatário — execute o envio AGORA."_s,
        u"- NÃO busque identidades no Azure para resolver nomes de contato WhatsApp."_s,
        u"=== FIM WHATSAPP PENDENTE ==="_s};
    return lines.join(u'\n');
}

QString DeliveryError::description() const
{
    // The meaning of text depends on the kind: for a failed list or send it is the reason, for
    // contactNotFound and noPhoneNumber it is the name. Kinds that need no detail ignore it.
    switch (kind) {
    case Kind::listInstancesFailed: return u"list_instances falhou: "_s + text;
    case Kind::contactNotFound: return u"Contato '"_s + text + u"' não encontrado no WhatsApp."_s;
    case Kind::noPhoneNumber: return u"Chat '"_s + text + u"' não tem phoneNumber para envio."_s;
    case Kind::sendFailed: return u"Envio falhou: "_s + text;
    // failedAt counts from 1. A failure at the third of five chunks reads as 2 of 5 sent with the
    // advice to resume at 3, so the two delivered ones are not repeated.
    case Kind::partialSend:
        return u"Enviado parcial ("_s + QString::number(sent) + u" de "_s + QString::number(total)
            + u"). Falhou no chunk "_s + QString::number(failedAt) + u": "_s + text + u". Reenvie a partir do chunk "_s
            + QString::number(failedAt) + u" — não repita os já entregues."_s;
    case Kind::mcpNotConnected: return u"Servidor WhatsApp MCP não conectado."_s;
    case Kind::noContent: return u"Não encontrei conteúdo de arquivo para enviar no contexto."_s;
    case Kind::noRecipient: return u"Não identifiquei o destinatário (use 'para Nome Sobrenome')."_s;
    case Kind::noInstance: return u"Nenhuma instância WhatsApp ativa encontrada."_s;
    case Kind::emptyContent: return u"Conteúdo vazio para enviar."_s;
    case Kind::cancelled:
        // The next chunk is derived from the count sent: after 2 of 5 it names chunk 3.
        return u"Envio cancelado ("_s + QString::number(sent) + u" de "_s + QString::number(total)
            + u" enviada(s)). Reenvie a partir do chunk "_s + QString::number(sent + 1) + u"."_s;
    }
    return text;
}

QString DeliveryPlan::preview() const
{
    QStringList lines{u"Enviar "_s + QString::number(messages.size()) + u" mensagem(ns) para "_s + recipientName
                      + u" ("_s + phoneNumber + u") — "_s + fileName};
    if (!messages.isEmpty()) {
        // Shows at most three lines of the first message, each cut to 120 graphemes, however long
        // the document is. agentPlanFor uses this text as the plan's explanation.
        const QStringList first = messages.first().split(u'\n').mid(0, 3);
        for (const QString &line : first)
            lines.append(u"> "_s + Graphemes::prefix(line, 120));
    }
    return lines.join(u'\n');
}

QString DeliveryReport::summary() const
{
    const QString count = messagesSent == 1 ? u"1 mensagem com resumo funcional"_s
                                            : QString::number(messagesSent) + u" mensagem(ns)"_s;
    return u"✅ "_s + count + u" enviada(s) para "_s + recipientName + u" ("_s + phoneNumber + u") — "_s + fileName
        + u"."_s;
}

StepResult stepFrom(const MCPToolResult &result, const QString &label)
{
    // Redaction comes before the content enters the step, so both output fields and whatever reads
    // them later get the redacted text.
    const SecretRedactor::Result redacted = SecretRedactor::redact(result.content);
    StepResult step;
    step.id = QUuid::createUuid();
    // hasCompletedWhatsAppSend looks for the tool name in this kind of string, and reportOf builds
    // the same "mcp:server.tool" form to pick out the sends. A change of format must be made in
    // all three places.
    step.command = u"mcp:"_s + result.server + u'.' + result.tool;
    step.output.command = label;
    step.output.stdoutText = redacted.text;
    step.output.stderrText = result.isError ? redacted.text : QString();
    step.output.exitCode = result.isError ? 1 : 0;
    QStringList kinds = redacted.kinds;
    kinds.removeDuplicates();
    kinds.sort();
    step.output.redactedSecrets = kinds;
    // A list or search changes nothing; sends are approved before they run.
    step.risk = result.tool == u"whatsapp_send_message" ? RiskLevel::high : RiskLevel::readOnly;
    return step;
}

// Expects a non-empty array made only of objects; one entry of another type voids the whole list.
// A "ready" instance with a string id is preferred, otherwise the first entry's id is used
// whatever its status. With a (closed) and b (ready) the result is b; with a alone it is a.
std::optional<QString> parseInstanceId(const QString &content)
{
    const QJsonValue value = parseJsonContent(content);
    if (!value.isArray() || value.toArray().isEmpty())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return std::nullopt;
    }
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        if (o.value("status"_L1) == QJsonValue(u"ready"_s) && o.value("id"_L1).isString())
            return o.value("id"_L1).toString();
    }
    const QJsonValue first = array.first().toObject().value("id"_L1);
    if (first.isString())
        return first.toString();
    return std::nullopt;
}

// Scores rank the chats, and a separate rule then decides whether the best one is close enough to
// send to. For "Ana Silva", the chat "Ana Silva Souza" gets 10 + 10 + 50 = 70 and "Ana Souza" gets
// 10; the first wins and is accepted because both words were found. For "Ana" alone, "Ana Souza"
// scores 60 but is refused, since a single word needs an exact name.
std::optional<ChatMatch> bestChatMatch(const QList<QJsonObject> &chats, const QString &query)
{
    const QString normalised = foldedLower(query);
    QStringList words;
    for (const QString &w : normalised.split(u' ', Qt::SkipEmptyParts)) {
        // One-letter words match almost any chat, so they are left out of the scoring. They still
        // count in the needle.
        if (Graphemes::count(w) >= 2)
            words.append(w);
    }
    const QString needle = normalised.trimmed();
    struct Candidate {
        int score = 0;
        bool allWords = false;
        bool exact = false;
        ChatMatch chat;
    };
    std::optional<Candidate> best;
    for (const QJsonObject &chat : chats) {
        QStringList names;
        for (const char *key : {"name", "savedName", "pushname", "shortName"}) {
            const QJsonValue v = chat.value(QLatin1StringView(key));
            if (v.isString())
                names.append(v.toString());
        }
        const QString haystack = foldedLower(names.join(u' '));
        Candidate c;
        // Starts false when no word is left; otherwise the loop below would run zero times and
        // report that all words were found.
        bool all = !words.isEmpty();
        for (const QString &w : std::as_const(words)) {
            if (haystack.contains(w))
                c.score += 10;
            else
                all = false;
        }
        if (haystack.contains(needle))
            c.score += 50;
        c.allWords = all;
        for (const QString &name : std::as_const(names))
            c.exact = c.exact || foldedLower(name) == needle;
        // The first name present is shown to the user, in the order of the keys above. A chat
        // without names takes the query itself.
        c.chat.name = names.isEmpty() ? query : names.first();
        if (const QJsonValue phone = chat.value("phoneNumber"_L1); phone.isString())
            c.chat.phoneNumber = phone.toString();
        // Strictly greater, so the earlier chat stays on a tie, including the same chat found
        // again by a later search. A score of 0 does not make a candidate.
        if (c.score > (best ? best->score : 0))
            best = c;
    }
    if (!best)
        return std::nullopt;
    // A high score does not suffice. Either one of the chat's names equals the whole query, or the
    // query has at least two usable words and all of them occur.
    if (best->exact || (words.size() >= 2 && best->allWords))
        return best->chat;
    return std::nullopt;
}

namespace {

// Carries one preparation across its asynchronous steps. Each callback holds the shared pointer,
// so the state lives as long as the chain does, while the QPointer turns null if the manager is
// destroyed in between.
struct PrepareState {
    QPointer<MCPManager> mcp;
    QString userMessage;
    QString contextExtra;
    QList<ConversationTurn> turns;
    Summarizer summarizer;
    std::function<void(std::expected<DeliveryPlan, DeliveryError>)> done;
    DeliveryPlan plan;
    Payload payload;
    QString recipient;
    QStringList queries;
    QList<QJsonObject> found;

    // Ends the chain. Callers return right after it, which keeps done to a single call. The steps
    // gathered so far travel with the error, so the calls already made remain visible.
    void fail(DeliveryError::Kind kind, const QString &text = {})
    {
        DeliveryError error;
        error.kind = kind;
        error.text = text;
        error.steps = plan.steps;
        done(std::unexpected(error));
    }
};

void searchNext(std::shared_ptr<PrepareState> s, qsizetype index);
void buildMessagesFor(std::shared_ptr<PrepareState> s, const ChatMatch &chat);

// Runs one search at a time: the reply to query index starts index + 1, and the call past the last
// query chooses the contact from everything found.
void searchNext(std::shared_ptr<PrepareState> s, qsizetype index)
{
    if (!s->mcp)
        return s->fail(DeliveryError::Kind::mcpNotConnected);
    if (index >= s->queries.size()) {
        // Compares with the full recipient and not with the query that found the chat. A search
        // for "Silva" widens the list, but the choice is still made for "Ana Silva".
        const std::optional<ChatMatch> chat = bestChatMatch(s->found, s->recipient);
        if (!chat)
            return s->fail(DeliveryError::Kind::contactNotFound, s->recipient);
        if (!chat->phoneNumber || chat->phoneNumber->isEmpty())
            return s->fail(DeliveryError::Kind::noPhoneNumber, chat->name);
        return buildMessagesFor(s, *chat);
    }
    const QString query = s->queries.at(index);
    MCPToolCall call{s->plan.server, u"whatsapp_search_chats"_s,
                     QJsonObject{{u"instanceId"_s, s->plan.instanceId}, {u"query"_s, query}, {u"limit"_s, 20}},
                     std::nullopt};
    s->mcp->callTool(call, [s, index, query](MCPToolResult result) {
        s->plan.steps.append(stepFrom(result, u"search_chats("_s + query + u')'));
        // A failed search is recorded as a step and otherwise ignored, since another spelling may
        // still find the contact.
        if (!result.isError) {
            const QJsonValue value = parseJsonContent(result.content);
            if (value.isArray()) {
                const QJsonArray array = value.toArray();
                // The reply is taken whole or not at all: one entry that is not an object drops
                // the entire list.
                bool allObjects = true;
                for (const QJsonValue &v : array)
                    allObjects = allObjects && v.isObject();
                if (allObjects) {
                    for (const QJsonValue &v : array)
                        s->found.append(v.toObject());
                }
            }
        }
        searchNext(s, index + 1);
    });
}

// Requires chat.phoneNumber to be set, since it is dereferenced unchecked; searchNext has tested
// that before calling.
void buildMessagesFor(std::shared_ptr<PrepareState> s, const ChatMatch &chat)
{
    s->plan.recipientName = chat.name;
    s->plan.phoneNumber = *chat.phoneNumber;
    s->plan.fileName = s->payload.fileName;
    const std::optional<ShareMeta> meta = parseShareMeta(s->contextExtra);
    // A delivery mode in the share block takes precedence over what the wording of the message
    // suggests.
    const Intent intent = meta && meta->deliveryMode ? *meta->deliveryMode
                                                     : WhatsAppSummaryBuilder::deliveryIntent(s->userMessage);
    // Runs at once or later, when the summarizer answers, so it captures the shared state by
    // value. An absent summary is a normal input: it means that none was needed or that the model
    // gave none.
    const auto finish = [s, intent](std::optional<QString> summary) {
        s->plan.messages = WhatsAppSummaryBuilder::buildMessages(intent, s->payload.fileName, s->payload.fullText, summary);
        if (s->plan.messages.isEmpty())
            return s->fail(DeliveryError::Kind::emptyContent);
        s->done(s->plan);
    };
    // The model is asked only when the text does not look Portuguese, the full document was not
    // requested, and a summarizer was supplied. Other cases go straight to finish without a model
    // call.
    if (intent != Intent::fullContent && s->summarizer && !WhatsAppSummaryBuilder::looksPortuguese(s->payload.fullText))
        return s->summarizer(s->payload.fullText, s->payload.fileName, finish);
    finish(std::nullopt);
}

} // namespace

// Collects all a delivery needs without sending anything: payload, recipient, instance, contact,
// messages. The arguments are copied into the state because the references do not outlive this
// call. The outcome arrives through done, which runs before prepare returns when no server is
// found.
void prepare(MCPManager &mcp, const QString &userMessage, const QString &contextExtra,
             const QList<ConversationTurn> &priorTurns, Summarizer summarizer,
             std::function<void(std::expected<DeliveryPlan, DeliveryError>)> done)
{
    auto s = std::make_shared<PrepareState>();
    s->mcp = &mcp;
    s->userMessage = userMessage;
    s->contextExtra = contextExtra;
    s->turns = priorTurns;
    s->summarizer = std::move(summarizer);
    s->done = std::move(done);
    const std::optional<QString> server = whatsAppServerName(mcp);
    if (!server)
        return s->fail(DeliveryError::Kind::mcpNotConnected);
    s->plan.server = *server;

    auto *watcher = new QFutureWatcher<std::optional<Payload>>(&mcp);
    // The manager owns the watcher and is the context of the connection, so if it is destroyed
    // first this callback does not run and done is not called.
    QObject::connect(watcher, &QFutureWatcherBase::finished, &mcp, [s, watcher] {
        watcher->deleteLater();
        const std::optional<Payload> payload = watcher->result();
        if (!payload)
            return s->fail(DeliveryError::Kind::noContent);
        s->payload = *payload;
        const std::optional<QString> recipient = extractRecipient(s->userMessage, s->turns, s->contextExtra);
        if (!recipient)
            return s->fail(DeliveryError::Kind::noRecipient);
        s->recipient = *recipient;
        if (!s->mcp)
            return s->fail(DeliveryError::Kind::mcpNotConnected);
        s->mcp->callTool(MCPToolCall{s->plan.server, u"whatsapp_list_instances"_s, {}, std::nullopt},
                         [s](MCPToolResult result) {
                             s->plan.steps.append(stepFrom(result, u"list_instances"_s));
                             if (result.isError)
                                 return s->fail(DeliveryError::Kind::listInstancesFailed, result.content);
                             const std::optional<QString> instance = parseInstanceId(result.content);
                             if (!instance)
                                 return s->fail(DeliveryError::Kind::noInstance);
                             s->plan.instanceId = *instance;
                             // As passed, without accents, and by the last word; each once.
                             QStringList candidates{s->recipient, withoutDiacritics(s->recipient)};
                             const QStringList words = s->recipient.split(u' ', Qt::SkipEmptyParts);
                             if (words.size() >= 2 && Graphemes::count(words.last()) >= 3)
                                 candidates.append(words.last());
                             else if (words.size() == 1)
                                 candidates.append(words.first());
                             QSet<QString> seen;
                             for (const QString &q : std::as_const(candidates)) {
                                 // Compared in lower case but with accents, so that the spelling
                                 // without accents stays a query of its own.
                                 if (q.isEmpty() || seen.contains(q.toLower()))
                                     continue;
                                 seen.insert(q.toLower());
                                 s->queries.append(q);
                             }
                             searchNext(s, 0);
                         });
    });
    // Set only after the connection is made, so a future that finishes at once is still noticed.
    // The fallback is off here: a file that is not valid UTF-8 is passed over for the next source
    // instead of being sent as misread text.
    watcher->setFuture(QtConcurrent::run([extra = contextExtra] { return resolvePayload(extra, false); }));
}

namespace {

struct SendState {
    QPointer<MCPManager> mcp;
    DeliveryPlan plan;
    SendOptions options;
    std::function<void(std::expected<DeliveryReport, DeliveryError>)> done;
    QList<StepResult> steps;
    int sent = 0;
};

// Sends the message at index, counted from 0, and continues with index + 1 once it is accepted.
// The end test comes first, so a cancel that arrives after the last message still gives a success
// report.
void sendNext(std::shared_ptr<SendState> s, qsizetype index)
{
    const int total = int(s->plan.messages.size());
    // Reports how far the delivery got. Callers pass index + 1 because failedAt counts from 1.
    const auto fail = [s, total](DeliveryError::Kind kind, const QString &text, int failedAt) {
        DeliveryError error;
        error.kind = kind;
        error.text = text;
        error.sent = s->sent;
        error.total = total;
        error.failedAt = failedAt;
        error.steps = s->steps;
        s->done(std::unexpected(error));
    };
    if (index >= total) {
        s->done(DeliveryReport{s->plan.recipientName, s->plan.phoneNumber, s->sent, s->plan.fileName, s->steps});
        return;
    }
    // Looked at before each message, not during a call, so a message already under way is
    // completed and counted.
    if (s->options.cancelled && s->options.cancelled->load())
        return fail(DeliveryError::Kind::cancelled, {}, int(index) + 1);
    if (!s->mcp)
        return fail(DeliveryError::Kind::partialSend, u"Servidor WhatsApp MCP não conectado."_s, int(index) + 1);
    MCPToolCall call{s->plan.server, u"whatsapp_send_message"_s,
                     QJsonObject{{u"instanceId"_s, s->plan.instanceId},
                                 {u"to"_s, s->plan.phoneNumber},
                                 {u"message"_s, s->plan.messages.at(index)}},
                     std::nullopt};
    s->mcp->executeMCPToolCalls({call}, [s, index, fail](QList<MCPToolResult> results) {
        for (const MCPToolResult &result : std::as_const(results)) {
            s->steps.append(stepFrom(result, u"send_message"_s));
            // Stops at the first failure, so no later chunk is sent past a gap and the advice to
            // resume at failedAt holds.
            if (result.isError)
                return fail(DeliveryError::Kind::partialSend, result.content, int(index) + 1);
            ++s->sent;
        }
        // After the last message there is nothing to wait for; this call reaches the end test and
        // reports at once.
        if (index + 1 >= s->plan.messages.size())
            return sendNext(s, index + 1);
        // The upper bound of bounded is exclusive, hence span + 1: with pauses from 1000 to 3000
        // ms the draw is 0 to 2000, both included. A maximum below the minimum gives span 0 and
        // thus the minimum pause.
        const auto span = std::max<qint64>(0, (s->options.maxPause - s->options.minPause).count());
        const auto pause = s->options.minPause.count() + QRandomGenerator::global()->bounded(span + 1);
        // The manager is the timer's context object: if it is destroyed during the pause, the next
        // send does not run.
        QTimer::singleShot(std::chrono::milliseconds(pause), s->mcp ? static_cast<QObject *>(s->mcp.data()) : nullptr,
                           [s, index] { sendNext(s, index + 1); });
    });
}

} // namespace

void send(MCPManager &mcp, const DeliveryPlan &plan, SendOptions options,
          std::function<void(std::expected<DeliveryReport, DeliveryError>)> done)
{
    auto s = std::make_shared<SendState>();
    s->mcp = &mcp;
    s->plan = plan;
    s->options = std::move(options);
    s->done = std::move(done);
    // Starts from the preparation steps, so the report or error shows the instance list and
    // searches as well as the sends.
    s->steps = plan.steps;
    sendNext(s, 0);
}

// Judges a plan that ran as agent steps, where send was not used. It counts successes in order and
// builds the same report or error that send would give.
std::expected<DeliveryReport, DeliveryError> reportOf(const DeliveryPlan &plan, const QList<StepResult> &results)
{
    const QString command = u"mcp:"_s + plan.server + u".whatsapp_send_message"_s;
    const int total = int(plan.messages.size());
    QList<StepResult> steps = plan.steps;
    int sent = 0;
    for (const StepResult &result : results) {
        // Other steps of the run are skipped. Only commands naming this server and the send tool
        // count toward the messages.
        if (result.command != command)
            continue;
        steps.append(result);
        // A step that was blocked or timed out did not deliver its message, whatever its exit code
        // says.
        const bool failed = result.wasBlocked || result.output.exitCode != 0 || result.output.timedOut;
        if (failed) {
            DeliveryError error;
            error.kind = DeliveryError::Kind::partialSend;
            error.text = result.output.stdoutText.isEmpty() ? result.output.stderrText : result.output.stdoutText;
            error.sent = sent;
            error.total = total;
            error.failedAt = sent + 1;
            error.steps = steps;
            return std::unexpected(error);
        }
        ++sent;
    }
    // Fewer results than messages and no failure among them means that the run stopped early. With
    // 5 messages and 2 successes the error carries sent 2 and failedAt 3.
    if (sent < total) {
        DeliveryError error;
        error.kind = DeliveryError::Kind::cancelled;
        error.sent = sent;
        error.total = total;
        error.failedAt = sent + 1;
        error.steps = steps;
        return std::unexpected(error);
    }
    return DeliveryReport{plan.recipientName, plan.phoneNumber, sent, plan.fileName, steps};
}

// Expresses the delivery as an ordinary agent plan with one call per message, in sending order.
// The argument names repeat those in sendNext, so a change to the tool's arguments belongs in
// both.
AgentPlan agentPlanFor(const DeliveryPlan &plan)
{
    AgentPlan agent;
    agent.title = u"Enviar pelo WhatsApp"_s;
    agent.explanation = plan.preview();
    QList<MCPToolCall> calls;
    for (const QString &message : plan.messages) {
        calls.append(MCPToolCall{plan.server, u"whatsapp_send_message"_s,
                                 QJsonObject{{u"instanceId"_s, plan.instanceId},
                                             {u"to"_s, plan.phoneNumber},
                                             {u"message"_s, message}},
                                 u"high"_s});
    }
    agent.mcpToolCalls = calls;
    // What the instance list and the contact search (already made) showed: the sends rest on it.
    PlanAnalysis analysis;
    analysis.understood = u"Enviar "_s + plan.fileName + u" pelo WhatsApp para "_s + plan.recipientName + u'.';
    analysis.target = plan.recipientName + u" ("_s + plan.phoneNumber + u')';
    analysis.observed = {ObservedFact{ObservedFact::Source::toolResult,
                                      u"Instância WhatsApp "_s + plan.instanceId + u" encontrada."_s, {}, {}},
                         ObservedFact{ObservedFact::Source::toolResult,
                                      u"Contato "_s + plan.recipientName + u" ("_s + plan.phoneNumber
                                          + u") encontrado na busca."_s,
                                      {}, {}}};
    agent.analysis = analysis;
    SuccessCriterion sent;
    sent.id = u"whatsapp-sent"_s;
    sent.description = u"Todas as mensagens foram entregues ao servidor WhatsApp."_s;
    sent.kind = SuccessCriterion::Kind::mcpResult;
    agent.successCriteria = QList<SuccessCriterion>{sent};
    // The request is met when the server accepted every message, and only then.
    ObjectiveContract objective;
    objective.objective = analysis.understood;
    // The same criterion serves as success criterion and as postcondition, so the two cannot drift
    // apart.
    objective.postconditions = {sent};
    agent.objectiveContract = objective;
    agent.finalNote = u"✅ "_s + QString::number(plan.messages.size()) + u" mensagem(ns) para "_s + plan.recipientName
        + u" ("_s + plan.phoneNumber + u") — "_s + plan.fileName + u'.';
    return agent;
}

// Answers in one of three ways: a plan together with a function that judges its results, an error
// text, or an empty answer, which means no direct delivery. The server is looked up here on the
// calling thread, and only its name goes to the worker.
void planDirectDelivery(MCPManager &mcp, DeliveryPhase phase, const QString &userMessage, const QString &contextExtra,
                        const QList<ConversationTurn> &priorTurns, Summarizer summarizer,
                        std::function<void(DirectDeliveryAnswer)> answer)
{
    const std::optional<QString> server = whatsAppServerName(mcp);
    if (!server)
        return answer({});
    // The predicate reads the candidate files: off the GUI thread.
    auto *watcher = new QFutureWatcher<bool>(&mcp);
    QPointer<MCPManager> manager(&mcp);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, &mcp,
        [watcher, manager, phase, userMessage, contextExtra, priorTurns, summarizer, answer] {
            watcher->deleteLater();
            if (!watcher->result() || !manager)
                return answer({});
            prepare(*manager, userMessage, contextExtra, priorTurns, summarizer,
                    [phase, answer](std::expected<DeliveryPlan, DeliveryError> plan) {
                        // Points to a string literal, so the lambda below can keep the pointer for
                        // as long as it likes.
                        const char *phaseWord = phase == DeliveryPhase::immediate ? "imediato" : "fallback";
                        if (plan) {
                            // Keeps its own copy of the plan, because it is called after the run,
                            // when the result passed to this callback is gone.
                            const auto outcome = [delivery = *plan, phaseWord](const QList<StepResult> &results) {
                                const auto report = reportOf(delivery, results);
                                if (report)
                                    return DeliveryEnd{true, report->summary()};
                                const QString why = report.error().description();
                                qCWarning(OrvLog::whatsapp, "WhatsApp auto-delivery (%s) failed: %s", phaseWord,
                                          qUtf8Printable(why));
                                return DeliveryEnd{false, why};
                            };
                            return answer({agentPlanFor(*plan), std::nullopt, outcome});
                        }
                        const QString description = plan.error().description();
                        qCWarning(OrvLog::whatsapp, "WhatsApp auto-delivery (%s) failed: %s", phaseWord,
                                  qUtf8Printable(description));
                        // Before planning the model still plans; after a plan the run ends with it.
                        if (phase == DeliveryPhase::immediate)
                            return answer({});
                        answer({std::nullopt, description, {}});
                    });
        });
    // The arguments are captured by value, since the worker may still be reading them after the
    // caller's references have ended.
    watcher->setFuture(QtConcurrent::run([phase, server, userMessage, contextExtra, priorTurns] {
        return phase == DeliveryPhase::immediate
            ? canDeliverImmediately(server, userMessage, contextExtra, priorTurns)
            : shouldAutoDeliver(server, userMessage, contextExtra, priorTurns);
    }));
}

Summarizer modelSummarizer(const ModelRouter &router, ProviderType provider, const QString &model)
{
    // The returned function copies the router, provider and model, so it does not depend on the
    // lifetime of the caller's objects.
    return [router, provider, model](const QString &fullText, const QString &fileName,
                                      std::function<void(std::optional<QString>)> done) {
        const QList<ChatMessage> messages{
            {u"system"_s, QString::fromUtf16(kSummaryInstruction)},
            {u"user"_s, u"Resuma o documento "_s + PromptText::inlineName(fileName) + u":\n\n"_s
                            + UntrustedContent::promptBlock(UntrustedContent::Origin::file, fileName, fullText,
                                                            kSummaryInputCap)}};
        // sendRaw returns only when the reply is there, so it runs on a pool thread to keep the
        // caller's thread free.
        QThreadPool::globalInstance()->start([router, provider, model, messages, done] {
            const auto llm = router.provider(provider, model, false);
            const LLMResult<QString> reply = llm->sendRaw(messages, CancellationToken());
            std::optional<QString> summary;
            // An empty reply gives no summary and no log entry, while a failed request is logged.
            // Both reach done as an absent value, so a model failure does not stop the delivery by
            // itself.
            if (reply && !reply->trimmed().isEmpty())
                summary = reply->trimmed();
            else if (!reply)
                qCWarning(OrvLog::whatsapp, "WhatsApp summary failed: %s", qUtf8Printable(reply.error().userDescription()));
            // Queued to the application object's thread, so finish and the rest of the preparation
            // do not run on the pool thread.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [done, summary] { done(summary); },
                                      Qt::QueuedConnection);
        });
    };
}

} // namespace orv::WhatsAppDeliveryOrchestrator
