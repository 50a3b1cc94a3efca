#include "ui/shell/PendingTabKinds.h"

#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "git/GitContextBuilder.h"
#include "platform/LocalizedStrings.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// A kind opened once per window from the toolbar and menus; the agent takes no requests there.
void registerWorkspaceKind(TabKindRegistry &kinds, TabViewRegistry &views, TabKind kind,
                           std::optional<TabMenuItem> stripButton = std::nullopt)
{
    const TabMode mode = kind.mode;
    kind.single = true;
    kind.takesRequests = false;
    kind.worksInFolder = false;
    kinds.add(std::move(kind));
    TabView view;
    view.mode = mode;
    view.open = [mode](const TabOpenRequest &request) { request.appState.openWorkspaceTab(mode); };
    view.stripButton = std::move(stripButton);
    views.add(std::move(view));
}

std::optional<QString> pickFileToEdit(QWidget *parent)
{
    QFileDialog dialog(parent, localized("picker.context.textFile.title"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly); // no new folders
    dialog.setLabelText(QFileDialog::Accept, localized("picker.action.open"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

void registerPendingGitTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::git;
    kind.title = u"Git"_s;
    kind.icon = u"arrow.triangle.branch"_s;
    kind.glyph = u"\u2387"_s;
    kind.urlType = u"git"_s;
    kind.marksRepository = false; // its icon already says so
    kind.prompt = TabPrompts::git();
    // The repository as the tab's model holds it.
    kind.context = [](const TabContextRequest &request) { return GitContextBuilder::blockForTab(request.tab.id); };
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
    view.open = [](const TabOpenRequest &request) { request.appState.addGitTab(request.folder, request.forceNewTab); };
    view.newTabEntry = TabMenuItem{u"Novo Git"_s, u"arrow.triangle.branch"_s, 20};
    view.folderEntry = TabMenuItem{u"Git"_s, u"arrow.triangle.branch"_s, 20};
    views.add(std::move(view));
}

void registerPendingTextEditorTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::textEditor;
    kind.title = u"Editor"_s;
    kind.icon = u"doc.text.fill"_s;
    kind.glyph = u"\u270E"_s;
    kind.prompt = TabPrompts::textEditor();
    kind.placeholder = u"Ex.: renomeie foo para bar neste arquivo"_s;
    kind.badge = {u"doc.text"_s, u"Editor IA"_s, u"purple"_s};
    kind.badgeLabel = [](const TabBadgeFacts &facts) -> std::optional<QString> {
        if (!facts.filePath || facts.filePath->isEmpty())
            return std::nullopt;
        return u"Editor"_s + QString::fromUtf8(" \u00B7 ") + QFileInfo(*facts.filePath).fileName();
    };
    kind.quickActions = {
        {u"doc.text.magnifyingglass"_s, u"Resumir arquivo"_s, u"resuma o conteúdo deste arquivo aberto"_s},
        {u"text.badge.checkmark"_s, u"Revisar"_s, u"revise este arquivo e aponte problemas, melhorias e possíveis bugs"_s},
        {u"text.quote"_s, u"Comentar"_s, u"adicione comentários explicativos nas partes mais importantes deste arquivo"_s},
        {u"arrow.triangle.2.circlepath"_s, u"Refatorar"_s,
         u"sugira refatorações para melhorar legibilidade e manutenção deste arquivo"_s},
        {u"character.cursor.ibeam"_s, u"Explicar trecho"_s, u"explique o que este arquivo faz, seção por seção"_s},
        {u"checkmark.seal"_s, u"Corrigir typos"_s, u"encontre e corrija erros de digitação e gramática neste arquivo"_s}};
    kind.systemPromptTokens = 1600;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::textEditor;
    // A file is chosen first; an editor tab is about a file, not a folder.
    view.open = [](const TabOpenRequest &request) {
        if (!request.dialogParent)
            return;
        if (const std::optional<QString> path = pickFileToEdit(request.dialogParent))
            request.appState.openFileInEditor(*path);
    };
    view.duplicate = [](AppState &state, const TerminalTab &tab) {
        if (tab.editorFilePath)
            state.openFileInEditor(*tab.editorFilePath);
    };
    view.newTabEntry = TabMenuItem{u"Novo Editor de Texto"_s, u"doc.text.fill"_s, 50};
    views.add(std::move(view));
}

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
    kind.quickActions = {
        {u"trash.circle"_s, u"Por que sem espaço"_s,
         u"com a lista de vilões e este scan, por que o disco encheu e o que posso limpar agora?"_s},
        {u"chart.pie"_s, u"Maiores pastas"_s, u"quais pastas filhas mais consomem espaço neste scan?"_s},
        {u"doc.on.doc"_s, u"Top extensões"_s, u"quais extensões de arquivo mais ocupam espaço aqui?"_s},
        {u"trash.circle"_s, u"Limpeza segura"_s, u"o que posso apagar com segurança neste diretório?"_s},
        {u"shippingbox"_s, u"node_modules"_s, u"quanto node_modules e caches de dev ocupam neste scan?"_s}};
    kind.systemPromptTokens = 1450;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::diskAnalyzer;
    // One scan per folder: an existing tab on the folder is always selected.
    view.open = [](const TabOpenRequest &request) { request.appState.addDiskAnalyzerTab(request.folder); };
    view.newTabEntry = TabMenuItem{u"Disk Analyzer"_s, u"chart.pie.fill"_s, 30};
    view.folderEntry = TabMenuItem{u"Disk Analyzer"_s, u"chart.pie.fill"_s, 30};
    views.add(std::move(view));
}

void registerPendingCockpitTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::cockpit;
    kind.title = u"Cockpit"_s;
    kind.icon = u"square.grid.2x2"_s;
    kind.glyph = u"\u25A6"_s;
    kind.urlType = u"cockpit"_s;
    registerWorkspaceKind(kinds, views, std::move(kind));
}

void registerPendingRemoteReposTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::remoteRepos;
    kind.title = u"Repositórios"_s;
    kind.icon = u"globe"_s;
    kind.glyph = u"\U0001F310"_s;
    kind.urlType = u"remoteRepos"_s;
    registerWorkspaceKind(kinds, views, std::move(kind),
                          TabMenuItem{u"Explorar Repositórios Remotos"_s, u"globe"_s, 0});
}

void registerPendingWhatsAppTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::whatsapp;
    kind.title = u"WhatsApp"_s;
    kind.icon = u"message.fill"_s;
    kind.glyph = u"\U0001F4AC"_s;
    kind.urlType = u"whatsapp"_s;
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
    view.open = [](const TabOpenRequest &request) { request.appState.addWhatsAppTab(); };
    view.newTabEntry = TabMenuItem{u"WhatsApp"_s, u"message.fill"_s, 40};
    views.add(std::move(view));
}

} // namespace orv
