#pragma once
// What else is open around the tab a request is made in, as short prompt blocks: the
// roster of open tabs, the background text editors, the page of the embedded browser,
// and, for a request to send a file over WhatsApp, the share plan (which file, how long,
// to whom, in how many messages). Names, paths, file text and previews from outside are
// made safe or fenced as untrusted data. No state; called on the GUI thread once per
// request.
#include "models/TerminalTab.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orv {

// What the builders need of the editor and of the WhatsApp delivery. An empty function
// falls back as its comment says.
class TabKindRegistry;

struct GlobalContextServices {
    // The kinds of tab, which say what each tab is about (TabPrompt::subject). Without
    // them every tab is about its title alone: no folder, no editor text.
    std::shared_ptr<const TabKindRegistry> kinds;
    // The prompt block of an editor tab's file (label as its title, at most that many
    // bytes of content). Without it: the file's path and its first bytes as saved.
    std::function<QString(const TerminalTab &tab, const QString &label, int maxContentBytes)> editorBlock;
    // The whole text of an editor tab's file. Without it: the file as saved, UTF-8 or
    // else ISO Latin-1.
    std::function<std::optional<QString>(const TerminalTab &tab)> editorFullText;
    // The delivery mode a request asks for: "summaryOnly", "fullContent" or
    // "summaryAndFull". Without it: "summaryOnly".
    std::function<QString(const QString &request)> deliveryIntent;
    // A contact name cleaned of filler words, or nothing. Without it: its first three
    // words, nothing when shorter than 3 characters.
    std::function<std::optional<QString>(const QString &name)> cleanRecipientName;
    // The messages the delivery sends a text in. Without it: the WhatsApp chunker's.
    std::function<QStringList(const QString &fullText, const QString &preamble)> chunks;
};

namespace GlobalContextBuilder {

struct ShareFile {
    QString path;
    QString text;

    bool operator==(const ShareFile &) const = default;
};

// The open tabs, the active one marked; nothing with fewer than two tabs.
std::optional<QString> tabRoster(const std::optional<QUuid> &activeTabId, const QList<TerminalTab> &tabs,
                                 const GlobalContextServices &services);

// The text editors other than the active tab (images left out), at most four in full.
QString otherEditorContexts(const QUuid &activeTabId, const QList<TerminalTab> &tabs,
                            const GlobalContextServices &services);

std::optional<QString> browserContext(const std::optional<QUrl> &browserURL, const TerminalTab &activeTab);

// The share-meta block and the send plan, or nothing when the request is no send or no
// file is found. Only the request's own words decide that it is a send.
std::optional<QString> whatsAppExportPlan(const QString &userMessage, const TerminalTab &activeTab,
                                          const QList<TerminalTab> &tabs, const GlobalContextServices &services);
std::optional<ShareFile> resolveShareFile(const QString &userMessage, const TerminalTab &activeTab,
                                          const QList<TerminalTab> &tabs, const GlobalContextServices &services);
QString shareMetaBlock(const QString &path, const QString &fileName, qsizetype charCount,
                       const std::optional<QString> &recipientHint, const std::optional<QString> &deliveryMode);
// The contact the request names after "para", "pro", "pra", "to" or "manda para" (whole
// words; an infinitive such as "para revisar" names nobody), cleaned.
std::optional<QString> recipientHintFromMessage(const QString &message, const GlobalContextServices &services);

bool isSendRequest(const QString &userMessage);
bool isImagePath(const QString &path);

// The four blocks of a request made in `requestTab`, joined by a blank line; empty when
// none is present.
QString globalContext(const QString &userMessage, const TerminalTab &requestTab,
                      const std::optional<QUuid> &activeTabId, const QList<TerminalTab> &tabs,
                      const std::optional<QUrl> &activeBrowserURL, const GlobalContextServices &services);

} // namespace GlobalContextBuilder

} // namespace orv
