/*
 * Keeps at most one live pane in step with the active tab. Changes of the active tab, session or
 * browser all lead to refresh(), which keeps the pane, replaces it or drops it. dropPane() undoes
 * what refresh() registered and saves the last title and address before the widget goes.
 * closePane() touches only the sessions and leaves the widget to refresh().
 */
#include "ui/browser/BrowserPaneHost.h"

#include "app/AgentSessions.h"
#include "app/TabListState.h"
#include "ui/browser/BrowserPanes.h"
#include "ui/browser/EmbeddedBrowserView.h"
#include "ui/browser/WebEngineBrowserAgent.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace orv {

BrowserPaneHost::BrowserPaneHost(TabListState &tabs, AgentSessions &agents, QWidget *parent, BrowserPanes *panes)
    : QWidget(parent), m_tabs(tabs), m_agents(agents), m_panes(panes)
{
    if (m_panes)
        m_panes->add(this);
    setObjectName(u"browserPaneHost"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    hide();
    connect(&agents, &AgentSessions::activeBrowserChanged, this, &BrowserPaneHost::refresh);
    connect(&agents, &AgentSessions::activeSessionChanged, this, &BrowserPaneHost::refresh);
    connect(&tabs, &TabListState::activeTabIdChanged, this, &BrowserPaneHost::refresh);
    // The signals tell only of later changes, so a tab that is already active needs this first
    // pass.
    refresh();
}

BrowserPaneHost::~BrowserPaneHost()
{
    // Leaves the list first, so pages() no longer meets a host that is going. dropPane() still
    // calls remember(), so the BrowserPanes object must outlive its hosts.
    if (m_panes)
        m_panes->remove(this);
    dropPane();
}

void BrowserPaneHost::closePane()
{
    m_agents.closeBrowser();
}

void BrowserPaneHost::refresh()
{
    const std::optional<QUuid> tab = m_tabs.activeTabId();
    const std::optional<QUrl> url = tab ? m_agents.browserURL() : std::nullopt;
    if (!url) {
        dropPane();
        hide();
        return;
    }
    // The same tab keeps its page; another tab's pane starts from its own address.
    if (m_pane && m_paneTab == *tab)
        return;
    dropPane();
    // Set before the agent is registered and unchanged while the pane lives, because dropPane()
    // clears the agent under this same id.
    m_paneTab = *tab;
    m_pane = new EmbeddedBrowserView(*url, [this] { closePane(); }, this);
    layout()->addWidget(m_pane);
    m_agents.setBrowserAgent(m_paneTab, m_pane->agent());
    auto *fade = new QGraphicsOpacityEffect(m_pane);
    m_pane->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", m_pane);
    animation->setDuration(150);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The effect only for the fade: web content draws through it slowly.
    connect(animation, &QPropertyAnimation::finished, m_pane, [pane = m_pane] { pane->setGraphicsEffect(nullptr); });
    // The animation is a child of the pane, so a pane dropped in mid-fade takes it along.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    show();
    raise();
}

void BrowserPaneHost::dropPane()
{
    if (!m_pane)
        return;
    m_agents.clearBrowserAgent(m_paneTab, m_pane->agent().get());
    if (m_panes)
        m_panes->remember(m_paneTab, {m_pane->pageTitle(), m_pane->currentURL()});
    // Later: the pane may be closing from one of its own buttons.
    EmbeddedBrowserView *old = m_pane;
    // Cleared before the deferred delete, so a refresh() in between makes a new pane instead of
    // keeping the old one. The hidden widget takes no room in the layout meanwhile.
    m_pane = nullptr;
    old->hide();
    old->deleteLater();
}

} // namespace orv

#include "moc_BrowserPaneHost.cpp"
