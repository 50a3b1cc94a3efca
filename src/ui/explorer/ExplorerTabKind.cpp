/*
 * Describes the explorer tab in two records with the same mode. The kind holds what the agent side
 * uses: prompt, folder context, badge and quick actions. The view holds what the interface uses:
 * how to build the pane, follow a folder change and open a tab. Registration only stores lambdas,
 * which do their work later with the request or services passed to them. Each record is moved into
 * its registry, so it has to be complete before the add call.
 */
#include "ui/explorer/ExplorerTabKind.h"

#include "agent/PromptText.h"
#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "app/AreaServices.h"
#include "platform/PathNames.h"
#include "files/ExplorerContextBuilder.h"
#include "files/ExplorerSelectionContextBuilder.h"
#include "ui/explorer/FileExplorerView.h"
#include "ui/tabs/TabViewRegistry.h"

using namespace Qt::StringLiterals;

namespace orv {

namespace {

// The limit handed to the formatter that writes the selected paths into the prompt.
constexpr int kExplorerSelectionLimit = 20;

} // namespace

ExplorerServices explorerServices(AppState &state)
{
    // Designated initializers must keep the declaration order of ExplorerServices. Every member is
    // a reference, so a new member without an entry here does not compile.
    return ExplorerServices{.tabs = state.tabOperations(),
                            .panels = state.panels(),
                            .workspaces = state.workspaces(),
                            .agents = state.agents(),
                            .contents = state.contents(),
                            .picker = state.filePicker(),
                            .settingsOpener = state.settingsOpener(),
                            .config = state.configStore(),
                            .transcriptions = state.areas().transcriptions(),
                            .fileAnalyses = state.areas().fileAnalyses(),
                            .recording = state.areas().recording()};
}

void registerExplorerTabKind(TabKindRegistry &kinds, TabViewRegistry &views, std::shared_ptr<ThumbnailCache> thumbnails)
{
    TabKind kind;
    kind.mode = TabMode::explorer;
    kind.title = u"Explorer"_s;
    kind.icon = u"folder.fill"_s;
    kind.glyph = u"\U0001F4C1"_s;
    kind.urlType = u"explorer"_s;
    kind.opening.title = [](const QString &folder, qsizetype) { return lastPathComponent(folder); };
    kind.opening.recordsFolder = true;
    kind.prompt = TabPrompts::files();
    // The folder as it is on disk (hidden entries left out, whatever the pane shows),
    // then the paths the pane last reported as selected.
    // The listing is outside data (any file name can be written to disk), so it goes in
    // fenced; relative selection paths belong to the tab's folder.
    kind.context = [](const TabContextRequest &request) {
        // The folder's own name is outside data as well, so it goes through inlineName before it
        // joins the text passed along with the listing.
        const QString listing = PromptText::fenced(
            UntrustedContent::Origin::file, u"explorer: "_s + PromptText::inlineName(request.tab.currentDirectory),
            ExplorerContextBuilder::formatForPrompt(ExplorerContextBuilder::build(request.tab.currentDirectory, false)));
        const QString selection = ExplorerSelectionContextBuilder::formatForPrompt(
            request.selectionPaths, kExplorerSelectionLimit, request.tab.currentDirectory);
        // With no selection text the listing stands alone, without a trailing blank line.
        return selection.isEmpty() ? listing : listing + u"\n\n"_s + selection;
    };
    kind.placeholder = u"Ex.: qual o maior arquivo? organize por tipo…"_s;
    kind.badge = {u"folder.fill"_s, u"Explorer IA"_s, u"cyan"_s};
    kind.badgeLabel = [](const TabBadgeFacts &facts) -> std::optional<QString> {
        // No selection means no label from here; three selected items give "Explorer · 3
        // selecionado(s)".
        if (facts.selectionCount <= 0)
            return std::nullopt;
        return u"Explorer"_s + QString::fromUtf8(" \u00B7 ") + QString::number(facts.selectionCount) +
               u" selecionado(s)"_s;
    };
    // Each entry is an icon name, a title and the request text, in that order. The requests give
    // no path: words such as "desta pasta" or "os arquivos selecionados" get their meaning from
    // the context built above.
    kind.quickActions = {
        {u"doc.text.magnifyingglass"_s, u"Resumo da pasta"_s,
         u"analise o conteúdo desta pasta e me dê um resumo do que é este projeto/diretório"_s},
        {u"arrow.up.arrow.down"_s, u"Maiores arquivos"_s, u"encontre os maiores arquivos neste diretório e subdiretórios"_s},
        {u"doc.on.doc"_s, u"Duplicados"_s, u"encontre arquivos duplicados neste diretório"_s},
        {u"trash.circle"_s, u"Limpar temporários"_s,
         u"encontre e liste arquivos temporários (.DS_Store, .tmp, __pycache__, node_modules, etc.) que podem ser removidos"_s},
        {u"terminal.fill"_s, u"Terminal aqui"_s, u"abra um terminal neste diretório"_s},
        {u"magnifyingglass"_s, u"Buscar no código"_s, u"busque TODOs e FIXMEs nos arquivos de código deste diretório"_s},
        {u"folder.badge.gearshape"_s, u"Organizar"_s,
         u"sugira uma organização para os arquivos desta pasta, agrupando por tipo"_s},
        {u"doc.zipper"_s, u"Comprimir"_s, u"comprima os arquivos selecionados em um arquivo zip"_s},
        {u"photo.stack"_s, u"Listar imagens"_s, u"encontre todas as imagens neste diretório e mostre um resumo com tamanhos"_s},
        {u"chart.pie"_s, u"Uso de espaço"_s,
         u"analise o uso de espaço em disco deste diretório e mostre os maiores consumidores"_s}};
    // Written by hand, not computed from kind.prompt, so a change to that prompt does not update
    // it.
    kind.systemPromptTokens = 1400;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::explorer;
    // The lambda holds its own shared_ptr, so the cache lives at least as long as the registered
    // lambda, and all panes built here share it. Panes get a plain reference, so the pointer must
    // not be null.
    view.makeContent = [thumbnails](const TabViewServices &services, const TerminalTab &tab, QWidget *parent) {
        auto *pane = new FileExplorerView(explorerServices(services.appState), *thumbnails, tab.currentDirectory, parent);
        // The callback captures a bare pointer and must not run after the pane is destroyed. It
        // moves the existing pane to the tab's new folder, so a folder change needs no new widget.
        return TabContent{pane,
                          [pane](const TerminalTab &changed) {
                              pane->setDirectory(changed.currentDirectory);
                              return TabFollow::kept;
                          },
                          {}};
    };
    view.open = [](const TabOpenRequest &request) {
        request.appState.openTab(TabMode::explorer, request.folder, request.forceNewTab);
    };
    view.newTabEntry = TabMenuItem{u"Novo Explorer"_s, u"folder.fill"_s, 10};
    view.folderEntry = TabMenuItem{u"Explorer"_s, u"folder.fill"_s, 10};
    views.add(std::move(view));
}

} // namespace orv
