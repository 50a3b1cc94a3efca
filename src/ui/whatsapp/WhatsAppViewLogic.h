#pragma once
// What the WhatsApp tab shows, as plain functions of the store's published state: which
// screen fills the tab, what the right-hand pane of an account is, the sidebar's status
// words and dots, the chat list's filter and row texts, the thread's header, bubbles and
// summary request. The widgets draw these and do nothing else with the data. Pure;
// GUI thread only where a function takes the store.
#include "whatsapp/WhatsAppInstaller.h"
#include "whatsapp/WhatsAppRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orv {

class WhatsAppStore;

namespace WhatsAppViewLogic {

// A status colour by name; the widgets map it to the theme's shade.
enum class Tint { orange, blue, green, gray, red, secondary };

// ---- the tab
enum class Screen { disabled, installerProgress, installerFailed, bridgeStarting, emptyState, columns };
Screen screen(bool enabled, const WhatsAppInstaller::Stage &stage, bool bridgeRunning, bool hasSessions);

// The second line of the installer-progress screen.
QString installerProgressText(const WhatsAppInstaller::Stage &stage);

struct StatusPlaceholder {
    QString symbol;
    QString title;
    std::optional<QString> subtitle;
    bool showRepair = false;
    bool showReconnect = false;
    // The buttons' titles in their order; none without "Parear novamente".
    QStringList buttons() const;
};

struct RightPane {
    enum class Kind { chatArea, pairing, status };
    Kind kind = Kind::chatArea;
    StatusPlaceholder placeholder; // status only
};
// `liveStatus` is the store's entry for the account (none: no entry).
RightPane rightPane(std::optional<WAStatus> liveStatus, bool hasQrCode);

// The label of the account being paired: the listed session's, else "WhatsApp".
QString pairingLabel(const QList<WASession> &sessions, const QString &sessionId);
// The name an account is shown by (the listed session's display name), else "WhatsApp".
QString accountName(const QList<WASession> &sessions, const QString &sessionId);

// The store's entry wins over the status stored with the account.
WAStatus effectiveStatus(const WASession &session, std::optional<WAStatus> liveStatus);

struct StatusLook {
    QString text;
    Tint dot = Tint::gray;
};
// The sidebar's words ("Desconectado") and dots (connecting in blue).
StatusLook sidebarStatus(WAStatus status);
// The settings section's ("Desconectado (reconectando)", connecting in orange).
StatusLook settingsStatus(WAStatus status);

// ---- the chat list
// The chats whose name or last message holds the trimmed search, case ignored but
// accents kept, in the store's order; all of them for a blank search.
QList<WAChat> filterChats(const QList<WAChat> &chats, const QString &search);

// "HH:mm" of a Unix-millisecond instant in local time; empty below 1 when `hideZero`.
QString timeOfDay(qint64 unixMs, bool hideZero);
// A row's second line: the last message, or one space so the row keeps two lines.
QString rowSubtitle(const WAChat &chat);
// The unread badge: the full count from 1 up, else empty (no badge).
QString unreadBadge(const WAChat &chat);

enum class ListPlaceholder { none, error, syncing };
ListPlaceholder listPlaceholder(qsizetype shownChats, bool hasLoadError);

// ---- the thread
struct ChatHeader {
    QString title;
    QString subtitle;
};
ChatHeader chatHeader(const std::optional<WAChat> &chat, const QString &chatId);
std::optional<WAChat> findChat(const QList<WAChat> &chats, const QString &chatId);

// The request of "Resumir com IA". The chat's name is outside text: quotes and line
// breaks are taken out and it is cut to kSummaryNameLength characters, so it cannot
// close the quoted name or add lines of its own to the request.
inline constexpr qsizetype kSummaryNameLength = 80;
QString summaryRequest(const QString &chatName);

bool canSend(const QString &draft);
QString mediaIcon(const std::optional<QString> &mediaType);
// Each word's first letter upper case, the rest lower case ("image" → "Image").
QString mediaLabel(const QString &mediaType);
bool showsSenderName(const WAMessage &message);

// ---- actions that several buttons share; each starts store work and returns at once
// Chooses a chat: it becomes the open one at once, then its messages load and it is
// marked read.
void openChat(WhatsAppStore &store, const QString &sessionId, const QString &chatId);
// "Parear agora": adds an account "WhatsApp" and selects it; a failure opens the settings.
void pairNow(WhatsAppStore &store, std::function<void()> openSettings);
// "Parear novamente": removes the account (a failure is ignored), then as pairNow.
void pairAgain(WhatsAppStore &store, const QString &sessionId, std::function<void()> openSettings);

} // namespace WhatsAppViewLogic

} // namespace orv
