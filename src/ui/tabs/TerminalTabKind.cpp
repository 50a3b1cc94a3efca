/*
 * Describes the terminal tab to the two registries. The first record holds its texts, prompt and
 * line routing; the second holds the callbacks that build its content and open new tabs, along
 * with its menu entries. Nothing is opened or built at registration: the callbacks get their
 * services when they are called. The content they return is a TerminalPaneView plus two functions
 * bound to that same pane.
 */
#include "ui/tabs/TerminalTabKind.h"

#include "agent/PromptPlatform.h"
#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "platform/PathNames.h"
#include "ui/tabs/TabViewRegistry.h"
#include "ui/tabs/TerminalPaneView.h"
#include "ui/tabs/TerminalTabsLogic.h"

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// Each entry is a symbol name, a short label and the request text in Portuguese. "Wi-Fi" is
// written with the non-breaking hyphen U+2011, so that the word is not split at a line end. The
// list is built once, at registration, so the package manager's name is filled in at that time.
QList<TabQuickAction> terminalQuickActions()
{
    return {{u"cpu"_s, u"CPU"_s, u"Mostre os processos que mais usam CPU agora."_s},
            {u"memorychip"_s, u"Memória"_s, u"Mostre o uso de memória e o que mais consome RAM."_s},
            {u"internaldrive"_s, u"Disco"_s, u"Mostre o espaço em disco e as maiores pastas da home."_s},
            {u"network"_s, u"Rede"_s, u"Verifique a conexão, mostre meu IP e teste a internet."_s},
            {u"wifi"_s, QString::fromUtf8("Wi\u2011Fi"), QString::fromUtf8("Mostre a rede Wi\u2011Fi, sinal e nome da rede.")},
            {u"globe"_s, u"DNS"_s, u"Mostre o DNS atual e teste a resolução."_s},
            {u"bolt.circle"_s, u"Portas"_s, u"Mostre as portas em escuta e os processos."_s},
            {u"trash.circle"_s, u"Caches"_s, u"Liste caches seguros para limpar, com tamanhos. Não apague."_s},
            {u"arrow.up.circle"_s, u"Login"_s, u"Liste apps que iniciam no login e como remover."_s},
            {u"battery.75percent"_s, u"Bateria"_s, u"Mostre saúde da bateria, ciclos e consumo."_s},
            {u"speedometer"_s, u"Computador lento?"_s, u"Meu computador está lento: diagnostique CPU, memória, disco e itens de login."_s},
            // The package manager is this machine's, as the prompts name it.
            {u"shippingbox"_s, u"Updates"_s,
             PromptPlatform::current().apply(u"Verifique atualizações do sistema e do {packageManager}."_s)}};
}

} // namespace

void registerTerminalTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::terminal;
    kind.title = u"Terminal"_s;
    kind.icon = u"terminal.fill"_s;
    kind.glyph = u"\u2328"_s;
    kind.urlType = u"terminal"_s;
    // Numbered from the count passed in: with 2 it gives "Terminal 3". The title is a label and
    // need not be unique; tabs are found by their id.
    kind.opening.title = [](const QString &, qsizetype openTabs) { return u"Terminal %1"_s.arg(openTabs + 1); };
    kind.opening.recordsFolder = true;
    kind.ownShell = true;
    kind.prompt = TabPrompts::shell();
    kind.lineRoute = LineRoute::shellOrAgent;
    kind.placeholder = u"Pergunte em português ou digite um comando. ! força o terminal."_s;
    kind.quickActions = terminalQuickActions();
    kind.systemPromptTokens = 1900;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::terminal;
    // The pane is made with the given parent, which owns it as a Qt child.
    view.makeContent = [](const TabViewServices &services, const TerminalTab &tab, QWidget *parent) {
        AppState &state = services.appState;
        auto *pane = new TerminalPaneView({state.tabOperations(), state.sessionManager(), services.defaults,
                                           services.terminalViews},
                                          tab, parent);
        // Both functions hold the bare pane pointer, so they may be called only while the pane
        // exists. Whoever deletes the view must drop them with it, as TerminalContainerView does
        // by replacing its whole TabContent.
        return TabContent{pane,
                          [pane](const TerminalTab &changed) {
                              // The pane takes over the changed record in place and asks for no
                              // rebuild, so the terminal view and an open blocks panel stay as
                              // they are.
                              pane->setTab(changed);
                              return TabFollow::kept;
                          },
                          [pane] { return pane->terminalView(); }};
    };
    // With a folder the request's own forceNewTab decides. Without one, openNewTerminal() either
    // raises the folder prompt or opens the default folder, and forceNewTab is not consulted.
    view.open = [](const TabOpenRequest &request) {
        if (request.folder)
            request.appState.openTab(TabMode::terminal, *request.folder, request.forceNewTab);
        else
            // the folder prompt when the settings ask for it
            TerminalTabsLogic::openNewTerminal(request.appState.tabOperations(), request.appState.configStore(),
                                               request.appState.panels());
    };
    view.newTabEntry = TabMenuItem{u"Novo Terminal"_s, u"terminal.fill"_s, 0};
    view.folderEntry = TabMenuItem{u"Terminal"_s, u"terminal.fill"_s, 0};
    views.add(std::move(view));
}

} // namespace orv
