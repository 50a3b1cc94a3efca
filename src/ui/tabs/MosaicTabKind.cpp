/*
 * Registers the mosaic tab twice: one entry holds its texts, icons and quick actions, the other
 * the functions that build, open and duplicate its view. Edits run in a loop: the view emits a
 * whole new layout, the handler hands it to the application state, and the follow function gives
 * the changed tab back to the view. A tab without a layout gets a fallback screen instead, whose
 * button stores a default layout; follow then asks for a rebuild.
 */
#include "ui/tabs/MosaicTabKind.h"

#include "agent/TabKindRegistry.h"
#include "agent/TabPrompts.h"
#include "app/AppState.h"
#include "config/ConfigStore.h"
#include "config/GeneralSettings.h"
#include "models/MosaicContextBuilder.h"
#include "ui/base/OrvTheme.h"
#include "ui/tabs/MosaicView.h"
#include "ui/tabs/NewTabMenuLogic.h"
#include "ui/tabs/TabFallbackScreen.h"
#include "ui/tabs/TabViewRegistry.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

TabContent mosaicContent(const TabViewServices &services, const TerminalTab &tab, QWidget *parent)
{
    AppState &state = services.appState;
    const QUuid tabId = tab.id;
    if (!tab.mosaicLayout) {
        auto *screen = new TabFallbackScreen(u"rectangle.split.2x2"_s, u"Layout do mosaico indisponível"_s, parent);
        screen->addDetail(u"A aba foi restaurada sem layout. Recrie um mosaico padrão."_s, 12,
                          withAlpha(OrvTheme::textSecondary(), 0.8), 360);
        // Copied because the click handler runs later, when the tab reference may no longer be
        // valid.
        const QString directory = tab.currentDirectory;
        QObject::connect(screen->addButton(u"Recriar mosaico"_s, true), &QPushButton::clicked, screen,
                         [&state, tabId, directory] {
                             state.updateMosaicLayout(tabId, MosaicNode::terminalAndExplorer(directory));
                         });
        // The first layout to arrive swaps this screen for a mosaic through rebuild. The last
        // member stays empty since there is no terminal to focus.
        return {screen,
                [](const TerminalTab &changed) { return changed.mosaicLayout ? TabFollow::rebuild : TabFollow::kept; },
                {}};
    }
    const MosaicServices mosaic{state.tabOperations(), state.tabList(), state.sessionManager(),
                                services.terminalViews, state.tabKinds(), tabContentMaker(services)};
    auto *view = new MosaicView(mosaic, tabId, parent);
    view->setMosaicLayout(*tab.mosaicLayout, tab.currentDirectory);
    // The view is the context object, so the connection ends with it; state is captured by
    // reference and must outlive the view.
    QObject::connect(view, &MosaicView::layoutChangeRequested, view,
                     [&state, tabId](const MosaicNode &layout) { state.updateMosaicLayout(tabId, layout); });
    const auto follow = [view](const TerminalTab &changed) {
        if (!changed.mosaicLayout)
            return TabFollow::rebuild;
        // Compared before setMosaicLayout overwrites the view's copy, or the two would always
        // match. When only the folder changed, the result is kept and the keyboard stays where it
        // is.
        const bool panesChanged = view->mosaicLayout() != changed.mosaicLayout;
        view->setMosaicLayout(*changed.mosaicLayout, changed.currentDirectory);
        // A split or a closed pane: the keyboard follows the focused pane.
        return panesChanged ? TabFollow::keyboardMoved : TabFollow::kept;
    };
    return {view, follow, [view] { return view->focusedTerminal(); }};
}

} // namespace

void registerMosaicTabKind(TabKindRegistry &kinds, TabViewRegistry &views)
{
    TabKind kind;
    kind.mode = TabMode::mosaic;
    kind.title = u"Mosaico"_s;
    kind.icon = u"rectangle.split.2x2.fill"_s;
    kind.glyph = u"\u25EB"_s;
    kind.urlType = u"mosaic"_s;
    kind.prompt = TabPrompts::mosaic();
    kind.context = [](const TabContextRequest &request) {
        return MosaicContextBuilder::formatForPrompt(request.tab.mosaicLayout, request.focusedPaneId,
                                                     request.tab.currentDirectory);
    };
    kind.placeholder = u"Ex.: rode os testes no terminal deste mosaico"_s;
    kind.badge = {u"rectangle.split.2x2"_s, u"Mosaico IA"_s, u"indigo"_s};
    kind.quickActions = {{u"terminal.fill"_s, u"Status git"_s, u"no terminal focado, rode git status -sb"_s},
                         {u"folder.fill"_s, u"Resumo pasta"_s, u"descreva o projeto na pasta do explorer"_s},
                         {u"hammer.fill"_s, u"Build"_s, u"no terminal focado, rode o build do projeto"_s}};
    kind.systemPromptTokens = 1900;
    kinds.add(std::move(kind));

    TabView view;
    view.mode = TabMode::mosaic;
    view.makeContent = &mosaicContent;
    // From an address: the default mosaic (a terminal beside an explorer) on the folder.
    view.open = [](const TabOpenRequest &request) {
        // The default directory applies only when the request names no folder, but value_or
        // evaluates its argument either way, so the setting is read on every call.
        const QString folder = request.folder.value_or(request.appState.configStore().get(Settings::defaultDirectory));
        request.appState.addMosaicTab(MosaicNode::terminalAndExplorer(folder),
                                      NewTabMenuLogic::fixedLayoutTitle(FixedMosaicLayout::terminalAndExplorer));
    };
    // A tab without a layout has no tree to copy, so its duplicate is a plain terminal tab on the
    // same folder.
    view.duplicate = [](AppState &state, const TerminalTab &tab) {
        if (tab.mosaicLayout)
            // Fresh pane and session ids: two tabs must never share one shell.
            state.addMosaicTab(tab.mosaicLayout->withFreshIds(), tab.title);
        else
            state.openTab(TabMode::terminal, tab.currentDirectory, true);
    };
    views.add(std::move(view));
}

} // namespace orv
