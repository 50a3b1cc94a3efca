/*
 * Maps published WhatsApp state to what the interface shows: the screen, the right-hand pane, and
 * the Portuguese texts, icon names and tints for accounts, chats and messages. Those mappings keep
 * no state, so they can be called in any order and again on every refresh. The three functions at
 * the end act on the store instead, chaining asynchronous steps through its completion callbacks.
 * These callbacks hold the store by reference, so it must outlive any request still pending.
 */
#include "ui/whatsapp/WhatsAppViewLogic.h"

#include "agent/PromptText.h"
#include "platform/Graphemes.h"
#include "whatsapp/WhatsAppStore.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace orv::WhatsAppViewLogic {

using StageKind = WhatsAppInstaller::Stage::Kind;

// The first test that matches wins, so the order is the priority. With the feature enabled and a
// failed stage, the result is installerFailed even if bridgeRunning is true.
Screen screen(bool enabled, const WhatsAppInstaller::Stage &stage, bool bridgeRunning, bool hasSessions)
{
    if (!enabled)
        return Screen::disabled;
    // Idle counts as in progress: it is the stage before the first run started.
    if (stage.kind == StageKind::idle || stage.isBusy())
        return Screen::installerProgress;
    if (stage.kind == StageKind::failed)
        return Screen::installerFailed;
    if (!bridgeRunning)
        return Screen::bridgeStarting;
    // Asked only once the bridge runs, so an account list that is empty before then is not
    // presented as having no account.
    if (!hasSessions)
        return Screen::emptyState;
    return Screen::columns;
}

QString installerProgressText(const WhatsAppInstaller::Stage &stage)
{
    return stage.kind == StageKind::idle ? u"Preparando instalação..."_s : stage.description();
}

QStringList StatusPlaceholder::buttons() const
{
    // This flag gates the whole row: with showRepair false, showReconnect has no effect.
    if (!showRepair)
        return {};
    QStringList titles;
    if (showReconnect)
        titles << u"Tentar reconectar"_s;
    titles << u"Parear novamente"_s << u"Abrir Configurações"_s;
    return titles;
}

// An account with no live status gets the same default pane as a connected one.
RightPane rightPane(std::optional<WAStatus> liveStatus, bool hasQrCode)
{
    using Kind = RightPane::Kind;
    if (!liveStatus)
        return {};
    switch (*liveStatus) {
    // Until a code has arrived there is nothing to scan, so the chat area stays up.
    case WAStatus::pendingQR: return {hasQrCode ? Kind::pairing : Kind::chatArea, {}};
    case WAStatus::connected: return {};
    case WAStatus::connecting:
        return {Kind::status, {u"arrow.triangle.2.circlepath"_s, u"Conectando..."_s, std::nullopt, false, false}};
    case WAStatus::disconnected:
        return {Kind::status,
                {u"wifi.slash"_s, u"Desconectado"_s,
                 u"Sem reconexão automática. Tente reconectar ou pareie novamente."_s, true, true}};
    case WAStatus::loggedOut:
        return {Kind::status,
                {u"rectangle.portrait.and.arrow.right"_s, u"Sessão encerrada"_s,
                 u"Remova e pareie novamente para continuar."_s, true, false}};
    case WAStatus::error:
        return {Kind::status,
                {u"exclamationmark.triangle.fill"_s, u"Erro na sessão"_s,
                 u"Tente parear de novo ou abra Settings > WhatsApp."_s, true, false}};
    }
    // The switch has no default, which lets the compiler warn about an enumerator without a case;
    // such a value would end up here with the default pane.
    return {};
}

QString accountName(const QList<WASession> &sessions, const QString &sessionId)
{
    for (const WASession &session : sessions) {
        if (session.id == sessionId)
            return session.displayName();
    }
    return u"WhatsApp"_s;
}

// Unlike accountName, this gives the raw label, and an empty label is returned as it is. The
// fallback is only for an unknown id.
QString pairingLabel(const QList<WASession> &sessions, const QString &sessionId)
{
    for (const WASession &session : sessions) {
        if (session.id == sessionId)
            return session.label;
    }
    return u"WhatsApp"_s;
}

// The live status wins over the one stored in the session: stored connected with live error gives
// error.
WAStatus effectiveStatus(const WASession &session, std::optional<WAStatus> liveStatus)
{
    return liveStatus.value_or(session.status);
}

StatusLook sidebarStatus(WAStatus status)
{
    switch (status) {
    case WAStatus::pendingQR: return {u"Aguardando QR"_s, Tint::orange};
    case WAStatus::connecting: return {u"Conectando..."_s, Tint::blue};
    case WAStatus::connected: return {u"Conectado"_s, Tint::green};
    case WAStatus::disconnected: return {u"Desconectado"_s, Tint::gray};
    case WAStatus::loggedOut: return {u"Sessão encerrada"_s, Tint::red};
    case WAStatus::error: return {u"Erro"_s, Tint::red};
    }
    return {};
}

// Overrides only the two states worded or tinted differently in settings; the rest follow
// sidebarStatus, so a change there shows up here too.
StatusLook settingsStatus(WAStatus status)
{
    switch (status) {
    case WAStatus::connecting: return {u"Conectando..."_s, Tint::orange};
    case WAStatus::disconnected: return {u"Desconectado (reconectando)"_s, Tint::gray};
    default: return sidebarStatus(status);
    }
}

// Keeps the incoming order and ignores case. A search of " ana " is trimmed to "ana" and keeps a
// chat named "Mariana", or one whose last message contains it; a blank search keeps the full list.
QList<WAChat> filterChats(const QList<WAChat> &chats, const QString &search)
{
    const QString needle = search.trimmed();
    if (needle.isEmpty())
        return chats;
    QList<WAChat> kept;
    for (const WAChat &chat : chats) {
        if (chat.displayName().contains(needle, Qt::CaseInsensitive)
            || chat.lastMessage.contains(needle, Qt::CaseInsensitive))
            kept.append(chat);
    }
    return kept;
}

QString timeOfDay(qint64 unixMs, bool hideZero)
{
    // Without hideZero, a timestamp of 0 is formatted as the epoch, which reads 21:00 at UTC-3.
    if (hideZero && unixMs < 1)
        return {};
    return QDateTime::fromMSecsSinceEpoch(unixMs).toLocalTime().toString(u"HH:mm"_s);
}

QString rowSubtitle(const WAChat &chat)
{
    return chat.lastMessage.isEmpty() ? u" "_s : chat.lastMessage;
}

// Zero and negative counts give an empty string, meaning no badge.
QString unreadBadge(const WAChat &chat)
{
    return chat.unreadCount >= 1 ? QString::number(chat.unreadCount) : QString();
}

ListPlaceholder listPlaceholder(qsizetype shownChats, bool hasLoadError)
{
    // Chats already listed take precedence over a load error, so a failed reload does not replace
    // them.
    if (shownChats > 0)
        return ListPlaceholder::none;
    return hasLoadError ? ListPlaceholder::error : ListPlaceholder::syncing;
}

std::optional<WAChat> findChat(const QList<WAChat> &chats, const QString &chatId)
{
    for (const WAChat &chat : chats) {
        if (chat.id == chatId)
            return chat;
    }
    return std::nullopt;
}

ChatHeader chatHeader(const std::optional<WAChat> &chat, const QString &chatId)
{
    // An unknown chat is titled with its raw id, so the header is still usable before the chat is
    // in the list.
    if (!chat)
        return {chatId, u"Conversa"_s};
    return {chat->displayName(), chat->isGroup != 0 ? u"Grupo"_s : u"Conversa"_s};
}

QString summaryRequest(const QString &chatName)
{
    QString name = PromptText::inlineName(chatName);
    // The name is placed between quotes below, so a quote inside it would end the quoted part
    // early.
    for (const QChar quote : {QChar(u'"'), QChar(u'\u201C'), QChar(u'\u201D')})
        name.remove(quote);
    // Whitespace is collapsed before the cut so that it does not use up the length limit.
    name = Graphemes::prefix(name.simplified(), kSummaryNameLength);
    return u"Resuma as últimas mensagens da conversa de WhatsApp \""_s + name
        + u"\". Destaque pendências, decisões e perguntas em aberto."_s;
}

bool canSend(const QString &draft)
{
    return !draft.trimmed().isEmpty();
}

QString mediaIcon(const std::optional<QString> &mediaType)
{
    // Must come before the dereferences below. A missing type and an unrecognised one both end as
    // the paperclip, and matching is case-sensitive.
    if (!mediaType)
        return u"paperclip"_s;
    if (*mediaType == u"image")
        return u"photo"_s;
    if (*mediaType == u"video")
        return u"video"_s;
    if (*mediaType == u"audio")
        return u"waveform"_s;
    if (*mediaType == u"document")
        return u"doc"_s;
    if (*mediaType == u"sticker")
        return u"face.smiling"_s;
    return u"paperclip"_s;
}

// Lowercases everything, then capitalises after whitespace only: "voice NOTE" becomes "Voice
// Note", while "view-once" becomes "View-once".
QString mediaLabel(const QString &mediaType)
{
    QString out = mediaType.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        if (wordStart)
            c = c.toUpper();
        wordStart = false;
    }
    return out;
}

bool showsSenderName(const WAMessage &message)
{
    return message.isFromMe == 0 && !message.senderName.isEmpty();
}

// The ids are captured by value, so the chat marked read is the one requested here, even if
// another has become active by the time the load ends.
void openChat(WhatsAppStore &store, const QString &sessionId, const QString &chatId)
{
    store.setActiveChatId(chatId);
    // Marked read whether or not the load succeeded.
    store.loadMessages(sessionId, chatId, [&store, sessionId, chatId] { store.markRead(sessionId, chatId); });
}

// The new account is selected only after the store reports its id. On failure the settings open
// instead, if a callback was given; calling an empty std::function would throw.
void pairNow(WhatsAppStore &store, std::function<void()> openSettings)
{
    store.addSession(u"WhatsApp"_s, [&store, openSettings = std::move(openSettings)](BridgeResult<QString> added) {
        if (added)
            store.setActiveSessionId(*added);
        else if (openSettings)
            openSettings();
    });
}

void pairAgain(WhatsAppStore &store, const QString &sessionId, std::function<void()> openSettings)
{
    // Pairing starts from the removal's callback, so the two requests do not overlap, and it goes
    // ahead even when removal failed. The lambda is mutable so that openSettings can be moved out,
    // which makes it good for a single call.
    store.removeSession(sessionId, [&store, openSettings = std::move(openSettings)](BridgeResult<void>) mutable {
        pairNow(store, std::move(openSettings));
    });
}

} // namespace orv::WhatsAppViewLogic
