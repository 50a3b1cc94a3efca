/*
 * Renders the open WhatsApp chat as plain text lines for a model prompt. The pointer overload
 * handles a null store, and the reference overload falls back to it when no session is active, so
 * both cases give the same sentence. Past that point the account, the chat and its messages are
 * read from the store in turn, long bodies are shortened, and the joined text is cut once more.
 */
#include "whatsapp/WhatsAppContextBuilder.h"

#include "platform/Graphemes.h"
#include "whatsapp/WhatsAppStore.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace orv::WhatsAppContextBuilder {

namespace {

// Both limits count graphemes, so a cut does not split an emoji or an accented letter. The
// truncation marks are added after the cut and come on top of the limit.
constexpr qsizetype kBodyLimit = 500;
constexpr qsizetype kContextLimit = 8000;

} // namespace

QString formatForPrompt(const WhatsAppStore *store, int maxMessages)
{
    return store ? formatForPrompt(*store, maxMessages) : u"[WhatsApp] Nenhuma conta conectada."_s;
}

QString formatForPrompt(const WhatsAppStore &store, int maxMessages)
{
    const std::optional<QString> sessionId = store.activeSessionId();
    if (!sessionId)
        return formatForPrompt(nullptr, maxMessages);
    QString account = *sessionId;
    for (const WASession &s : store.sessions()) {
        if (s.id == *sessionId) {
            account = s.displayName();
            break;
        }
    }
    const std::optional<QString> chatId = store.activeChatId();
    if (!chatId)
        return u"[WhatsApp] Conta ativa: "_s + account + u". Nenhuma conversa selecionada."_s;

    QStringList lines{u"[WhatsApp] Conta: "_s + account};
    QString chatLine = u"Conversa: "_s + *chatId;
    for (const WAChat &chat : store.chats(*sessionId)) {
        if (chat.id == *chatId) {
            chatLine = u"Conversa: "_s + chat.displayName() + (chat.isGroup != 0 ? u" (grupo)"_s : QString());
            break;
        }
    }
    lines.append(chatLine);
    const QList<WAMessage> all = store.messagesFor(*sessionId, *chatId);
    // Takes the tail of the list: with 45 messages and a maximum of 30, it starts at index 15. A
    // negative maximum counts as 0 and gives an empty list.
    const QList<WAMessage> taken = all.mid(std::max<qsizetype>(0, all.size() - std::max(0, maxMessages)));
    lines.append(u"Mensagens ("_s + QString::number(taken.size()) + u" mais recentes):"_s);
    const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    for (const WAMessage &m : taken) {
        const QString date =
            locale.toString(QDateTime::fromSecsSinceEpoch(m.timestamp / 1000).toLocalTime(), u"yyyy-MM-dd HH:mm"_s);
        const QString sender = m.isFromMe != 0 ? u"Eu"_s : (!m.senderName.isEmpty() ? m.senderName : m.sender);
        QString body = !m.content.isEmpty() ? m.content
                       : m.mediaType      ? u"[mídia: "_s + *m.mediaType + u"]"_s
                                          : u"[mensagem vazia]"_s;
        if (Graphemes::count(body) > kBodyLimit)
            body = Graphemes::prefix(body, kBodyLimit) + u"…"_s;
        lines.append(u"- ["_s + date + u"] "_s + sender + u": "_s + body);
    }
    if (taken.isEmpty())
        lines.append(u"(nenhuma mensagem carregada ainda — peça ao usuário para abrir a conversa)"_s);
    const QString text = lines.join(u'\n');
    // Needed besides the limit per body: 30 bodies of 500 graphemes already make 15000.
    if (Graphemes::count(text) > kContextLimit)
        return Graphemes::prefix(text, kContextLimit) + u"\n… (contexto WhatsApp truncado)"_s;
    return text;
}

} // namespace orv::WhatsAppContextBuilder
