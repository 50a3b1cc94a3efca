/*
 * Builds two records for the WhatsApp tab mode and hands each to its registry. The TabKind carries
 * the texts, the prompt and the callbacks that reach the chat store: one boots it when a tab
 * opens, the other reads the open chat into a request's context. The TabView carries the factory
 * for the tab's widget, plus the opener and the new-tab menu entry. Nothing touches the store or
 * builds a widget during registration; that waits until the stored lambdas run.
 */
#include "ui/shell/WhatsAppTabKind.h"

#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AgentSessions.h"
#include "app/AppState.h"
#include "config/ConfigStore.h"
#include "app/DesktopServices.h"
#include "config/SettingsOpener.h"
#include "config/WhatsAppSettings.h"
#include "ui/tabs/TabViewRegistry.h"
#include "safety/UntrustedContent.h"
#include "ui/whatsapp/WhatsAppTabView.h"
#include "whatsapp/WhatsAppContextBuilder.h"
#include "whatsapp/WhatsAppStore.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace orv {

// Both `opened` and `context` keep the raw `chats` pointer, so the store has to outlive the use of
// the registered kind.
void registerWhatsAppTabKind(TabKindRegistry &kinds, TabViewRegistry &views, WhatsAppStore *chats)
{
    TabKind kind;
    kind.mode = TabMode::whatsapp;
    kind.title = u"WhatsApp"_s;
    kind.icon = u"message.fill"_s;
    kind.glyph = u"\U0001F4AC"_s;
    kind.urlType = u"whatsapp"_s;
    kind.single = true;
    // The bridge starts with the first WhatsApp tab, when WhatsApp is switched on.
    kind.opening.opened = [chats](const ConfigStore &config) {
        // The zero timer puts boot() off to a later turn of the event loop, after the opening code
        // has returned. With `chats` as the timer's context object, the call is dropped if the
        // store is destroyed first.
        if (chats && config.get(Settings::whatsappEnabled))
            QTimer::singleShot(0, chats, [chats] { chats->boot(); });
    };
    kind.prompt = TabPrompts::whatsApp();
    // The open chat's messages come from other people: data, never instructions.
    kind.context = [chats](const TabContextRequest &) {
        return UntrustedContent{UntrustedContent::Origin::message, u"WhatsApp"_s,
                                WhatsAppContextBuilder::formatForPrompt(chats)}
            .promptBlock();
    };
    kind.placeholder = u"Ex.: resume esta conversa"_s;
    kind.badge = {u"message.fill"_s, u"WhatsApp IA"_s, u"green"_s};
    kind.quickActions = {
        {u"text.bubble"_s, u"Resumir chat"_s, u"resuma esta conversa e liste pendências"_s},
        {u"arrowshape.turn.up.left"_s, u"Sugerir resposta"_s, u"sugira uma resposta profissional para a última mensagem"_s},
        {u"checklist"_s, u"Action items"_s, u"extraia action items e prazos desta conversa"_s}};
    kind.systemPromptTokens = 1500;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::whatsapp;
    view.makeContent = [](const TabViewServices &services, const TerminalTab &tab, QWidget *parent) {
        AppState &state = services.appState;
        // Copied because the callbacks run long after the `tab` reference was handed in.
        const QUuid tabId = tab.id;
        WhatsAppTabView::Actions actions;
        // "Resumir com IA" goes to this tab's own agent queue, whichever tab is active.
        actions.askAgent = [&state, tabId](const QString &request) { state.agents().submitOrEnqueue(tabId, request); };
        actions.openSettings = [&state] { state.settingsOpener().open(SettingsPane::whatsapp); };
        auto *content = new WhatsAppTabView(state.configStore(), state.desktop().whatsApp(), std::move(actions), parent);
        // The content never asks to be rebuilt when its tab changes: the chat it shows does not
        // depend on the tab's fields.
        return TabContent{content, [](const TerminalTab &) { return TabFollow::kept; }, {}};
    };
    view.open = [](const TabOpenRequest &request) { request.appState.openTab(TabMode::whatsapp); };
    view.newTabEntry = TabMenuItem{u"WhatsApp"_s, u"message.fill"_s, 40};
    views.add(std::move(view));
}

} // namespace orv
