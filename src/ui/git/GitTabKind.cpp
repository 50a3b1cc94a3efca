/*
 * Describes the git tab to the application by filling two records and handing each to its
 * registry. The TabKind holds what the tab says and sends: title, prompt, quick actions and the
 * context block built from the tab's model. The TabView holds how it is shown: a factory for the
 * content, a callback that answers whether a changed tab keeps that content, the way to open it
 * and its menu entries. Factory and callback both ask the application's git state for the view
 * model by tab id, so a rebuilt view gets its model by the same path.
 */
#include "ui/git/GitTabKind.h"

#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "app/GitState.h"
#include "platform/PathNames.h"
#include "git/GitContextBuilder.h"
#include "git/GitViewModel.h"
#include "ui/git/GitTabView.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The model of the active tab writes the commit message, through the application's router.
GitMessageModelSource messageModelOf(AppState &state)
{
    // The active tab is looked up at each call, so a switch of provider or model counts from the
    // next message on. Without an active tab there is no model to name. The state is held by
    // reference and must outlive the returned function.
    return [&state]() -> std::optional<GitMessageModel> {
        const std::optional<TerminalTab> tab = state.activeTab();
        if (!tab)
            return std::nullopt;
        return GitMessageModel{state.git().commitMessageRouter(), tab->provider, tab->model};
    };
}

} // namespace

void registerGitTabKind(TabKindRegistry &kinds, TabViewRegistry &views, const GitTabModels *models)
{
    TabKind kind;
    kind.mode = TabMode::git;
    kind.title = u"Git"_s;
    kind.icon = u"arrow.triangle.branch"_s;
    kind.glyph = u"\u2387"_s;
    kind.urlType = u"git"_s;
    kind.opening.title = [](const QString &folder, qsizetype) -> QString { return u"Git: "_s + lastPathComponent(folder); };
    kind.marksRepository = false; // its icon already says so
    kind.folderIsRepository = true;
    kind.prompt = TabPrompts::git();
    // The repository as the tab's model holds it.
    kind.context = [models](const TabContextRequest &request) {
        // Built at each request from the id of the asking tab, so the one registered kind serves
        // several git tabs.
        return GitContextBuilder::blockForTab(request.tab.id, models);
    };
    kind.placeholder = u"Ex.: o que mudou? gerar commit…"_s;
    kind.badge = {u"arrow.triangle.branch"_s, u"Git IA"_s, u"orange"_s};
    kind.quickActions = {
        {u"text.badge.checkmark"_s, u"Gerar commit"_s,
         u"analise os arquivos staged e gere uma mensagem de commit seguindo conventional commits"_s},
        {u"pencil.and.outline"_s, u"O que mudou?"_s,
         u"mostre um resumo de todas as mudanças no repositório (staged e unstaged) com detalhes por arquivo"_s},
        {u"arrow.up.circle"_s, u"Push"_s, u"faça push das mudanças para o remote"_s},
        {u"arrow.down.circle"_s, u"Pull & sync"_s, u"faça pull do remote e mostre se há conflitos ou mudanças novas"_s},
        {u"arrow.triangle.branch"_s, u"Criar branch"_s, u"crie uma nova branch baseada no que estou trabalhando"_s},
        {u"tray.and.arrow.down"_s, u"Stash"_s, u"salve minhas mudanças atuais em um stash"_s},
        {u"text.badge.checkmark"_s, u"Commit & push"_s, u"faça stage all, gere uma mensagem de commit, commite e push"_s},
        {u"clock.arrow.circlepath"_s, u"Histórico"_s, u"mostre o histórico recente de commits com detalhes"_s},
        {u"exclamationmark.triangle"_s, u"Conflitos"_s, u"verifique se há conflitos de merge e ajude a resolver"_s},
        {u"arrow.uturn.backward"_s, u"Desfazer último"_s, u"desfaça o último commit mantendo as mudanças (soft reset)"_s},
        {u"tag"_s, u"Criar tag"_s, u"crie uma tag de release para o commit atual"_s}};
    kind.systemPromptTokens = 1700;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::git;
    view.makeContent = [](const TabViewServices &services, const TerminalTab &tab, QWidget *parent) {
        AppState &state = services.appState;
        GitViewModel *model = state.git().gitViewModel(tab.id);
        const GitTabView::Services viewServices{state.tabOperations(), state.sessionManager(), services.terminalViews,
                                                state.git().programNotices()};
        auto *content = new GitTabView(viewServices, model, tab.id, messageModelOf(state), parent);
        // The callback holds the model weakly: once the model is deleted the pointer reads null
        // and the answer is rebuild. With the model at /work/a, a tab now in /work/b gives rebuild
        // too, while a change that leaves the folder as it is gives kept, and the view goes on
        // with its panel and ratios.
        return TabContent{content,
                          [&state, model = QPointer<GitViewModel>(model)](const TerminalTab &changed) {
                              // Another folder is another repository: the view starts afresh.
                              if (!model || model->repoPath() != changed.currentDirectory) {
                                  state.git().gitViewModel(changed.id); // moves the model along
                                  return TabFollow::rebuild;
                              }
                              return TabFollow::kept;
                          },
                          {}};
    };
    view.open = [](const TabOpenRequest &request) { request.appState.openTab(TabMode::git, request.folder, request.forceNewTab); };
    view.newTabEntry = TabMenuItem{u"Novo Git"_s, u"arrow.triangle.branch"_s, 20};
    view.folderEntry = TabMenuItem{u"Git"_s, u"arrow.triangle.branch"_s, 20};
    views.add(std::move(view));
}

} // namespace orv
