#include "ui/tabs/TerminalContainerView.h"

#include "app/AppState.h"
#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "models/MosaicNode.h"
#include "ui/base/OrvTheme.h"
#include "ui/explorer/FileExplorerView.h"
#include "ui/settings/AutonomySettingsView.h"
#include "ui/tabs/MosaicView.h"
#include "ui/terminal/OrvTerminalView.h"
#include "ui/settings/SettingsView.h"
#include "ui/tabs/TabFallbackScreen.h"
#include "ui/tabs/TerminalPaneView.h"
#include "ui/tabs/TerminalTabsLogic.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orv {

TerminalContainerView::TerminalContainerView(const Services &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only the after-change tail: mid-operation (a closed tab gone, its neighbour not
    // yet selected) the content would be built for a state that is not whole.
    connect(&m_services.appState, &AppState::tabListChanged, this, &TerminalContainerView::refresh);
    connect(&m_services.appState.tabList(), &TabListState::focusedMosaicPaneIdsChanged, this, [this] {
        if (m_content.kind == ContainerContent::Kind::mosaic)
            focusActiveTerminalSoon();
    });
    refresh();
}

TerminalContainerView::~TerminalContainerView() = default;

void TerminalContainerView::setEditorBufferProbe(TerminalContainerLogic::EditorBufferProbe probe)
{
    m_editorBufferProbe = std::move(probe);
    m_hasContent = false; // the editor tab's screen may change
    refresh();
}

void TerminalContainerView::setModeViewFactory(ModeViewFactory factory)
{
    m_modeViewFactory = std::move(factory);
    m_hasContent = false;
    refresh();
}

void TerminalContainerView::refresh()
{
    AppState &state = m_services.appState;
    const ContainerContent next = TerminalContainerLogic::choose(state.tabs(), state.activeTabId(), m_editorBufferProbe);
    if (m_hasContent && m_content.sameView(next)) {
        m_content = next;
        // The same tab changed: its content follows without losing its state.
        if (next.kind == ContainerContent::Kind::terminalPane) {
            static_cast<TerminalPaneView *>(m_view)->setTab(*next.tab);
        } else if (next.kind == ContainerContent::Kind::explorer) {
            static_cast<FileExplorerView *>(m_view)->setDirectory(next.tab->currentDirectory);
        } else if (next.kind == ContainerContent::Kind::mosaic) {
            auto *mosaic = static_cast<MosaicView *>(m_view);
            const bool panesChanged = mosaic->mosaicLayout() != next.tab->mosaicLayout;
            mosaic->setMosaicLayout(*next.tab->mosaicLayout, next.tab->currentDirectory);
            // A split or a closed pane: the keyboard follows the focused pane.
            if (panesChanged)
                focusActiveTerminalSoon();
        }
        return;
    }
    m_content = next;
    m_hasContent = true;
    if (m_view) {
        // Later: the request being handled may come from a control of this content.
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = makeView(next);
    layout()->addWidget(m_view);
    m_view->show();
    focusActiveTerminalSoon();
}

OrvTerminalView *TerminalContainerView::activeTerminal() const
{
    switch (m_content.kind) {
    case ContainerContent::Kind::terminalPane:
        return static_cast<TerminalPaneView *>(m_view)->terminalView();
    case ContainerContent::Kind::mosaic:
        return static_cast<MosaicView *>(m_view)->focusedTerminal();
    default:
        return nullptr;
    }
}

void TerminalContainerView::focusActiveTerminalSoon()
{
    QTimer::singleShot(0, this, [this] {
        if (OrvTerminalView *terminal = activeTerminal())
            terminal->setFocus(Qt::OtherFocusReason);
    });
}

QWidget *TerminalContainerView::makeView(const ContainerContent &content)
{
    using Kind = ContainerContent::Kind;
    AppState &state = m_services.appState;
    const QColor detail = withAlpha(OrvTheme::textSecondary(), 0.8);

    switch (content.kind) {
    case Kind::noTab: {
        auto *screen = new TabFallbackScreen(QStringLiteral("terminal"), QStringLiteral("Nenhuma aba aberta"), this);
        connect(screen->addButton(QStringLiteral("Nova Aba"), false), &QPushButton::clicked, this,
                [this] { TerminalTabsLogic::openNewTerminal(m_services.appState); });
        return screen;
    }
    case Kind::terminalPane:
        return new TerminalPaneView(state, m_services.defaults, m_services.terminalViews, *content.tab, this);
    case Kind::explorer:
        return new FileExplorerView(state, content.tab->currentDirectory, this);
    case Kind::mosaic: {
        const QUuid tabId = content.tab->id;
        auto *view = new MosaicView(state, m_services.terminalViews, tabId, this);
        view->setMosaicLayout(*content.tab->mosaicLayout, content.tab->currentDirectory);
        connect(view, &MosaicView::layoutChangeRequested, this,
                [this, tabId](const MosaicNode &layout) { m_services.appState.updateMosaicLayout(tabId, layout); });
        return view;
    }
    case Kind::mosaicWithoutLayout: {
        auto *screen = new TabFallbackScreen(QStringLiteral("rectangle.split.2x2"),
                                             QStringLiteral("Layout do mosaico indisponível"), this);
        screen->addDetail(QStringLiteral("A aba foi restaurada sem layout. Recrie um mosaico padrão."), 12, detail,
                          360);
        const QUuid tabId = content.tab->id;
        const QString directory = content.tab->currentDirectory;
        connect(screen->addButton(QStringLiteral("Recriar mosaico"), true), &QPushButton::clicked, this,
                [this, tabId, directory] {
                    m_services.appState.updateMosaicLayout(tabId, MosaicNode::terminalAndExplorer(directory));
                });
        return screen;
    }
    case Kind::editorCannotOpen: {
        auto *screen = new TabFallbackScreen(QStringLiteral("doc.text"),
                                             QStringLiteral("Não foi possível abrir o arquivo"), this);
        const TerminalTab &tab = *content.tab;
        if (tab.editorFilePath)
            screen->addDetail(*tab.editorFilePath, 11, detail, 420, true);
        if (const std::shared_ptr<AgentSession> agent = state.agents().find(tab.id); agent && agent->state().errorMessage)
            screen->addDetail(*agent->state().errorMessage, 11, QColor(Qt::red), 420);
        if (const std::optional<QString> path = tab.editorFilePath) {
            connect(screen->addButton(QStringLiteral("Tentar novamente"), true), &QPushButton::clicked, this,
                    [this, path] { m_services.appState.openFileInEditor(*path); });
        }
        const QUuid tabId = tab.id;
        connect(screen->addButton(QStringLiteral("Fechar Aba"), false), &QPushButton::clicked, this,
                [this, tabId] { m_services.appState.closeTab(tabId, false); });
        return screen;
    }
    case Kind::settings:
        return new SettingsView(state, this);
    case Kind::unavailable:
        if (m_modeViewFactory && content.tab) {
            if (QWidget *view = m_modeViewFactory(content.tab->tabMode, this))
                return view;
        }
        break;
    }
    const TabMode mode = content.tab ? content.tab->tabMode : TabMode::terminal;
    auto *screen = new TabFallbackScreen(tabIcon(mode), defaultTitle(mode), this);
    screen->addDetail(TerminalContainerLogic::unavailableText(), 12, detail, 360);
    return screen;
}

} // namespace orv
