/*
 * Describes two kinds of tab, disk analyzer and WhatsApp, to the rest of the application. Each
 * function fills a TabKind with the texts, prompt, badge and quick actions and hands it to the
 * kind registry, then fills a TabView with the opening callback and menu entries and hands it to
 * the view registry. The two halves carry the same TabMode, which is what ties them together.
 * Nothing opens at registration: the callback runs later and goes through the AppState in its
 * request.
 */
#include "ui/shell/PendingTabKinds.h"

#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "ui/tabs/TabViewRegistry.h"

using namespace Qt::StringLiterals;

namespace orv {

void registerPendingDiskAnalyzerTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::diskAnalyzer;
    kind.title = u"Disco"_s;
    kind.icon = u"chart.pie.fill"_s;
    kind.glyph = u"\U0001F4BF"_s;
    kind.urlType = u"diskAnalyzer"_s;
    kind.prompt = TabPrompts::diskAnalyzer();
    kind.placeholder = u"Ex.: o que mais ocupa espaço?"_s;
    kind.badge = {u"chart.pie.fill"_s, u"Disco IA"_s, u"mint"_s};
    // Each row holds a symbol name, a short label and the wording of the request, in that order.
    kind.quickActions = {
        {u"trash.circle"_s, u"Por que sem espaço"_s,
         u"com a lista de vilões e este scan, por que o disco encheu e o que posso limpar agora?"_s},
        {u"chart.pie"_s, u"Maiores pastas"_s, u"quais pastas filhas mais consomem espaço neste scan?"_s},
        {u"doc.on.doc"_s, u"Top extensões"_s, u"quais extensões de arquivo mais ocupam espaço aqui?"_s},
        {u"trash.circle"_s, u"Limpeza segura"_s, u"o que posso apagar com segurança neste diretório?"_s},
        {u"shippingbox"_s, u"node_modules"_s, u"quanto node_modules e caches de dev ocupam neste scan?"_s}};
    kind.systemPromptTokens = 1450;
    // The kind is moved from here, so every field has to be set above this line.
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::diskAnalyzer;
    // One scan per folder: an existing tab on the folder is always selected.
    view.open = [](const TabOpenRequest &request) { request.appState.addDiskAnalyzerTab(request.folder); };
    view.newTabEntry = TabMenuItem{u"Disk Analyzer"_s, u"chart.pie.fill"_s, 30};
    view.folderEntry = TabMenuItem{u"Disk Analyzer"_s, u"chart.pie.fill"_s, 30};
    views.add(std::move(view));
}

void registerPendingWhatsAppTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::whatsapp;
    kind.title = u"WhatsApp"_s;
    kind.icon = u"message.fill"_s;
    kind.glyph = u"\U0001F4AC"_s;
    kind.urlType = u"whatsapp"_s;
    // Set for this kind only; the disk analyzer leaves the field at its default.
    kind.single = true;
    kind.prompt = TabPrompts::whatsApp();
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
    // The request's folder is ignored, since a conversation tab belongs to no folder; for the same
    // reason no folderEntry is set below.
    view.open = [](const TabOpenRequest &request) { request.appState.addWhatsAppTab(); };
    view.newTabEntry = TabMenuItem{u"WhatsApp"_s, u"message.fill"_s, 40};
    views.add(std::move(view));
}

} // namespace orv
